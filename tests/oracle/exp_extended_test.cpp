// The model's exp is e^x rounded to nearest at 64 bits: checked against MPFR at 256 bits on the
// arguments closest to a midpoint that can be built, at the thresholds, and over the domain.
#include "model/exp_extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/sweep.h"
#include "tests/oracle/mpfr_reference.h"
#include "tests/row_name.h"

namespace velkid::oracle {
namespace {

::testing::AssertionResult SameBits(Extended got, Extended expected) {
  if (got.SignExponent() == expected.SignExponent() && got.Significand() == expected.Significand())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hex << "got " << got.SignExponent() << ":" << got.Significand() << ", expected "
         << expected.SignExponent() << ":" << expected.Significand();
}

struct HardCase {
  const char* label;
  double x;
  bool nearMidpoint;  // the fast path must hand it on
};

class ExpRounding : public testing::TestWithParam<HardCase> {};

TEST_P(ExpRounding, IsTheNearestExtendedValue) {
  const HardCase& c = GetParam();
  EXPECT_TRUE(SameBits(ExpExtended(c.x), ReferenceExp(c.x))) << "x = " << c.x;
  if (c.nearMidpoint) {
    EXPECT_FALSE(ExpFastPath(c.x).has_value()) << "the rounding test let a near tie through";
  }
  EXPECT_TRUE(SameBits(ExpSlowPath(c.x), ReferenceExp(c.x)));
}

INSTANTIATE_TEST_SUITE_P(
    Constructed, ExpRounding,
    testing::Values(
        // e^x = 1 + x + x^2/2 + ...: x = (2i+1) 2^-64 puts it x^2/2 above the midpoint between
        // two values in [1, 2); x = -(2i+1) 2^-65 does the same below 1.
        HardCase{"2^-64 rounds up past the midpoint", 0x1p-64, true},
        HardCase{"3 * 2^-64", 0x3p-64, true}, HardCase{"2047 * 2^-64", 0x7FFp-64, true},
        HardCase{"-2^-65 rounds to 1", -0x1p-65, true}, HardCase{"-5 * 2^-65", -0x5p-65, true},
        HardCase{"-2^-64 is just above a value", -0x1p-64, false},
        HardCase{"zero is exactly 1", 0.0, false}, HardCase{"smallest denormal", 0x1p-1074, false},
        HardCase{"minus smallest denormal", -0x1p-1074, false}, HardCase{"one", 1.0, false},
        HardCase{"ln 2 region", 0.6931471805599453, false},
        HardCase{"below the overflow threshold", 709.78222656249989, false},
        HardCase{"above the underflow threshold", -708.39599609374989, false},
        HardCase{"a multiple of ln2/64 far out", -700.00000000000011, false}),
    RowName{});

TEST(ExpDomain, AgreesWithMpfrAcrossTheDomain) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> wide(kExpUnderflowArg, kExpOverflowArg);
  std::uniform_real_distribution<double> sweepRange(-60.0, 60.0);
  std::uniform_real_distribution<double> logMagnitude(-1074.0, 9.47);
  int mismatches = 0;
  for (int i = 0; i < 100000; ++i) {
    double x = i % 3 == 0   ? wide(random)
               : i % 3 == 1 ? sweepRange(random)
                            : std::exp2(logMagnitude(random)) * (i % 2 ? -1 : 1);
    if (!SameBits(ExpExtended(x), ReferenceExp(x)) && ++mismatches <= 10)
      ADD_FAILURE() << "x = " << std::hexfloat << x;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ExpDomain, RaisesNoFlag) {
  ClearExtendedFlags();
  for (double x : {0x1p-64, -700.5, 709.78, 1e-300}) ExpExtended(x);
  EXPECT_EQ(ExtendedFlags(), 0);
}

}  // namespace
}  // namespace velkid::oracle
