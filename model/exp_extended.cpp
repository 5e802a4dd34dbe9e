#include "model/exp_extended.h"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/exp_tables.h"
#include "model/wide_uint.h"

namespace velkid {
namespace {

using wide::U128;
using wide::U256;

using namespace exp_tables;

// The rounding test's margin, in units of the last of the 128 bits of the approximation y of
// e^x. The errors, relative to e^x:
//  - r = x - N ln2/1024 at 2^-116: x itself loses bits only when |x| < 2^-63 (below 2^-116), the
//    product N ln2/1024 (|N| < 2^21) errs by less than 2^-116 + 2^-159; so |r - r*| < 2^-115,
//    and e^r is off by a factor within 2^-114.9;
//  - the series of degree 8 for |r| < 2^-11.4: r^9/9! < 2^-120;
//  - its terms from r^5 on summed at 2^-64 (three truncated products, each below 2^-63 with the
//    truncation of r): below 2^-62, times r^5 < 2^-57: below 2^-119;
//  - five products truncated at 2^-124 and the coefficients rounded, damped by |r|: below 2^-122;
//  - the table entry (2^-128) and the final product truncated to 128 bits (2^-127).
// Together below 2^-114.5, i.e. below 2^14 units of y (y >= 2^127); the margin is 2^20.
constexpr std::uint64_t kMargin = std::uint64_t{1} << 20;

// (a * b) >> 124, for products below 2^252.
U128 MulShift124(U128 a, U128 b) {
  const U256 p = wide::Multiply(a, b);
  return {(p.w[0] << 4) | (p.w[1] >> 60), (p.w[1] << 4) | (p.w[2] >> 60)};
}

// |x| * 2^116 truncated, for |x| < 2^11: from the bits of x (a value below 2^-1022 gives 0).
U128 FixedMagnitude(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return U128{};
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1}
                                                                                  << 52;
  const int shift = biased - 1075 + 116;  // x = significand * 2^(biased - 1075)
  if (shift >= 0) return wide::ShiftLeft(U128{0, significand}, shift);
  if (shift <= -64) return U128{};
  return U128{0, significand >> -shift};
}

}  // namespace

std::optional<Extended> ExpFastPath(double x) {
  // e^x = 2^q * 2^(j/1024) * e^r with N = 1024 q + j the nearest integer to x * 1024/ln2 and
  // r = x - N ln2/1024, |r| <= ln2/2048 (+ the rounding of the double product).
  const auto N = static_cast<std::int64_t>(std::floor(x * 1477.3197218702985 + 0.5));
  const std::uint64_t absN = static_cast<std::uint64_t>(N < 0 ? -N : N);
  U128 product = wide::Multiply(absN, kLn2Over1024High.lo);
  product.hi += absN * kLn2Over1024High.hi;
  product = wide::Add(product, U128{0, wide::Multiply(absN, kLn2Over1024Low).hi});
  U128 fixedX = FixedMagnitude(x);
  if (x < 0) fixedX = wide::Negate(fixedX);
  if (N < 0) product = wide::Negate(product);
  // Two's complement at 2^-116: |r| < 2^-11, so the difference is right whatever wrapped before.
  U128 r = wide::Sub(fixedX, product);
  const bool negative = (r.hi >> 63) != 0;
  if (negative) r = wide::Negate(r);
  r = wide::ShiftLeft(r, 8);  // at 2^-124

  // 1/5! + r/6! + r^2/7! + r^3/8! at 2^-64, then the terms up to r^4 at 2^-124.
  const std::uint64_t rShort = (r.hi << 4) | (r.lo >> 60);  // r at 2^-64
  std::uint64_t tail = kInverseFactorialShort[3];
  for (int k = 2; k >= 0; --k) {
    const std::uint64_t term = wide::Multiply(rShort, tail).hi;
    tail = negative ? kInverseFactorialShort[k] - term : kInverseFactorialShort[k] + term;
  }
  U128 p{tail >> 4, tail << 60};
  for (int k = 4; k >= 0; --k) {
    const U128 term = MulShift124(r, p);
    p = negative ? wide::Sub(kInverseFactorial[k], term) : wide::Add(kInverseFactorial[k], term);
  }

  const std::int64_t q = N >> 10;  // floor(N / 1024)
  const int j = static_cast<int>(N & 1023);
  const U256 y = wide::Multiply(kTwoToJOver1024[j], p);  // e^x * 2^(251 - q)
  // Its top 128 bits: y has 251 to 253 bits.
  const int length = y.w[0] != 0 ? 256 - wide::LeadingZeros64(y.w[0]) : 192;
  const int shift = length - 192;  // the top 128 bits start `shift` bits into w[0] .. w[2]
  U128 top{y.w[1], y.w[2]};
  if (shift > 0)
    top = U128{(y.w[0] << (64 - shift)) | (y.w[1] >> shift),
               (y.w[1] << (64 - shift)) | (y.w[2] >> shift)};
  const std::uint64_t half = std::uint64_t{1} << 63;
  if (top.lo > half - kMargin && top.lo < half + kMargin) return std::nullopt;
  std::uint64_t kept = top.hi;
  std::int64_t lsbExponent = length - 64 - 251 + q;
  if (top.lo > half && ++kept == 0) {
    kept = half;
    ++lsbExponent;
  }
  return Extended::FromBits(static_cast<std::uint16_t>(lsbExponent + 63 + 16383), kept);
}

Extended ExpSlowPath(double x) {
  mpfr_t v;
  mpfr_init2(v, 64);
  mpfr_set_d(v, x, MPFR_RNDN);  // exact
  mpfr_exp(v, v, MPFR_RNDN);
  // v = 0.s * 2^e with a 64-bit s: read s in two exact 32-bit halves.
  const mpfr_exp_t e = mpfr_get_exp(v);
  mpfr_set_exp(v, 32);
  const std::uint64_t high = mpfr_get_ui(v, MPFR_RNDZ);
  mpfr_sub_ui(v, v, static_cast<unsigned long>(high), MPFR_RNDN);
  mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
  const std::uint64_t low = mpfr_get_ui(v, MPFR_RNDZ);
  mpfr_clear(v);
  return Extended::FromBits(static_cast<std::uint16_t>(e - 1 + 16383), (high << 32) | low);
}

Extended ExpExtended(double x) {
  if (std::optional<Extended> fast = ExpFastPath(x)) return *fast;
  return ExpSlowPath(x);
}

}  // namespace velkid
