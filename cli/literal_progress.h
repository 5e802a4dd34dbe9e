// velkid-cli --literal: the exhaustive scan can take hours, so the program says on standard error
// how far it has come, and ends cleanly when interrupted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "model/scan/sweep.h"
#include "session/session.h"

namespace velkid {

// The steps the exhaustive scan takes for these parameter texts, counted from the points the fast
// scan finds (the same ones, from the same starts): per voltage the index of the found current in
// the scan's sequence plus one, or the whole scan where none is found. No value where the fast
// scan cannot tell: it refused the parameters, or a scan starts at a current that the step
// cannot advance (the exhaustive scan would step there for ever).
std::optional<std::int64_t> ExhaustiveStepsOf(const ParameterTexts& texts);

// The progress line: steps done, the estimated total and the time left where it is known.
//   ProgressLine(4194304, 8388608, 0.5, 2.0)
//     -> "velkid-cli: --literal: 4194304 of about 8388608 steps (50.0 %) at V = 0.5 V, 2 s so
//         far, about 2 s left"
std::string ProgressLine(std::int64_t steps, std::optional<std::int64_t> totalSteps, double V,
                         double elapsedSeconds);

// Writes the progress line once the scan has run for a second, then every 10 seconds for the
// first minute and every minute after. The time is the clock's (the steady clock's unless a
// test gives another), from when the progress was made.
class LiteralProgress : public ScanProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  LiteralProgress(std::ostream& out, std::optional<std::int64_t> totalSteps,
                  Clock clock = std::chrono::steady_clock::now);
  void Stepped(std::int64_t steps, double V) override;

 private:
  std::ostream& out_;
  std::optional<std::int64_t> totalSteps_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  double nextReportSeconds_ = 1.0;
};

// While it lives, SIGINT ends the program with "velkid-cli: interrupted ..." on standard error
// and then as the signal's default does (status 130 in a shell); before the run's end nothing has
// been written to standard output or to a file.
class InterruptEndsRun {
 public:
  InterruptEndsRun();
  InterruptEndsRun(const InterruptEndsRun&) = delete;
  InterruptEndsRun& operator=(const InterruptEndsRun&) = delete;
  ~InterruptEndsRun();
};

}  // namespace velkid
