#include "model/parameters/str_to_float.h"

#include <string>

#include "model/arithmetic/power_of_ten.h"
#include "model/parameters/quoted_text.h"

namespace velkid {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A refused text leaves no trace: the accumulation of a long run of digits may have overflowed
// to infinity before the character that refuses the text, and that sticky flag must not reach
// the next store.
[[noreturn]] void Refuse(std::string_view text) {
  InstallFpEnvironment();
  throw NotANumber(QuotedPart(text));
}

}  // namespace

ext StrToFloat(std::string_view text, const std::string& decimalSeparator) {
  std::size_t at = 0;
  const std::size_t end = text.size();
  while (at < end && text[at] == ' ') ++at;

  bool negative = false;
  if (at < end && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  ext integer = 0.0;
  long long fractionDigits = 0;
  bool mantissa = false;
  for (; at < end && IsDigit(text[at]); ++at) {
    integer = integer * 10.0 + static_cast<double>(text[at] - '0');
    mantissa = true;
  }
  if (!decimalSeparator.empty() && text.substr(at, decimalSeparator.size()) == decimalSeparator) {
    at += decimalSeparator.size();
    mantissa = true;
    for (; at < end && IsDigit(text[at]); ++at) {
      integer = integer * 10.0 + static_cast<double>(text[at] - '0');
      ++fractionDigits;
    }
  }
  if (!mantissa) Refuse(text);

  long long exponent = 0;
  if (at < end && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    bool exponentNegative = false;
    if (at < end && (text[at] == '+' || text[at] == '-')) exponentNegative = text[at++] == '-';
    for (; at < end && IsDigit(text[at]); ++at) {
      if (exponent >= 500) Refuse(text);
      exponent = exponent * 10 + (text[at] - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  while (at < end && text[at] == ' ') ++at;
  if (at != end) Refuse(text);

  ext value = integer.IsFinite() ? ScaleByPowerOfTen(integer, exponent - fractionDigits) : integer;
  // Overflow of the accumulation and underflow of the scaling leave flags that must not reach
  // the stores of the command; a refused text has changed nothing either.
  bool finite = value.IsFinite();
  InstallFpEnvironment();
  if (!finite) Refuse(text);
  return negative ? -value : value;
}

}  // namespace velkid
