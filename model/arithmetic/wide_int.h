// Signed 128-bit integers, for the closed form of the scanned currents
// (model/scan/scan_sequence.h): two's complement in a wide::U128, with the sum, difference,
// product, quotient, comparisons, left shift and the conversion to double that the closed form
// takes. As in model/arithmetic/wide_uint.h, only the product, the quotient and the conversion use
// the compiler's 128-bit type, and only where there is one; the fallbacks are plain C++
// (VELKID_NO_INT128 selects them everywhere, as the model's portable tests do to check them).
//   Int128(-3) / Int128(2)          -> -1 (toward zero, as C++ divides)
//   (Int128(1) << 100).ToDouble()   -> 0x1p100
//   ((Int128(1) << 80) + 1).ToDouble() -> 0x1p80 (rounded to nearest, ties to even)
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>

#include "model/arithmetic/wide_uint.h"

namespace velkid::wide {

// The quotient of n by d, for 0 < d <= 2^127, by long division one bit at a time (the
// remainder stays below d, so twice it plus a bit fits in 128 bits).
constexpr U128 DivideLongHand(U128 n, U128 d) {
  U128 q{}, r{};
  for (int i = 127; i >= 0; --i) {
    r = ShiftLeft(r, 1);
    r.lo |= ShiftRight(n, i).lo & 1;
    if (!Less(r, d)) {
      r = Sub(r, d);
      q = Add(q, ShiftLeft(U128{0, 1}, i));
    }
  }
  return q;
}

class Int128 {
 public:
  constexpr Int128() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): exact, as for the built-in integers
  constexpr Int128(std::int64_t value)
      : bits_{value < 0 ? ~std::uint64_t{0} : 0, static_cast<std::uint64_t>(value)} {}
  static constexpr Int128 FromBits(U128 bits) {
    Int128 value;
    value.bits_ = bits;
    return value;
  }

  constexpr U128 Bits() const { return bits_; }
  constexpr bool Negative() const { return (bits_.hi >> 63) != 0; }
  // |x| as an unsigned number (2^127 for the most negative value).
  constexpr U128 Magnitude() const { return Negative() ? Negate(bits_) : bits_; }
  // The value, which must lie in the range of int64_t.
  constexpr std::int64_t ToInt64() const { return static_cast<std::int64_t>(bits_.lo); }
  // The nearest double, ties to even.
  double ToDouble() const;

  friend constexpr Int128 operator+(Int128 a, Int128 b) { return FromBits(Add(a.bits_, b.bits_)); }
  friend constexpr Int128 operator-(Int128 a, Int128 b) { return FromBits(Sub(a.bits_, b.bits_)); }
  friend constexpr Int128 operator-(Int128 a) { return FromBits(Negate(a.bits_)); }
  // Shifts by 0..127 bits (modulo 2^128).
  friend constexpr Int128 operator<<(Int128 a, int n) { return FromBits(ShiftLeft(a.bits_, n)); }
  // Modulo 2^128.
  friend constexpr Int128 operator*(Int128 a, Int128 b);
  // Toward zero; b must not be 0.
  friend constexpr Int128 operator/(Int128 a, Int128 b);

  friend constexpr bool operator==(Int128 a, Int128 b) { return Equal(a.bits_, b.bits_); }
  friend constexpr std::strong_ordering operator<=>(Int128 a, Int128 b) {
    if (a.Negative() != b.Negative())
      return a.Negative() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (Equal(a.bits_, b.bits_)) return std::strong_ordering::equal;
    // Of one sign, two's complement orders as the unsigned bits do.
    return Less(a.bits_, b.bits_) ? std::strong_ordering::less : std::strong_ordering::greater;
  }

 private:
  U128 bits_;
};

// True when x is a whole multiple of 2^n (its low n bits are 0), for 0 <= n <= 127.
constexpr bool MultipleOfPowerOfTwo(Int128 x, int n) { return !LowBitsSet(x.Bits(), n); }

constexpr Int128 operator*(Int128 a, Int128 b) {
#if defined(__SIZEOF_INT128__) && !defined(VELKID_NO_INT128)
  auto native = [](U128 x) { return (static_cast<unsigned __int128>(x.hi) << 64) | x.lo; };
  const unsigned __int128 p = native(a.bits_) * native(b.bits_);
  return Int128::FromBits({static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)});
#else
  // The low 128 bits of the product are those of the unsigned product of the bits.
  U128 p = Multiply(a.bits_.lo, b.bits_.lo);
  p.hi += a.bits_.hi * b.bits_.lo + a.bits_.lo * b.bits_.hi;
  return Int128::FromBits(p);
#endif
}

constexpr Int128 operator/(Int128 a, Int128 b) {
#if defined(__SIZEOF_INT128__) && !defined(VELKID_NO_INT128)
  auto native = [](U128 x) {
    return static_cast<__int128>((static_cast<unsigned __int128>(x.hi) << 64) | x.lo);
  };
  const auto q = static_cast<unsigned __int128>(native(a.bits_) / native(b.bits_));
  return Int128::FromBits({static_cast<std::uint64_t>(q >> 64), static_cast<std::uint64_t>(q)});
#else
  const Int128 q = Int128::FromBits(DivideLongHand(a.Magnitude(), b.Magnitude()));
  return a.Negative() != b.Negative() ? -q : q;
#endif
}

inline double Int128::ToDouble() const {
#if defined(__SIZEOF_INT128__) && !defined(VELKID_NO_INT128)
  return static_cast<double>(
      static_cast<__int128>((static_cast<unsigned __int128>(bits_.hi) << 64) | bits_.lo));
#else
  const U128 m = Magnitude();
  double magnitude;
  if (m.hi == 0) {
    magnitude = static_cast<double>(m.lo);
  } else {
    // The top 64 bits with the rest folded into the lowest one: the conversion of those rounds
    // as the whole value would (the 11 bits it drops decide the rounding; a set bit below them
    // only tells that something is there).
    const int shift = BitLength(m) - 64;
    const std::uint64_t top = ShiftRight(m, shift).lo | (LowBitsSet(m, shift) ? 1 : 0);
    magnitude = std::ldexp(static_cast<double>(top), shift);
  }
  return Negative() ? -magnitude : magnitude;
#endif
}

}  // namespace velkid::wide
