// The x87 unit as the oracle of the extended arithmetic (x86-64 only): the same operation on the
// same bits through both, compared bit for bit with the trapping flags each one raised.
#pragma once

#if !(defined(__x86_64__) || defined(__i386__))
#error "the x87 oracle needs an x86 processor"
#endif

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "model/arithmetic/extended.h"

namespace velkid::oracle {

enum class Op { kAdd, kSub, kMul, kDiv, kToDouble, kFromDouble, kLess, kLessEqual, kEqual };
inline constexpr Op kAllOps[] = {Op::kAdd,  Op::kSub,       Op::kMul,
                                 Op::kDiv,  Op::kToDouble,  Op::kFromDouble,
                                 Op::kLess, Op::kLessEqual, Op::kEqual};

inline const char* OpName(Op op) {
  switch (op) {
    case Op::kAdd:
      return "+";
    case Op::kSub:
      return "-";
    case Op::kMul:
      return "*";
    case Op::kDiv:
      return "/";
    case Op::kToDouble:
      return "to double";
    case Op::kFromDouble:
      return "from double";
    case Op::kLess:
      return "<";
    case Op::kLessEqual:
      return "<=";
    case Op::kEqual:
      return "==";
  }
  return "?";
}

inline long double ToX87(Extended x) {
  long double value = 0;
  std::uint64_t m = x.Significand();
  std::uint16_t se = x.SignExponent();
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &m, 8);
  std::memcpy(bytes + 8, &se, 2);
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline Extended FromX87(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  std::uint64_t m;
  std::uint16_t se;
  std::memcpy(&m, bytes, 8);
  std::memcpy(&se, bytes + 8, 2);
  return Extended::FromBits(se, m);
}

// The result of one operation: 80 bits (or the 64 of a double, or a truth value) and the flags.
struct Outcome {
  std::uint16_t signExponent = 0;
  std::uint64_t bits = 0;
  std::uint16_t flags = 0;
  bool operator==(const Outcome&) const = default;
};

inline std::uint16_t X87Flags() {
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=am"(status)::"memory");
  return status & kTrappingFlags;
}
inline void X87Clear() { asm volatile("fnclex" ::: "memory"); }

// An ordered comparison on the x87 unit: fcomi raises invalid for any NaN operand, as < and <=
// must. (Compilers do not agree on it: Clang compiles long double < with the quiet fucomi.)
// True when a > b, or a >= b with orEqual.
inline bool X87OrderedAbove(long double a, long double b, bool orEqual) {
  unsigned char above = 0, aboveOrEqual = 0;
  __asm__ volatile(
      "fcomip %%st(1), %%st\n\t"
      "fstp %%st(0)\n\t"
      "seta %0\n\t"
      "setae %1"
      : "=q"(above), "=q"(aboveOrEqual)
      : "t"(a), "u"(b)
      : "cc", "st", "st(1)");
  return orEqual ? aboveOrEqual != 0 : above != 0;
}

inline Outcome RunX87(Op op, Extended a, Extended b, double d) {
  volatile long double x = ToX87(a), y = ToX87(b);
  volatile double dd = d;
  Outcome out;
  X87Clear();
  volatile long double r = 0;
  volatile double rd = 0;
  volatile bool truth = false;
  switch (op) {
    case Op::kAdd:
      r = x + y;
      break;
    case Op::kSub:
      r = x - y;
      break;
    case Op::kMul:
      r = x * y;
      break;
    case Op::kDiv:
      r = x / y;
      break;
    case Op::kToDouble:
      rd = static_cast<double>(x);
      break;
    case Op::kFromDouble:
      r = static_cast<long double>(dd);
      break;
    case Op::kLess:
      truth = X87OrderedAbove(y, x, false);
      break;
    case Op::kLessEqual:
      truth = X87OrderedAbove(y, x, true);
      break;
    case Op::kEqual:
      truth = x == y;
      break;
  }
  out.flags = X87Flags();
  X87Clear();
  if (op == Op::kToDouble) {
    double value = rd;
    std::memcpy(&out.bits, &value, 8);
  } else if (op == Op::kLess || op == Op::kLessEqual || op == Op::kEqual) {
    out.bits = truth;
  } else {
    const Extended e = FromX87(r);
    out.signExponent = e.SignExponent();
    out.bits = e.Significand();
  }
  return out;
}

inline Outcome RunExtended(Op op, Extended a, Extended b, double d) {
  Outcome out;
  ClearExtendedFlags();
  Extended r;
  switch (op) {
    case Op::kAdd:
      r = a + b;
      break;
    case Op::kSub:
      r = a - b;
      break;
    case Op::kMul:
      r = a * b;
      break;
    case Op::kDiv:
      r = a / b;
      break;
    case Op::kToDouble: {
      const double value = a.ToDouble();
      std::memcpy(&out.bits, &value, 8);
      break;
    }
    case Op::kFromDouble:
      r = Extended(d);
      break;
    case Op::kLess:
      out.bits = a < b;
      break;
    case Op::kLessEqual:
      out.bits = a <= b;
      break;
    case Op::kEqual:
      out.bits = a == b;
      break;
  }
  if (op == Op::kAdd || op == Op::kSub || op == Op::kMul || op == Op::kDiv ||
      op == Op::kFromDouble) {
    out.signExponent = r.SignExponent();
    out.bits = r.Significand();
  }
  out.flags = ExtendedFlags();
  ClearExtendedFlags();
  return out;
}

inline std::string Describe(Extended x) {
  std::ostringstream s;
  s << std::hex << "0x" << x.SignExponent() << ":" << x.Significand();
  return s.str();
}

// Operands that find the corners: every exponent region (denormals, around 1, near overflow),
// significands with long runs of zero bits (exact results and ties), partners a few binades
// apart (cancellation, alignment by 64 or more bits), zeros, infinities and NaNs of both signs.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : random_(seed) {}

  Extended One() {
    const unsigned kind = Below(100);
    const std::uint16_t sign = Below(2) ? 0x8000 : 0;
    if (kind < 3) return Extended::FromBits(sign, 0);
    if (kind < 5) return Extended::FromBits(sign | 0x7FFF, std::uint64_t{1} << 63);
    if (kind < 6) return Extended::FromBits(sign | 0x7FFF, (std::uint64_t{3} << 62) | Sparse());
    if (kind < 7)  // signalling NaN
      return Extended::FromBits(sign | 0x7FFF, (std::uint64_t{1} << 63) | (Sparse() >> 2) | 1);
    if (kind < 15) return Extended(RandomDouble());
    const std::uint64_t m = Sparse() | (std::uint64_t{1} << 63);
    if (kind < 27) return Extended::FromBits(sign, m >> Below(64));  // denormal
    std::uint16_t exponent;
    if (kind < 40) {
      exponent = static_cast<std::uint16_t>(1 + Below(80));  // smallest normals
    } else if (kind < 55) {
      exponent = static_cast<std::uint16_t>(0x7FFE - Below(80));  // near overflow
    } else if (kind < 80) {
      exponent = static_cast<std::uint16_t>(16383 - 70 + Below(140));
    } else {
      exponent = static_cast<std::uint16_t>(1 + Below(0x7FFE));
    }
    return Extended::FromBits(sign | exponent, m);
  }

  // A partner for x: often within a few binades (or exactly 64 or 65 apart), sometimes equal or
  // opposite, sometimes independent.
  Extended PartnerOf(Extended x) {
    const unsigned kind = Below(10);
    if (kind == 0) return x;
    if (kind == 1) return -x;
    const int biased = x.SignExponent() & 0x7FFF;
    if (kind < 7 && biased != 0 && biased != 0x7FFF) {
      const int offsets[] = {0, 1, -1, 2, -2, 63, -63, 64, -64, 65, -65, 66, -66};
      int offset = Below(3) == 0 ? offsets[Below(13)] : static_cast<int>(Below(140)) - 70;
      int exponent = biased + offset;
      if (exponent < 1) exponent = 1;
      if (exponent > 0x7FFE) exponent = 0x7FFE;
      std::uint64_t m = Below(2) ? x.Significand() ^ (Sparse() >> Below(64)) : Sparse();
      m |= std::uint64_t{1} << 63;
      const std::uint16_t sign = Below(2) ? 0x8000 : 0;
      return Extended::FromBits(static_cast<std::uint16_t>(sign | exponent), m);
    }
    if (kind < 8 && biased != 0x7FFF) {
      // A quotient partner: the one whose product with a sparse value is x (exact divisions).
      return Extended::FromBits(x.SignExponent() ^ (Below(2) ? 0x8000 : 0),
                                x.Significand() | (std::uint64_t{1} << 63));
    }
    return One();
  }

  double RandomDouble() {
    const unsigned kind = Below(8);
    std::uint64_t bits = random_();
    if (kind == 0) bits &= ~(std::uint64_t{0x7FF} << 52);  // denormal or zero
    if (kind == 1) bits |= std::uint64_t{0x7FF} << 52;     // infinity or NaN
    if (kind == 2) bits &= (std::uint64_t{1} << 63) | (std::uint64_t{0x7FF} << 52);  // power of 2
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  unsigned Below(unsigned n) { return static_cast<unsigned>(random_() % n); }

 private:
  // A significand with a random run of zeros at its low end, sometimes with its high bits set.
  std::uint64_t Sparse() {
    std::uint64_t m = random_();
    const unsigned zeros = Below(3) == 0 ? Below(64) : 0;
    if (zeros) m &= ~((std::uint64_t{1} << zeros) - 1);
    if (Below(8) == 0) {  // a run of 0 to 63 ones at the top
      const unsigned shift = 64 - Below(64);
      if (shift < 64) m |= ~std::uint64_t{0} << shift;
    }
    if (Below(16) == 0) m = std::uint64_t{1} << Below(64);
    return m;
  }

  std::mt19937_64 random_;
};

}  // namespace velkid::oracle
