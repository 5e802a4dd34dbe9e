// The number texts: the pattern text of the result boxes and axis labels, and the general text
// of the listing, digit for digit.
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "model/arithmetic/fp_environment.h"
#include "model/parameters/separators.h"
#include "output/messages.h"

namespace velkid {
namespace {

const Separators kPoint{".", ","};
const Separators kComma{",", "."};
// A formatter that took a separator for one char would cut these in half. The expected texts split
// their literals after each escape, because in \xAC234 the digits would be read as part of the
// escape.
const Separators kArabic{"\xD9\xAB", "\xD9\xAC"};  // U+066B, U+066C: two bytes each

// An extended value from its sign-and-exponent word and its 64-bit significand.
ext FromBits(std::uint16_t signExponent, std::uint64_t significand) {
  return Extended::FromBits(signExponent, significand);
}
// The exponent word 0x7FFE is the highest one for finite values, since 0x7FFF is kept for
// infinities and NaNs, and all 64 significand bits are set, so the value lies just below 2^16384.
const ext kLargest = FromBits(0x7FFE, ~std::uint64_t{0});
// The extended format stores the integer bit explicitly as bit 63, so a normal number must have it
// set. With the lowest normal exponent word, 1, this is 2^-16382.
const ext kSmallestNormal = FromBits(0x0001, std::uint64_t{1} << 63);
// Exponent word 0 with only the last significand bit set is 2^-16445, the positive value nearest
// to zero that the format holds.
const ext kSmallestDenormal = FromBits(0x0000, 1);
// The integer bit and the top fraction bit are both set, which marks a quiet NaN. With the top
// fraction bit clear and a lower one set it would be a signalling NaN, as in the row with
// 0xA000000000000000.
const ext kQuietNaN = FromBits(0x7FFF, 0xC000000000000000);

// Every conversion starts in the installed environment and must leave no trapping flag behind.
class NumberTextTest : public testing::Test {
 protected:
  void SetUp() override { InstallFpEnvironment(); }
  // Flags outside kTrappingFlags are masked away and may be set. The check is an EXPECT, so the
  // test goes on after a failure, and the environment is installed again for whatever the test
  // converts next.
  void ExpectNoTrappingFlag(const std::string& what) {
    EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0) << what;
    InstallFpEnvironment();
  }
};

// The table of examples: the value is the double that its shortest decimal text reads as.
struct Example {
  double value;
  const char* patternText;  // "#0.###" and "##0.###" alike
  // At most 15 significant digits, with trailing zeros dropped. The rows bracket the change to
  // exponent form: 0.0001 is still plain and 0.00001 is 1E-5, while a value that reaches 10^15
  // after rounding reads 1E15.
  const char* generalText;
};

class ExampleTable : public NumberTextTest, public testing::WithParamInterface<Example> {};

TEST_P(ExampleTable, BothPatternsAndGeneralText) {
  const Example& row = GetParam();
  // The label is itself written by FloatToStr, so a wrong general text also shows in the labels of
  // the two pattern checks.
  std::string label = "value " + FloatToStr(row.value, kPoint);
  EXPECT_EQ(FormatFloat("#0.###", row.value, kPoint), row.patternText) << label;
  // The extra # before the zero allows a digit but forces none, so both patterns must give the
  // same text.
  EXPECT_EQ(FormatFloat("##0.###", row.value, kPoint), row.patternText) << label;
  EXPECT_EQ(FloatToStr(row.value, kPoint), row.generalText) << label;
  ExpectNoTrappingFlag(label);
}

// A value is taken to 18 significant digits before the half is judged, and two rows depend on it.
// The double read for 1.0585 is about 1.058499999999999996, which is 1.05850000000000000 at 18
// digits and so gives 1.059; the one for 1.0005 is about 1.00049999999999994, stays below the half
// and gives 1. The double for 999999999999999.9 is 999999999999999.875: the pattern has room for
// these 18 digits, while the 15 digits of the general text round up to 1E15.
INSTANTIATE_TEST_SUITE_P(
    NumberTexts, ExampleTable,
    testing::Values(Example{0.5, "0.5", "0.5"}, Example{-0.2, "-0.2", "-0.2"},
                    Example{0.001, "0.001", "0.001"}, Example{0.0005, "0.001", "0.0005"},
                    Example{0.0015, "0.002", "0.0015"}, Example{-0.0004, "0", "-0.0004"},
                    Example{0.0001, "0", "0.0001"}, Example{9.999999999999999e-05, "0", "0.0001"},
                    Example{1e-05, "0", "1E-5"}, Example{1e-16, "0", "1E-16"},
                    Example{-2.7755575615628914e-17, "0", "-2.77555756156289E-17"},
                    Example{0.0, "0", "0"}, Example{-0.0, "0", "0"},
                    Example{0.0123456, "0.012", "0.0123456"}, Example{12.3456, "12.346", "12.3456"},
                    Example{1234.5678, "1234.568", "1234.5678"},
                    Example{999.9996, "1000", "999.9996"}, Example{1.0005, "1", "1.0005"},
                    Example{1.0585, "1.059", "1.0585"},
                    Example{-1018.0435, "-1018.044", "-1018.0435"},
                    Example{0.30000000000000004, "0.3", "0.3"},
                    Example{0.6666666666666666, "0.667", "0.666666666666667"},
                    Example{123456.7890123456, "123456.789", "123456.789012346"},
                    Example{-0.0049999999999998405, "-0.005", "-0.00499999999999984"},
                    Example{1.5959455978986625e-16, "0", "1.59594559789866E-16"},
                    Example{999999999999999.9, "999999999999999.875", "1E15"},
                    Example{1e15, "1000000000000000", "1E15"},
                    Example{1.2345678901234568e17, "123456789012345680", "1.23456789012346E17"},
                    Example{1e18, "1E18", "1E18"}));

struct PatternCase {
  const char* label;
  std::string pattern;
  // Held at extended precision so that a row can pass a value no double holds. Just below 10^18
  // neighbouring doubles lie 128 apart and extended values 0.0625, so 10^18 - 0.625 is exact here.
  ext value;
  Separators separators;
  const char* expected;
};

class PatternText : public NumberTextTest, public testing::WithParamInterface<PatternCase> {};

TEST_P(PatternText, Writes) {
  const PatternCase& row = GetParam();
  EXPECT_EQ(FormatFloat(row.pattern, row.value, row.separators), row.expected) << row.label;
  ExpectNoTrappingFlag(row.label);
}

// A 0 forces a digit and a # only allows one: 000.00 pads 1.5 to 001.50, and in 0.0#0# the later 0
// forces the # before it too, so 0.5 gives 0.500. The minus sign is written only if a nonzero
// digit remains, so -0.0001 under 0.00 gives 0.00. The limit of 10^18 is tested on the rounded
// value: a fraction of .375 rounds down and stays with the pattern, .625 rounds up to 10^18 and
// goes over to the general text.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternText,
    testing::Values(
        PatternCase{"half a unit of the third decimal rounds up", "#0.###", -0.0005, kPoint,
                    "-0.001"},
        PatternCase{"below half a unit rounds to zero without sign", "##0.###", -0.0004999, kPoint,
                    "0"},
        PatternCase{"grouping", "#,##0.###", 1234567.891, kPoint, "1,234,567.891"},
        PatternCase{"grouping below a thousand", "#,##0.###", 999.5, kPoint, "999.5"},
        PatternCase{"grouping of a negative value", "#,##0.###", -1000.0, kPoint, "-1,000"},
        PatternCase{"no grouping without a comma", "#0.###", 1234567.891, kPoint, "1234567.891"},
        PatternCase{"comma as decimal separator", "#0.###", 0.5, kComma, "0,5"},
        PatternCase{"regional separators with grouping", "#,##0.###", 1234567.891, kComma,
                    "1.234.567,891"},
        PatternCase{"two-byte separators", "#,##0.###", 1234.5, kArabic,
                    "1\xD9\xAC"
                    "234\xD9\xAB"
                    "5"},
        PatternCase{"integer zeros pad on the left", "000.00", 1.5, kPoint, "001.50"},
        PatternCase{"fraction zeros pad on the right", "0.0#0#", 0.5, kPoint, "0.500"},
        PatternCase{"zero with fraction zeros", "0.00", -0.0001, kPoint, "0.00"},
        PatternCase{"no integer zero: nothing before the point", "#.##", 0.5, kPoint, ".5"},
        PatternCase{"grouping runs through padding zeros", "0,000,000", 12.0, kPoint, "0,000,012"},
        PatternCase{"no decimals: half-up to an integer", "#", 2.5, kPoint, "3"},
        PatternCase{"no decimals: a half rounds up to one", "0", 0.5, kPoint, "1"},
        PatternCase{"other characters are skipped", "$ #0.### kg", 1.0585, kPoint, "1.059"},
        PatternCase{"a second point is skipped", "#0.#.#", 1.23456, kPoint, "1.23"},
        PatternCase{"18 significant digits at most", "0.####################", 0.1, kPoint,
                    "0.100000000000000006"},
        PatternCase{"below 10^18 after rounding", "#0.###",
                    Extended(1e18) - 0.625 /* 999999999999999999.375 */, kPoint,
                    "999999999999999999"},
        PatternCase{"10^18 after rounding: general text", "#0.###",
                    Extended(1e18) - 0.375 /* 999999999999999999.625 */, kPoint, "1E18"},
        PatternCase{"10^18 and more: general text with its separator", "#0.###", 1.5e20, kComma,
                    "1,5E20"},
        PatternCase{"NaN: general text", "#0.###", kQuietNaN, kPoint, "NAN"},
        PatternCase{"minus infinity: general text", "##0.###", -Extended::Infinity(), kPoint,
                    "-INF"},
        PatternCase{"largest extended", "#0.###", kLargest, kPoint, "1.18973149535723E4932"},
        PatternCase{"smallest extended denormal", "#0.###", -kSmallestDenormal, kPoint, "0"},
        // The result boxes pass Isc * 1000 at extended precision, not rounded to double:
        // 0.0016745 * 1000 is 1.67449999999999999018..., whose double is 1.67450000000000009947...
        PatternCase{"extended product, not its double", "#0.###", Extended(0.0016745) * 1000.0,
                    kPoint, "1.674"},
        PatternCase{"the double of that product", "#0.###",
                    (Extended(0.0016745) * 1000.0).ToDouble(), kPoint, "1.675"}),
    [](const testing::TestParamInfo<PatternCase>& info) { return std::to_string(info.index); });

struct GeneralCase {
  const char* label;
  ext value;
  // Only the decimal separator appears in the general text; 1234567 stays ungrouped whatever the
  // thousands separator is.
  Separators separators;
  const char* expected;
};

class GeneralText : public NumberTextTest, public testing::WithParamInterface<GeneralCase> {};

TEST_P(GeneralText, Writes) {
  const GeneralCase& row = GetParam();
  EXPECT_EQ(FloatToStr(row.value, row.separators), row.expected) << row.label;
  ExpectNoTrappingFlag(row.label);
}

// An encoding with a nonzero exponent word needs its integer bit. The unnormal and the
// pseudo-infinity lack it and read as NAN, while the pseudo-denormal, exponent word 0 with that
// bit set, is the ordinary value 1.5 * 2^-16382. A NaN loses its sign and an infinity keeps it.
// DBL_MIN is 2.22507385850720 at 15 digits, and the zero at the end is dropped. The last two rows
// differ after the 15th digit, where 494 rounds down and 525 rounds up.
INSTANTIATE_TEST_SUITE_P(
    Values, GeneralText,
    testing::Values(
        GeneralCase{"NaN", kQuietNaN, kPoint, "NAN"},
        GeneralCase{"negative NaN", -kQuietNaN, kPoint, "NAN"},
        GeneralCase{"signalling NaN", FromBits(0x7FFF, 0xA000000000000000), kPoint, "NAN"},
        GeneralCase{"unnormal (no integer bit)", FromBits(0x3FFF, 0x4000000000000000), kPoint,
                    "NAN"},
        GeneralCase{"pseudo-infinity", FromBits(0x7FFF, 0), kPoint, "NAN"},
        GeneralCase{"plus infinity", Extended::Infinity(), kPoint, "INF"},
        GeneralCase{"minus infinity", -Extended::Infinity(), kPoint, "-INF"},
        GeneralCase{"comma as decimal separator", 0.5, kComma, "0,5"},
        GeneralCase{"comma in exponent form", -2.7755575615628914e-17, kComma,
                    "-2,77555756156289E-17"},
        GeneralCase{"two-byte decimal separator", 12.3456, kArabic,
                    "12\xD9\xAB"
                    "3456"},
        GeneralCase{"no thousands separator", 1234567.0, kPoint, "1234567"},
        GeneralCase{"fifteen integer digits stay plain", 123456789012345.0, kPoint,
                    "123456789012345"},
        GeneralCase{"largest double", DBL_MAX, kPoint, "1.79769313486232E308"},
        GeneralCase{"smallest normal double", DBL_MIN, kPoint, "2.2250738585072E-308"},
        GeneralCase{"smallest double denormal", -DBL_TRUE_MIN, kPoint, "-4.94065645841247E-324"},
        GeneralCase{"largest extended", kLargest, kPoint, "1.18973149535723E4932"},
        GeneralCase{"smallest normal extended", kSmallestNormal, kPoint, "3.36210314311209E-4932"},
        GeneralCase{"smallest extended denormal", kSmallestDenormal, kPoint,
                    "3.64519953188247E-4951"},
        GeneralCase{"pseudo-denormal", FromBits(0, 0xC000000000000000), kPoint,
                    "5.04315471466814E-4932"},
        // Just below 10^-264 the first estimate of the exponent is one too high; the digits are
        // still counted from the first significant one.
        GeneralCase{"exponent estimate one too high", 9.99e-265, kPoint, "9.99E-265"},
        GeneralCase{"fifteen digits after the estimate was high", 9.9999999999999912e-265, kPoint,
                    "9.99999999999999E-265"},
        // The listing rounds I * 1000 to double first; the extended product itself reads
        // -5.60945325191787494..., its double -5.60945325191787525...
        GeneralCase{"extended product", Extended(-0.005609453251917875) * 1000.0, kPoint,
                    "-5.60945325191787"},
        GeneralCase{"its double", (Extended(-0.005609453251917875) * 1000.0).ToDouble(), kPoint,
                    "-5.60945325191788"}),
    [](const testing::TestParamInfo<GeneralCase>& info) { return std::to_string(info.index); });

TEST_F(NumberTextTest, PatternOfMoreThan224CharactersIsRefused) {
  // Three characters and 221 more make exactly 224, the longest pattern accepted. The ASSERT below
  // guards that sum, since the boundary would mean nothing for a string of another length.
  std::string longest = "#0." + std::string(221, '#');
  ASSERT_EQ(longest.size(), 224u);
  EXPECT_EQ(FormatFloat(longest, 0.5, kPoint), "0.5");
  try {
    // One character more must throw, so the ADD_FAILURE after the call is reached only if the call
    // returns.
    FormatFloat(longest + "#", 0.5, kPoint);
    ADD_FAILURE() << "a pattern of 225 characters was accepted";
  } catch (const Error& error) {
    // Catching by hand lets the test compare the message as well as the type. An exception of a
    // type not derived from Error passes this handler and fails the test.
    EXPECT_STREQ(error.what(), kMsgPatternTooLong);
  }
  // Runs after both calls, so the refusal must leave no trapping flag either.
  ExpectNoTrappingFlag("long pattern");
}

// The texts leave the flags as they found them: a trapping condition raised by the computation
// before the text is made still reports at the next store.
TEST_F(NumberTextTest, PendingTrappingFlagStaysPending) {
  const ext zero = 0.0;
  // The quotient is not used; the division is there to raise the zero-divide flag before a text is
  // made.
  const ext quotient = Extended(1.0) / zero;
  (void)quotient;
  // Without the flag raised the rest would prove nothing, so the test stops here if it is missing.
  ASSERT_NE(ReadFpFlags() & kFlagZeroDivide, 0);
  FloatToStr(kLargest, kPoint);
  FormatFloat("#0.###", kSmallestDenormal, kPoint);
  // Equality checks two things at once: the zero-divide flag is still set, and converting the
  // largest value and the smallest denormal has added no other trapping flag.
  EXPECT_EQ(ReadFpFlags() & kTrappingFlags, kFlagZeroDivide);
  // The flag was raised on purpose, so the environment is installed again before the test ends.
  InstallFpEnvironment();
}

}  // namespace
}  // namespace velkid
