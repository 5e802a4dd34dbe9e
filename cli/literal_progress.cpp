/*
 * Reports how far a long exhaustive scan has come and lets SIGINT end it. ExhaustiveStepsOf runs
 * START with a counting scanner to estimate the total, which LiteralProgress takes and passes to
 * ProgressLine whenever Stepped finds a report due. InterruptEndsRun installs a signal handler for
 * its lifetime and keeps the earlier one in a file-wide variable, so only one such object may live
 * at a time.
 */
#include "cli/literal_progress.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <utility>

#include "model/scan/exhaustive_steps.h"

namespace velkid {
namespace {

// "42 s", "7 min 5 s", "3 h 20 min".
std::string DurationText(double seconds) {
  // Rounded before the unit is chosen, so 59.6 gives "1 min 0 s" and not "60 s".
  const auto whole = static_cast<std::int64_t>(seconds + 0.5);
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

constexpr char kInterrupted[] =
    "\nvelkid-cli: interrupted: the --literal START was stopped; nothing was written\n";

extern "C" void EndOnInterrupt(int signal) {
  // write may be called in a signal handler, which streams may not; the - 1 leaves out the
  // terminating zero.
  ssize_t ignored = write(STDERR_FILENO, kInterrupted, sizeof kInterrupted - 1);
  (void)ignored;
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // The signal is blocked while its handler runs, so this one takes effect on return, now with the
  // default action.
  raise(signal);
}

struct sigaction gPreviousInterrupt {};

}  // namespace

std::optional<std::int64_t> ExhaustiveStepsOf(const ParameterTexts& texts) {
  auto scanner = std::make_unique<ExhaustiveStepCounter>();
  const ExhaustiveStepCounter& counter = *scanner;
  Session session(std::move(scanner));
  const RunResult run = session.Start(texts);
  if (run.refusal) return std::nullopt;
  return counter.Steps();
}

std::string ProgressLine(std::int64_t steps, std::optional<std::int64_t> totalSteps, double V,
                         double elapsedSeconds) {
  char voltage[32];
  std::snprintf(voltage, sizeof voltage, "%.3f", V);
  std::string line = "velkid-cli: --literal: " + std::to_string(steps);
  // The total is an estimate: once the steps pass it, the percentage and the time left are
  // dropped.
  if (totalSteps && *totalSteps >= steps && *totalSteps > 0) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f",
                  100.0 * static_cast<double>(steps) / static_cast<double>(*totalSteps));
    line += " of about " + std::to_string(*totalSteps) + " steps (" + percent + " %)";
  } else {
    line += " steps (the total is not known beforehand)";
  }
  line += std::string(" at V = ") + voltage + " V, " + DurationText(elapsedSeconds) + " so far";
  if (totalSteps && *totalSteps >= steps && steps > 0) {
    // Assumes a steady pace: 30 s for 3 of 12 million steps leaves 30 * 9 / 3 = 90 s.
    const double left =
        elapsedSeconds * static_cast<double>(*totalSteps - steps) / static_cast<double>(steps);
    line += ", about " + DurationText(left) + " left";
  }
  return line;
}

LiteralProgress::LiteralProgress(std::ostream& out, std::optional<std::int64_t> totalSteps,
                                 Clock clock)
    : out_(out), totalSteps_(totalSteps), clock_(std::move(clock)), start_(clock_()) {}

void LiteralProgress::Stepped(std::int64_t steps, double V) {
  const double elapsed = std::chrono::duration<double>(clock_() - start_).count();
  if (elapsed < nextReportSeconds_) return;
  out_ << ProgressLine(steps, totalSteps_, V, elapsed) << std::endl;
  nextReportSeconds_ = elapsed + (elapsed < 60 ? 10.0 : 60.0);
}

InterruptEndsRun::InterruptEndsRun() {
  // Started with SIGINT ignored (in the background of a shell without job control, under nohup)
  // the program stays deaf to it.
  sigaction(SIGINT, nullptr, &gPreviousInterrupt);
  // sa_handler is meaningful only without SA_SIGINFO, so the flag is tested first.
  if ((gPreviousInterrupt.sa_flags & SA_SIGINFO) == 0 && gPreviousInterrupt.sa_handler == SIG_IGN)
    return;
  struct sigaction onInterrupt {};
  onInterrupt.sa_handler = EndOnInterrupt;
  sigemptyset(&onInterrupt.sa_mask);
  onInterrupt.sa_flags = SA_RESTART;
  sigaction(SIGINT, &onInterrupt, &gPreviousInterrupt);
}

// If SIGINT was ignored, this sets the same ignoring again and changes nothing.
InterruptEndsRun::~InterruptEndsRun() { sigaction(SIGINT, &gPreviousInterrupt, nullptr); }

}  // namespace velkid
