// A fast scan for the cells where the monotone fast scan does not apply: n and I0 of opposite
// signs with Rs > 0, and the huge values (Rs, I0, Jph * S) for which that scan's window of steps
// grows beyond a few thousand.
//
// In exact arithmetic the mismatch of a step is a function of its current alone,
//   F(I) = I - ((e^(c (V - Rs I)) - 1) I0 - Jph S + (V - Rs I) / Rsh),  c = q / (n k T),
// with F'(I) = 1 + Rs / Rsh + c I0 Rs e^(c (V - Rs I)). When c I0 >= 0 (or Rs = 0) F rises; when
// c I0 < 0 it is convex (I0 < 0) or concave (I0 > 0), with its extremum where
// c (V - Rs I*) = ln((1 + Rs / Rsh) / (|c I0| Rs)). The band |d| <= 5e-08 is symmetric, so the
// search works on G = F or G = -F, which falls before I* and rises after it.
//
// The stored d of a step differs from F at its current by the roundings of the step and the exp
// routine's last-bit error. Over a stretch of steps [a, b] none of the magnitudes that those
// errors scale with (|I|, |Vj|, ExpArg, e, |Id|) exceeds its larger value at the two ends, so one
// bound (NoiseBound) holds for the whole stretch. With it a stretch is ruled out without looking
// inside when all of its d lie below the band (G is at most the larger of its values at the ends)
// or, on one side of I*, above it. The search splits what it cannot rule out, left part first,
// down to stretches of a few steps, which it probes one by one: the first step found in the band
// is the exhaustive scan's, bit for bit.
//
// Exp overflow reports and trapping stores lie on runs at the ends of the scan, as ExpArg, Vj, e
// and Id are monotone along it: reports and the steps where a finite e overflows Id at the start
// when ExpArg falls along the scan (c > 0), at the end when it rises (c < 0). Those runs are
// found by bisection; the search for the band runs on the steps between them, once their
// magnitudes show that no store there can overflow (ZModel, the sum of a rising and a falling
// term when c I0 < 0, could otherwise overflow in the middle).
#pragma once

#include <cstdint>

#include "model/scan/scan_bound.h"
#include "model/scan/scan_sequence.h"
#include "model/scan/sweep.h"

namespace velkid {

// Where the exhaustive scan ends.
struct ScanEnd {
  enum class Kind {
    kFound,      // the step `index` finds the point
    kTrap,       // the step `index` traps
    kNoPoint,    // the scan reaches the bound: `index` is the end index of the sequence
    kUndecided,  // the search cannot tell without stepping (or ran out of probes)
  };
  Kind kind;
  std::int64_t index;
  std::int64_t probes;  // scan steps evaluated on a copy of the fields
};

// Locates the end of the scan that starts at f.I (f.V, the cell and rc as the step reads them),
// given that step 0 neither finds the point nor traps. Probes at most `probeLimit` steps, on
// copies of the fields (model/scan/fast_scan_probe.h); f is not changed, and the flags are left as
// they were: no flag of the search's own arithmetic reaches the steps after it.
inline constexpr std::int64_t kProbeLimit = 2000;
ScanEnd LocateScanEnd(const CellFields& f, const StepConstants& constants, ScanSequence& sequence,
                      std::int64_t probeLimit = kProbeLimit);

// What a scanner keeps across the scans of one sweep: the constants of the steps, the currents
// of the latest scan start and the steps taken one by one.
struct ScanState {
  KeptStepConstants constants;
  LatestScanSequence sequences;
  SteppingBudget budget;
  std::int64_t probeLimit = kProbeLimit;  // lower only in tests, to stop a search anywhere
};

// The scan where the monotone fast scan does not apply, with the Scanner contract. Runs the real
// step 0 unless `firstStepDone` (the caller ran it on f and it found nothing), then the real
// steps where LocateScanEnd puts the end; where it cannot decide, the exhaustive scan within the
// stepping limit of the sweep (model/scan/scan_bound.h).
ScanResult ScanBeyondMonotone(CellFields& f, const StepConstants& constants, SweepEvents& events,
                              bool firstStepDone, ScanState& state);

}  // namespace velkid
