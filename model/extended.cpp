#include "model/extended.h"

#include <cstring>
#include <utility>

#include "model/wide_uint.h"

namespace velkid {
namespace {

using wide::U128;

thread_local std::uint16_t flags = 0;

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

Parts Unpack(Extended x) {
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
Extended Canonical(Extended x) {
  if ((x.SignExponent() & 0x7FFF) == 0 && (x.Significand() & kIntegerBit) != 0)
    return Extended::FromBits(static_cast<std::uint16_t>(x.SignExponent() | 1), x.Significand());
  return x;
}

Extended Zero(bool negative) { return Extended::FromBits(negative ? 0x8000 : 0, 0); }

// Bit n of a, 0 beyond bit 127.
bool Bit(U128 a, int n) {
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
Rounded RoundTo(int precision, int minLsbExponent, int exponent, U128 mantissa, bool sticky) {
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

// Rounds to the extended format; an exponent beyond the range gives infinity with overflow.
Extended RoundPack(bool negative, int exponent, U128 mantissa, bool sticky) {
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
Extended PropagateNaN(const Parts& a, Extended x, const Parts& b, Extended y) {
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

bool IsNaNKind(const Parts& p) { return p.kind == Kind::kNaN || p.kind == Kind::kUnsupported; }

Extended Invalid() {
  flags |= kFlagInvalid;
  return Extended::DefaultNaN();
}

Extended AddParts(Extended x, Parts a, Extended y, Parts b) {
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

}  // namespace

std::uint16_t ExtendedFlags() { return flags; }
void ClearExtendedFlags() { flags = 0; }
void RaiseExtendedFlags(std::uint16_t raised) { flags |= raised; }

double Extended::ToDouble() const {
  const Parts p = Unpack(*this);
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

Extended operator+(Extended a, Extended b) { return AddParts(a, Unpack(a), b, Unpack(b)); }

Extended operator-(Extended a, Extended b) {
  Parts pb = Unpack(b);
  // A NaN operand keeps its sign: only numbers are negated.
  if (!IsNaNKind(pb)) return AddParts(a, Unpack(a), -b, Unpack(-b));
  return AddParts(a, Unpack(a), b, pb);
}

Extended operator*(Extended x, Extended y) {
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

Extended operator/(Extended x, Extended y) {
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

  // significand(a) * 2^64 / significand(b), both significands in [2^63, 2^64): the quotient has
  // 64 or 65 bits, and one more bit with the remainder settles the rounding.
  const std::uint64_t ma = a.significand, mb = b.significand;
  const bool wholeBit = ma >= mb;
  const wide::QuotientRemainder q = wide::DivideShifted(wholeBit ? ma - mb : ma, mb);
  int exponent = a.exponent - b.exponent - 64;
  U128 mantissa;
  bool sticky;
  if (wholeBit) {
    mantissa = U128{1, q.quotient};
    sticky = q.remainder != 0;
  } else {
    // One more quotient bit: is twice the remainder at least the divisor?
    const bool next = q.remainder >= mb - q.remainder;
    mantissa = U128{q.quotient >> 63, (q.quotient << 1) | (next ? 1 : 0)};
    sticky = next ? q.remainder - (mb - q.remainder) != 0 : q.remainder != 0;
    --exponent;
  }
  return RoundPack(negative, exponent, mantissa, sticky);
}

namespace {

// -1, 0, 1 for a < b, a == b, a > b; 2 when unordered.
int Compare(const Parts& a, const Parts& b) {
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

}  // namespace

bool operator==(Extended a, Extended b) {
  const Parts pa = Unpack(a), pb = Unpack(b);
  if ((pa.kind == Kind::kNaN && (pa.significand & kQuietBit) == 0) ||
      (pb.kind == Kind::kNaN && (pb.significand & kQuietBit) == 0) ||
      pa.kind == Kind::kUnsupported || pb.kind == Kind::kUnsupported)
    flags |= kFlagInvalid;
  return Compare(pa, pb) == 0;
}

bool operator<(Extended a, Extended b) {
  const int c = Compare(Unpack(a), Unpack(b));
  if (c == 2) flags |= kFlagInvalid;
  return c == -1;
}

bool operator<=(Extended a, Extended b) {
  const int c = Compare(Unpack(a), Unpack(b));
  if (c == 2) flags |= kFlagInvalid;
  return c == -1 || c == 0;
}

Extended RoundToInteger(Extended x) {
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

Extended Ceil(Extended x) {
  const Extended rounded = RoundToInteger(x);
  return rounded < x ? rounded + 1.0 : rounded;
}

int BinaryExponent(Extended x) {
  const Parts p = Unpack(x);
  return p.exponent + 63;
}

std::int64_t TruncateToInt64(Extended x) {
  const Parts p = Unpack(x);
  if (p.kind != Kind::kFinite || p.exponent <= -64) return 0;
  const std::uint64_t magnitude =
      p.exponent >= 0 ? p.significand << p.exponent : p.significand >> -p.exponent;
  return p.negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace velkid
