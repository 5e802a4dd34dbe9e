// A current scan that gives exactly what the exhaustive scan gives while evaluating the model at
// a few dozen of its steps instead of every one.
//
// Two facts make this possible.
//
// 1. The scanned currents are a fixed sequence, I(j+1) = 1e-08 + I(j) rounded to 64 bits and then
//    to double, so I(j) has a closed form (ScanSequence). From I(1) on every current is a whole
//    multiple of 2^-80 A below 2^27 A in size, and the step is a constant number of units for as
//    long as the unrounded sum stays in one binade (after at most one step that settles the tie
//    of the second rounding). The sequence is therefore a short list of arithmetic runs.
//
// 2. With Rs >= 0, Rsh > 0 and n and I0 of the same sign (or I0 = 0, or Rs = 0) every operation
//    of a scan step is a rounded monotone function of the one before, so the stored d = I - ZModel
//    never decreases from one step to the next, apart from what the exp routine's last-bit error
//    can add where e^ExpArg is close to 1 (bounded below; it needs a window of a few steps only
//    for currents or saturation currents far beyond any real cell). ExpArg is monotone too, so
//    the exp overflow reports fall on a run of steps at the start or at the end of the scan, and
//    each kind of trapping store on a run at the start, at the end, or right next to the
//    reports (where a finite e overflows Id or ZModel). So the first step within the tolerance,
//    the first trapping step and the first report can be found by searching over the step index
//    with probes (the real scan step on a copy of the fields), and the real scan step is run (or
//    its probe replayed) where the exhaustive scan ends.
//
// Where these conditions do not hold FastScanner hands the scan to ScanBeyondMonotone
// (model/scan/fast_scan_unimodal.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/scan/fast_scan_unimodal.h"
#include "model/scan/scan_sequence.h"
#include "model/scan/sweep.h"

namespace velkid {

// The fast scan: the same found point (f.I, ZModel) or none, the same exp overflow report, the
// same trapping error at the same step with the same fields stored (f.I, f.Vj, f.Id), and the
// same f.I after a scan without a point, as the exhaustive scan.
class FastScanner : public Scanner {
 public:
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override;
  // Starts the stepping limit of the sweep afresh (model/scan/scan_bound.h).
  void StartSweep() override { state_.budget.Start(); }
  // The steps taken one by one since the sweep started (for tests and measurements).
  std::int64_t SteppedSoFar() const { return state_.budget.Stepped(); }
  // The number of steps a search of the scans beyond the monotone one may probe (for tests).
  void SetProbeLimit(std::int64_t limit) { state_.probeLimit = limit; }

  // The way the latest scan went (for tests and measurements).
  enum class ScanPath {
    kNoStep,                // the start was at or above 0.01
    kExhaustive,            // the conditions of the fast scan do not hold: ScanBeyondMonotone
    kFast,                  // probes and the real steps where the scan ends
    kExhaustiveAfterStep0,  // step 0 showed a window too wide to probe: ScanBeyondMonotone after it
  };
  ScanPath LastPath() const { return lastPath_; }

 private:
  // The currents of the latest scan start and the stepping limit of the sweep.
  ScanState state_;
  ScanPath lastPath_ = ScanPath::kNoStep;
};

}  // namespace velkid
