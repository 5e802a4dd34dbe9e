// The operations of the extended type, inline so that a formula compiles to straight-line
// integer code. Included by model/arithmetic/extended.h only.
#pragma once

#include <cstring>
#include <utility>

#include "model/arithmetic/wide_uint.h"

// The paths for special operands and results stay out of line, so that the usual path of an
// operation is a short leaf of code.
// The usual paths of the four operations, the store and the conversion from double are inlined
// wherever the formulas use them.
#if defined(__GNUC__) || defined(__clang__)
#define VELKID_COLD [[gnu::noinline, gnu::cold]]
#define VELKID_HOT [[gnu::always_inline]]
#elif defined(_MSC_VER)
#define VELKID_COLD __declspec(noinline)
#define VELKID_HOT __forceinline
#else
#define VELKID_COLD
#define VELKID_HOT
#endif

namespace velkid {
namespace extended_detail {

using wide::U128;

// The sticky flags, one set per thread, as each processor has its own status word: a thread's
// operations raise them and the stores of the same thread test them, so that two runs on two
// threads never see each other's flags. The run's other state (the step constants,
// model/scan/sweep.h) is owned by the run and passed along; the flags cannot be, as every operation
// raises them.
inline thread_local std::uint16_t flags = 0;

constexpr int kBias = 16383;
constexpr int kMaxBiased = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
// The weight of the last significand bit of a denormal (and of the smallest normal): 2^-16445.
constexpr int kMinLsbExponent = 1 - kBias - 63;

enum class Kind { kZero, kFinite, kInfinity, kNaN, kUnsupported };

// A value taken apart: for kFinite, magnitude = significand * 2^exponent with the top bit of the
// significand set (denormals normalised into the wider exponent).
struct Parts {
  Kind kind;
  bool negative;
  int exponent;
  std::uint64_t significand;
};

inline Parts Unpack(Extended x) {
  const bool negative = x.SignBit();
  const int biased = x.SignExponent() & 0x7FFF;
  std::uint64_t m = x.Significand();
  if (biased == kMaxBiased) {
    // Without the integer bit these are the pseudo-infinities and pseudo-NaNs of the 8087 era,
    // which the format no longer accepts as operands.
    if ((m & kIntegerBit) == 0) return {Kind::kUnsupported, negative, 0, m};
    return {m == kIntegerBit ? Kind::kInfinity : Kind::kNaN, negative, 0, m};
  }
  if (biased == 0) {
    if (m == 0) return {Kind::kZero, negative, 0, 0};
    const int shift = wide::LeadingZeros64(m);  // a denormal (or a pseudo-denormal, shift 0)
    return {Kind::kFinite, negative, kMinLsbExponent - shift, m << shift};
  }
  // A non-zero exponent without the integer bit (an unnormal) is refused like a pseudo-NaN.
  if ((m & kIntegerBit) == 0) return {Kind::kUnsupported, negative, 0, m};
  return {Kind::kFinite, negative, biased - kBias - 63, m};
}

// A pseudo-denormal (zero exponent with the integer bit) leaves an operation as the normal value
// it stands for.
inline Extended Canonical(Extended x) {
  if ((x.SignExponent() & 0x7FFF) == 0 && (x.Significand() & kIntegerBit) != 0)
    return Extended::FromBits(static_cast<std::uint16_t>(x.SignExponent() | 1), x.Significand());
  return x;
}

inline Extended Zero(bool negative) { return Extended::FromBits(negative ? 0x8000 : 0, 0); }

// Bit n of a, 0 beyond bit 127.
inline bool Bit(U128 a, int n) {
  if (n >= 128) return false;
  return ((n >= 64 ? a.hi >> (n - 64) : a.lo >> n) & 1) != 0;
}

// A value of `precision` significant bits: magnitude = kept * 2^lsbExponent.
struct Rounded {
  std::uint64_t kept;
  int lsbExponent;
};

// Rounds (mantissa + fraction) * 2^exponent to `precision` bits, ties to even, where fraction
// is 0 without `sticky` and strictly between 0 and 1 with it. The last kept bit weighs at least
// 2^minLsbExponent (the denormals of the target format). A set sticky comes only with a mantissa
// two or more bits longer than the precision, so the rounding bit is always one of its bits.
inline Rounded RoundTo(int precision, int minLsbExponent, int exponent, U128 mantissa,
                       bool sticky) {
  const int length = wide::BitLength(mantissa);
  const int top = exponent + length - 1;
  int lsb = top - (precision - 1);
  if (lsb < minLsbExponent) lsb = minLsbExponent;
  const int shift = lsb - exponent;
  if (shift <= 0) return {wide::ShiftLeft(mantissa, -shift).lo, lsb};  // exact
  std::uint64_t kept = shift >= 128 ? 0 : wide::ShiftRight(mantissa, shift).lo;
  const bool half = Bit(mantissa, shift - 1);
  const bool below = sticky || wide::LowBitsSet(mantissa, shift - 1);
  if (half && (below || (kept & 1) != 0)) {
    ++kept;
    if (precision == 64 ? kept == 0 : (kept >> precision) != 0) {  // carried into a new bit
      kept = precision == 64 ? kIntegerBit : kept >> 1;
      ++lsb;
    }
  }
  return {kept, lsb};
}

Extended RoundPackGeneral(bool negative, int exponent, U128 mantissa, bool sticky);

// Rounds to the extended format; an exponent beyond the range gives infinity with overflow.
VELKID_HOT inline Extended RoundPack(bool negative, int exponent, U128 mantissa, bool sticky) {
  if (mantissa.hi != 0) {
    // The usual case, a normal result from a mantissa of more than 64 bits: the top 64 bits are
    // kept, the next one is the rounding bit, and the rest and the sticky bit break a tie. The
    // shift and the rounding take no branch: a product's length and the direction of a rounding
    // change from one operation to the next without a pattern.
    const int n = wide::LeadingZeros64(mantissa.hi);
    const std::uint64_t high = (mantissa.hi << n) | ((mantissa.lo >> 1) >> (63 - n));
    const std::uint64_t low = mantissa.lo << n;
    int lsb = exponent + 64 - n;
    if (lsb >= kMinLsbExponent) {
      const std::uint64_t below = ((low << 1) != 0 ? 1u : 0u) | (sticky ? 1u : 0u) | (high & 1);
      std::uint64_t kept = high + ((low >> 63) & below);
      if (kept == 0) [[unlikely]] {  // carried out of 64 bits
        kept = kIntegerBit;
        ++lsb;
      }
      const int biased = lsb + 63 + kBias;
      if (biased >= kMaxBiased) [[unlikely]] {
        flags |= kFlagOverflow;
        return Extended::Infinity(negative);
      }
      return Extended::FromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), kept);
    }
  }
  return RoundPackGeneral(negative, exponent, mantissa, sticky);
}

VELKID_COLD inline Extended RoundPackGeneral(bool negative, int exponent, U128 mantissa,
                                             bool sticky) {
  const Rounded r = RoundTo(64, kMinLsbExponent, exponent, mantissa, sticky);
  if (r.kept == 0) return Zero(negative);
  const int biased = (r.kept & kIntegerBit) != 0 ? r.lsbExponent + 63 + kBias : 0;
  if (biased >= kMaxBiased) {
    flags |= kFlagOverflow;
    return Extended::Infinity(negative);
  }
  return Extended::FromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), r.kept);
}

// The result of an operation with a NaN or an unsupported encoding among its operands: the
// unsupported encoding and the signalling NaN raise invalid; a NaN passes through, made quiet.
inline Extended PropagateNaN(const Parts& a, Extended x, const Parts& b, Extended y) {
  if (a.kind == Kind::kUnsupported || b.kind == Kind::kUnsupported) {
    flags |= kFlagInvalid;
    return Extended::DefaultNaN();
  }
  auto signalling = [](const Parts& p) {
    return p.kind == Kind::kNaN && (p.significand & kQuietBit) == 0;
  };
  if (signalling(a) || signalling(b)) flags |= kFlagInvalid;
  auto quiet = [](Extended v) {
    return Extended::FromBits(v.SignExponent(), v.Significand() | kQuietBit);
  };
  if (a.kind == Kind::kNaN && b.kind == Kind::kNaN) {
    // A quiet NaN wins over a signalling one; between two of a kind, the larger significand.
    if (signalling(a) != signalling(b)) return quiet(signalling(a) ? y : x);
    const std::uint64_t ma = a.significand | kQuietBit, mb = b.significand | kQuietBit;
    if (ma != mb) return quiet(ma > mb ? x : y);
    // Equal significands: the positive one.
    return quiet(a.negative && !b.negative ? y : x);
  }
  return quiet(a.kind == Kind::kNaN ? x : y);
}

inline bool IsNaNKind(const Parts& p) {
  return p.kind == Kind::kNaN || p.kind == Kind::kUnsupported;
}

inline Extended Invalid() {
  flags |= kFlagInvalid;
  return Extended::DefaultNaN();
}

inline Extended AddParts(Extended x, Parts a, Extended y, Parts b) {
  if (IsNaNKind(a) || IsNaNKind(b)) return PropagateNaN(a, x, b, y);
  if (a.kind == Kind::kInfinity) {
    if (b.kind == Kind::kInfinity && a.negative != b.negative) return Invalid();
    return x;
  }
  if (b.kind == Kind::kInfinity) return y;
  if (b.kind == Kind::kZero) {
    if (a.kind == Kind::kZero) return Zero(a.negative && b.negative);
    return Canonical(x);
  }
  if (a.kind == Kind::kZero) return Canonical(y);

  // a gets the larger magnitude.
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    std::swap(a, b);
  }
  const int distance = a.exponent - b.exponent;
  const U128 big{a.significand, 0};  // weight 2^(a.exponent - 64)
  const U128 small{b.significand, 0};
  U128 aligned;
  bool sticky;
  if (distance >= 128) {
    aligned = U128{};
    sticky = true;
  } else {
    aligned = wide::ShiftRight(small, distance);
    sticky = wide::LowBitsSet(small, distance);
  }
  int exponent = a.exponent - 64;
  if (a.negative == b.negative) {
    U128 sum = wide::Add(big, aligned);
    if (wide::Less(sum, big)) {  // carried out of 128 bits
      sticky = sticky || (sum.lo & 1) != 0;
      sum = wide::ShiftRight(sum, 1);
      sum.hi |= kIntegerBit;
      ++exponent;
    }
    return RoundPack(a.negative, exponent, sum, sticky);
  }
  // (big - aligned - fraction) = (big - aligned - 1) + (1 - fraction), the new fraction again
  // strictly between 0 and 1.
  U128 difference = wide::Sub(big, aligned);
  if (sticky) difference = wide::Sub(difference, U128{0, 1});
  if (wide::IsZero(difference) && !sticky) return Zero(false);
  return RoundPack(a.negative, exponent, difference, sticky);
}

// Both operands normal: a biased exponent from 1 to 0x7FFE and the integer bit set. Formulas of
// the model meet little else, so this is the path that is kept short.
inline bool BothNormal(Extended x, Extended y) {
  const unsigned ex = (x.SignExponent() & 0x7FFFu) - 1u, ey = (y.SignExponent() & 0x7FFFu) - 1u;
  return ex < 0x7FFEu && ey < 0x7FFEu && ((x.Significand() & y.Significand()) >> 63) != 0;
}
// The weight of the last significand bit of a normal value.
inline int LsbExponent(Extended x) { return (x.SignExponent() & 0x7FFF) - kBias - 63; }

// The sum of two normal values, by the same steps as AddParts.
VELKID_HOT inline Extended AddNormal(bool negA, int expA, std::uint64_t ma, bool negB, int expB,
                                     std::uint64_t mb) {
  if (expA < expB || (expA == expB && ma < mb)) {
    std::swap(negA, negB);
    std::swap(expA, expB);
    std::swap(ma, mb);
  }
  const int distance = expA - expB;
  U128 aligned;
  bool sticky = false;
  if (distance < 64) {
    aligned = U128{mb >> distance, (mb << (63 - distance)) << 1};  // no branch for distance 0
  } else if (distance < 128) {
    aligned = U128{0, mb >> (distance - 64)};
    sticky = distance > 64 && (mb << (128 - distance)) != 0;
  } else {
    aligned = U128{};
    sticky = true;
  }
  const U128 big{ma, 0};
  int exponent = expA - 64;
  if (negA == negB) {
    U128 sum = wide::Add(big, aligned);
    if (wide::Less(sum, big)) {
      sticky = sticky || (sum.lo & 1) != 0;
      sum = wide::ShiftRight(sum, 1);
      sum.hi |= kIntegerBit;
      ++exponent;
    }
    return RoundPack(negA, exponent, sum, sticky);
  }
  U128 difference = wide::Sub(big, aligned);
  if (sticky) difference = wide::Sub(difference, U128{0, 1});
  if (wide::IsZero(difference) && !sticky) return Zero(false);
  return RoundPack(negA, exponent, difference, sticky);
}

// The quotient of two finite non-zero values given as significand * 2^exponent, significands in
// [2^63, 2^64). quotient(high) gives high * 2^64 / mb with its remainder, for high < mb.
template <typename Quotient>
VELKID_HOT inline Extended DivideSignificands(bool negative, int expA, std::uint64_t ma, int expB,
                                              std::uint64_t mb, Quotient quotient) {
  // ma * 2^64 / mb has 64 or 65 bits, and one more bit with the remainder settles the rounding.
  // Which of the two it is changes from one division to the next without a pattern, so both are
  // carried through and the result is selected, not branched to.
  const bool wholeBit = ma >= mb;
  const wide::QuotientRemainder q = quotient(ma - (wholeBit ? mb : 0));
  // 65 bits, 1 q: the last bit of q rounds and the remainder breaks a tie.
  const U128 sixtyFive{1, q.quotient};
  // 64 bits: one more quotient bit (is twice the remainder at least the divisor?) rounds.
  const bool next = q.remainder >= mb - q.remainder;
  const U128 sixtyFour{q.quotient >> 63, (q.quotient << 1) | (next ? 1 : 0)};
  const U128 mantissa{wholeBit ? sixtyFive.hi : sixtyFour.hi,
                      wholeBit ? sixtyFive.lo : sixtyFour.lo};
  // Either way a non-zero remainder shows bits below the rounding bit: a quotient of two 64-bit
  // significands is never exactly halfway (an odd quotient Q * 2^e with ma = Q mb 2^e has Q
  // dividing ma, so at most 64 bits), so where the extra bit is set something remains after it.
  const bool sticky = q.remainder != 0;
  return RoundPack(negative, expA - expB - 64 - (wholeBit ? 0 : 1), mantissa, sticky);
}

// The same by long division, for a divisor met once.
VELKID_HOT inline Extended DivideSignificands(bool negative, int expA, std::uint64_t ma, int expB,
                                              std::uint64_t mb) {
  return DivideSignificands(negative, expA, ma, expB, mb,
                            [mb](std::uint64_t high) { return wide::DivideSlowly(high, 0, mb); });
}

}  // namespace extended_detail

inline std::uint16_t ExtendedFlags() {
  using namespace extended_detail;
  return flags;
}
inline void ClearExtendedFlags() {
  using namespace extended_detail;
  flags = 0;
}
inline void RaiseExtendedFlags(std::uint16_t raised) {
  using namespace extended_detail;
  flags |= raised;
}

namespace extended_detail {

// The store of a value that is not a normal double in the making: NaN, infinity, zero, values
// below 2^-1022 or at 2^1024 and beyond.
VELKID_COLD inline double ToDoubleGeneral(Extended x) {
  const Parts p = Unpack(x);
  std::uint64_t bits = p.negative ? std::uint64_t{1} << 63 : 0;
  switch (p.kind) {
    case Kind::kZero:
      break;
    case Kind::kInfinity:
      bits |= std::uint64_t{0x7FF} << 52;
      break;
    case Kind::kUnsupported:
      flags |= kFlagInvalid;
      bits = std::uint64_t{0xFFF8} << 48;  // the default NaN of double
      break;
    case Kind::kNaN:
      if ((p.significand & kQuietBit) == 0) flags |= kFlagInvalid;
      bits |= (std::uint64_t{0x7FF} << 52) | (std::uint64_t{1} << 51) |
              ((p.significand >> 11) & ((std::uint64_t{1} << 52) - 1));
      break;
    case Kind::kFinite: {
      if (p.exponent + 63 >= -1022) {  // a normal double or beyond: round off the last 11 bits
        std::uint64_t kept = p.significand >> 11;
        int lsb = p.exponent + 11;
        const std::uint64_t rest = p.significand & 0x7FF;
        if (rest > 0x400 || (rest == 0x400 && (kept & 1) != 0)) {
          if (++kept >> 53 != 0) {
            kept >>= 1;
            ++lsb;
          }
        }
        const int biased = lsb + 52 + 1023;
        if (biased >= 0x7FF) {
          flags |= kFlagOverflow;
          bits |= std::uint64_t{0x7FF} << 52;
          break;
        }
        bits |=
            (static_cast<std::uint64_t>(biased) << 52) | (kept & ((std::uint64_t{1} << 52) - 1));
        break;
      }
      const Rounded r = RoundTo(53, -1074, p.exponent, U128{0, p.significand}, false);
      if (r.kept == 0) break;
      if ((r.kept >> 52) == 0) {  // denormal
        bits |= r.kept;
        break;
      }
      const int biased = r.lsbExponent + 52 + 1023;
      if (biased >= 0x7FF) {
        flags |= kFlagOverflow;
        bits |= std::uint64_t{0x7FF} << 52;
        break;
      }
      bits |=
          (static_cast<std::uint64_t>(biased) << 52) | (r.kept & ((std::uint64_t{1} << 52) - 1));
      break;
    }
  }
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace extended_detail

VELKID_HOT inline double Extended::ToDouble() const {
  using namespace extended_detail;
  // A normal double: round off the last 11 bits of the significand, without a branch on the
  // direction. The rounding increment is added to the packed bits, so a carry out of the
  // significand moves into the exponent, as it should.
  const int biased = (signExponent_ & 0x7FFF) - kBias + 1023;
  if (biased >= 1 && biased <= 2046 && (significand_ & kIntegerBit) != 0) [[likely]] {
    const std::uint64_t kept = significand_ >> 11;
    // 1 above the half, and at the half when kept is odd.
    const std::uint64_t up = ((significand_ & 0x7FF) + (kept & 1) + 0x3FF) >> 11;
    const std::uint64_t magnitude =
        (static_cast<std::uint64_t>(biased) << 52) + (kept & ((std::uint64_t{1} << 52) - 1)) + up;
    if (magnitude < std::uint64_t{0x7FF} << 52) [[likely]] {
      const std::uint64_t sign = SignBit() ? std::uint64_t{1} << 63 : 0;
      return std::bit_cast<double>(sign | magnitude);
    }
  }
  return ToDoubleGeneral(*this);
}

namespace extended_detail {

VELKID_COLD inline Extended AddGeneral(Extended a, Extended b) {
  return AddParts(a, Unpack(a), b, Unpack(b));
}

VELKID_COLD inline Extended SubtractGeneral(Extended a, Extended b) {
  Parts pb = Unpack(b);
  // A NaN operand keeps its sign: only numbers are negated.
  if (!IsNaNKind(pb)) return AddParts(a, Unpack(a), -b, Unpack(-b));
  return AddParts(a, Unpack(a), b, pb);
}

VELKID_COLD inline Extended MultiplyGeneral(Extended x, Extended y) {
  const Parts a = Unpack(x), b = Unpack(y);
  if (IsNaNKind(a) || IsNaNKind(b)) return PropagateNaN(a, x, b, y);
  const bool negative = a.negative != b.negative;
  if (a.kind == Kind::kInfinity || b.kind == Kind::kInfinity) {
    if (a.kind == Kind::kZero || b.kind == Kind::kZero) return Invalid();
    return Extended::Infinity(negative);
  }
  if (a.kind == Kind::kZero || b.kind == Kind::kZero) return Zero(negative);
  return RoundPack(negative, a.exponent + b.exponent, wide::Multiply(a.significand, b.significand),
                   false);
}

VELKID_COLD inline Extended DivideGeneral(Extended x, Extended y) {
  const Parts a = Unpack(x), b = Unpack(y);
  if (IsNaNKind(a) || IsNaNKind(b)) return PropagateNaN(a, x, b, y);
  const bool negative = a.negative != b.negative;
  if (a.kind == Kind::kInfinity) {
    if (b.kind == Kind::kInfinity) return Invalid();
    return Extended::Infinity(negative);
  }
  if (b.kind == Kind::kInfinity) return Zero(negative);
  if (b.kind == Kind::kZero) {
    if (a.kind == Kind::kZero) return Invalid();
    flags |= kFlagZeroDivide;
    return Extended::Infinity(negative);
  }
  if (a.kind == Kind::kZero) return Zero(negative);
  return DivideSignificands(negative, a.exponent, a.significand, b.exponent, b.significand);
}

}  // namespace extended_detail

VELKID_HOT inline Extended operator+(Extended a, Extended b) {
  using namespace extended_detail;
  if (BothNormal(a, b)) [[likely]]
    return AddNormal(a.SignBit(), LsbExponent(a), a.Significand(), b.SignBit(), LsbExponent(b),
                     b.Significand());
  return AddGeneral(a, b);
}

VELKID_HOT inline Extended operator-(Extended a, Extended b) {
  using namespace extended_detail;
  if (BothNormal(a, b)) [[likely]]
    return AddNormal(a.SignBit(), LsbExponent(a), a.Significand(), !b.SignBit(), LsbExponent(b),
                     b.Significand());
  return SubtractGeneral(a, b);
}

VELKID_HOT inline Extended operator*(Extended x, Extended y) {
  using namespace extended_detail;
  if (BothNormal(x, y)) [[likely]]
    return RoundPack(x.SignBit() != y.SignBit(), LsbExponent(x) + LsbExponent(y),
                     wide::Multiply(x.Significand(), y.Significand()), false);
  return MultiplyGeneral(x, y);
}

VELKID_HOT inline Extended operator/(Extended x, Extended y) {
  using namespace extended_detail;
  if (BothNormal(x, y)) [[likely]]
    return DivideSignificands(x.SignBit() != y.SignBit(), LsbExponent(x), x.Significand(),
                              LsbExponent(y), y.Significand());
  return DivideGeneral(x, y);
}

inline ExtendedDivisor::ExtendedDivisor(Extended divisor) : divisor_(divisor) {
  using namespace extended_detail;
  if (BothNormal(divisor, divisor)) reciprocal_ = wide::Reciprocal(divisor.Significand());
}

VELKID_HOT inline Extended ExtendedDivisor::Divide(Extended x) const {
  using namespace extended_detail;
  if (BothNormal(x, divisor_)) [[likely]] {
    const std::uint64_t mb = divisor_.Significand(), reciprocal = reciprocal_;
    return DivideSignificands(x.SignBit() != divisor_.SignBit(), LsbExponent(x), x.Significand(),
                              LsbExponent(divisor_), mb, [mb, reciprocal](std::uint64_t high) {
                                return wide::DivideByReciprocal(high, mb, reciprocal);
                              });
  }
  return DivideGeneral(x, divisor_);
}

namespace extended_detail {

// -1, 0, 1 for a < b, a == b, a > b; 2 when unordered.
inline int Compare(const Parts& a, const Parts& b) {
  if (IsNaNKind(a) || IsNaNKind(b)) return 2;
  auto rank = [](const Parts& p) {
    // Orders magnitudes: zero, finite by (exponent, significand), infinity.
    return p.kind == Kind::kZero ? 0 : p.kind == Kind::kFinite ? 1 : 2;
  };
  const bool aZero = a.kind == Kind::kZero, bZero = b.kind == Kind::kZero;
  if (aZero && bZero) return 0;
  const bool aNeg = a.negative && !aZero, bNeg = b.negative && !bZero;
  if (aNeg != bNeg) return aNeg ? -1 : 1;
  int magnitude;
  if (rank(a) != rank(b)) {
    magnitude = rank(a) < rank(b) ? -1 : 1;
  } else if (a.kind != Kind::kFinite) {
    magnitude = 0;
  } else if (a.exponent != b.exponent) {
    magnitude = a.exponent < b.exponent ? -1 : 1;
  } else {
    magnitude = a.significand == b.significand ? 0 : a.significand < b.significand ? -1 : 1;
  }
  return aNeg ? -magnitude : magnitude;
}

}  // namespace extended_detail

inline bool operator==(Extended a, Extended b) {
  using namespace extended_detail;
  // Two normal values are equal exactly when their encodings are.
  if (BothNormal(a, b)) [[likely]]
    return a.SignExponent() == b.SignExponent() && a.Significand() == b.Significand();
  const Parts pa = Unpack(a), pb = Unpack(b);
  if ((pa.kind == Kind::kNaN && (pa.significand & kQuietBit) == 0) ||
      (pb.kind == Kind::kNaN && (pb.significand & kQuietBit) == 0) ||
      pa.kind == Kind::kUnsupported || pb.kind == Kind::kUnsupported)
    flags |= kFlagInvalid;
  return Compare(pa, pb) == 0;
}

namespace extended_detail {

// The order of two normal values: by sign, then by exponent and significand (reversed below 0).
inline bool LessNormal(Extended a, Extended b) {
  if (a.SignBit() != b.SignBit()) return a.SignBit();
  const unsigned ea = a.SignExponent() & 0x7FFFu, eb = b.SignExponent() & 0x7FFFu;
  const bool magnitudeLess = ea != eb ? ea < eb : a.Significand() < b.Significand();
  const bool magnitudeEqual = ea == eb && a.Significand() == b.Significand();
  return a.SignBit() ? !magnitudeLess && !magnitudeEqual : magnitudeLess;
}

}  // namespace extended_detail

inline bool operator<(Extended a, Extended b) {
  using namespace extended_detail;
  if (BothNormal(a, b)) [[likely]]
    return LessNormal(a, b);
  const int c = Compare(Unpack(a), Unpack(b));
  if (c == 2) flags |= kFlagInvalid;
  return c == -1;
}

inline bool operator<=(Extended a, Extended b) {
  using namespace extended_detail;
  if (BothNormal(a, b)) [[likely]]
    return !LessNormal(b, a);
  const int c = Compare(Unpack(a), Unpack(b));
  if (c == 2) flags |= kFlagInvalid;
  return c == -1 || c == 0;
}

inline Extended RoundToInteger(Extended x) {
  using namespace extended_detail;
  const int biased = x.SignExponent() & 0x7FFF;
  const int fractionBits = kBias + 63 - biased;  // of a normal x
  if (fractionBits >= 1 && fractionBits <= 63 && (x.Significand() & kIntegerBit) != 0) [[likely]] {
    // Magnitude from 1 to 2^63: keep the integer bits, round on the fraction without a branch.
    const std::uint64_t m = x.Significand();
    const std::uint64_t kept = m >> fractionBits;
    const std::uint64_t fraction = m << (64 - fractionBits);
    const std::uint64_t below = ((fraction << 1) != 0 ? 1u : 0u) | (kept & 1);
    const std::uint64_t integer = kept + ((fraction >> 63) & below);  // below 2^63 + 1: no carry
    const int zeros = wide::LeadingZeros64(integer);
    return Extended::FromBits(
        static_cast<std::uint16_t>((x.SignExponent() & 0x8000) | (63 - zeros + kBias)),
        integer << zeros);
  }
  const Parts p = Unpack(x);
  if (p.kind != Kind::kFinite) return x;
  // Integers need no rounding: from 2^63 on the last bit weighs at least 1.
  if (p.exponent >= 0) return x;
  const Rounded r = RoundTo(64, 0, p.exponent, U128{0, p.significand}, false);
  if (r.kept == 0) return Zero(p.negative);
  const int shift = wide::LeadingZeros64(r.kept);
  return Extended::FromBits(
      static_cast<std::uint16_t>((p.negative ? 0x8000 : 0) | (r.lsbExponent - shift + 63 + kBias)),
      r.kept << shift);
}

inline Extended Ceil(Extended x) {
  using namespace extended_detail;
  const Extended rounded = RoundToInteger(x);
  return rounded < x ? rounded + 1.0 : rounded;
}

inline int BinaryExponent(Extended x) {
  using namespace extended_detail;
  const Parts p = Unpack(x);
  return p.exponent + 63;
}

inline std::int64_t TruncateToInt64(Extended x) {
  using namespace extended_detail;
  const Parts p = Unpack(x);
  if (p.kind != Kind::kFinite || p.exponent <= -64) return 0;
  const std::uint64_t magnitude =
      p.exponent >= 0 ? p.significand << p.exponent : p.significand >> -p.exponent;
  return p.negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

inline Extended FromInt64(std::int64_t j) {
  // Both halves are exact doubles, and their sum has at most 64 significant bits.
  const double high = static_cast<double>(j >> 32) * 0x1p32;
  const double low = static_cast<double>(j & 0xFFFFFFFF);
  return Extended(high) + low;
}

}  // namespace velkid
