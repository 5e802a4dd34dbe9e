// The extended arithmetic of the computation, in plain C++: a 64-bit significand with an explicit
// integer bit, a 15-bit exponent (bias 16383) with denormals, round to nearest with ties to even.
// A value holds exactly the bits of the 80-bit extended format, so every machine and compiler
// computes the same bits from the same operands.
//
// Like the status word of a floating-point unit, a set of sticky flags per thread records the
// trapping conditions that operations met: invalid operation (inf - inf, 0 * inf, 0 / 0,
// inf / inf, a signalling NaN, an ordered comparison with a NaN), division of a finite non-zero
// value by zero, and overflow (a result beyond the largest finite value, rounded to infinity).
// Underflow and inexact results set nothing: they never end a command.
//
//   Extended(0.1) + Extended(0.2)   -> 0.3000000000000000166 (exact sum of the two doubles)
//   (Extended(1.0) / 3.0).ToDouble() -> 0.3333333333333333 (rounded twice: 64 bits, then 53)
//   Extended(1e308) * 1e308          -> a finite 1e616, no flag; its ToDouble() raises overflow
#pragma once

#include <bit>
#include <cstdint>

namespace velkid {

// Flag bits, as the x87 status word places them.
inline constexpr std::uint16_t kFlagInvalid = 0x01;
inline constexpr std::uint16_t kFlagZeroDivide = 0x04;
inline constexpr std::uint16_t kFlagOverflow = 0x08;
inline constexpr std::uint16_t kTrappingFlags = kFlagInvalid | kFlagZeroDivide | kFlagOverflow;

// The sticky flags of this thread.
inline std::uint16_t ExtendedFlags();
inline void ClearExtendedFlags();
inline void RaiseExtendedFlags(std::uint16_t flags);

// Keeps the flags of a computation apart from the caller's, for as long as it lives: made, it
// saves this thread's flags and clears them, so that the computation starts with none; ended
// (also by an exception), it puts back the saved flags and drops what the computation raised.
//   RaiseExtendedFlags(kFlagOverflow);
//   { const FlagsApart apart; Extended(0.0) / 0.0; }  -> invalid raised inside, dropped
//   ExtendedFlags()                                     -> kFlagOverflow
class FlagsApart {
 public:
  FlagsApart() : saved_(ExtendedFlags()) { ClearExtendedFlags(); }
  ~FlagsApart() {
    ClearExtendedFlags();
    RaiseExtendedFlags(saved_);
  }
  FlagsApart(const FlagsApart&) = delete;
  FlagsApart& operator=(const FlagsApart&) = delete;

 private:
  std::uint16_t saved_;
};

class Extended {
 public:
  // +0.
  constexpr Extended() = default;
  // Exact: every double is an extended value. A signalling NaN raises invalid and turns quiet.
  constexpr Extended(double value);  // NOLINT(google-explicit-constructor): mixes exactly

  static constexpr Extended FromBits(std::uint16_t signExponent, std::uint64_t significand) {
    Extended value;
    value.signExponent_ = signExponent;
    value.significand_ = significand;
    return value;
  }
  constexpr std::uint16_t SignExponent() const { return signExponent_; }
  constexpr std::uint64_t Significand() const { return significand_; }

  // The nearest double, ties to even: denormal or zero below the double range, and infinity with
  // the overflow flag beyond it.
  double ToDouble() const;
  explicit operator double() const { return ToDouble(); }

  static constexpr Extended Infinity(bool negative = false) {
    return FromBits(negative ? 0xFFFF : 0x7FFF, std::uint64_t{1} << 63);
  }
  // The default NaN that an invalid operation returns.
  static constexpr Extended DefaultNaN() { return FromBits(0xFFFF, std::uint64_t{3} << 62); }

  constexpr bool SignBit() const { return (signExponent_ & 0x8000) != 0; }
  constexpr bool IsNaN() const {
    return (signExponent_ & 0x7FFF) == 0x7FFF && significand_ != (std::uint64_t{1} << 63);
  }
  constexpr bool IsFinite() const { return (signExponent_ & 0x7FFF) != 0x7FFF; }
  constexpr bool IsZero() const { return (signExponent_ & 0x7FFF) == 0 && significand_ == 0; }

  // Sign changes are exact and raise nothing.
  constexpr Extended operator-() const {
    return FromBits(static_cast<std::uint16_t>(signExponent_ ^ 0x8000), significand_);
  }

  friend inline Extended operator+(Extended a, Extended b);
  friend inline Extended operator-(Extended a, Extended b);
  friend inline Extended operator*(Extended a, Extended b);
  friend inline Extended operator/(Extended a, Extended b);
  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }

  // Equality is quiet: a NaN is unequal to everything and raises nothing; -0 == +0.
  friend inline bool operator==(Extended a, Extended b);
  // The ordered comparisons are false with a NaN and raise invalid.
  friend inline bool operator<(Extended a, Extended b);
  friend inline bool operator<=(Extended a, Extended b);
  friend bool operator>(Extended a, Extended b) { return b < a; }
  friend bool operator>=(Extended a, Extended b) { return b <= a; }

 private:
  std::uint64_t significand_ = 0;
  std::uint16_t signExponent_ = 0;
};

constexpr Extended::Extended(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto sign = static_cast<std::uint16_t>((bits >> 63) != 0 ? 0x8000 : 0);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  if (biased == 0x7FF) {  // infinity or NaN, made quiet
    if (fraction != 0 && (fraction & (std::uint64_t{1} << 51)) == 0)
      RaiseExtendedFlags(kFlagInvalid);
    significand_ =
        fraction == 0 ? kIntegerBit : kIntegerBit | (kIntegerBit >> 1) | (fraction << 11);
    signExponent_ = sign | 0x7FFF;
  } else if (biased == 0) {  // zero, or a denormal fraction * 2^-1074 normalised
    if (fraction == 0) {
      signExponent_ = sign;
      return;
    }
    const int shift = std::countl_zero(fraction);
    significand_ = fraction << shift;
    signExponent_ = static_cast<std::uint16_t>(sign | (-1074 + 63 - shift + 16383));
  } else {
    significand_ = kIntegerBit | (fraction << 11);
    signExponent_ = static_cast<std::uint16_t>(sign | (biased - 1023 + 16383));
  }
}

// Division by one value again and again, as every scan step divides by n k T and by Rsh: the
// reciprocal of the divisor's significand is worked out once, when the divisor is made, and each
// division multiplies by it. Divide(x) gives the bits and raises the flags of x / divisor.
//   const ExtendedDivisor byThree(3.0);
//   byThree.Divide(1.0) == Extended(1.0) / 3.0   -> true, bit for bit
class ExtendedDivisor {
 public:
  ExtendedDivisor() = default;  // +0
  explicit ExtendedDivisor(Extended divisor);
  Extended Value() const { return divisor_; }
  inline Extended Divide(Extended x) const;

 private:
  Extended divisor_;
  std::uint64_t reciprocal_ = 0;  // of the significand of a normal divisor
};

// |x|, exact.
constexpr Extended Abs(Extended x) {
  return Extended::FromBits(static_cast<std::uint16_t>(x.SignExponent() & 0x7FFF), x.Significand());
}
// x rounded to an integer, ties to even (exact; raises nothing for finite values).
inline Extended RoundToInteger(Extended x);
// The least integer not below a finite x of magnitude below 2^63.
inline Extended Ceil(Extended x);
// The unbiased binary exponent of a finite non-zero x: 2^e <= |x| < 2^(e+1), denormals included.
inline int BinaryExponent(Extended x);
// A finite x of magnitude below 2^63, without its fraction (toward zero).
inline std::int64_t TruncateToInt64(Extended x);
// j, exactly (a double holds only 53 of its bits).
inline Extended FromInt64(std::int64_t j);

}  // namespace velkid

#include "model/arithmetic/extended_inline.h"  // IWYU pragma: export
