/*
 * Runs one real scan step on scratch fields and condenses its outcome into a StepProbe.
 */
#include "model/scan/fast_scan_probe.h"

namespace velkid {

StepProbe StepProber::Probe(std::int64_t j) {
  StepProbe probe;
  scratch_.I = probe.I = sequence_.Current(j);
  const FlagsApart apart;
  NoteReports reports;
  try {
    const StepResult step = ScanStep(scratch_, constants_, reports);
    probe.found = step.found;
    probe.Vj = scratch_.Vj;
    probe.Id = scratch_.Id;
    probe.ZModel = step.ZModel;
    probe.d = Store(static_cast<ext>(scratch_.I) - step.ZModel);
  } catch (const FpError&) {
    probe.trapped = true;
  }
  // Set after the catch, so a step that reports and then traps shows both, which Locate tests for.
  probe.reported = reports.reported;
  return probe;
}

}  // namespace velkid
