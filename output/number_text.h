// The number texts the user sees: FormatFloat (result boxes, axis labels) and FloatToStr (the
// listing). Both round half-up on the 18-digit decimal form of the extended value, not on the
// exact binary value, and write the separators of the locale:
//
//   FormatFloat("#0.###", 1.0585)        -> "1.059"   (held as 1.058499999999999996...)
//   FormatFloat("#0.###", -0.0004)       -> "0"
//   FormatFloat("#,##0.###", 1234567.891) -> "1,234,567.891"
//   FormatFloat("#0.###", 1e18)          -> "1E18"    (10^18 and more: the general text)
//   FloatToStr(0.6666666666666666)       -> "0.666666666666667"
//   FloatToStr(1e-05)                    -> "1E-5"
//   FloatToStr(999999999999999.9)        -> "1E15"
#pragma once

#include <string>
#include <string_view>

#include "model/arithmetic/fp_environment.h"
#include "model/parameters/separators.h"

namespace velkid {

// The pattern text. Patterns of "#", "0", one "." and "," are understood; a pattern longer than
// 224 characters throws Error("書式文字列が長すぎます").
std::string FormatFloat(std::string_view pattern, ext value, const Separators& separators);
inline std::string FormatFloat(std::string_view pattern, ext value) {
  return FormatFloat(pattern, value, CurrentSeparators());
}

// The general text with 15 significant digits.
std::string FloatToStr(ext value, const Separators& separators);
inline std::string FloatToStr(ext value) { return FloatToStr(value, CurrentSeparators()); }

}  // namespace velkid
