// The working values of the main window: the cell parameters, the sweep state and the figures.
// All start at 0.0, as in a freshly created window; only START writes them.
#pragma once

namespace velkid {

struct CellFields {
  double S = 0.0;       // cell area, cm^2
  double Jph = 0.0;     // photocurrent density, A/cm^2
  double Rs = 0.0;      // series resistance, Ohm
  double Rsh = 0.0;     // shunt resistance, Ohm
  double Jo = 0.0;      // diode saturation current density, A/cm^2
  double n = 0.0;       // diode ideality factor
  double T = 0.0;       // absolute temperature, K
  double Voc = 0.0;     // open-circuit voltage, V
  double Isc = 0.0;     // short-circuit current, A
  double Pmax = 0.0;    // maximum power, W
  double Pcur = 0.0;    // power of the latest point handed to TrackMaxPower, W
  double Vmax = 0.0;    // voltage at maximum power, V
  double Vcand = 0.0;   // candidate voltage of the power tracker, V
  double Imax = 0.0;    // current at maximum power, A
  double Icand = 0.0;   // candidate current of the power tracker, A
  double FF = 0.0;      // fill factor
  double Eta = 0.0;     // conversion efficiency, as a fraction
  double Rsc = 0.0;     // slope resistance at short circuit, Ohm
  double Roc = 0.0;     // slope resistance on the open-circuit side, Ohm
  double V = 0.0;       // sweep voltage, V
  double I = 0.0;       // scanned current, A
  double Vj = 0.0;      // junction voltage, V
  double Id = 0.0;      // diode current, A
  double I0 = 0.0;      // saturation current, A
  double Istart = 0.0;  // start of the next current scan, A
  double Pin = 0.0;     // incident power density, W/cm^2
};

}  // namespace velkid
