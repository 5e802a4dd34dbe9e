// FloatToStr and FormatFloat over arbitrary extended values and arbitrary patterns.
//
// Input: bytes 0..9 are the ten bytes of an x87 extended value, every bit pattern included
// (denormals, pseudo-denormals, unnormals, pseudo-infinities, signalling NaNs); byte 10 picks the
// decimal and thousands separators (one to three bytes each); the rest, up to 300 bytes, is the
// pattern. Bytes 0..7 are also read as a double, and as a 15-digit decimal text (bytes 0..7 mod
// 10^15 as the digits, bytes 8..9 as the exponent) read by strtod.
//
// Checked:
//  - the general text is "NAN", "INF", "-INF", "0", or a sign, at most 15 significant digits with
//    no trailing zero after the separator, and an exponent form exactly when the decimal
//    exponent is out of -4 .. 14; its value lies within half a unit of its 15th digit;
//  - a pattern of more than 224 bytes throws "書式文字列が長すぎます"; any other pattern text is
//    the general text for NaN, infinities, x87 encodings the processor refuses, and magnitudes
//    from 10^18 on, else a sign, integer digits padded to the pattern's integer zeros (grouped
//    by three when the pattern has ","), and fraction digits no more than the pattern's decimals,
//    padded to its fraction zeros; its value lies within half a unit of the last decimal;
//  - the texts contain only digits, "-", "E" and the separators, or the letters of NAN and INF;
//  - no trapping flag stays set;
//  - a finite double reads back from its general text within 5.3e-15 (15 digits, then one
//    rounding to double); a double made by strtod from 15 digits gives back exactly those digits,
//    and reads back as that decimal rounded to 64 bits and then to 53 wherever StrToFloat's
//    scale is at most 27 (elsewhere within one unit of the double).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "model/arithmetic/fp_environment.h"
#include "model/parameters/separators.h"
#include "model/parameters/str_to_float.h"
#include "output/messages.h"
#include "output/number_text.h"
#include "tests/oracle/x87_oracle.h"

namespace {

// The checks compute with the x87 unit (libFuzzer runs on x86-64), independently of the model's
// own extended arithmetic; values cross between the two bit for bit.
using ext = long double;
static_assert(std::numeric_limits<ext>::digits == 64, "the checks need the x87 extended format");

using velkid::Separators;
using velkid::oracle::FromX87;
using velkid::oracle::ToX87;

std::string Hex(const std::uint8_t* data, std::size_t size) {
  std::string hex;
  char byte[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    hex += byte;
  }
  return hex;
}

std::string gInput;  // the current input in hex, for the report

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_number_text: %s\n  detail: '%.*s'\n  input: %s\n", what,
               static_cast<int>(detail.size()), detail.data(), gInput.c_str());
  std::abort();
}

void CheckFlags(const char* where) {
  if (velkid::ReadFpFlags() & velkid::kTrappingFlags) Fail("a trapping flag stayed set", where);
}

// The encodings of the extended format, read from the bits.
enum class Encoding { kZero, kDenormal, kPseudoDenormal, kNormal, kInfinity, kNaN, kUnsupported };

Encoding EncodingOf(const std::uint8_t bits[10]) {
  std::uint64_t significand;
  std::memcpy(&significand, bits, 8);
  const unsigned exponent = (bits[8] | (bits[9] << 8)) & 0x7FFF;
  const bool integerBit = (significand >> 63) != 0;
  if (exponent == 0) {
    if (significand == 0) return Encoding::kZero;
    return integerBit ? Encoding::kPseudoDenormal : Encoding::kDenormal;
  }
  if (!integerBit) return Encoding::kUnsupported;  // unnormal, pseudo-infinity, pseudo-NaN
  if (exponent == 0x7FFF) return (significand << 1) == 0 ? Encoding::kInfinity : Encoding::kNaN;
  return Encoding::kNormal;
}

Separators SeparatorsFor(std::uint8_t selector) {
  static const char* const kDecimal[4] = {".", ",", "\xD9\xAB", "\xE3\x80\x82"};
  static const char* const kThousands[4] = {",", ".", "\xC2\xA0", "'"};
  Separators separators;
  separators.decimal = kDecimal[selector & 3];
  separators.thousands = kThousands[(selector >> 2) & 3];
  if (separators.thousands == separators.decimal) separators.thousands = "'";
  return separators;
}

// A text split into its parts: sign, integer digits (thousands separators removed and their
// places checked), fraction digits, exponent.
struct Parts {
  bool negative = false;
  std::string integer;
  bool point = false;
  std::string fraction;
  bool hasExponent = false;
  bool exponentNegative = false;
  std::string exponent;
  std::string groupedInteger;  // integer digits as written, with a 'g' for every separator
};

bool Split(std::string_view text, const Separators& separators, bool grouping, Parts& parts) {
  std::size_t i = 0;
  auto at = [&](std::string_view token) { return text.compare(i, token.size(), token) == 0; };
  if (i < text.size() && text[i] == '-') parts.negative = true, ++i;
  while (i < text.size()) {
    if (text[i] >= '0' && text[i] <= '9') {
      parts.integer += text[i];
      parts.groupedInteger += text[i++];
    } else if (grouping && at(separators.thousands)) {
      parts.groupedInteger += 'g';
      i += separators.thousands.size();
    } else {
      break;
    }
  }
  if (at(separators.decimal)) {
    parts.point = true;
    i += separators.decimal.size();
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') parts.fraction += text[i++];
  }
  if (i < text.size() && text[i] == 'E') {
    parts.hasExponent = true;
    ++i;
    if (i < text.size() && text[i] == '-') parts.exponentNegative = true, ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') parts.exponent += text[i++];
    if (parts.exponent.empty()) return false;
  }
  return i == text.size();
}

// The value of the parts, rounded once to extended.
ext ValueOf(const Parts& parts) {
  std::string text = (parts.negative ? "-" : "") + (parts.integer.empty() ? "0" : parts.integer) +
                     "." + parts.fraction + "e" + (parts.exponentNegative ? "-" : "") +
                     (parts.exponent.empty() ? "0" : parts.exponent);
  return std::strtold(text.c_str(), nullptr);
}

// Significant digits and decimal exponent E (value = 0.digits * 10^E) of plain parts.
void Significant(const Parts& parts, std::string& digits, long long& exponent) {
  std::string all = parts.integer + parts.fraction;
  long long e = static_cast<long long>(parts.integer.size());
  if (parts.hasExponent) {
    long long written = std::stoll(parts.exponent.substr(0, 6));
    e += parts.exponentNegative ? -written : written;
  }
  std::size_t first = all.find_first_not_of('0');
  std::size_t last = all.find_last_not_of('0');
  if (first == std::string::npos) {
    digits.clear();
    exponent = 0;
    return;
  }
  digits = all.substr(first, last - first + 1);
  exponent = e - static_cast<long long>(first);
}

bool IsUnsupportedText(std::string_view text) {
  return text == "NAN" || text == "INF" || text == "-INF";
}

// The general text of a value of the given encoding; returns its parts for plain finite values.
void CheckGeneralText(const std::string& text, Encoding encoding, bool negative, ext value,
                      const Separators& separators) {
  switch (encoding) {
    case Encoding::kNaN:
      if (text != "NAN") Fail("general text of a NaN", text);
      return;
    case Encoding::kInfinity:
      if (text != (negative ? "-INF" : "INF")) Fail("general text of an infinity", text);
      return;
    case Encoding::kZero:
      if (text != "0") Fail("general text of zero", text);
      return;
    case Encoding::kUnsupported: {
      Parts parts;
      if (!IsUnsupportedText(text) && !Split(text, separators, false, parts))
        Fail("general text of an unsupported encoding has stray characters", text);
      return;
    }
    default:
      break;
  }
  Parts parts;
  if (!Split(text, separators, false, parts)) Fail("general text has stray characters", text);
  std::string digits;
  long long e;
  Significant(parts, digits, e);
  if (parts.integer.empty()) Fail("general text without integer digit", text);
  if (parts.point && (parts.fraction.empty() || parts.fraction.back() == '0'))
    Fail("general text ends its fraction with zero or nothing", text);
  if (digits.size() > 15) Fail("general text with more than 15 significant digits", text);
  if (digits.empty()) {
    // A finite non-zero value whose 15 digits round to zero cannot exist.
    Fail("general text of a non-zero value reads as zero", text);
  }
  if (parts.negative != negative) Fail("general text has the wrong sign", text);
  const bool exponentForm = e > 15 || e < -3;
  if (parts.hasExponent != exponentForm) Fail("general text uses the wrong form", text);
  if (parts.hasExponent) {
    if (parts.integer.size() != 1 || parts.integer == "0")
      Fail("exponent form does not start with one non-zero digit", text);
    if (parts.exponent.size() > 1 && parts.exponent[0] == '0')
      Fail("exponent with a leading zero", text);
  } else if (parts.integer.size() > 1 && parts.integer[0] == '0') {
    Fail("general text with a leading zero", text);
  }
  const ext magnitude = std::fabs(value);
  if (magnitude > 1e-4900L) {
    const ext read = ValueOf(parts);
    if (std::fabs(read - value) > 5.01e-15L * magnitude)
      Fail("general text strays beyond half a unit of its 15th digit", text);
  }
}

struct PatternReading {
  int decimals = 0;
  int integerZeros = 0;
  int fractionZeros = 0;
  bool grouping = false;
};

PatternReading ReadPattern(std::string_view pattern) {
  PatternReading reading;
  std::size_t point = pattern.find('.');
  std::string_view before = pattern.substr(0, point);
  int places = 0;
  for (std::size_t i = before.size(); i-- > 0;) {
    if (before[i] == '#' || before[i] == '0') {
      ++places;
      if (before[i] == '0') reading.integerZeros = places;
    }
  }
  if (point != std::string_view::npos) {
    for (char c : pattern.substr(point + 1)) {
      if (c == '#' || c == '0') {
        ++reading.decimals;
        if (c == '0') reading.fractionZeros = reading.decimals;
      }
    }
  }
  reading.grouping = pattern.find(',') != std::string_view::npos;
  return reading;
}

void CheckPatternText(const std::string& text, std::string_view pattern, Encoding encoding,
                      ext value, const std::string& general, const Separators& separators) {
  if (encoding == Encoding::kNaN || encoding == Encoding::kInfinity ||
      encoding == Encoding::kUnsupported) {
    if (text != general) Fail("pattern text of a non-number is not its general text", text);
    return;
  }
  const PatternReading reading = ReadPattern(pattern);
  if (text.find('E') != std::string::npos) {
    if (text != general) Fail("pattern text in exponent form is not the general text", text);
    if (std::fabs(value) < 9.99999999999999999e17L)
      Fail("pattern text falls back to the general text below 10^18", text);
    return;
  }
  Parts parts;
  if (!Split(text, separators, reading.grouping, parts))
    Fail("pattern text has stray characters", text);
  if (parts.point != !parts.fraction.empty()) Fail("separator without fraction digits", text);
  if (parts.integer.size() < static_cast<std::size_t>(reading.integerZeros))
    Fail("integer part shorter than the pattern's zeros", text);
  if (parts.integer.size() > static_cast<std::size_t>(reading.integerZeros) &&
      parts.integer[0] == '0')
    Fail("integer part with a leading zero beyond the pattern's zeros", text);
  if (parts.fraction.size() > static_cast<std::size_t>(reading.decimals))
    Fail("more fraction digits than the pattern's decimals", text);
  if (parts.fraction.size() < static_cast<std::size_t>(reading.fractionZeros))
    Fail("fraction shorter than the pattern's zeros", text);
  if (parts.fraction.size() > static_cast<std::size_t>(reading.fractionZeros) &&
      parts.fraction.back() == '0')
    Fail("fraction with a trailing zero beyond the pattern's zeros", text);
  // Grouping: a separator after every digit whose place is 4, 7, 10, ...
  if (reading.grouping) {
    std::string expected;
    for (std::size_t i = 0; i < parts.integer.size(); ++i) {
      expected += parts.integer[i];
      std::size_t place = parts.integer.size() - i;
      if (place > 1 && (place - 1) % 3 == 0) expected += 'g';
    }
    if (parts.groupedInteger != expected) Fail("thousands separators out of place", text);
  }
  std::string digits;
  long long e;
  Significant(parts, digits, e);
  if (parts.negative && digits.empty()) Fail("a sign before zero", text);
  if (digits.size() > 18) Fail("pattern text with more than 18 significant digits", text);
  if (!digits.empty() && parts.negative != std::signbit(value))
    Fail("pattern text has the wrong sign", text);
  const ext magnitude = std::fabs(value);
  if (encoding != Encoding::kZero && magnitude > 1e-4900L) {
    // Half a unit of the last decimal, or of the 18th digit, plus the error of the 18 digits.
    const ext unit = reading.decimals > 4000 ? 0.0L : std::pow(10.0L, -reading.decimals);
    const ext read = ValueOf(parts);
    if (std::fabs(read - value) > 0.5L * unit * (1 + 1e-15L) + 2e-17L * magnitude)
      Fail("pattern text strays beyond half a unit of its last digit", text);
  }
}

void CheckRoundTrip(double x, const Separators& separators) {
  if (!std::isfinite(x)) return;
  velkid::InstallFpEnvironment();
  const std::string text = velkid::FloatToStr(x, separators);
  ext read;
  try {
    read = ToX87(velkid::StrToFloat(text, separators.decimal));
  } catch (const velkid::Error&) {
    Fail("the general text of a double does not read back", text);
  }
  CheckFlags("reading a general text");
  if (std::fabs(x) > 1.797693134862315e308) return;  // its 15 digits round beyond the double range
  double back;
  try {
    back = velkid::Store(FromX87(read));
  } catch (const velkid::Error&) {
    Fail("the general text of a double overflows when read back", text);
  }
  if (std::fabs(back - x) > 5.3e-15 * std::fabs(x) + DBL_TRUE_MIN)
    Fail("general text of a double reads back beyond 15 digits", text);
}

// A double made by strtod from at most 15 significant digits gives back those digits.
void CheckFifteenDigits(std::uint64_t bits, std::uint16_t exponentBits,
                        const Separators& separators) {
  const std::uint64_t mantissa = bits % 1000000000000000ULL;
  if (mantissa == 0) return;
  const int exponent = static_cast<std::int16_t>(exponentBits) % 320;
  const std::string decimal = std::to_string(mantissa) + "e" + std::to_string(exponent);
  const double x = std::strtod(decimal.c_str(), nullptr);
  if (!std::isnormal(x)) return;
  velkid::InstallFpEnvironment();
  const std::string text = velkid::FloatToStr(x, separators);
  Parts parts;
  if (!Split(text, separators, false, parts)) Fail("general text has stray characters", text);
  std::string digits;
  long long e;
  Significant(parts, digits, e);
  std::string expectedDigits = std::to_string(mantissa);
  const long long expectedE = static_cast<long long>(expectedDigits.size()) + exponent;
  expectedDigits.erase(expectedDigits.find_last_not_of('0') + 1);
  if (digits != expectedDigits || e != expectedE)
    Fail("15 digits do not come back from their double", text);

  // StrToFloat scales the integer of the digits by 10^(E - digits); up to 10^27 both factors
  // are exact and the read is one rounding to 64 bits, then one to 53.
  const ext read = ToX87(velkid::StrToFloat(text, separators.decimal));
  const double back = velkid::Store(FromX87(read));
  CheckFlags("reading 15 digits");
  const long long scale = e - static_cast<long long>(digits.size());
  if (std::llabs(scale) <= 27) {
    const double twice = static_cast<double>(std::strtold(decimal.c_str(), nullptr));
    if (back != twice) Fail("15 digits read back other than rounded to 64 and then 53 bits", text);
  } else if (std::fabs(back - x) > 2.3e-16 * std::fabs(x)) {
    Fail("15 digits read back more than one unit from their double", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 11 || size > 11 + 300) return 0;
  gInput = Hex(data, size);
  ext value;
  static_assert(sizeof(ext) >= 10);
  std::memset(&value, 0, sizeof value);
  std::memcpy(&value, data, 10);
  const Encoding encoding = EncodingOf(data);
  const bool negative = (data[9] & 0x80) != 0;
  const Separators separators = SeparatorsFor(data[10]);
  const std::string_view pattern(reinterpret_cast<const char*>(data) + 11, size - 11);

  velkid::InstallFpEnvironment();
  const std::string general = velkid::FloatToStr(FromX87(value), separators);
  CheckFlags("FloatToStr");
  std::string patterned;
  bool tooLong = false;
  try {
    patterned = velkid::FormatFloat(pattern, FromX87(value), separators);
  } catch (const velkid::Error& error) {
    if (error.message() != velkid::kMsgPatternTooLong)
      Fail("FormatFloat threw another error", error.message());
    tooLong = true;
  }
  CheckFlags("FormatFloat");
  if (tooLong != (pattern.size() > 224)) Fail("pattern length limit is not 224 bytes", pattern);

  CheckGeneralText(general, encoding, negative, value, separators);
  if (!tooLong) CheckPatternText(patterned, pattern, encoding, value, general, separators);

  std::uint64_t bits;
  std::memcpy(&bits, data, 8);
  double x;
  std::memcpy(&x, data, 8);
  CheckRoundTrip(x, separators);
  CheckFifteenDigits(bits, static_cast<std::uint16_t>(data[8] | (data[9] << 8)), separators);
  velkid::InstallFpEnvironment();
  return 0;
}
