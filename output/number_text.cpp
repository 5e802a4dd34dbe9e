#include "output/number_text.h"

#include <algorithm>
#include <cstdint>

#include "model/arithmetic/power_of_ten.h"
#include "output/messages.h"

namespace velkid {
namespace {

// Every text is built from an 18-digit decimal form of the value.
constexpr int kDecimalDigits = 18;
constexpr int kGeneralDigits = 15;
constexpr std::size_t kMaxPatternLength = 224;
// The decimal budget of the general text: no cut by decimals, only by the digit budget.
constexpr int kUnlimitedDecimals = 1 << 20;

// What the bits of an extended value say, read without any operation: a NaN or an encoding the
// format refuses as an operand (unnormal, pseudo-infinity, pseudo-NaN) would raise the
// invalid-operation flag in a comparison.
enum class Kind { kZero, kFinite, kInfinity, kNaN };

struct Classified {
  Kind kind;
  bool negative;
};

Classified Classify(ext value) {
  const std::uint64_t significand = value.Significand();
  const unsigned signAndExponent = value.SignExponent();
  bool negative = (signAndExponent & 0x8000) != 0;
  unsigned exponent = signAndExponent & 0x7FFF;
  constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  if (exponent == 0x7FFF)
    return {significand == kIntegerBit ? Kind::kInfinity : Kind::kNaN, negative};
  if (exponent == 0) return {significand == 0 ? Kind::kZero : Kind::kFinite, negative};
  // A non-zero exponent without the integer bit is an unnormal: the x87 treats it as invalid.
  return {(significand & kIntegerBit) != 0 ? Kind::kFinite : Kind::kNaN, negative};
}

// The decimal form: value = 0.digits * 10^exponent. Empty digits stand for zero.
struct DecimalForm {
  std::string digits;
  int exponent = 0;
  bool negative = false;
};

// Writes the 18-digit integer N (below 10^18) as exactly 18 characters, leading "0" included.
std::string EighteenDigits(std::uint64_t n) {
  std::string digits(kDecimalDigits, '0');
  for (int i = kDecimalDigits - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return digits;
}

// The 18 significant digits of a finite non-zero magnitude and its decimal exponent, before any
// cut. No trapping flag can arise here: the scale factors for the whole extended range are finite
// (|18 - E| stays below 4970, the largest factor is 10^4608), the products and quotients move
// monotonically from the magnitude towards 10^18 and so never overflow, and nothing divides by
// zero. Underflow, denormal operands and inexact results are silent.
void EighteenDigitForm(ext magnitude, std::string& digits, int& exponent) {
  int binaryExponent = BinaryExponent(magnitude);
  // floor(b * 19728 / 65536): the shift is an arithmetic one, so it floors negative products too.
  int estimate = ((binaryExponent * 19728) >> 16) + 1;
  ext scaled = RoundToInteger(ScaleByPowerOfTen(magnitude, kDecimalDigits - estimate));
  // Taken from b alone, the estimate is one short when the magnitude reaches the next power of
  // ten within its binary octave; the second rounding corrects it: 1018.0435 gives
  // 1018043499999999995, then 101804350000000000.
  if (scaled >= 1e18) {
    scaled = RoundToInteger(scaled / 10.0);
    ++estimate;
  }
  digits = EighteenDigits(static_cast<std::uint64_t>(TruncateToInt64(scaled)));
  // For b < 0 the 16-bit factor can make the estimate one too high (values just below a power
  // of ten, such as 9.99e-265); the integer then has 17 digits. Shifting them up keeps the first
  // digit significant, so the digit budget counts significant digits in every case.
  if (digits[0] == '0') {
    digits.erase(0, 1);
    digits.push_back('0');
    --estimate;
  }
  exponent = estimate;
}

// Cuts the 18-digit form at decimal place `decimals` (after the point) and at `digitBudget`
// significant digits, rounding half-up in magnitude on the decimal digits, not on the binary
// value: 1.0585 (digits 105850000000000000) gives 1.059 at three decimals.
DecimalForm ToDecimal(ext value, bool negative, int digitBudget, int decimals) {
  DecimalForm form;
  std::string digits;
  int exponent;
  EighteenDigitForm(Abs(value), digits, exponent);
  int cut = exponent + decimals;
  if (cut < 0) return form;
  cut = std::min(cut, digitBudget);
  if (cut < kDecimalDigits) {
    bool roundUp = digits[cut] >= '5';
    digits.resize(cut);
    if (roundUp) {
      int i = cut - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {  // carry out of the first digit, or a cut before it
        // A count and a character rather than the literal "1": GCC 12 at -O3 warns of a
        // memcpy overlap (-Wrestrict) in the inlined literal assignment that cannot happen.
        digits.assign(1, '1');
        ++exponent;
      }
    }
  }
  std::size_t last = digits.find_last_not_of('0');
  if (last == std::string::npos) return form;
  digits.resize(last + 1);
  form.digits = std::move(digits);
  form.exponent = exponent;
  form.negative = negative;
  return form;
}

std::string GeneralText(const DecimalForm& form, const Separators& separators) {
  const std::string& digits = form.digits;
  const int e = form.exponent;
  std::string text = form.negative ? "-" : "";
  if (e > kGeneralDigits || e < -3) {
    text += digits[0];
    if (digits.size() > 1) text += separators.decimal + digits.substr(1);
    text += 'E';
    text += std::to_string(e - 1);  // "-" only for a negative exponent, never "+"
  } else if (e <= 0) {
    text += "0" + separators.decimal + std::string(-e, '0') + digits;
  } else {
    std::size_t integerDigits = static_cast<std::size_t>(e);
    if (digits.size() <= integerDigits) {
      text += digits + std::string(integerDigits - digits.size(), '0');
    } else {
      text += digits.substr(0, integerDigits) + separators.decimal + digits.substr(integerDigits);
    }
  }
  return text;
}

// What a pattern asks for. Characters other than "#", "0", "." and "," are skipped.
struct Pattern {
  int decimals = 0;       // placeholders after the first "."
  int integerZeros = 0;   // integer places up to and including the leftmost "0"
  int fractionZeros = 0;  // fraction places up to and including the last "0"
  bool grouping = false;  // a "," anywhere
};

Pattern ReadPattern(std::string_view text) {
  Pattern pattern;
  bool afterPoint = false;
  int integerPlaceholders = 0;
  int firstIntegerZero = -1;  // index among the integer placeholders, from the left
  for (char c : text) {
    if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      pattern.grouping = true;
    } else if (c == '#' || c == '0') {
      if (afterPoint) {
        ++pattern.decimals;
        if (c == '0') pattern.fractionZeros = pattern.decimals;
      } else {
        if (c == '0' && firstIntegerZero < 0) firstIntegerZero = integerPlaceholders;
        ++integerPlaceholders;
      }
    }
  }
  if (firstIntegerZero >= 0) pattern.integerZeros = integerPlaceholders - firstIntegerZero;
  return pattern;
}

// Writes integer digits, with the thousands separator after the digits of places 4, 7, 10...
void AppendInteger(std::string& text, const std::string& integer, bool grouping,
                   const Separators& separators) {
  for (std::size_t i = 0; i < integer.size(); ++i) {
    text += integer[i];
    std::size_t place = integer.size() - i;
    if (grouping && place > 1 && (place - 1) % 3 == 0) text += separators.thousands;
  }
}

std::string PatternText(const Pattern& pattern, const DecimalForm& form,
                        const Separators& separators) {
  const std::string& digits = form.digits;
  const int e = form.exponent;
  std::string integer;
  if (e > 0) {
    std::size_t places = static_cast<std::size_t>(e);
    integer = digits.substr(0, std::min(places, digits.size()));
    integer.resize(places, '0');
  }
  if (integer.size() < static_cast<std::size_t>(pattern.integerZeros))
    integer.insert(0, pattern.integerZeros - integer.size(), '0');
  std::string fraction;
  if (e < 0) fraction.assign(-e, '0');
  if (digits.size() > static_cast<std::size_t>(std::max(e, 0)))
    fraction += digits.substr(std::max(e, 0));
  if (fraction.size() < static_cast<std::size_t>(pattern.fractionZeros))
    fraction.resize(pattern.fractionZeros, '0');

  std::string text = form.negative ? "-" : "";
  AppendInteger(text, integer, pattern.grouping, separators);
  if (!fraction.empty()) text += separators.decimal + fraction;
  return text;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, ext value, const Separators& separators) {
  // Counted in bytes; the patterns of the system are ASCII.
  if (pattern.size() > kMaxPatternLength) throw Error(kMsgPatternTooLong);
  Classified classified = Classify(value);
  if (classified.kind == Kind::kNaN || classified.kind == Kind::kInfinity)
    return FloatToStr(value, separators);
  Pattern reading = ReadPattern(pattern);
  DecimalForm form;
  if (classified.kind == Kind::kFinite)
    form = ToDecimal(value, classified.negative, kDecimalDigits, reading.decimals);
  // 10^18 and more after rounding has no room in 18 digits: the general text stands instead.
  if (!form.digits.empty() && form.exponent > kDecimalDigits) return FloatToStr(value, separators);
  return PatternText(reading, form, separators);
}

std::string FloatToStr(ext value, const Separators& separators) {
  Classified classified = Classify(value);
  switch (classified.kind) {
    case Kind::kNaN:
      return "NAN";
    case Kind::kInfinity:
      return classified.negative ? "-INF" : "INF";
    case Kind::kZero:
      return "0";
    case Kind::kFinite:
      break;
  }
  DecimalForm form = ToDecimal(value, classified.negative, kGeneralDigits, kUnlimitedDecimals);
  return GeneralText(form, separators);
}

}  // namespace velkid
