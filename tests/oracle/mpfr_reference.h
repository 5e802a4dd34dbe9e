// The reference exp: MPFR at 256 bits, then rounded to 64 bits (to nearest). e^x of a double
// x != 0 is transcendental, so it is never a midpoint, and 256 bits leave no doubt on which side
// of one it lies for every argument met here (the closest cases come within about 2^-130).
#pragma once

#include <mpfr.h>

#include <cstdint>

#include "model/arithmetic/extended.h"

namespace velkid::oracle {

// e^x at 256 bits, rounded to 64 bits in the given direction (nearest, down or up).
inline Extended ReferenceExp(double x, mpfr_rnd_t direction = MPFR_RNDN) {
  mpfr_t precise, rounded;
  mpfr_init2(precise, 256);
  mpfr_init2(rounded, 64);
  mpfr_set_d(precise, x, MPFR_RNDN);
  mpfr_exp(precise, precise, MPFR_RNDN);
  mpfr_set(rounded, precise, direction);
  const mpfr_exp_t e = mpfr_get_exp(rounded);
  mpfr_set_exp(rounded, 64);  // the significand as an integer
  mpfr_t part;
  mpfr_init2(part, 64);
  mpfr_div_2ui(part, rounded, 32, MPFR_RNDN);
  const std::uint64_t high = mpfr_get_ui(part, MPFR_RNDZ);
  mpfr_sub_ui(part, part, static_cast<unsigned long>(high), MPFR_RNDN);
  mpfr_mul_2ui(part, part, 32, MPFR_RNDN);
  const std::uint64_t low = mpfr_get_ui(part, MPFR_RNDZ);
  mpfr_clears(precise, rounded, part, static_cast<mpfr_ptr>(nullptr));
  return Extended::FromBits(static_cast<std::uint16_t>(e - 1 + 16383), (high << 32) | low);
}

}  // namespace velkid::oracle
