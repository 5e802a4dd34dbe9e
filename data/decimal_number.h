// Decimal number texts as measured files and command lines write them: an optional sign, digits
// with the point as the separator, an optional exponent. Every text reads one way, whatever its
// letter case or its length, or is refused:
//   "1.5e-3" -> 0.0015     "1.5E-3" -> 0.0015     "+.5" -> 0.5     "-2" -> -2
//   "1e-400" -> 0 (below the smallest double: an underflow is a number all the same)
//   "1E-400" -> 0          "-1e-400" -> -0
//   "1e400", and 400 digits times "e-5" (10^395) -> kOutOfRange (beyond the double range)
//   "nan", "NaN", "inf", "Infinity" -> kNotFinite
//   "+-0.005", "--1", "1e", "1,5", "0x10", "" -> kNotNumber
// No locale is consulted. No Qt here.
#pragma once

#include <string_view>

namespace velkid {

enum class DecimalRead { kNumber, kNotNumber, kNotFinite, kOutOfRange };

DecimalRead ReadDecimal(std::string_view text, double& value);

}  // namespace velkid
