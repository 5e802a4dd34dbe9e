/*
 * Checks the stored cell values and derives from them the currents a sweep starts with; PrepareRun
 * counts on the check having passed.
 */
#include "model/scan/run.h"

namespace velkid {

std::optional<Parameter> FirstRefusedParameter(const CellFields& f) {
  if (!(f.Rsh > 0.0)) return Parameter::Rsh;
  if (!(f.Rs >= 0.0)) return Parameter::Rs;
  if (!(f.T > 0.0)) return Parameter::T;
  if (!(f.S > 0.0)) return Parameter::S;
  return std::nullopt;
}

double SaturationCurrent(const CellFields& f) { return Store(static_cast<ext>(f.Jo) * f.S); }

double FirstScanStart(const CellFields& f) {
  return Store(-((static_cast<ext>(f.Jph) * f.S) * 2.0));
}

bool PrepareRun(CellFields& f) {
  f.I0 = AtSite(ErrorSite::kSaturationCurrent, [&] { return SaturationCurrent(f); });
  f.Istart = AtSite(ErrorSite::kScanStart, [&] { return FirstScanStart(f); });
  f.V = kFirstVoltage;
  // Jph * S = -1 gives Istart = 2, already past the bound: an empty scan has no need to advance.
  return !(f.Istart < kCurrentBound) || ScanCanAdvance(f.Istart);
}

}  // namespace velkid
