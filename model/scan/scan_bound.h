// The limit on stepping through a scan one current at a time.
//
// The fast scans decide every realistic cell without stepping. What is left is stepped like the
// exhaustive scan, but a sweep may take at most kSteppingLimit such steps in all. Once stepping
// would go beyond that, START ends with the program's refusal of the parameters, as it does for a
// first scan that could not advance. A realistic cell never comes near the limit: it takes no
// such step at all.
//
// The scans left to stepping (model/scan/fast_scan_unimodal.h, ScanEnd::Kind::kUndecided):
//  - a field or constant that is not finite (START never makes one: its conversions and I0 and
//    Istart trap first);
//  - a scan from a current the 1e-08 A step cannot advance (refused after its first step);
//  - a scan whose ZModel or Id comes within 2^-40 of the largest double somewhere between the
//    report and trap runs at its ends (|Jo S| or |Vj / Rsh| near 1e308), where the search cannot
//    rule out an overflow in the middle;
//  - a scan whose search needs more than kProbeLimit probes: d flat within the rounding noise of
//    the step right at the edge of the band over thousands of steps, or a noise bound swamped by
//    ExpArg errors (|ExpArg| error above 2^-20, ExpArg beyond about 1e13 with e neither 0 nor 1).
// Random parameter sets of every magnitude (scripts/compare-scans.sh, the differential corpus)
// have not reached the limit; a scan of the first kind or the second reaches it at once.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "model/scan/sweep.h"

namespace velkid {

inline constexpr std::int64_t kSteppingLimit = 100000;

// START refuses the parameters as undecidable (a plain refusal, not an error report).
class ScanRefused : public std::runtime_error {
 public:
  ScanRefused() : std::runtime_error("beyond the stepping limit of a sweep") {}
};

// The steps a scanner has taken one by one in the current sweep.
class SteppingBudget {
 public:
  // Starts the count afresh (the scanner does when RunSweep starts a sweep).
  void Start() { stepped_ = 0; }

  // The steps taken one by one since the count was started.
  std::int64_t Stepped() const { return stepped_; }

  // The exhaustive scan from f.I on, counting its steps against the limit: the same steps,
  // stores and reports, but ScanRefused instead of the step that would go beyond the limit, or
  // after a step whose current the 1e-08 A step cannot advance (the scan would repeat it
  // forever).
  ScanResult ScanExhaustively(CellFields& f, const StepConstants& constants, SweepEvents& events);

 private:
  std::int64_t stepped_ = 0;
};

}  // namespace velkid
