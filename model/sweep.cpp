#include "model/sweep.h"

#include <cmath>

#include "model/exp_extended.h"

namespace velkid {

ext ModelExp(double expArg, SweepEvents& events, ExpFunction exp) {
  if (expArg >= kExpOverflowArg) {
    events.ExpOverflow();
    return Extended::Infinity();
  }
  if (expArg <= kExpUnderflowArg) return 0.0;
  if (exp != nullptr) return exp(static_cast<ext>(expArg));
  return ExpExtended(expArg);
}

StepResult ScanStep(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  f.Vj = Store(static_cast<ext>(f.V) - static_cast<ext>(f.Rs) * f.I);
  const double ExpArg = Store((static_cast<ext>(rc.q) * f.Vj) / ExpArgDivisor(f, rc));
  const ext e = ModelExp(ExpArg, events, rc.exp);
  f.Id = Store((e - 1.0) * f.I0);
  const double ZModel = Store((static_cast<ext>(f.Id) - static_cast<ext>(f.Jph) * f.S) +
                              static_cast<ext>(f.Vj) / f.Rsh);
  const double d = Store(static_cast<ext>(f.I) - ZModel);
  return {ZModel, std::fabs(d) <= kScanTolerance};
}

ScanResult ExhaustiveScanner::Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  while (f.I < kCurrentBound) {
    if (steps_ >= stepLimit_) {
      limitReached_ = true;
      break;
    }
    ++steps_;
    StepResult step = ScanStep(f, rc, events);
    if (step.found) return {true, step.ZModel};
    f.I = NextScanCurrent(f.I);
  }
  return {false, 0.0};
}

void RunSweep(CellFields& f, const RunConstants& rc, SweepEvents& events, Scanner& scanner) {
  scanner.StartSweep();
  while (f.V < kVoltageBound) {
    f.I = f.Istart;
    ScanResult result = scanner.Scan(f, rc, events);
    if (result.found) {
      events.FoundPoint({f.V, f.I, result.ZModel});
      f.Istart = result.ZModel;
    }
    f.V = Store(static_cast<ext>(kVoltageStep) + f.V);
  }
}

}  // namespace velkid
