/*
 * Checks the parameters and derives the sweep's starting values from them.
 */
#include "model/run.h"

namespace velkid {

bool ParametersAccepted(const CellFields& f) {
  return f.Rsh > 0.0 && f.Rs >= 0.0 && f.T > 0.0 && f.S > 0.0;
}

double SaturationCurrent(const CellFields& f) { return Store(static_cast<ext>(f.Jo) * f.S); }

double FirstScanStart(const CellFields& f) {
  return Store(-((static_cast<ext>(f.Jph) * f.S) * 2.0));
}

bool PrepareRun(CellFields& f) {
  f.I0 = SaturationCurrent(f);
  f.Istart = FirstScanStart(f);
  f.V = kFirstVoltage;
  // A start at or above the bound passes, as its scan is empty: Jph = -0.01, S = 1 gives 0.02.
  return !(f.Istart < kCurrentBound) || ScanCanAdvance(f.Istart);
}

}  // namespace velkid
