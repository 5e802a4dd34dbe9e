// The decimal and thousands separators of the user's locale (LC_NUMERIC), one character each
// (UTF-8 encoded), else "." and ",". Read at start-up; the window reads them again when the
// system announces a locale change.
#pragma once

#include <string>

namespace velkid {

struct Separators {
  std::string decimal = ".";
  std::string thousands = ",";
};

// Reads the separators of the environment's LC_NUMERIC locale.
Separators ReadLocaleSeparators();

// The process-wide separators used by the number texts and by StrToFloat.
const Separators& CurrentSeparators();
void SetCurrentSeparators(const Separators& separators);

// Takes a locale symbol when it is exactly one character of UTF-8, else the fallback.
std::string OneCharacterOr(const std::string& symbol, const char* fallback);

}  // namespace velkid
