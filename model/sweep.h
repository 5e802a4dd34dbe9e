// The voltage sweep of START and its current scan.
//
// For each voltage V = -0.2, V + 0.001, ... below 1.6 the scan tries the currents
// I = Istart, 1e-08 + I, ... below 0.01 until one agrees with the model current ZModel that it
// implies to within 5e-08 A. That point is plotted, fed to the figures and listed, and its
// ZModel becomes the start of the next voltage's scan.
#pragma once

#include "model/cell_fields.h"
#include "model/fp_environment.h"

namespace velkid {

inline constexpr double kFirstVoltage = -0.2;           // V
inline constexpr double kVoltageBound = 1.6;            // V, exclusive
inline constexpr double kVoltageStep = 0.001;           // V
inline constexpr double kCurrentBound = 0.01;           // A, exclusive
inline constexpr double kScanStep = 1e-08;              // A
inline constexpr double kScanTolerance = 5e-08;         // A, inclusive
inline constexpr double kElementaryCharge = 1.602e-19;  // C, q
inline constexpr double kBoltzmann = 1.381e-23;         // J/K, k
// exp reports an overflow from this argument on and returns 0 at or below the other.
inline constexpr double kExpOverflowArg = 709.7822265625;
inline constexpr double kExpUnderflowArg = -708.39599609375;

// The constants of one START run.
struct RunConstants {
  double q = kElementaryCharge;
  double k = kBoltzmann;
};

// What the sweep tells the command while it runs.
class SweepEvents {
 public:
  virtual ~SweepEvents() = default;
  // A scan step met the exp overflow threshold; the step goes on with e = +infinity.
  virtual void ExpOverflow() = 0;
  // The scan found a point (fields V and I hold it): plot it, update the figures, list it.
  virtual void FoundPoint() = 0;
};

// exp as the model takes it: +infinity with a report at or above kExpOverflowArg, 0 at or
// below kExpUnderflowArg, else e^x rounded to nearest at 64 bits.
ext ModelExp(double expArg, SweepEvents& events);

struct StepResult {
  double ZModel;
  bool found;
};

// One scan step at the voltage f.V for the current f.I: stores Vj and Id, returns ZModel and
// whether |I - ZModel| <= 5e-08. Trapping errors end it at the failing store.
StepResult ScanStep(CellFields& f, const RunConstants& rc, SweepEvents& events);

struct ScanResult {
  bool found;
  double ZModel;
};

// The scan of one voltage, starting from f.I (= Istart). On return f.I, f.Vj and f.Id hold
// what its last step left. A scan that reaches 0.01 finds nothing.
using ScanFunction = ScanResult (*)(CellFields& f, const RunConstants& rc, SweepEvents& events);

// The reference scan: every 1e-08 A step in turn.
ScanResult ScanExhaustive(CellFields& f, const RunConstants& rc, SweepEvents& events);

// False when 1e-08 + Istart rounds back to Istart: a scan from there would never end.
bool ScanCanAdvance(double Istart);

// The voltage loop from f.V = -0.2 until V >= 1.6; FinishFigures follows it in the command.
void RunSweep(CellFields& f, const RunConstants& rc, SweepEvents& events, ScanFunction scan);

}  // namespace velkid
