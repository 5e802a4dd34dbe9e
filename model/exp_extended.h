// e^x for the model, rounded to nearest at 64 bits: the one extended value that every machine
// agrees on. A fixed-point evaluation good to 2^-94 decides almost every argument; where e^x
// lies too close to the midpoint between two extended values for that to tell (about one
// argument in 2^29, and constructed ones such as x = 2^-64), MPFR rounds it exactly.
#pragma once

#include <optional>

#include "model/extended.h"

namespace velkid {

// For -745 < x < 709.78 (results normal in the extended format); raises no flag.
Extended ExpExtended(double x);

// The fixed-point evaluation alone: empty when its rounding test cannot decide.
std::optional<Extended> ExpFastPath(double x);
// MPFR's correctly rounded exp at 64 bits.
Extended ExpSlowPath(double x);

}  // namespace velkid
