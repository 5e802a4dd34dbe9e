// The signed 128-bit integers of the closed form of the scanned currents
// (model/arithmetic/wide_int.h): worked values, then random operands against the compiler's own
// 128-bit type. Built into the model's portable tests (VELKID_NO_INT128), where the header takes
// its plain C++ fallbacks and the compiler's type is the independent reference.
#include "model/arithmetic/wide_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace velkid::wide {
namespace {

std::string Hex(Int128 x) {
  char text[48];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(x.Bits().hi),
                static_cast<unsigned long long>(x.Bits().lo));
  return text;
}

Int128 PowerOfTwo(int n) { return Int128(1) << n; }

TEST(Int128, WorkedValues) {
  EXPECT_EQ(Int128(-3) / Int128(2), Int128(-1));  // toward zero
  EXPECT_EQ(Int128(7) / Int128(-2), Int128(-3));
  EXPECT_EQ((PowerOfTwo(100) + 5) / PowerOfTwo(100), Int128(1));
  EXPECT_EQ((PowerOfTwo(120) - 1) / (PowerOfTwo(60) - 1), PowerOfTwo(60) + 1);
  EXPECT_EQ(-PowerOfTwo(127) / Int128(1), -PowerOfTwo(127));
  EXPECT_EQ(PowerOfTwo(127) / PowerOfTwo(127), Int128(1));  // -2^127 / -2^127
  EXPECT_EQ((PowerOfTwo(127) + 1) / PowerOfTwo(127), Int128(0));
  EXPECT_EQ(PowerOfTwo(64) * PowerOfTwo(63), -PowerOfTwo(127));  // modulo 2^128
  EXPECT_EQ(Int128(-1) * Int128(-1), Int128(1));
  EXPECT_LT(-PowerOfTwo(127), Int128(-1));
  EXPECT_LT(Int128(-1), Int128(0));
  EXPECT_LT(PowerOfTwo(64), PowerOfTwo(126));
  EXPECT_TRUE(MultipleOfPowerOfTwo(-PowerOfTwo(90), 90));
  EXPECT_FALSE(MultipleOfPowerOfTwo(-PowerOfTwo(90) - PowerOfTwo(89), 90));
  EXPECT_EQ((PowerOfTwo(90) + 12345).ToInt64(), 12345);
  // The conversion to double rounds to nearest, ties to even: 2^80 has units of 2^28 there.
  EXPECT_EQ(PowerOfTwo(100).ToDouble(), 0x1p100);
  EXPECT_EQ((PowerOfTwo(80) + 1).ToDouble(), 0x1p80);
  EXPECT_EQ((PowerOfTwo(80) + PowerOfTwo(27)).ToDouble(), 0x1p80);               // a tie: even
  EXPECT_EQ((PowerOfTwo(80) + 3 * PowerOfTwo(27)).ToDouble(), 0x1p80 + 0x1p29);  // a tie: up
  EXPECT_EQ((PowerOfTwo(80) + PowerOfTwo(27) + 1).ToDouble(), 0x1p80 + 0x1p28);  // above a tie
  EXPECT_EQ((-PowerOfTwo(80) - PowerOfTwo(27) - 1).ToDouble(), -0x1p80 - 0x1p28);
  EXPECT_EQ(Int128(-12345).ToDouble(), -12345.0);
  EXPECT_EQ(PowerOfTwo(127).ToDouble(), -0x1p127);  // 2^127 wraps to -2^127
}

#ifdef __SIZEOF_INT128__

__int128 Native(Int128 x) {
  return static_cast<__int128>((static_cast<unsigned __int128>(x.Bits().hi) << 64) | x.Bits().lo);
}
Int128 FromNative(__int128 x) {
  const auto bits = static_cast<unsigned __int128>(x);
  return Int128::FromBits(
      {static_cast<std::uint64_t>(bits >> 64), static_cast<std::uint64_t>(bits)});
}

// Operands of every size: a random bit length from 0 to 127, runs of ones and zeros, both signs.
Int128 Operand(std::mt19937_64& random) {
  const int length = static_cast<int>(random() % 128);
  U128 bits{random(), random()};
  if (random() % 4 == 0)
    bits = ShiftLeft(U128{0, ~std::uint64_t{0}}, static_cast<int>(random() % 64));
  bits = length == 0 ? U128{} : ShiftRight(bits, 128 - length);
  const Int128 x = Int128::FromBits(bits);
  return random() % 2 ? -x : x;
}

TEST(Int128, AgreesWithTheCompilersType) {
  std::mt19937_64 random(20261216);
  for (int i = 0; i < 300000; ++i) {
    const Int128 a = Operand(random), b = Operand(random);
    const __int128 x = Native(a), y = Native(b);
    const auto wrap = [](unsigned __int128 v) { return static_cast<__int128>(v); };
    const auto u = [](__int128 v) { return static_cast<unsigned __int128>(v); };
    ASSERT_EQ(Native(a + b), wrap(u(x) + u(y))) << Hex(a) << " + " << Hex(b);
    ASSERT_EQ(Native(a - b), wrap(u(x) - u(y))) << Hex(a) << " - " << Hex(b);
    ASSERT_EQ(Native(a * b), wrap(u(x) * u(y))) << Hex(a) << " * " << Hex(b);
    if (y != 0) {
      ASSERT_EQ(Native(a / b), x / y) << Hex(a) << " / " << Hex(b);
    }
    ASSERT_EQ(a < b, x < y) << Hex(a) << " < " << Hex(b);
    ASSERT_EQ(a == b, x == y);
    ASSERT_EQ(a.ToDouble(), static_cast<double>(x)) << Hex(a);
    const int n = static_cast<int>(random() % 128);
    ASSERT_EQ(Native(a << n), wrap(u(x) << n)) << Hex(a) << " << " << n;
    ASSERT_EQ(MultipleOfPowerOfTwo(a, n), n == 0 || (u(x) << (128 - n)) == 0) << Hex(a) << " " << n;
    ASSERT_EQ(FromNative(x), a);
  }
}

#endif  // __SIZEOF_INT128__

}  // namespace
}  // namespace velkid::wide
