// The extended arithmetic against the x87 unit: every operation on the corner cases, bit for bit
// and flag for flag, then a random run over all regions of the format.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/oracle/x87_oracle.h"
#include "tests/support/row_name.h"

namespace velkid::oracle {
namespace {

// The format keeps its leading significand bit explicitly in bit 63, so kOne with exponent kBias
// is exactly 1.0. A pattern is worth significand · 2^(exponent − 16383 − 63): the last place of
// 1.0 is 2^-63, and Bits(kBias - 64, kOne) is 2^-64, half of it. The corner rows are built on this
// arithmetic.
constexpr std::uint64_t kOne = std::uint64_t{1} << 63;
// The sign is the top bit of the 16-bit word that also holds the exponent, so Bits(kMinus, 0) is
// -0 and 0xFFFF is a negative NaN or infinity.
constexpr std::uint16_t kMinus = 0x8000;
constexpr std::uint16_t kBias = 16383;

Extended Bits(std::uint16_t signExponent, std::uint64_t significand) {
  return Extended::FromBits(signExponent, significand);
}
constexpr double kDoubleMax = std::numeric_limits<double>::max();
constexpr double kDoubleDenormalMin = std::numeric_limits<double>::denorm_min();
const double kSignallingNaN = std::numeric_limits<double>::signaling_NaN();

// One row of the corner table. A row fills in just the operands its operation takes and leaves the
// others as {}; d matters to the kFromDouble rows, and its default lets the arithmetic rows end
// after b.
struct Case {
  const char* label;
  Op op;
  Extended a;
  Extended b;
  double d = 0.0;
};

class ExtendedAgainstX87 : public testing::TestWithParam<Case> {};

// Compares sign and exponent, significand and flags as integers. A floating-point comparison would
// take -0 for +0 and would fail on two identical NaNs, and both kinds of result occur in the
// table.
TEST_P(ExtendedAgainstX87, SameBitsAndFlags) {
  const Case& c = GetParam();
  const Outcome expected = RunX87(c.op, c.a, c.b, c.d);
  const Outcome got = RunExtended(c.op, c.a, c.b, c.d);
  EXPECT_EQ(got.signExponent, expected.signExponent);
  EXPECT_EQ(got.bits, expected.bits);
  EXPECT_EQ(got.flags, expected.flags);
}

// Worked rows: 1 + 2^-64 is halfway between neighbours, so the even significand kOne stays, while
// kOne | 1 goes up to kOne + 2. The borrow row takes just over 2^-65 from 1; below 1 the last
// place is 2^-64, so the result is 1 - 2^-64. A store to double drops 11 bits: ~0 << 11 holds the
// 53 ones of DBL_MAX, adding 2^10 - 1 stays under half a unit, and ~0 << 10 is the tie that
// overflows. 2^-1075 ties between 0 and 2^-1074 and goes to the even 0.
INSTANTIATE_TEST_SUITE_P(
    Corners, ExtendedAgainstX87,
    testing::Values(
        // Rounding of sums: a tie to even both ways, the sticky bits of a far partner.
        Case{"sum tie rounds to even down", Op::kAdd, Bits(kBias, kOne), Bits(kBias - 64, kOne)},
        Case{"sum tie rounds to even up", Op::kAdd, Bits(kBias, kOne | 1), Bits(kBias - 64, kOne)},
        Case{"sum just above a tie", Op::kAdd, Bits(kBias, kOne), Bits(kBias - 64, kOne | 1)},
        Case{"partner far below leaves sticky", Op::kSub, Bits(kBias, kOne), Bits(1, kOne)},
        Case{"difference borrows below the last bit", Op::kSub, Bits(kBias, kOne),
             Bits(kBias - 65, kOne | 1)},
        Case{"carry out of the significand", Op::kAdd, Bits(kBias, ~std::uint64_t{0}),
             Bits(kBias - 63, kOne)},
        Case{"exact cancellation gives +0", Op::kSub, Bits(kBias + 3, kOne | 5),
             Bits(kBias + 3, kOne | 5)},
        Case{"-0 plus -0 stays -0", Op::kAdd, Bits(kMinus, 0), Bits(kMinus, 0)},
        Case{"-0 minus +0 is -0", Op::kSub, Bits(kMinus, 0), Bits(0, 0)},
        Case{"denormal sum", Op::kAdd, Bits(0, 3), Bits(0, kOne - 1)},
        Case{"pseudo-denormal plus zero turns normal", Op::kAdd, Bits(0, kOne), Bits(0, 0)},
        Case{"inf minus inf is invalid", Op::kSub, Extended::Infinity(), Extended::Infinity()},
        Case{"largest sum overflows", Op::kAdd, Bits(0x7FFE, ~std::uint64_t{0}),
             Bits(0x7FFE - 64, kOne)},
        // Products.
        Case{"product tie to even", Op::kMul, Bits(kBias, kOne | (std::uint64_t{1} << 32)),
             Bits(kBias, kOne | (std::uint64_t{1} << 31))},
        Case{"product overflows", Op::kMul, Bits(0x7FFE, kOne), Bits(kBias + 1, kOne)},
        Case{"product rounds up to the largest finite or not", Op::kMul,
             Bits(0x7FFE, ~std::uint64_t{0}), Bits(kBias, kOne | 1)},
        Case{"product underflows to a denormal", Op::kMul, Bits(100, kOne | 12345),
             Bits(kBias - 140, kOne | 777)},
        Case{"product underflows to zero", Op::kMul, Bits(1, kOne), Bits(kBias - 100, kOne)},
        Case{"denormal rounds up to the smallest normal", Op::kMul, Bits(1, ~std::uint64_t{0}),
             Bits(kBias - 1, ~std::uint64_t{0} - 1)},
        Case{"zero times inf is invalid", Op::kMul, Bits(kMinus, 0), Extended::Infinity()},
        // Quotients.
        Case{"quotient exact", Op::kDiv, Extended(1.0), Extended(4.0)},
        Case{"one third", Op::kDiv, Extended(1.0), Extended(3.0)},
        Case{"two thirds", Op::kDiv, Extended(2.0), Extended(3.0)},
        Case{"quotient overflows", Op::kDiv, Bits(0x7FFE, kOne), Bits(kBias - 2, kOne)},
        Case{"quotient of a denormal", Op::kDiv, Bits(0, 1), Extended(3.0)},
        Case{"zero over zero is invalid", Op::kDiv, Bits(0, 0), Bits(kMinus, 0)},
        Case{"finite over zero divides by zero", Op::kDiv, Extended(-2.5), Bits(0, 0)},
        Case{"inf over zero raises nothing", Op::kDiv, Extended::Infinity(), Bits(0, 0)},
        Case{"inf over inf is invalid", Op::kDiv, Extended::Infinity(true), Extended::Infinity()},
        // NaNs.
        Case{"quiet NaN passes through", Op::kAdd, Extended::DefaultNaN(), Extended(1.0)},
        Case{"signalling NaN is invalid", Op::kMul, Extended(1.0), Bits(0x7FFF, kOne | 1)},
        Case{"quiet NaN wins over a signalling one", Op::kAdd, Bits(0x7FFF, kOne | 1),
             Bits(0xFFFF, kOne | (kOne >> 1))},
        Case{"larger NaN significand wins", Op::kSub, Bits(0x7FFF, kOne | (kOne >> 1) | 1),
             Bits(0xFFFF, kOne | (kOne >> 1) | 2)},
        Case{"unnormal is invalid", Op::kAdd, Bits(kBias, 1), Extended(1.0)},
        // The store to double.
        Case{"store rounds a tie to even", Op::kToDouble, Bits(kBias, kOne | (1 << 10)), {}},
        Case{"store overflows", Op::kToDouble, Extended(kDoubleMax) * Extended(2.0), {}},
        Case{"store of the value just rounding to DBL_MAX",
             Op::kToDouble,
             Bits(kBias + 1023, ~std::uint64_t{0} << 11 | ((std::uint64_t{1} << 10) - 1)),
             {}},
        Case{"store of the value rounding past DBL_MAX",
             Op::kToDouble,
             Bits(kBias + 1023, ~std::uint64_t{0} << 10),
             {}},
        Case{"store to a double denormal", Op::kToDouble, Bits(kBias - 1070, kOne | 0x5555), {}},
        Case{"store of half the smallest denormal is 0",
             Op::kToDouble,
             Bits(kBias - 1075, kOne),
             {}},
        Case{"store just above half the smallest denormal",
             Op::kToDouble,
             Bits(kBias - 1075, kOne | 1),
             {}},
        Case{"store of an extended denormal is 0", Op::kToDouble, Bits(kMinus, 12345), {}},
        Case{"store of a NaN keeps its top bits",
             Op::kToDouble,
             Bits(0xFFFF, ~std::uint64_t{0}),
             {}},
        // From double.
        Case{"double denormal is exact", Op::kFromDouble, {}, {}, kDoubleDenormalMin * 5},
        Case{"double signalling NaN is invalid", Op::kFromDouble, {}, {}, kSignallingNaN},
        Case{"double -0", Op::kFromDouble, {}, {}, -0.0},
        // Comparisons.
        Case{"ordered comparison with NaN is invalid", Op::kLess, Extended::DefaultNaN(),
             Extended(1.0)},
        Case{"equality with a quiet NaN is quiet", Op::kEqual, Extended::DefaultNaN(),
             Extended::DefaultNaN()},
        Case{"-0 equals +0", Op::kEqual, Bits(kMinus, 0), Bits(0, 0)},
        Case{"-0 is not below +0", Op::kLess, Bits(kMinus, 0), Bits(0, 0)},
        Case{"denormal below the smallest normal", Op::kLessEqual, Bits(0, kOne - 1),
             Bits(1, kOne)},
        Case{"negative magnitudes order reversed", Op::kLess, Extended(-3.0), Extended(-2.0)}),
    RowName{});

TEST(ExtendedRandomRun, AgreesWithX87OnAMillionOperations) {
  // The fixed seed gives the same operands on each run, so a reported mismatch can be reproduced.
  OperandSource source(20261216);
  long long mismatches = 0;
  for (int i = 0; i < 1000000; ++i) {
    const Op op = kAllOps[source.Below(sizeof kAllOps / sizeof kAllOps[0])];
    const Extended a = source.One();
    // The partner is drawn with a in view, unlike a second independent operand from One().
    const Extended b = source.PartnerOf(a);
    // Drawn whatever the operation is, so that the draws from the source do not depend on which
    // operation was picked.
    const double d = source.RandomDouble();
    const Outcome expected = RunX87(op, a, b, d);
    const Outcome got = RunExtended(op, a, b, d);
    // The && counts a mismatch only when the outcomes differ, and goes on counting after the tenth
    // while the messages stop there. The final check therefore sees the full number without a
    // flood of output.
    if (!(expected == got) && ++mismatches <= 10)
      ADD_FAILURE() << OpName(op) << " a=" << Describe(a) << " b=" << Describe(b) << " d=" << d;
  }
  EXPECT_EQ(mismatches, 0);
}

// Division by a divisor made once (ExtendedDivisor, as the scan steps divide by n k T and by
// Rsh), against the x87 unit's division: divisors of every kind (normal ones through their
// reciprocal, denormals, zeros, infinities, NaNs), each with many numerators.
TEST(ExtendedDivisorRun, AgreesWithX87Division) {
  OperandSource source(20261217);
  long long mismatches = 0, normalDivisors = 0;
  for (int i = 0; i < 20000; ++i) {
    const Extended b = source.One();
    // Built once for its 50 numerators, outside the inner loop, so the test also shows that one
    // Divide leaves the divisor fit for the next.
    const ExtendedDivisor divisor(b);
    // The mask removes the sign. A biased exponent of 0 means a zero or a denormal, and 0x7FFF an
    // infinity or a NaN; the next line counts the divisors that are neither.
    const int biased = b.SignExponent() & 0x7FFF;
    normalDivisors += biased != 0 && biased != 0x7FFF;
    for (int k = 0; k < 50; ++k) {
      // Odd k takes a numerator drawn as a partner of the divisor, even k an independent one, so
      // each divisor meets 25 of each.
      const Extended a = k % 2 ? source.PartnerOf(b) : source.One();
      const Outcome expected = RunX87(Op::kDiv, a, b, 0.0);
      // The flags are shared state that outlives a call. They are cleared after the divisor is
      // built and right before Divide, so that the flags read below belong to this one division
      // and not to the constructor or an earlier numerator.
      ClearExtendedFlags();
      const Extended q = divisor.Divide(a);
      const Outcome got{q.SignExponent(), q.Significand(), ExtendedFlags()};
      // Cleared again so that the flags of this quotient do not reach whatever runs next.
      ClearExtendedFlags();
      if (!(expected == got) && ++mismatches <= 10)
        ADD_FAILURE() << Describe(a) << " / " << Describe(b) << " gives " << Describe(q);
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Guards the run itself: agreement would say little about ordinary divisors if few were drawn,
  // so more than half of the 20000 must be normal.
  EXPECT_GT(normalDivisors, 10000);
}

// The helpers that the number texts and the fast scan use.
TEST(ExtendedHelpers, RoundToIntegerTiesToEven) {
  const struct {
    double x, expected;
  } rows[] = {{0.5, 0.0},
              {1.5, 2.0},
              {2.5, 2.0},
              {-2.5, -2.0},
              {-0.4, -0.0},
              {1e300, 1e300},
              {4503599627370497.5, 4503599627370498.0}};
  for (const auto& row : rows) {
    const Extended got = RoundToInteger(Extended(row.x));
    EXPECT_EQ(got.ToDouble(), row.expected) << row.x;
    // Needed beside the value check because -0.0 == 0.0 holds: the row -0.4 must give -0, and only
    // the sign bit tells the two apart.
    EXPECT_EQ(std::signbit(got.ToDouble()), std::signbit(row.expected)) << row.x;
  }
  // 2^62 + 0.5 is not a double: build it in extended.
  const Extended big = Extended(0x1p62) + Extended(0.5);
  // At 2^62 the 64-bit significand has a last place of 0.5, so the sum is held exactly. It is a
  // tie between 2^62 and 2^62 + 1, and the even one wins.
  EXPECT_TRUE(RoundToInteger(big) == Extended(0x1p62));
  // The smallest denormal has the exponent of the smallest normal, 1 - 16383, and its single bit
  // lies 63 places lower: -16382 - 63 = -16445.
  EXPECT_EQ(BinaryExponent(Bits(0, 1)), -16445);
  EXPECT_EQ(BinaryExponent(Extended(0.75)), -1);
  // Truncation goes toward zero; rounding down or to nearest would give -12346.
  EXPECT_EQ(TruncateToInt64(Extended(-12345.9)), -12345);
}

// Against the x87 unit's rounding to an integer (nearest, ties to even) on values from 2^-3 to
// 2^67 of random significands, ties and near-ties among them.
TEST(ExtendedHelpers, RoundToIntegerAgreesWithTheX87Unit) {
  std::mt19937_64 random(20261216);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    // The biased exponent runs from 16380 to 16450, that is from 2^-3 up to 2^67, where values
    // have long been integers already.
    const auto exponent = static_cast<std::uint16_t>(16383 - 3 + random() % 71);
    // Counts the significand bits below the units place: 63 for a value in [1, 2), 0 from 2^63 on,
    // where no fraction is left, and more than 63 for values below 1.
    const int fractionBits = 16383 + 63 - exponent;
    // The bounds also keep the shifts below legal: a count of 64 or more, or a negative one, would
    // be undefined.
    if (i % 4 == 0 && fractionBits >= 1 && fractionBits <= 63) {
      // A tie, or one unit beside it.
      significand &= ~std::uint64_t{0} << fractionBits;
      significand |= std::uint64_t{1} << (fractionBits - 1);
      // i % 3 - 1 is -1, 0 or 1; the -1 converts to unsigned and wraps, which subtracts one. With
      // a single fraction bit and all higher bits set, the +1 carries out and leaves 0, so bit 63
      // is set again when x is built.
      significand += (i % 3) - 1;
    }
    const Extended x = Bits(static_cast<std::uint16_t>(exponent | (i % 2 ? 0x8000 : 0)),
                            significand | (std::uint64_t{1} << 63));
    const Extended got = RoundToInteger(x);
    // nearbyintl follows the current rounding mode, so the reference relies on the default, to
    // nearest with ties to even.
    const Extended expected = FromX87(std::nearbyintl(ToX87(x)));
    if ((got.SignExponent() != expected.SignExponent() ||
         got.Significand() != expected.Significand()) &&
        ++mismatches <= 10)
      ADD_FAILURE() << std::hex << x.SignExponent() << ":" << x.Significand() << " gives "
                    << got.SignExponent() << ":" << got.Significand() << ", x87 "
                    << expected.SignExponent() << ":" << expected.Significand();
  }
  EXPECT_EQ(mismatches, 0);
}

// Step indices beyond 2^53 convert exactly, as the x87 unit converts them, and back.
TEST(ExtendedHelpers, IndicesConvertExactly) {
  // 2^53 + 1 is the first positive integer a double cannot hold. The 64-bit significand holds the
  // magnitude of every int64, up to the 2^63 of the minimum, so no row may be rounded.
  const std::int64_t rows[] = {0,
                               1,
                               -1,
                               (std::int64_t{1} << 53) + 1,
                               -(std::int64_t{1} << 53) - 1,
                               (std::int64_t{1} << 62) + 12345,
                               std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::min(),
                               -0x123456789ABCDEF};
  for (std::int64_t j : rows) {
    const Extended x = FromInt64(j);
    const Extended reference = FromX87(static_cast<long double>(j));
    EXPECT_EQ(x.SignExponent(), reference.SignExponent()) << j;
    EXPECT_EQ(x.Significand(), reference.Significand()) << j;
    // For the minimum, -2^63, only the conversion into the format is checked, not the way back.
    if (j != std::numeric_limits<std::int64_t>::min()) {
      EXPECT_EQ(TruncateToInt64(x), j);
    }
  }
}

}  // namespace
}  // namespace velkid::oracle
