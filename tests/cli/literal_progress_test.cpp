// velkid-cli --literal's progress: the total of steps it expects, counted through the fast scan,
// against the steps the exhaustive scan takes, and the progress line.
#include "cli/literal_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/scan/sweep.h"
#include "session/session.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

struct StepsCase {
  const char* label;
  ParameterTexts texts;
  bool counted;  // the fast scan can tell the number of steps
};

class ExpectedSteps : public testing::TestWithParam<StepsCase> {};

// The steps START takes with the exhaustive scan (cheap rows only: under a second each).
std::int64_t ExhaustiveSteps(const ParameterTexts& texts) {
  auto scanner = std::make_unique<ExhaustiveScanner>();
  const ExhaustiveScanner& exhaustive = *scanner;
  Session session(std::move(scanner));
  session.Start(texts);
  return exhaustive.Steps();
}

TEST_P(ExpectedSteps, AreTheStepsOfTheExhaustiveScan) {
  const StepsCase& row = GetParam();
  const std::optional<std::int64_t> expected = ExhaustiveStepsOf(row.texts);
  ASSERT_EQ(expected.has_value(), row.counted) << row.label;
  if (row.counted) {
    EXPECT_EQ(*expected, ExhaustiveSteps(row.texts)) << row.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ExpectedSteps,
    testing::Values(
        // Points at the lower voltages, whole scans without one beyond Voc.
        StepsCase{"defaults", {"0.5", "0.01", "10", "50000", "1e-13", "1", "300"}, true},
        StepsCase{"Jph 0.001", {"0.5", "0.001", "10", "50000", "1e-13", "1", "300"}, true},
        // An overflow in the scan ends START: the steps up to the one that raised it.
        StepsCase{"overflow in a scan", {"1", "0.01", "10", "50000", "1e306", "-1", "300"}, true},
        // Refused before the sweep: no steps to count.
        StepsCase{"refused text", {"x", "0.01", "10", "50000", "1e-13", "1", "300"}, false},
        StepsCase{"refused value", {"0.5", "0.01", "10", "0", "1e-13", "1", "300"}, false},
        // Istart -1e10 A: 1e-08 A vanishes in its last digit, the exhaustive scan would step
        // there for ever (START refuses it).
        StepsCase{"scan cannot advance", {"1", "1e10", "10", "50000", "1e-13", "1", "300"}, false}),
    RowName());

struct LineCase {
  const char* label;
  std::int64_t steps;
  std::optional<std::int64_t> total;
  double V;
  double elapsedSeconds;
  const char* line;
};

class Progress : public testing::TestWithParam<LineCase> {};

TEST_P(Progress, SaysStepsTotalAndTimeLeft) {
  const LineCase& row = GetParam();
  EXPECT_EQ(ProgressLine(row.steps, row.total, row.V, row.elapsedSeconds), row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Progress,
    testing::Values(
        LineCase{"half way", 4194304, 8388608, 0.5, 2.0,
                 "velkid-cli: --literal: 4194304 of about 8388608 steps (50.0 %) at V = 0.500 V, "
                 "2 s so far, about 2 s left"},
        LineCase{"hours left", 1048576, 464955347252, -0.2, 1.25,
                 "velkid-cli: --literal: 1048576 of about 464955347252 steps (0.0 %) at V = "
                 "-0.200 V, 1 s so far, about 153 h 57 min left"},
        LineCase{"minutes", 60000000, 100000000, 0.1, 90,
                 "velkid-cli: --literal: 60000000 of about 100000000 steps (60.0 %) at V = "
                 "0.100 V, 1 min 30 s so far, about 1 min 0 s left"},
        LineCase{"no total", 2097152, std::nullopt, 0.3, 3,
                 "velkid-cli: --literal: 2097152 steps (the total is not known beforehand) at V = "
                 "0.300 V, 3 s so far"},
        // Durations round to the whole second, and from an hour on to the minute.
        LineCase{"a minute, all but half a second", 10, std::nullopt, 0.1, 59.49,
                 "velkid-cli: --literal: 10 steps (the total is not known beforehand) at V = "
                 "0.100 V, 59 s so far"},
        LineCase{"a minute, rounded", 10, std::nullopt, 0.1, 59.5,
                 "velkid-cli: --literal: 10 steps (the total is not known beforehand) at V = "
                 "0.100 V, 1 min 0 s so far"},
        LineCase{"an hour, all but half a second", 10, 20, 0.1, 3599.49,
                 "velkid-cli: --literal: 10 of about 20 steps (50.0 %) at V = 0.100 V, 59 min 59 s "
                 "so far, about 59 min 59 s left"},
        LineCase{
            "an hour, rounded", 10, 20, 0.1, 3599.5,
            "velkid-cli: --literal: 10 of about 20 steps (50.0 %) at V = 0.100 V, 1 h 0 min so "
            "far, about 1 h 0 min left"},
        LineCase{"an hour and 59 and a half minutes", 10, 20, 0.1, 7170,
                 "velkid-cli: --literal: 10 of about 20 steps (50.0 %) at V = 0.100 V, 1 h 59 min "
                 "so far, about 1 h 59 min left"},
        // The count was short (it never is where it is known): no share and no time left.
        LineCase{"beyond the total", 2097152, 1048576, 0.3, 3,
                 "velkid-cli: --literal: 2097152 steps (the total is not known beforehand) at V = "
                 "0.300 V, 3 s so far"}),
    RowName());

// The schedule, against a clock the test sets: nothing before a second, then a line at each
// step report once 10 s have passed since the last line, and from a minute on once a minute
// has. Times in milliseconds from the start; the steps and voltage of each report tell the
// lines apart.
TEST(LiteralProgress, ReportsAfterASecondThenEveryTenSecondsThenEveryMinute) {
  std::chrono::steady_clock::time_point now{};
  std::ostringstream out;
  LiteralProgress progress(out, std::int64_t{1} << 40, [&] { return now; });
  const std::vector<std::int64_t> reportsMs = {0,      999,    1000,   10999,   11000,   20000,
                                               30000,  39999,  40000,  50000,   60000,   70000,
                                               119999, 120000, 180000, 3599000, 3659000, 3718999};
  // The reports at which a line is due: 1 s; 10 s after it, and after each line under a minute
  // (11, 21 -> late at 30, 40, 50, 60); from the line at exactly a minute on, a minute after each
  // line (120, 180; late at 3599, then 3659 (1 h 0 min), with the next due at 3719).
  const std::vector<std::int64_t> linesMs = {1000,  11000,  30000,  40000,   50000,
                                             60000, 120000, 180000, 3599000, 3659000};
  std::string expected;
  for (std::size_t i = 0; i < reportsMs.size(); ++i) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(reportsMs[i]);
    const auto steps = static_cast<std::int64_t>(i + 1) << 20;
    progress.Stepped(steps, 0.001 * static_cast<double>(i));
    if (std::find(linesMs.begin(), linesMs.end(), reportsMs[i]) != linesMs.end())
      expected += ProgressLine(steps, std::int64_t{1} << 40, 0.001 * static_cast<double>(i),
                               1e-3 * static_cast<double>(reportsMs[i])) +
                  "\n";
  }
  EXPECT_EQ(out.str(), expected);
  // The hour's lines as the user reads them.
  EXPECT_NE(out.str().find("59 min 59 s so far"), std::string::npos);
  EXPECT_NE(out.str().find("1 h 0 min so far"), std::string::npos);
}

}  // namespace
}  // namespace velkid
