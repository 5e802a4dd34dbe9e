#include "model/sweep.h"

#include <cmath>

#include "model/exp_extended.h"

namespace velkid {

ext ModelExp(double expArg, SweepEvents& events) {
  if (expArg >= kExpOverflowArg) {
    events.ExpOverflow();
    return Extended::Infinity();
  }
  if (expArg <= kExpUnderflowArg) return 0.0;
  return ExpExtended(expArg);
}

StepResult ScanStep(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  f.Vj = Store(static_cast<ext>(f.V) - static_cast<ext>(f.Rs) * f.I);
  const double ExpArg =
      Store((static_cast<ext>(rc.q) * f.Vj) / ((static_cast<ext>(f.n) * rc.k) * f.T));
  const ext e = ModelExp(ExpArg, events);
  f.Id = Store((e - 1.0) * f.I0);
  const double ZModel = Store((static_cast<ext>(f.Id) - static_cast<ext>(f.Jph) * f.S) +
                              static_cast<ext>(f.Vj) / f.Rsh);
  const double d = Store(static_cast<ext>(f.I) - ZModel);
  return {ZModel, std::fabs(d) <= kScanTolerance};
}

ScanResult ScanExhaustive(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  while (f.I < kCurrentBound) {
    StepResult step = ScanStep(f, rc, events);
    if (step.found) return {true, step.ZModel};
    f.I = Store(static_cast<ext>(kScanStep) + f.I);
  }
  return {false, 0.0};
}

bool ScanCanAdvance(double Istart) {
  return static_cast<double>(static_cast<ext>(kScanStep) + Istart) != Istart;
}

void RunSweep(CellFields& f, const RunConstants& rc, SweepEvents& events, ScanFunction scan) {
  while (f.V < kVoltageBound) {
    f.I = f.Istart;
    ScanResult result = scan(f, rc, events);
    if (result.found) {
      events.FoundPoint();
      f.Istart = result.ZModel;
    }
    f.V = Store(static_cast<ext>(kVoltageStep) + f.V);
  }
}

}  // namespace velkid
