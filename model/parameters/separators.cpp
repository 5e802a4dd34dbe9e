/*
 * Reads the locale's two separators, checks that each is a single UTF-8 character and holds the
 * pair in one static, filled on first use and overwritten in place by SetCurrentSeparators.
 */
#include "model/parameters/separators.h"

#include <langinfo.h>
#include <locale.h>

namespace velkid {

std::string OneCharacterOr(const std::string& symbol, const char* fallback) {
  if (symbol.empty()) return fallback;
  unsigned char lead = static_cast<unsigned char>(symbol[0]);
  // The bytes C2 A0 give length 2 and pass; a lead byte from 80 to BF gives 0 and is refused.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || length != symbol.size()) return fallback;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(symbol[i]) & 0xC0) != 0x80) return fallback;
  return symbol;
}

Separators ReadLocaleSeparators() {
  Separators result;
  // A separate locale object leaves the process's own locale unchanged; if it cannot be made, the
  // defaults stand.
  locale_t numeric = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (numeric == static_cast<locale_t>(0)) return result;
  result.decimal = OneCharacterOr(nl_langinfo_l(RADIXCHAR, numeric), ".");
  result.thousands = OneCharacterOr(nl_langinfo_l(THOUSEP, numeric), ",");
  freelocale(numeric);
  return result;
}

namespace {
Separators& Current() {
  static Separators current = ReadLocaleSeparators();
  return current;
}
}  // namespace

const Separators& CurrentSeparators() { return Current(); }
void SetCurrentSeparators(const Separators& separators) { Current() = separators; }

}  // namespace velkid
