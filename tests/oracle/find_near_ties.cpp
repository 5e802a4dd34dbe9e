// Finds arguments for the margin rows of exp_extended_test.cpp: x = -(m 2^-63) with |x| within
// the given fraction of ln2/1024 (N = 0, r = x, where the fast path's approximation errs most),
// whose e^x lies just above a midpoint between two extended values while the approximation lies
// below it. Prints each such x with how far the approximation lies below the midpoint.
//
//   velkid_exp_near_ties [BLOCKS] [SEED] [FROM]   (defaults 64 1 0.95; BLOCKS of 2^24 arguments)
//
// e^x 2^64 = V(m) is stepped with its first and second differences in 128-bit fixed point,
// started afresh from MPFR at every block; the cubic term over a block stays below 2^-55. Every
// hit is checked with MPFR and the approximation. 2048 blocks (2^35 arguments) take about 40 s
// and gave seven of the rows (velkid_exp_near_ties 2048 7); 2048 11 0.985 gave the eighth.
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/arithmetic/exp_extended.h"

namespace {

using U128 = unsigned __int128;

// frac(v) * 2^128 for v >= 0 (scratch s).
U128 Fraction128(mpfr_t v, mpfr_t s) {
  mpfr_frac(s, v, MPFR_RNDN);
  U128 result = 0;
  for (int i = 0; i < 4; ++i) {  // 32 bits at a time: exact
    mpfr_mul_2ui(s, s, 32, MPFR_RNDN);
    const unsigned long piece = mpfr_get_ui(s, MPFR_RNDZ);
    mpfr_sub_ui(s, s, piece, MPFR_RNDN);
    result = (result << 32) | piece;
  }
  return result;
}

// e^(-m 2^-63) 2^64.
void Scaled(mpfr_t out, std::uint64_t m) {
  mpfr_set_ui(out, static_cast<unsigned long>(m >> 32), MPFR_RNDN);
  mpfr_mul_2ui(out, out, 32, MPFR_RNDN);
  mpfr_add_ui(out, out, static_cast<unsigned long>(m & 0xFFFFFFFFu), MPFR_RNDN);
  mpfr_mul_2si(out, out, -63, MPFR_RNDN);
  mpfr_neg(out, out, MPFR_RNDN);
  mpfr_exp(out, out, MPFR_RNDN);
  mpfr_mul_2ui(out, out, 64, MPFR_RNDN);
}

}  // namespace

int main(int argc, char** argv) {
  const long blocks = argc > 1 ? std::atol(argv[1]) : 64;
  std::uint64_t state = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1) * 0x9E3779B97F4A7C15u;
  const double from = argc > 3 ? std::atof(argv[3]) : 0.95;
  const double rMax = 0x1.62e42fefa39efp-11;  // ln2/1024
  const auto mLow = static_cast<std::uint64_t>(std::ldexp(rMax * from, 63));
  const auto mHigh = static_cast<std::uint64_t>(std::ldexp(rMax, 63)) - 16;
  constexpr std::uint64_t kBlock = std::uint64_t{1} << 24;
  const U128 half = U128{1} << 127;
  const U128 window = U128{1} << 97;  // e^x 2^64 within 2^33 units of 2^-64 above the midpoint
  mpfr_t a, b, c, s;
  mpfr_inits2(400, a, b, c, s, static_cast<mpfr_ptr>(nullptr));
  for (long block = 0; block < blocks; ++block) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::uint64_t m0 = mLow + (state >> 11) % (mHigh - mLow - kBlock);
    Scaled(a, m0), Scaled(b, m0 + 1), Scaled(c, m0 + 2);
    U128 value = Fraction128(a, s);
    mpfr_sub(s, b, a, MPFR_RNDN);
    mpfr_t d;
    mpfr_init2(d, 400);
    mpfr_add_ui(d, s, 4, MPFR_RNDN);  // V(1) - V(0) is about -2: its fraction
    U128 first = Fraction128(d, s);
    mpfr_mul_2ui(d, b, 1, MPFR_RNDN);
    mpfr_sub(d, c, d, MPFR_RNDN);
    mpfr_add(d, d, a, MPFR_RNDN);  // V(2) - 2 V(1) + V(0), about 2^-62
    const U128 second = Fraction128(d, s);
    mpfr_clear(d);
    for (std::uint64_t k = 0; k < kBlock; ++k, value += first, first += second) {
      if (value - half >= window) continue;
      const double x = -std::ldexp(static_cast<double>(m0 + k), -63);
      const velkid::ExpApproximation y = velkid::ExpFastPathApproximation(x);
      Scaled(a, m0 + k);
      const U128 exact = Fraction128(a, s);
      if (exact < half || y.low >= (std::uint64_t{1} << 63)) continue;  // not across
      std::printf("%a\tabove the midpoint 2^%.2f\tapproximation below it 2^%.2f\n", x,
                  std::log2(std::ldexp(static_cast<double>(exact - half), -64)),
                  std::log2(static_cast<double>((std::uint64_t{1} << 63) - y.low)));
      std::fflush(stdout);
    }
  }
  mpfr_clears(a, b, c, s, static_cast<mpfr_ptr>(nullptr));
  return 0;
}
