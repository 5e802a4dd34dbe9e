// StrToFloat: the number texts that START accepts in the seven parameter boxes.
//
//   [blanks] [+|-] digits [sep digits] [(E|e) [+|-] [digits]] [blanks]
//
// Blanks are the space character only. At least one digit or the separator must stand in the
// mantissa; the separator alone reads as 0 ("." -> 0, "-." -> -0). An exponent without digits
// counts as 0 ("1e" -> 1, "1e+" -> 1). Exponent digits are read while the magnitude is below
// 500; a digit left after that refuses the text ("1e500" is read, "1e5000" is refused).
//
// Value: every mantissa digit is accumulated as one integer (value * 10 + digit, each step
// rounded to extended), then scaled by 10^e with e = exponent - digits after the separator,
// sign last. A result that is not finite in the extended range refuses the text.
#pragma once

#include <string_view>

#include "model/arithmetic/fp_environment.h"
#include "model/parameters/separators.h"

namespace velkid {

// Returns the extended value of the text; throws NotANumber with the text unchanged when it is
// refused (up to 64 KiB; a longer one quoted in part, model/parameters/quoted_text.h). The caller
// rounds to double (Store), which reports values beyond the double range as an overflow.
ext StrToFloat(std::string_view text, const std::string& decimalSeparator);

inline ext StrToFloat(std::string_view text) {
  return StrToFloat(text, CurrentSeparators().decimal);
}

}  // namespace velkid
