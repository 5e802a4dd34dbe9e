// Unsigned 128-bit integers from two 64-bit halves, for the significands of the extended
// arithmetic and the fixed-point exp. Only the 64 x 64 -> 128 multiply and the 128 / 64 divide
// use the compiler's 128-bit type, and only where there is one; the fallbacks are plain C++
// (VELKID_NO_INT128 selects them everywhere, as the tests do to check them).
#pragma once

#include <bit>
#include <cstdint>

namespace velkid::wide {

struct U128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

constexpr bool IsZero(U128 a) { return (a.hi | a.lo) == 0; }
constexpr bool Less(U128 a, U128 b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }
constexpr bool Equal(U128 a, U128 b) { return a.hi == b.hi && a.lo == b.lo; }

// Modulo 2^128.
constexpr U128 Add(U128 a, U128 b) {
  U128 r{a.hi + b.hi, a.lo + b.lo};
  r.hi += r.lo < a.lo ? 1 : 0;
  return r;
}
constexpr U128 Sub(U128 a, U128 b) {
  U128 r{a.hi - b.hi, a.lo - b.lo};
  r.hi -= a.lo < b.lo ? 1 : 0;
  return r;
}
constexpr U128 Negate(U128 a) { return Sub(U128{}, a); }

// Shifts by 0..127 bits.
constexpr U128 ShiftLeft(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {a.lo << (n - 64), 0};
  return {(a.hi << n) | (a.lo >> (64 - n)), a.lo << n};
}
constexpr U128 ShiftRight(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {0, a.hi >> (n - 64)};
  return {a.hi >> n, (a.lo >> n) | (a.hi << (64 - n))};
}

constexpr int LeadingZeros64(std::uint64_t a) { return std::countl_zero(a); }

// Number of significant bits (0 for zero).
constexpr int BitLength(U128 a) {
  return a.hi != 0 ? 128 - LeadingZeros64(a.hi) : 64 - LeadingZeros64(a.lo);
}

// The bits of a below bit n (0 <= n <= 128) are not all zero.
constexpr bool LowBitsSet(U128 a, int n) {
  if (n <= 0) return false;
  if (n >= 128) return !IsZero(a);
  if (n >= 64) return a.lo != 0 || (n > 64 && (a.hi << (128 - n)) != 0);
  return (a.lo << (64 - n)) != 0;
}

constexpr U128 Multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(VELKID_NO_INT128)
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
  const std::uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const std::uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
#endif
}

// The 256-bit product of a and b as four 64-bit words, most significant first.
struct U256 {
  std::uint64_t w[4];
};
inline U256 Multiply(U128 a, U128 b) {
  const U128 ll = Multiply(a.lo, b.lo), lh = Multiply(a.lo, b.hi);
  const U128 hl = Multiply(a.hi, b.lo), hh = Multiply(a.hi, b.hi);
  // Column 1 (bits 64..127) and column 2 (bits 128..191) with their carries.
  U128 column1 = Add(U128{0, ll.hi}, U128{0, lh.lo});
  column1 = Add(column1, U128{0, hl.lo});
  U128 column2 = Add(U128{0, lh.hi}, U128{0, hl.hi});
  column2 = Add(column2, U128{0, hh.lo});
  column2 = Add(column2, U128{0, column1.hi});
  const std::uint64_t top = hh.hi + column2.hi;
  return {{top, column2.lo, column1.lo, ll.lo}};
}

// (high * 2^64 + low) / divisor with its remainder, for high < divisor, by long division one bit
// at a time (or the compiler's 128-bit division where there is one).
struct QuotientRemainder {
  std::uint64_t quotient;
  std::uint64_t remainder;
};
inline QuotientRemainder DivideSlowly(std::uint64_t high, std::uint64_t low,
                                      std::uint64_t divisor) {
#if defined(__SIZEOF_INT128__) && !defined(VELKID_NO_INT128)
  const unsigned __int128 n = (static_cast<unsigned __int128>(high) << 64) | low;
  return {static_cast<std::uint64_t>(n / divisor), static_cast<std::uint64_t>(n % divisor)};
#else
  // Restoring division; the remainder stays below the divisor.
  std::uint64_t q = 0, r = high;
  for (int i = 63; i >= 0; --i) {
    const bool carry = (r >> 63) != 0;
    r = (r << 1) | ((low >> i) & 1);
    q <<= 1;
    if (carry || r >= divisor) {
      r -= divisor;
      q |= 1;
    }
  }
  return {q, r};
#endif
}

// Division by a divisor with its top bit set through its reciprocal
// v = floor((2^128 - 1) / divisor) - 2^64 (Moeller and Granlund, "Improved division by invariant
// integers", 2011, algorithm 4): for a divisor that many divisions share (a scan step divides by
// n k T and by Rsh at every step), worked out once by its owner. Nothing is kept here.
inline std::uint64_t Reciprocal(std::uint64_t divisor) {
  // (2^128 - 1) / d - 2^64 = ((2^64 - 1 - d) * 2^64 + 2^64 - 1) / d, and 2^64 - 1 - d < d.
  return DivideSlowly(~divisor, ~std::uint64_t{0}, divisor).quotient;
}

// numeratorHigh * 2^64 / divisor with its remainder, for numeratorHigh < divisor, given the
// divisor's reciprocal: the same as DivideSlowly(numeratorHigh, 0, divisor).
inline QuotientRemainder DivideByReciprocal(std::uint64_t numeratorHigh, std::uint64_t divisor,
                                            std::uint64_t reciprocal) {
  const std::uint64_t u1 = numeratorHigh, u0 = 0;
  U128 q = Multiply(reciprocal, u1);
  q = Add(q, U128{u1, u0});
  std::uint64_t q1 = q.hi + 1;
  std::uint64_t r = u0 - q1 * divisor;
  if (r > q.lo) {
    --q1;
    r += divisor;
  }
  // The algorithm's second correction. With the low numerator word 0 it is never taken: where
  // the estimate q1 is the quotient Q, the remainder u - Q d = d frac(u / d) lies below
  // q.lo = 2^64 frac(x) (x = u1 (v + 2^64) / 2^64 = u / d - e with 0 < e < 1 and
  // frac(u / d) < e), so the first correction never takes q1 below Q.
  if (r >= divisor) {
    ++q1;
    r -= divisor;
  }
  return {q1, r};
}

}  // namespace velkid::wide
