// The number of steps the exhaustive scan takes, counted without taking them: the fast scan finds
// the same points from the same starts, and the closed form of the scanned currents gives each
// point's index in its scan.
#pragma once

#include <cstdint>
#include <optional>

#include "model/scan/fast_scan.h"
#include "model/scan/sweep.h"

namespace velkid {

// The fast scan, adding up per voltage the steps the exhaustive scan takes there: the index of
// the found current plus one, the index of the step that raised an arithmetic error plus one,
// or the whole scan where none is found. The count is unknown once a scan starts at a current
// the step cannot advance (the exhaustive scan would step there for ever) or ends at a current
// that is not in its sequence.
class ExhaustiveStepCounter : public Scanner {
 public:
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override;
  void StartSweep() override { fast_.StartSweep(); }

  // The steps of all scans so far, or nothing where the count is unknown.
  std::optional<std::int64_t> Steps() const {
    return known_ ? std::optional<std::int64_t>(steps_) : std::nullopt;
  }
  const FastScanner& Fast() const { return fast_; }

 private:
  FastScanner fast_;
  std::int64_t steps_ = 0;
  bool known_ = true;
};

}  // namespace velkid
