// Probing the steps of a scan, for the two fast scans (model/scan/fast_scan.h,
// model/scan/fast_scan_unimodal.h): the real scan step at the current of a given index, run on a
// copy of the fields. It computes what the step at that index would store (the same operations on
// the same values), and nothing of it reaches the command: its exp report is only noted, a trapping
// store is caught, and its sticky flags are kept apart from the caller's. The step starts with no
// flag, as every step of a scan does (each store traps on any flag), whatever the search's own
// arithmetic raised before it, and the caller finds its flags as it left them.
#pragma once

#include <cstdint>

#include "model/scan/scan_sequence.h"
#include "model/scan/sweep.h"

namespace velkid {

// Notes whether a step reported an exp overflow, passing the report on when there is a receiver.
class NoteReports : public SweepEvents {
 public:
  explicit NoteReports(SweepEvents* receiver = nullptr) : receiver_(receiver) {}
  void ExpOverflow() override {
    reported = true;
    if (receiver_ != nullptr) receiver_->ExpOverflow();
  }
  void FoundPoint(const ScanPoint&) override {}
  bool reported = false;

 private:
  SweepEvents* receiver_;
};

// What the probe of one step gave. The stores are those of a step that did not trap.
struct StepProbe {
  double I = 0;           // the step's current
  bool trapped = false;   // a store of the step trapped
  bool reported = false;  // exp met the overflow threshold
  bool found = false;     // |d| <= 5e-08: the step finds the point
  double Vj = 0, Id = 0;  // what the step stored
  double ZModel = 0;
  double d = 0;  // I - ZModel as the step stores it
};

// The steps of the scan from f.I (whose currents `sequence` gives), at f's voltage and cell.
class StepProber {
 public:
  StepProber(const CellFields& f, const StepConstants& constants, ScanSequence& sequence)
      : scratch_(f), constants_(constants), sequence_(sequence) {}

  // The step at index j: with no flag at its start, and the caller's flags as they were after it.
  StepProbe Probe(std::int64_t j);

 private:
  CellFields scratch_;
  const StepConstants& constants_;
  ScanSequence& sequence_;
};

// A step found by a search, with its probe.
struct ProbedStep {
  std::int64_t j;
  StepProbe probe;
};

// The first step in [from, end) where `holds` is true of its probe, for a property that, once it
// holds, holds up to `end` (the step before `from` must not have it); `end` with an empty probe
// when it holds nowhere there. By bisection, probing the step end - 1 first; `probeAt(j)` gives
// the probe of step j.
template <typename ProbeAt, typename Holds>
ProbedStep FirstWhere(std::int64_t from, std::int64_t end, ProbeAt&& probeAt, Holds&& holds) {
  if (from >= end) return {end, StepProbe{}};
  const StepProbe last = probeAt(end - 1);
  if (!holds(last)) return {end, StepProbe{}};
  ProbedStep hi{end - 1, last};  // holds
  std::int64_t lo = from - 1;    // before the range or not holding
  while (hi.j - lo > 1) {
    const std::int64_t j = lo + (hi.j - lo) / 2;
    const StepProbe probe = probeAt(j);
    if (holds(probe))
      hi = {j, probe};
    else
      lo = j;
  }
  return hi;
}

}  // namespace velkid
