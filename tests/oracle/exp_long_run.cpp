// The long check of the model's exp against MPFR at 256 bits:
//   velkid_exp_long_run [ARGUMENTS] [SEED]
// Draws arguments over the whole domain between the thresholds (uniform, log-uniform magnitudes
// of both signs, the range where real cells scan, random bits, and the constructed hard cases
// (2i+1) 2^-64 and -(2i+1) 2^-65 for small i, where e^x = 1 + x + x^2/2... lies just beyond the
// midpoint 1 + x), prints the counts, how often the fast path had to defer, every mismatch
// (up to 20), and, on x86, how many arguments glibc's x87 expl rounds the other way and in which
// direction. Exits 1 on a mismatch.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "model/arithmetic/exp_extended.h"
#include "tests/oracle/exp_domain.h"
#include "tests/oracle/mpfr_reference.h"

namespace {

bool Same(velkid::Extended a, velkid::Extended b) {
  return a.SignExponent() == b.SignExponent() && a.Significand() == b.Significand();
}

}  // namespace

int main(int argc, char** argv) {
  using velkid::Extended;
  const long long count = argc > 1 ? std::atoll(argv[1]) : 10000000LL;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216ULL;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> wide(velkid::oracle::kExpUnderflowArg,
                                              velkid::oracle::kExpOverflowArg);
  std::uniform_real_distribution<double> sweep(-60.0, 60.0);
  std::uniform_real_distribution<double> logMagnitude(-1074.0, std::log2(709.78));
  long long mismatches = 0, deferred = 0, hard = 0;
  long long explAbove = 0, explBelow = 0;
  for (long long i = 0; i < count; ++i) {
    double x;
    switch (i % 5) {
      case 0:
        x = wide(random);
        break;
      case 1:
        x = sweep(random);
        break;
      case 2:
        x = std::exp2(logMagnitude(random)) * (random() & 1 ? -1 : 1);
        if (!(x > velkid::oracle::kExpUnderflowArg && x < velkid::oracle::kExpOverflowArg)) x = 0.5;
        break;
      case 3: {  // e^x just beyond a midpoint by about x^2/2
        // x^2/2 must stay far below the last bit: odd below 2^11 (x < 2^-53) makes e^x lie
        // within 2^-106 of the midpoint; up to 2^24 the fast path decides again.
        const int bits = random() & 1 ? 11 : static_cast<int>(11 + random() % 14);
        const double odd = static_cast<double>((random() >> (64 - bits)) | 1);
        x = random() & 1 ? std::ldexp(odd, -64) : -std::ldexp(odd, -65);
        ++hard;
        break;
      }
      default: {  // random bits of a double in the domain
        std::uint64_t bits = random();
        std::memcpy(&x, &bits, sizeof x);
        if (!(x > velkid::oracle::kExpUnderflowArg && x < velkid::oracle::kExpOverflowArg))
          x = std::fmod(x, 700.0);
        if (std::isnan(x)) x = 1.0;
      }
    }
    const Extended got = velkid::ExpExtended(x);
    const Extended expected = velkid::oracle::ReferenceExp(x);
    if (!velkid::ExpFastPath(x)) ++deferred;
    if (!Same(got, expected) && ++mismatches <= 20)
      std::printf("MISMATCH x=%a: ours %04x:%016llx, reference %04x:%016llx\n", x,
                  got.SignExponent(), static_cast<unsigned long long>(got.Significand()),
                  expected.SignExponent(), static_cast<unsigned long long>(expected.Significand()));
#if (defined(__x86_64__) || defined(__i386__))
    const long double glibc = std::exp(static_cast<long double>(x));
    unsigned char bytes[sizeof glibc];
    std::memcpy(bytes, &glibc, sizeof bytes);
    std::uint64_t m;
    std::uint16_t se;
    std::memcpy(&m, bytes, 8);
    std::memcpy(&se, bytes + 8, 2);
    const Extended libm = Extended::FromBits(se, m);
    if (!Same(libm, expected)) (libm > expected ? explAbove : explBelow)++;
#endif
  }
  std::printf("arguments %lld (constructed hard cases %lld), seed %llu\n", count, hard, seed);
  std::printf("fast path deferred to MPFR: %lld\n", deferred);
  std::printf("mismatches against MPFR: %lld\n", mismatches);
#if (defined(__x86_64__) || defined(__i386__))
  std::printf("glibc expl not the nearest: %lld (above %lld, below %lld)\n", explAbove + explBelow,
              explAbove, explBelow);
#endif
  return mismatches == 0 ? 0 : 1;
}
