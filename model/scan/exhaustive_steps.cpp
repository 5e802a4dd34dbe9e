#include "model/scan/exhaustive_steps.h"

#include "model/error.h"
#include "model/scan/run.h"
#include "model/scan/scan_sequence.h"

namespace velkid {

ScanResult ExhaustiveStepCounter::Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) {
  if (!(f.I < kCurrentBound)) return fast_.Scan(f, rc, events);
  if (!ScanCanAdvance(f.I)) known_ = false;
  if (!known_) return fast_.Scan(f, rc, events);
  ScanSequence currents(f.I);
  // The steps up to the current where the scan ended, -1 where that current is not scanned.
  const auto addStepsTo = [&](double current) {
    const std::int64_t index = currents.IndexOf(current);
    if (index < 0) known_ = false;
    steps_ += index + 1;
  };
  try {
    const ScanResult result = fast_.Scan(f, rc, events);
    if (result.found)
      addStepsTo(f.I);
    else
      steps_ += currents.EndIndex();
    return result;
  } catch (const FpError&) {
    addStepsTo(f.I);
    throw;
  }
}

}  // namespace velkid
