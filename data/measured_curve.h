// A measured I-V curve read from a text file: CSV, TSV or whitespace-separated columns.
//
// Columns. A header line names them: V or Voltage, I or Current, or J (a current density,
// multiplied by the area), each optionally with its unit in brackets or parentheses:
//   V [V], V (mV); I [A], I (mA), I [uA] or I [µA]; J [A/cm2], J (mA/cm^2)
// ("Voltage (mV),Current (mA)" reads millivolts and milliamperes). Without a header the first
// two numeric columns are V in volts and I in amperes, with one exception: Velkid's own saved
// listing ("<V>     <I in mA>", five blanks, CR LF) is recognised by exactly that shape and read
// in its milliamperes. The decimal separator is the point; lines starting with '#' and blank
// lines are skipped. Points may come in any order, with duplicates, swept either way.
//
// Convention. The points come back in Velkid's convention, the load convention: the current is
// negative under light at 0 V and rises with the voltage. A file in the generator convention
// (current positive at short circuit, falling with the voltage) is detected by the falling trend
// of its current and turned round; the caller may say which one the file uses instead.
//
// Limits. A file of more than kMaxMeasuredBytes bytes, a line longer than kMaxMeasuredLineBytes,
// or more than kMaxMeasuredPoints points is refused without reading on, so any file is read in
// bounded time and memory. Nothing is ever written.
//
// No Qt here: the window and velkid-cli read through the same code.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velkid {

inline constexpr std::size_t kMaxMeasuredBytes = 64u << 20;  // 64 MiB
inline constexpr std::size_t kMaxMeasuredLineBytes = 4096;
inline constexpr std::size_t kMaxMeasuredPoints = 1'000'000;

// "load": Velkid's own (current negative under light); "generator": current positive at short
// circuit.
enum class CurrentConvention { kLoad, kGenerator };
const char* ConventionName(CurrentConvention convention);  // "load", "generator"
std::optional<CurrentConvention> ConventionFromName(std::string_view name);

// One point in volts and amperes, in the load convention.
struct MeasuredPoint {
  double V = 0.0;
  double I = 0.0;
  std::size_t line = 0;  // the file's line it came from (1-based)
};

// How the columns were recognised.
enum class MeasuredLayout {
  kHeader,         // a header line named the columns
  kPlainColumns,   // no header: the first two numeric columns, volts and amperes
  kVelkidListing,  // no header: Velkid's saved listing, volts and milliamperes
};

struct MeasuredCurve {
  std::vector<MeasuredPoint> points;  // in the file's order, load convention
  CurrentConvention fileConvention = CurrentConvention::kLoad;  // the file's own
  bool conventionDetected = true;  // false when the caller gave the convention
  MeasuredLayout layout = MeasuredLayout::kPlainColumns;
  bool currentDensity = false;  // a J column, multiplied by the area
  std::string source;           // the file name used in messages ("-" for standard input)
};

struct MeasuredReadOptions {
  double areaCm2 = 0.5;                         // for a current-density column, cm^2
  std::optional<CurrentConvention> convention;  // none: detected from the data
  std::size_t minimumPoints = 2;                // fewer is an error (the fit asks for its own)
};

// A file that cannot be read as a curve. what() is the whole message, "FILE:LINE: reason" (or
// "FILE: reason" for the file as a whole, line() == 0).
class MeasuredDataError : public std::runtime_error {
 public:
  MeasuredDataError(const std::string& source, std::size_t line, const std::string& reason);
  std::size_t line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t line_;
  std::string reason_;
};

// Reads the curve; throws MeasuredDataError for: a file that cannot be opened or is too large,
// a field that is not a number, NaN or infinity, a header without a voltage or current column or
// with a unit it does not know, fewer points than options.minimumPoints, all voltages equal.
MeasuredCurve ReadMeasuredCurve(std::istream& in, const std::string& source,
                                const MeasuredReadOptions& options = {});
// The file at path, or standard input for "-".
MeasuredCurve ReadMeasuredCurveFile(const std::string& path,
                                    const MeasuredReadOptions& options = {});

// A curve from points gathered elsewhere (arrays handed over by a program), in volts and amperes
// in the caller's convention, each with its line (its 1-based place); the same checks and the
// same convention detection as a file's points, with a non-finite value refused as a field is.
MeasuredCurve MeasuredCurveFromPoints(std::vector<MeasuredPoint> points, const std::string& source,
                                      const MeasuredReadOptions& options = {});

// The file's convention judged from its points as read (before any turn): generator when the
// current falls with the voltage (a least-squares slope below 0), load otherwise.
CurrentConvention DetectConvention(const std::vector<MeasuredPoint>& points);

}  // namespace velkid
