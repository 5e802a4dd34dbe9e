// The number texts accepted in the parameter boxes, and the values they read as.
#include "model/parameters/str_to_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/arithmetic/fp_environment.h"
#include "model/error.h"

namespace velkid {
namespace {

struct Accepted {
  const char* text;
  double value;  // after rounding to double
};

class AcceptedText : public testing::TestWithParam<Accepted> {};

// StrToFloat gives an extended value and Store narrows it to double, so the exact comparison
// covers both steps.
TEST_P(AcceptedText, ReadsAsItsDouble) {
  const Accepted& row = GetParam();
  double value = Store(StrToFloat(row.text, "."));
  EXPECT_EQ(value, row.value) << "text '" << row.text << "'";
  // EXPECT_EQ takes 0.0 and -0.0 as equal, so only the sign bit shows that "-0" and "-." keep
  // their minus.
  EXPECT_EQ(std::signbit(value), std::signbit(row.value)) << "text '" << row.text << "'";
  EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0);
}

// An exponent mark without digits counts as exponent zero, so "1e+" reads as 1, and a lone
// separator reads as zero. Leading zeros in an exponent do not change it: "1e0000000000000003" is
// 1000.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedText,
    testing::Values(Accepted{"0.5", 0.5}, Accepted{"0.01", 0.01}, Accepted{"10", 10.0},
                    Accepted{"50000", 50000.0}, Accepted{"1e-13", 1e-13}, Accepted{"1", 1.0},
                    Accepted{"300", 300.0}, Accepted{" 1e-13 ", 1e-13}, Accepted{"   -0.25", -0.25},
                    Accepted{"+7", 7.0}, Accepted{".", 0.0}, Accepted{"-.", -0.0},
                    Accepted{"-0", -0.0}, Accepted{"1e", 1.0}, Accepted{"1e+", 1.0},
                    Accepted{"1E-", 1.0}, Accepted{"2.5E3", 2500.0}, Accepted{"5.", 5.0},
                    Accepted{".5", 0.5}, Accepted{"1e-400", 0.0},
                    Accepted{"1e0000000000000003", 1000.0}, Accepted{"0.1", 0.1},
                    Accepted{"1.602e-19", 1.602e-19},
                    Accepted{"123456789012345678", 123456789012345678.0},
                    Accepted{"4.9406564584124654e-324", 4.9406564584124654e-324},
                    Accepted{"0e499", 0.0}, Accepted{".e1", 0.0}));

// 1e499 is finite in the extended range, so the text is read; storing it overflows.
TEST(StrToFloat, ValueBeyondDoubleOverflowsWhenStored) {
  for (const char* text : {"1e400", "-1e400", "1e500", "1e0500"}) {
    // The text is read outside the try, so an error thrown here fails the test and cannot pass for
    // the overflow expected from Store.
    ext value = StrToFloat(text, ".");
    EXPECT_TRUE(value.IsFinite()) << text;
    try {
      Store(value);
      ADD_FAILURE() << text << " was stored";
    } catch (const FpError& error) {
      EXPECT_EQ(error.kind(), FpErrorKind::kOverflow) << text;
    }
    EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0) << "the environment is installed again";
  }
}

// The parameter is a std::string because one row holds a NUL, which would end a C string early and
// turn the text into the accepted "1".
class RefusedText : public testing::TestWithParam<std::string> {};

TEST_P(RefusedText, ErrorCarriesTheWholeTextUnchanged) {
  const std::string& text = GetParam();
  try {
    StrToFloat(text, ".");
    ADD_FAILURE() << "'" << text << "' was accepted";
  } catch (const NotANumber& error) {
    EXPECT_TRUE(error.text() == text) << "the text is kept whole";
  }
  EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0);
}

// Near misses of accepted texts: spaces around a number are skipped but tabs are not, "1e" reads
// while "1e 2" does not, and 1e500 is read where 1e5000 exceeds even the extended range.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedText,
                         testing::Values("", " ", "abc", "1,5", "\t1", "1\t", "1.2.3", "--1", "+-1",
                                         "e5", "-", "+", "1e5000", "1e+5001", "0x10", "inf", "NaN",
                                         "INF", "1 2", "1e 2", std::string("1\0", 2), "１", "1..",
                                         "1e5.", "1 e1",
                                         // 5000 digits accumulate beyond the extended range.
                                         std::string(5000, '9'), std::string(1, '\xff'), "1d3"));

// The given separator replaces the point instead of joining it, so "1.5" is refused under a comma.
TEST(StrToFloat, RegionalCommaIsTheDecimalSeparator) {
  EXPECT_EQ(static_cast<double>(StrToFloat("1,5", ",")), 1.5);
  EXPECT_EQ(static_cast<double>(StrToFloat(",", ",")), 0.0);
  EXPECT_THROW(StrToFloat("1.5", ","), NotANumber);
  // A multi-byte separator (one character in UTF-8) is matched whole.
  EXPECT_EQ(static_cast<double>(StrToFloat("2\u066B25", "\u066B")), 2.25);
}

TEST(StrToFloat, LongFractionsScaleDownToTheValue) {
  // The value is 1e-100001, too small for either format, and it must read as zero, not be refused.
  std::string tiny = "0." + std::string(100000, '0') + "1";
  EXPECT_EQ(Store(StrToFloat(tiny, ".")), 0.0);
  // Any error from scaling across 300 decimals must vanish in the rounding to double, as the
  // result has to equal 1.0 exactly.
  std::string padded = "1." + std::string(300, '0');
  EXPECT_EQ(Store(StrToFloat(padded, ".")), 1.0);
  std::string spaces = std::string(1 << 20, ' ') + "2" + std::string(1 << 20, ' ');
  EXPECT_EQ(Store(StrToFloat(spaces, ".")), 2.0);
}

}  // namespace
}  // namespace velkid
