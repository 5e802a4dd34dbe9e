#include "data/decimal_number.h"

#include <charconv>
#include <cstdint>

namespace velkid {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a text that from_chars found out of range is too large (else it is too small): the
// power of ten of its first significant digit, from the digits and the exponent, is 0 or more.
// The exponent is read saturating, so a text of any length is judged right.
bool Overflows(std::string_view digits) {
  std::size_t at = 0;
  std::int64_t leading = 0;  // the place of the first significant digit, 0 for the units
  bool seenPoint = false, seenSignificant = false;
  std::int64_t integerDigits = 0, zerosAfterPoint = 0;
  for (; at < digits.size() && (IsDigit(digits[at]) || digits[at] == '.'); ++at) {
    const char c = digits[at];
    if (c == '.') {
      seenPoint = true;
    } else if (!seenSignificant && c == '0') {
      if (seenPoint) ++zerosAfterPoint;
    } else {
      if (!seenSignificant) leading = seenPoint ? -(zerosAfterPoint + 1) : 0;
      seenSignificant = true;
      if (!seenPoint) ++integerDigits;
    }
  }
  if (seenSignificant && leading == 0) leading = integerDigits - 1;
  std::int64_t exponent = 0;
  if (at < digits.size() && (digits[at] == 'e' || digits[at] == 'E')) {
    ++at;
    const bool negative = at < digits.size() && digits[at] == '-';
    if (at < digits.size() && (digits[at] == '-' || digits[at] == '+')) ++at;
    for (; at < digits.size() && IsDigit(digits[at]); ++at)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (digits[at] - '0');
    if (negative) exponent = -exponent;
  }
  return leading + exponent >= 0;
}

}  // namespace

DecimalRead ReadDecimal(std::string_view text, double& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // One sign only: from_chars would take a second '-' itself.
  if (text.empty() || text.front() == '+' || text.front() == '-') return DecimalRead::kNotNumber;
  const char* end = text.data() + text.size();
  double read = 0.0;
  const auto [ptr, error] = std::from_chars(text.data(), end, read, std::chars_format::general);
  if (ptr != end) return DecimalRead::kNotNumber;
  if (error == std::errc::result_out_of_range) {
    if (Overflows(text)) return DecimalRead::kOutOfRange;
    read = 0.0;
  } else if (error != std::errc()) {
    return DecimalRead::kNotNumber;
  }
  if (!(read - read == 0.0)) return DecimalRead::kNotFinite;
  value = negative ? -read : read;
  return DecimalRead::kNumber;
}

}  // namespace velkid
