#include "model/arithmetic/exp_extended.h"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/arithmetic/exp_tables.h"
#include "model/arithmetic/wide_uint.h"

namespace velkid {

// The errors of the approximation y of e^x (ExpFastPathApproximation), relative to e^x:
//  - r = x - N ln2/1024 at 2^-116: x itself loses bits only when |x| < 2^-63 (below 2^-116), the
//    product N ln2/1024 (|N| < 2^21) errs by less than 2^-116 + 2^-159; so |r - r*| < 2^-115,
//    and e^r is off by a factor within 2^-114.9;
//  - the series of degree 8 for |r| < 2^-10.5: r^9/9! < 2^-113;
//  - its terms from r^3 on, 1/3! + r/4! + ... + r^5/8!, summed at 2^-64: five truncated products
//    (below 2^-64 each) and six coefficients rounded to nearest (below 2^-65 each), each damped
//    by |r| per later product, and r truncated at 2^-64 times the tail's slope (below
//    1/4! / (1 - |r|)): below 2^-63.37; times r^3 < 2^-31.5 and over the sum 1 + r (...) >=
//    1 - |r| that carries it: below 2^-94.87;
//  - the three products with the full r truncated at 2^-124, two of them without their lowest
//    partial product (below 2^-119.9 each), damped by |r|: below 2^-119;
//  - the table entry (2^-128) and the final product truncated to 128 bits (2^-127).
// Together below 2^-94.87, i.e. below 2^33.13 units of y's last bit (y < 2^128). The largest
// error measured, with r within 1% of -ln2/1024, is 2^32.84 units (tests/oracle).
double ExpFastPathErrorBound() {
  const double r = std::exp2(-10.5);  // |r|
  const double tail = (0x1p-64 + 0x1p-65 + 0x1p-64 / 24) / (1 - r);
  const double relative = std::exp2(-114.9) + std::pow(r, 9) / 362880 + tail * r * r * r / (1 - r) +
                          0x1p-119 + 0x1p-128 + 0x1p-127;
  return std::ldexp(relative, 128);
}

namespace {

using wide::U128;
using wide::U256;

using namespace exp_tables;

// The rounding test's margin, in units of the last of the 128 bits of the approximation y of
// e^x: above the bound on y's error, ExpFastPathErrorBound() (2^33.13). Of arguments with random
// low bits, about one in 2^29 goes to the slow path.
constexpr std::uint64_t kMargin = std::uint64_t{1} << 34;

// -a modulo 2^128 where mask is all ones, a where it is 0.
U128 NegateIf(U128 a, std::uint64_t mask) {
  return wide::Add(U128{a.hi ^ mask, a.lo ^ mask}, U128{0, mask & 1});
}

// (a * b) >> 124 without the product of the two low halves (which adds less than 2^4), for
// a < 2^114 (|r| < 2^-10 at 2^-124) and b < 2^125: the partial products then sum below 2^126.
U128 MulShift124(U128 a, U128 b) {
  const U128 high = wide::Multiply(a.hi, b.hi);
  const U128 middle = wide::Add(wide::Multiply(a.hi, b.lo), wide::Multiply(a.lo, b.hi));
  return wide::Add(wide::ShiftLeft(high, 4), wide::ShiftRight(middle, 60));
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

// e^x to 128 bits, truncated: the fast path's approximation before its rounding.
ExpApproximation Approximate(double x) {
  // e^x = 2^q * 2^(j/1024) * e^r with N = 1024 q + j the integer part of x * 1024/ln2 (|N| <
  // 2^21) and r = x - N ln2/1024, |r| < ln2/1024 (+ the rounding of the double product).
  const auto N = static_cast<std::int64_t>(x * 1477.3197218702985);
  // The signs are applied as masks: a sign that changes from one argument to the next costs no
  // mispredicted branch.
  const std::uint64_t nMask = N < 0 ? ~std::uint64_t{0} : 0;
  const std::uint64_t absN = (static_cast<std::uint64_t>(N) ^ nMask) - nMask;
  U128 product = wide::Multiply(absN, kLn2Over1024High.lo);
  product.hi += absN * kLn2Over1024High.hi;
  product = wide::Add(product, U128{0, wide::Multiply(absN, kLn2Over1024Low).hi});
  const std::uint64_t xMask = x < 0 ? ~std::uint64_t{0} : 0;
  // Two's complement at 2^-116: |r| < 2^-10, so the difference is right whatever wrapped before.
  U128 r = wide::Sub(NegateIf(FixedMagnitude(x), xMask), NegateIf(product, nMask));
  const std::uint64_t rMask = (r.hi >> 63) != 0 ? ~std::uint64_t{0} : 0;
  r = wide::ShiftLeft(NegateIf(r, rMask), 8);  // |r| at 2^-124

  // 1/3! + r/4! + ... + r^5/8! at 2^-64, then 1/2! + r (...), 1 + r (...) and 1 + r (...) at
  // 2^-124. Every partial sum lies between 0 and 2, so the terms are summed as magnitudes with
  // the sign of r.
  const std::uint64_t rShort = (r.hi << 4) | (r.lo >> 60);  // |r| at 2^-64
  std::uint64_t tail = kInverseFactorialShort[5];
  for (int k = 4; k >= 0; --k) {
    const std::uint64_t term = wide::Multiply(rShort, tail).hi;
    tail = kInverseFactorialShort[k] + ((term ^ rMask) - rMask);
  }
  // |r| * tail >> 64: below 2^114 * 2^-2.
  const U128 rTail = wide::Add(wide::Multiply(r.hi, tail), U128{0, wide::Multiply(r.lo, tail).hi});
  constexpr U128 kHalf{std::uint64_t{1} << 59, 0}, kOne{std::uint64_t{1} << 60, 0};
  U128 p = wide::Add(kHalf, NegateIf(rTail, rMask));
  for (int k = 0; k < 2; ++k) p = wide::Add(kOne, NegateIf(MulShift124(r, p), rMask));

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
  return {top.hi, top.lo, length - 64 - 251 + q};
}

}  // namespace

ExpApproximation ExpFastPathApproximation(double x) { return Approximate(x); }

std::uint64_t ExpFastPathMargin() { return kMargin; }

// Flattened: the evaluation is inlined whole, as it was before the approximation was split off
// (a call in it costs a little on every exp).
[[gnu::flatten]] std::optional<Extended> ExpFastPath(double x) {
  const ExpApproximation approximation = Approximate(x);
  const U128 top{approximation.high, approximation.low};
  const std::uint64_t half = std::uint64_t{1} << 63;
  if (top.lo > half - kMargin && top.lo < half + kMargin) return std::nullopt;
  std::uint64_t kept = top.hi;
  std::int64_t lsbExponent = approximation.lsbExponent;
  kept += top.lo > half ? 1 : 0;  // up or down half the time: no branch
  if (kept == 0) {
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
