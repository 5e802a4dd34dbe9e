/*
 * Steps through a scan current by current, charging each step to one count that outlasts the scan.
 */
#include "model/scan/scan_bound.h"

namespace velkid {

ScanResult SteppingBudget::ScanExhaustively(CellFields& f, const StepConstants& constants,
                                            SweepEvents& events) {
  // A current that is NaN or already at the bound ends the scan without a step.
  while (f.I < kCurrentBound) {
    if (stepped_ >= kSteppingLimit) throw ScanRefused();
    ++stepped_;
    StepResult step = ScanStep(f, constants, events);
    if (step.found) return {true, step.ZModel};
    const double next = NextScanCurrent(f.I);
    if (next == f.I) throw ScanRefused();  // every later step would repeat this one
    f.I = next;
  }
  return {false, 0.0};
}

}  // namespace velkid
