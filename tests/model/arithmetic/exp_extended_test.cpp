// The model's exp is e^x rounded to nearest at 64 bits: checked against MPFR at 256 bits on the
// arguments closest to a midpoint that can be built, at the thresholds, and over the domain; and
// the fast path's rounding test against the error of its approximation.
#include "model/arithmetic/exp_extended.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "tests/oracle/exp_domain.h"
#include "tests/oracle/mpfr_reference.h"
#include "tests/support/row_name.h"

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

// ---------------------------------------------------------------------------------------------
// The rounding test's margin. The fast path's approximation errs most where |r| = |x - N ln2/1024|
// is near ln2/1024: 2^32.84 units of its last bit, measured below (the bound derived in
// model/arithmetic/exp_extended.cpp is 2^33.13, the margin 2^34). Where e^x lies just past a
// midpoint between two extended values and the approximation on the other side of it, only a margin
// of at least that distance sends the argument to MPFR; a smaller one rounds it the wrong way.
// ---------------------------------------------------------------------------------------------

// high 2^64 + low - e^x 2^(64 - lsbExponent), in units of low's last bit (e^x at 256 bits).
double ApproximationError(double x) {
  const ExpApproximation approximation = ExpFastPathApproximation(x);
  mpfr_t exact, error;
  mpfr_inits2(256, exact, error, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(exact, x, MPFR_RNDN);
  mpfr_exp(exact, exact, MPFR_RNDN);
  mpfr_mul_2si(exact, exact, 64 - approximation.lsbExponent, MPFR_RNDN);
  // The 128 bits in 32-bit pieces: every step is exact.
  mpfr_set_ui(error, 0, MPFR_RNDN);
  for (std::uint64_t word : {approximation.high, approximation.low}) {
    for (int shift : {32, 0}) {
      mpfr_mul_2ui(error, error, 32, MPFR_RNDN);
      mpfr_add_ui(error, error, static_cast<unsigned long>((word >> shift) & 0xFFFFFFFFu),
                  MPFR_RNDN);
    }
  }
  mpfr_sub(error, error, exact, MPFR_RNDN);
  const double units = mpfr_get_d(error, MPFR_RNDN);
  mpfr_clears(exact, error, static_cast<mpfr_ptr>(nullptr));
  return units;
}

struct NearTie {
  const char* label;
  double x;
  double log2Across;  // the approximation lies at least 2^log2Across units below the midpoint
};

class ExpMargin : public testing::TestWithParam<NearTie> {};

// e^x rounds up, but its approximation lies below the midpoint by 2^log2Across units: rounded,
// the approximation gives the extended value below. The margin must send the argument to MPFR.
TEST_P(ExpMargin, ArgumentWhoseApproximationLiesAcrossTheMidpointIsRoundedByMpfr) {
  const NearTie& c = GetParam();
  const Extended expected = ReferenceExp(c.x);
  const ExpApproximation approximation = ExpFastPathApproximation(c.x);
  const std::uint64_t half = std::uint64_t{1} << 63;
  // What the row was found for: without it, it proves nothing.
  ASSERT_EQ(expected.Significand(), approximation.high + 1) << "e^x no longer rounds up past it";
  ASSERT_LT(approximation.low, half);
  ASSERT_GE(static_cast<double>(half - approximation.low), std::exp2(c.log2Across));

  EXPECT_FALSE(ExpFastPath(c.x).has_value()) << "the fast path decided it";
  EXPECT_TRUE(SameBits(ExpExtended(c.x), expected)) << std::hexfloat << c.x;
}

// Arguments x = -(m 2^-63) with r = x, |r| within 5% of ln2/1024, whose e^x 2^64 has a fraction
// just above 1/2 (found by tests/oracle/find_near_ties.cpp, each hit checked with MPFR).
INSTANTIATE_TEST_SUITE_P(
    NearMidpoint, ExpMargin,
    testing::Values(NearTie{"across by 2^32.25", -0x1.5e2c466c320f2p-11, 32.25},
                    NearTie{"across by 2^32.17", -0x1.5dda65ef57b38p-11, 32.17},
                    NearTie{"across by 2^32.14", -0x1.5ffe9ffec3c3bp-11, 32.14},
                    NearTie{"across by 2^31.93", -0x1.5308d849c391ep-11, 31.93},
                    NearTie{"across by 2^31.09", -0x1.5972d278380d6p-11, 31.09},
                    NearTie{"across by 2^30.48", -0x1.5c8fa8ca03298p-11, 30.48},
                    NearTie{"across by 2^30.21", -0x1.54dfa2e6b3f7dp-11, 30.21},
                    NearTie{"across by 2^29.69", -0x1.5f239c7266dccp-11, 29.69}),
    RowName{});

// Over the domain, where |r| is within 1% of ln2/1024 (both signs of x, every table entry): the
// error stays below the margin, and below the derived bound.
TEST(ExpMarginBound, ExceedsTheErrorOfTheApproximationWhereRIsLargest) {
  std::mt19937_64 random(20250611);
  std::uniform_int_distribution<int> index(0, 1040000);  // |N|: up to 708 * 1024/ln2
  std::uniform_real_distribution<double> fraction(0.99, 0.9999);
  double largest = 0, at = 0;
  for (int i = 0; i < 20000; ++i) {
    const int n = index(random);  // drawn one at a time: the same arguments on every compiler
    const double x = (n + fraction(random)) * 0x1.62e42fefa39efp-11 * (i % 2 ? -1 : 1);
    const double error = std::fabs(ApproximationError(x));
    if (error > largest) largest = error, at = x;
  }
  RecordProperty("largest_error_log2", std::to_string(std::log2(largest)));
  EXPECT_LT(largest, static_cast<double>(ExpFastPathMargin()))
      << "2^" << std::log2(largest) << " units at x = " << std::hexfloat << at;
  EXPECT_LT(largest, ExpFastPathErrorBound())
      << "the derived bound does not hold: 2^" << std::log2(largest)
      << " units at x = " << std::hexfloat << at;
}

// Between the largest error measured (2^32.84) and the derived bound (2^33.13) no argument can
// show a margin too small; the derivation stands in for them.
TEST(ExpMarginBound, IsAboveTheDerivedErrorBound) {
  EXPECT_GT(static_cast<double>(ExpFastPathMargin()), ExpFastPathErrorBound())
      << "margin 2^" << std::log2(static_cast<double>(ExpFastPathMargin())) << ", bound 2^"
      << std::log2(ExpFastPathErrorBound());
}

}  // namespace
}  // namespace velkid::oracle
