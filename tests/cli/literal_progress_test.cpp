// velkid-cli --literal's progress: the total of steps it expects, counted through the fast scan,
// against the steps the exhaustive scan takes, and the progress line.
#include "cli/literal_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
        // The count was short (it never is where it is known): no share and no time left.
        LineCase{"beyond the total", 2097152, 1048576, 0.3, 3,
                 "velkid-cli: --literal: 2097152 steps (the total is not known beforehand) at V = "
                 "0.300 V, 3 s so far"}),
    RowName());

}  // namespace
}  // namespace velkid
