// StrToFloat on arbitrary bytes with one of four decimal separators.
//
// Input: the first byte picks the separator ('.' -> ".", ',' -> ",", 'a' -> "٫" (two bytes),
// 'j' -> "。" (three bytes), any other byte by its value mod 4); the rest is the text.
//
// Checked for every text:
//  - it is accepted exactly when it has the number syntax (blanks, sign, digits with one
//    separator, an exponent whose digits stop once its magnitude reaches 500) and its value is
//    finite in the extended range; the syntax is read here by a recogniser of its own;
//  - a refused text throws exactly "'<text>' は浮動小数点数ではありません", the text unchanged;
//  - an accepted value is finite and carries the sign of the text; storing it as a double
//    overflows only beyond the double range and never raises another error;
//  - no trapping flag stays set, accepted or refused;
//  - for at most 19 significant digits and a scale |e| <= 27 the value is one rounding of the
//    decimal to 64 bits, so its double equals strtold's rounded to double (the same two roundings);
//    up to 40 digits the value lies within 1e-17 (relative) of the decimal.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "model/arithmetic/fp_environment.h"
#include "model/error.h"
#include "model/parameters/str_to_float.h"
#include "tests/oracle/x87_oracle.h"

namespace {

// The checks compute with the x87 unit (libFuzzer runs on x86-64), independently of the model's
// own extended arithmetic; values cross between the two bit for bit.
using ext = long double;
static_assert(std::numeric_limits<ext>::digits == 64, "the checks need the x87 extended format");

using velkid::oracle::FromX87;
using velkid::oracle::ToX87;

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "fuzz_str_to_float: %s\n  text (%zu bytes, first 200 shown): '", what,
               text.size());
  std::fwrite(text.data(), 1, std::min<std::size_t>(text.size(), 200), stderr);
  std::fprintf(stderr, "'\n");
  std::abort();
}

const char* SeparatorFor(std::uint8_t selector) {
  static const char* const kSeparators[4] = {".", ",", "\xD9\xAB", "\xE3\x80\x82"};
  switch (selector) {
    case '.':
      return kSeparators[0];
    case ',':
      return kSeparators[1];
    case 'a':
      return kSeparators[2];
    case 'j':
      return kSeparators[3];
    default:
      return kSeparators[selector % 4];
  }
}

// What the syntax makes of a text, read independently of the system's reader.
struct Reading {
  bool syntax = false;
  bool negative = false;
  std::string significant;  // mantissa digits without leading zeros
  long long scale = 0;      // value = significant * 10^scale
};

Reading Read(std::string_view text, std::string_view separator) {
  Reading reading;
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return reading;  // blanks alone have no mantissa
  if (text[i] == '+' || text[i] == '-') reading.negative = text[i++] == '-';
  std::string digits;
  long long fractionDigits = 0;
  bool mantissa = false;
  auto digitAt = [&](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  while (digitAt(i)) digits += text[i++], mantissa = true;
  if (text.compare(i, separator.size(), separator) == 0) {
    i += separator.size();
    mantissa = true;
    while (digitAt(i)) digits += text[i++], ++fractionDigits;
  }
  if (!mantissa) return reading;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    for (; digitAt(i); ++i) {
      if (exponent >= 500) return reading;  // a digit left after the magnitude reached 500
      exponent = exponent * 10 + (text[i] - '0');
    }
    if (minus) exponent = -exponent;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return reading;
  reading.syntax = true;
  std::size_t first = digits.find_first_not_of('0');
  if (first != std::string::npos) reading.significant = digits.substr(first);
  reading.scale = exponent - fractionDigits;
  return reading;
}

// The decimal value of a reading rounded once to 64 bits (strtold rounds correctly).
ext DecimalValue(const Reading& reading) {
  std::string text =
      (reading.negative ? "-" : "") + reading.significant + "e" + std::to_string(reading.scale);
  return std::strtold(text.c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string separator = SeparatorFor(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  velkid::InstallFpEnvironment();
  bool accepted = false;
  ext value = 0.0L;
  try {
    value = ToX87(velkid::StrToFloat(text, separator));
    accepted = true;
  } catch (const velkid::NotANumber& error) {
    if (error.text() != text) Fail("the refusal does not carry the whole text", text);
  }
  if (velkid::ReadFpFlags() & velkid::kTrappingFlags) Fail("a trapping flag stayed set", text);

  const Reading reading = Read(text, separator);
  if (!reading.syntax) {
    if (accepted) Fail("accepted a text outside the number syntax", text);
    return 0;
  }
  // Decimal order of magnitude: the value lies in [10^(order-1), 10^order).
  const long long digits = static_cast<long long>(reading.significant.size());
  const long long order = digits + reading.scale;
  if (!accepted) {
    // Only a value (or a digit accumulation) beyond the extended range, about 1.19e4932, may
    // refuse a text of the right syntax.
    if (digits > 0 && (order >= 4932 || digits >= 4932)) return 0;
    Fail("refused a text of the number syntax with a value in range", text);
  }

  if (!std::isfinite(value)) Fail("accepted value is not finite", text);
  if (std::signbit(value) != reading.negative)
    Fail("sign of the value differs from the text", text);
  if (digits == 0) {
    if (value != 0.0L) Fail("zero digits gave a non-zero value", text);
    return 0;
  }
  if (order >= 4934) Fail("accepted a value beyond the extended range", text);

  // Storing overflows exactly beyond the double range (with a margin for the rounding there).
  const ext magnitude = std::fabs(value);
  try {
    velkid::Store(FromX87(value));
    if (magnitude > 1.7976931348623159e308L) Fail("stored a value beyond the double range", text);
  } catch (const velkid::FpError& error) {
    if (error.kind() != velkid::FpErrorKind::kOverflow)
      Fail("storing raised an error other than overflow", text);
    if (magnitude < 1.7976931348623157e308L) Fail("storing a double-range value overflowed", text);
  }
  if (velkid::ReadFpFlags() & velkid::kTrappingFlags)
    Fail("a trapping flag stayed set after Store", text);

  if (digits <= 19 && std::llabs(reading.scale) <= 27) {
    if (static_cast<double>(value) != static_cast<double>(DecimalValue(reading)))
      Fail("double differs from the decimal rounded to 64 bits and then to 53", text);
  } else if (digits <= 40 && order > -4900 && order < 4900) {
    const ext decimal = DecimalValue(reading);
    if (std::fabs(value - decimal) > 1e-17L * std::fabs(decimal))
      Fail("value strays more than 1e-17 from the decimal", text);
  }
  velkid::InstallFpEnvironment();
  return 0;
}
