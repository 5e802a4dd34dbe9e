// Powers of ten in extended precision, applied as up to three correctly rounded factors:
// 10^(k mod 32), then 10^(32 * (floor(k/32) mod 16)), then 10^(512 * floor(k/512)), each product
// (or quotient) rounded to extended. Both the number texts and StrToFloat scale this way.
#pragma once

#include "model/arithmetic/fp_environment.h"

namespace velkid {

// x * 10^k for k >= 0, x / 10^(-k) for k < 0, by the three-factor rule above.
// Factors beyond the extended range are +infinity (so a huge negative k divides down to 0).
ext ScaleByPowerOfTen(ext x, long long k);

}  // namespace velkid
