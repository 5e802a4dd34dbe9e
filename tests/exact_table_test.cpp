// The texts of the scan-versus-exact table: units, 15 digits, differences, and what stands in a
// cell when the scan wrote nothing or the exact figure does not exist.
#include "output/exact_table.h"

#include <gtest/gtest.h>

#include "row_name.h"

namespace velkid {
namespace {

// Pins the exact strings of the comparison table, from the formatting of a single number up to
// whole rows and their plain text layout. The table tests feed nine scan strings and nine exact
// values to CompareWithScan, which pairs them by position, then check chosen cells of the rows it
// returns.
struct NumberRow {
  const char* label;
  double value;
  const char* text;
};
class ExactNumber : public testing::TestWithParam<NumberRow> {};
TEST_P(ExactNumber, FifteenSignificantDigitsWithoutLocale) {
  EXPECT_EQ(ExactNumberText(GetParam().value), GetParam().text);
}
// Negative zero must lose its sign: a plain %g would print "-0".
INSTANTIATE_TEST_SUITE_P(
    Texts, ExactNumber,
    testing::Values(NumberRow{"fifteen digits", 0.65496156165569512, "0.654961561655695"},
                    NumberRow{"trailing zeros dropped", 0.25, "0.25"},
                    NumberRow{"negative", -4.9990001996645601, "-4.99900019966456"},
                    NumberRow{"huge", 1e30, "1e+30"}, NumberRow{"negative zero", -0.0, "0"},
                    NumberRow{"rounds up at the 15th", 2.99999999999999999, "3"}),
    RowName());

// Gives all figures the same raw value, so any difference between the exact texts of two rows
// comes from unit scaling alone.
ExactFigures AllExact(double value) {
  ExactFigures f;
  for (ExactValue& v : f.values) v = {value, ExactGap::None};
  return f;
}

TEST(ExactComparison, FiguresInWindowUnitsWithDifference) {
  std::array<std::string, 9> scan = {"0.656", "-4.999", "2.512",  "0.531",    "-4.731",
                                     "0.766", "5.024",  "12.865", "50009.968"};
  // The empty second argument means that the run left no error text.
  const auto rows = CompareWithScan(scan, "", AllExact(0.005), TableLanguage::English);
  // ASSERT, not EXPECT: the lines below index into rows and must not run on a shorter vector.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].exact, "0.005");  // V stays V
  EXPECT_EQ(rows[1].exact, "5");      // A shown in mA
  EXPECT_EQ(rows[2].exact, "5");      // W shown in mW
  EXPECT_EQ(rows[6].exact, "0.5");    // fraction shown in %
  EXPECT_EQ(rows[6].unit, "%");
  EXPECT_EQ(rows[0].difference, "+0.651");
  // (0.656 - 0.005) / 0.005 = 130.2, which is 13020 %, shown with four significant digits.
  EXPECT_EQ(rows[0].relative, "+1.302e+04 %");
  // The subtraction uses the shown unit: -4.999 mA - 5 mA, not - 0.005.
  EXPECT_EQ(rows[1].difference, "-9.999");
  EXPECT_EQ(rows[5].figure, "FF");
  EXPECT_EQ(rows[6].figure, "Eta");
}

TEST(ExactComparison, EmptyBoxShowsTheRunsErrorOrEmpty) {
  std::array<std::string, 9> scan{};
  scan[1] = "-9719.028";
  auto rows =
      CompareWithScan(scan, "0 による浮動小数点数除算.", AllExact(1.0), TableLanguage::English);
  EXPECT_EQ(rows[0].scan, "error: 0 による浮動小数点数除算.");
  EXPECT_EQ(rows[0].difference, "-");
  // The run's error fills empty boxes only; a box with a number keeps it.
  EXPECT_EQ(rows[1].scan, "-9719.028");
  rows = CompareWithScan(scan, "", AllExact(1.0), TableLanguage::Japanese);
  EXPECT_EQ(rows[0].scan, "(空欄)");
  EXPECT_EQ(rows[6].figure, "η");
}

TEST(ExactComparison, MissingExactFigureSaysWhyAndHasNoDifference) {
  std::array<std::string, 9> scan = {"0.656", "", "", "", "", "", "", "", ""};
  ExactFigures f = AllExact(1.0);
  // The gap decides the text, so the 0.0 beside it must not appear as a figure.
  f.values[0] = {0.0, ExactGap::NoPower};
  auto rows = CompareWithScan(scan, "", f, TableLanguage::English);
  EXPECT_EQ(rows[0].exact, "none: Jph*S <= 0: no power quadrant");
  EXPECT_EQ(rows[0].difference, "-");
  EXPECT_EQ(rows[0].relative, "-");
  rows = CompareWithScan(scan, "", f, TableLanguage::Japanese);
  EXPECT_EQ(rows[0].exact, "なし: Jph·S ≦ 0 (発電する領域がない)");
}

TEST(ExactComparison, ZeroExactValueHasNoRelativeDifference) {
  std::array<std::string, 9> scan = {"0.001", "", "", "", "", "", "", "", ""};
  const auto rows = CompareWithScan(scan, "", AllExact(0.0), TableLanguage::English);
  EXPECT_EQ(rows[0].difference, "+0.001");
  // The relative difference divides by the exact value, so zero leaves only the absolute one.
  EXPECT_EQ(rows[0].relative, "-");
}

TEST(ExactComparison, EveryGapHasAReasonInBothLanguages) {
  // A new gap must be added to this list by hand, or its texts go unchecked.
  for (ExactGap gap : {ExactGap::Refused, ExactGap::NoForwardDiode, ExactGap::NoPower,
                       ExactGap::OutOfRange, ExactGap::BeyondPrecision, ExactGap::NoConvergence}) {
    EXPECT_STRNE(ExactGapText(gap, TableLanguage::English), "");
    EXPECT_STRNE(ExactGapText(gap, TableLanguage::Japanese), "");
  }
}

TEST(ExactComparison, PlainTextAlignsColumns) {
  std::array<std::string, 9> scan{};
  const auto rows = CompareWithScan(scan, "", AllExact(1.0), TableLanguage::English);
  const std::string text = ComparisonText(rows, TableLanguage::English);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "figure  unit  scan     exact  scan - exact  relative");
  // The newlines at both ends pin the whole line: columns are padded to their widest cell plus two
  // spaces, here "(empty)" for scan, and the last column has no trailing blanks.
  EXPECT_NE(text.find("\nVoc     V     (empty)  1      -             -\n"), std::string::npos);
}

}  // namespace
}  // namespace velkid
