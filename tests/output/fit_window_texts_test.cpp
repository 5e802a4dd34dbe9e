// The fit dialog's number texts: interval ends with the digits that tell them apart, and the RMS
// residual in the tables' unit.
#include "output/fit_window_texts.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/row_name.h"

namespace velkid {
namespace {

struct IntervalRow {
  const char* label;
  double value;
  std::optional<double> low, high;
  const char* text;
  const char* valueText;  // as many digits as the ends, from six to ten
};
class IntervalText : public testing::TestWithParam<IntervalRow> {};
TEST_P(IntervalText, EndsReadApart) {
  FitResult result;
  FitEstimate& jph = result.estimates[FitIndex(FitParameter::Jph)];
  jph.value = GetParam().value;
  jph.standardError = 1e-9;
  jph.low = GetParam().low;
  jph.high = GetParam().high;
  const FitParameterRow row = FitParameterRows(result)[FitIndex(FitParameter::Jph)];
  EXPECT_EQ(row.interval, GetParam().text);
  EXPECT_EQ(row.value, GetParam().valueText);
}
INSTANTIATE_TEST_SUITE_P(
    Texts, IntervalText,
    testing::Values(
        IntervalRow{"wide keeps five digits", 0.65, 0.6, 0.7, "[0.6, 0.7]", "0.65"},
        IntervalRow{"five digits already apart", 30.123456, 30.1201, 30.1268, "[30.12, 30.127]",
                    "30.1235"},
        // Today's "[0.01, 0.01]": the ends and the value differ only past the fifth digit.
        IntervalRow{"narrow Jph", 0.0100002, 0.0099999949, 0.01000042, "[0.00999999, 0.0100004]",
                    "0.0100002"},
        IntervalRow{"ends apart, value like an end", 2.000004, 1.999996, 2.000012,
                    "[1.999996, 2.000012]", "2.000004"},
        IntervalRow{"closed on the value", 0.0, 0.0, 3.0000001e-6, "[0, 3e-06]", "0"},
        IntervalRow{"one-sided from the value", 1800.0004, 1800.0001, std::nullopt, "≥ 1800.0001",
                    "1800.0004"},
        IntervalRow{"one-sided below", 5.00000002, std::nullopt, 5.00000004, "≤ 5.00000004",
                    "5.00000002"},
        // Narrower than 1e-12 of the value: up to 17 digits, which tell any two doubles apart.
        IntervalRow{"1e-13 wide", 0.0300000000000012, 0.0299999999999998, 0.0300000000000028,
                    "[0.03, 0.030000000000003]", "0.03"},
        IntervalRow{"one ulp on each side", 1.0, 1.0 - 2.220446049250313e-16,
                    1.0 + 2.220446049250313e-16, "[0.99999999999999978, 1.0000000000000002]", "1"},
        // A joint fit's Jph: at six digits the value "0.01" read as outside its own interval.
        IntervalRow{"value inside a narrow interval", 0.01000005, 0.01000001, 0.01000009,
                    "[0.01000001, 0.01000009]", "0.01000005"}),
    RowName());

TEST(FitSummary, RmsInMilliamperes) {
  FitResult result;
  result.rmsA = 2.5e-5;
  result.points = 52;
  result.iterations = 7;
  const std::string text = FitSummaryText(result, true);
  EXPECT_EQ(text.substr(0, text.find('\n')), "RMS 残差 0.025 mA、52 点、反復 7 回");
}

// The noise line names the drift's share of the variance where the fit found a correlated noise
// (a lamp's drift), and says nothing of a drift where it found none.
TEST(FitSummary, DriftShareWhereTheFitFoundDrift) {
  FitNoise noise;
  noise.correlated = true;
  noise.lagOneCorrelation = 0.9;
  noise.ar1 = 0.97;
  noise.driftShare = 0.625;
  noise.method = FitIntervalMethod::kAr1Gls;
  EXPECT_NE(FitNoiseSummaryText(noise).find("、雑音の分散の 62.5 % がドリフト"), std::string::npos)
      << FitNoiseSummaryText(noise);
  noise.correlated = false;
  noise.ar1 = noise.driftShare = 0.0;
  EXPECT_EQ(FitNoiseSummaryText(noise).find("ドリフト"), std::string::npos);
}

}  // namespace
}  // namespace velkid
