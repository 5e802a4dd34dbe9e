// e^x for the model, rounded to nearest at 64 bits: the one extended value that every machine
// agrees on. A fixed-point evaluation good to 2^-94 decides almost every argument; where e^x
// lies too close to the midpoint between two extended values for that to tell (about one
// argument in 2^29, and constructed ones such as x = 2^-64), MPFR rounds it exactly.
#pragma once

#include <cstdint>
#include <optional>

#include "model/arithmetic/extended.h"

namespace velkid {

// For -745 < x < 709.78 (results normal in the extended format); raises no flag.
Extended ExpExtended(double x);

// The fixed-point evaluation alone: empty when its rounding test cannot decide.
std::optional<Extended> ExpFastPath(double x);
// The fixed-point evaluation before its rounding: e^x ~= (high + low 2^-64) 2^lsbExponent with
// the top bit of high set; high is what a rounding down keeps, low decides the rounding.
struct ExpApproximation {
  std::uint64_t high;
  std::uint64_t low;
  std::int64_t lsbExponent;
};
ExpApproximation ExpFastPathApproximation(double x);
// The rounding test: the fast path decides only where low lies at least this far from 2^63, the
// midpoint; nearer, the argument goes to MPFR. In units of low's last bit.
std::uint64_t ExpFastPathMargin();
// The bound on |high 2^64 + low - e^x 2^(64 - lsbExponent)| derived beside the evaluation, in
// the same units: the margin must not be below it.
double ExpFastPathErrorBound();

// MPFR's correctly rounded exp at 64 bits.
Extended ExpSlowPath(double x);

}  // namespace velkid
