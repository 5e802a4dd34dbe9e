// The junction model of the exact solver, written once for every arithmetic of its tiers
// (double, double-double, MPFR): the single-diode equation walked along the junction voltage in
// units of the thermal voltage, x = (V − Rs·I)/Vt, where both current and voltage are explicit,
//
//   I(x) = I0·(e^x − 1) − IL + (Vt/Rsh)·x,   V(x) = Vt·x + Rs·I(x),
//
// their derivatives, the residuals whose roots are the figures (I(x) = I, V(x) = V, dP/dx = 0),
// and the figures formed from the roots. Each tier forms the diode's terms I0·(e^x − 1) and
// I0·e^x itself (the arithmetic of e^x is its own), and carries its own error bounds or noise.
#pragma once

#include <utility>

#include "model/figures.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/run.h"

namespace velkid {

// The thermal voltage n·k·T/q, V, as the model forms it: k/q first, then T, then n, since n·k
// alone falls into the denormals for a tiny n (n = 1e-300 with T = 3e302 made Vt 7 % small).
inline double ThermalVoltage(double n, double T) {
  return n * ((kBoltzmann / kElementaryCharge) * T);
}

// The same in the number type Num, number(d) giving the double d in it: the cell's own Vt where
// it gives one whole, else (k/q)·T·n.
template <class Num, class Number>
Num ThermalVoltageOf(const CellParameters& cell, const Number& number) {
  if (cell.Vt > 0.0) return number(cell.Vt);
  return number(kBoltzmann) / number(kElementaryCharge) * cell.T * cell.n;
}

// The diode's terms at x: I0·(e^x − 1) and I0·e^x (both 0 without a diode).
template <class Num>
struct DiodeTerms {
  Num term, slope;
};

// I(x) and its derivatives in x, and two of I's terms (the rest is IL): a tier that bounds
// the rounding of I(x) sums their magnitudes.
template <class Num>
struct JunctionTerms {
  Num I, dI, d2I;
  Num diode, shunt;  // I0·(e^x − 1) and G·Vt·x
};

// A residual and its slope in x, increasing through its root.
template <class Num>
struct JunctionResidual {
  Num f, df;
};

template <class Num>
struct Junction {
  Num IL;        // Jph·S, A
  Num I0;        // Jo·S, A
  Num Rs;        // Ω
  Num Vt;        // n·k·T/q, V
  Num GVt;       // Vt/Rsh, A (0 without a shunt)
  Num incident;  // the incident power on the cell, 0.1 W/cm^2 · S, W

  JunctionTerms<Num> Current(const Num& x, DiodeTerms<Num> d) const {
    Num shunt = GVt * x;
    Num I = (d.term - IL) + shunt;
    Num dI = d.slope + GVt;
    return {std::move(I), std::move(dI), std::move(d.slope), std::move(d.term), std::move(shunt)};
  }
  Num Voltage(const Num& x, const Num& I) const { return Vt * x + Rs * I; }
  Num VoltageSlope(const JunctionTerms<Num>& t) const { return Vt + Rs * t.dI; }

  // I(x) − I, V(x) − V (t: the terms at x).
  JunctionResidual<Num> OfCurrent(const JunctionTerms<Num>& t, const Num& I) const {
    return {t.I - I, t.dI};
  }
  JunctionResidual<Num> OfVoltage(const Num& x, const JunctionTerms<Num>& t, const Num& V) const {
    return {Voltage(x, t.I) - V, VoltageSlope(t)};
  }
  // dP/dx = V'·I + V·I', which rises through 0 once between the short circuit (V = 0, I < 0)
  // and the open circuit (I = 0, V > 0); since dV/dx > 0 its root is that of dP/dV.
  JunctionResidual<Num> OfPower(const Num& x, const JunctionTerms<Num>& t) const {
    const Num V = Voltage(x, t.I);
    const Num dV = VoltageSlope(t);
    const Num d2V = Rs * t.d2I;
    return {dV * t.I + V * t.dI, d2V * t.I + (dV + dV) * t.dI + V * t.d2I};
  }

  // The figures from the roots: the slope dV/dI = Rs + Vt/I'(x) at a root (Roc, Rsc), the open
  // circuit's voltage, the power −V·I, the fill factor Pmax/(Isc·Voc) and the efficiency.
  Num Resistance(const Num& dI) const { return Rs + Vt / dI; }
  Num OpenCircuitVoltage(const Num& xoc) const { return Vt * xoc; }
  static Num Power(const Num& V, const Num& I) { return -(V * I); }
  static Num FillFactor(const Num& Pmax, const Num& Isc, const Num& Voc) {
    return Pmax / (-Isc * Voc);
  }
  Num Efficiency(const Num& Pmax) const { return Pmax / incident; }
};

}  // namespace velkid
