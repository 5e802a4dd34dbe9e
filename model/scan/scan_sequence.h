// The currents one scan tries, in closed form: I(0) = Istart and I(j+1) = 1e-08 + I(j) rounded
// to 64 bits and then to double. From I(1) on every current is a whole multiple of 2^-80 A below
// 2^27 A in size, and the step is a constant number of units for as long as the unrounded sum
// stays in one binade (after at most one step that settles the tie of the second rounding). The
// sequence is therefore a short list of arithmetic runs, computed as they are needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/arithmetic/wide_int.h"

namespace velkid {

// The currents of one scan: I(0) = Istart and I(j+1) = double(ext(1e-08) + I(j)), up to the end
// index, the first j with I(j) >= 0.01 (the scan evaluates the steps 0 .. EndIndex() - 1).
// Istart must be below 0.01 with room for the step to advance it (ScanCanAdvance), or at or
// above 0.01 (an empty scan). Runs are computed as they are needed.
class ScanSequence {
 public:
  explicit ScanSequence(double Istart);

  double Istart() const { return Istart_; }
  // I(j) for 0 <= j <= EndIndex().
  double Current(std::int64_t j);
  // The number of steps of the scan: the index of the first current at or above 0.01.
  std::int64_t EndIndex();
  // True when j < EndIndex(), computing no more of the sequence than needed to tell.
  bool Scans(std::int64_t j);
  // The first index whose current is at or above `current`, EndIndex() when none is before it.
  std::int64_t FirstIndexAtOrAbove(double current);
  // The index of a current of the sequence, or -1 when the sequence does not pass through it
  // up to its end.
  std::int64_t IndexOf(double current);
  // Number of arithmetic runs computed so far (for tests and measurements).
  std::size_t RunCount() const { return runs_.size(); }

 private:
  // I(first + t) = startUnits + t * stepUnits for 0 <= t <= count, in units of 2^-80 A.
  struct Run {
    std::int64_t first;
    wide::Int128 startUnits;
    wide::Int128 stepUnits;
    std::int64_t count;
  };
  // Computes runs until index j is covered or the end is reached.
  void ExtendTo(std::int64_t j);
  const Run& RunOf(std::int64_t j) const;

  double Istart_;
  std::vector<Run> runs_;
  std::int64_t nextIndex_ = 0;  // first index not covered by runs_ (from 1 on)
  wide::Int128 nextUnits_ = 0;  // I(nextIndex_) in units
  std::int64_t end_ = -1;       // EndIndex() once known
};

// The sequence of the latest scan start, kept by a scanner: a sweep rescans from the same Istart
// at every voltage that finds no point.
class LatestScanSequence {
 public:
  ScanSequence& From(double Istart);

 private:
  std::optional<ScanSequence> sequence_;
};

}  // namespace velkid
