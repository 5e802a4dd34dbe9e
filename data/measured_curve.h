// A measured I-V curve read from a text file: CSV, TSV or whitespace-separated columns.
//
// Columns. A header line names them: V or Voltage, I or Current, or J (a current density,
// multiplied by the area), in any letter case, each optionally with its unit in brackets or
// parentheses:
//   V [V], V (mV); I [A], I (mA), I [uA] or I [µA]; J [A/cm2], J (mA/cm^2)
// ("Voltage (mV),Current (mA)" reads millivolts and milliamperes). A unit's prefix is exact:
// m is milli and u, µ or μ micro; "MV" or "MA" (mega) and any other prefix are refused, never
// read as milli. Without a header the first two numeric columns are V in volts and I in
// amperes, with one exception: Velkid's own saved listing, lines of "<V>     <I in mA>" (two
// numbers, exactly five blanks between them, nothing else), is recognised by that shape whatever
// its line ends (CR LF as saved, LF or CR after an editor) and read in its milliamperes. A
// headerless file whose first line has the listing's shape and a later line not is ambiguous
// and refused (a header naming the units reads it). Numbers read as data/decimal_number.h says.
// Lines starting with '#' and blank lines are skipped. Points may come in any order, with
// duplicates, swept either way.
//
// Text. UTF-8 (a byte-order mark is skipped) or ASCII; UTF-16 in either byte order, with a
// byte-order mark or recognised by its zero bytes, is read as the same text. Any other file
// holding a zero byte is refused as not text.
//
// Convention. The points come back in Velkid's convention, the load convention: the current is
// negative under light at 0 V and rises with the voltage. A file in the generator convention
// (current positive at short circuit, falling with the voltage) is detected by the falling trend
// of its current and turned round; the caller may say which one the file uses instead.
//
// Limits. A file of more than kMaxMeasuredBytes bytes, a line longer than kMaxMeasuredLineBytes,
// or more than kMaxMeasuredPoints points is refused without reading on; a source that gives no
// byte for MeasuredReadOptions::stall (a named pipe without a writer, a device whose read
// blocks) is refused, and a read can be cancelled; so any file is read in bounded time and
// memory. Nothing is ever written.
//
// Outcomes. A file that does not read throws MeasuredDataError holding a MeasuredProblem: the
// kind, the file, the line and what the kind needs (field, text, counts, errno). The faces word
// it (output/measured_problem_text.h in English, the window in Japanese). No Qt here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  std::chrono::milliseconds stall{5000};        // a source silent this long is refused
  const std::atomic<bool>* cancel = nullptr;    // a file's read stops when it is set
};

// Why a file, or points handed over, cannot be read as a curve. The members a kind uses are
// named beside it; the others stay 0 or empty.
enum class MeasuredProblemKind {
  kCannotOpen,        // errorNumber
  kNotRegularFile,    // a folder, a named pipe or a device, where only a regular file will do
  kCannotRead,        // errorNumber
  kStalled,           // count: the milliseconds waited without a byte
  kCancelled,         // the caller cancelled the read
  kTooLarge,          // count: the most bytes a curve may take
  kNotText,           // a zero byte in a file that is not UTF-16
  kBadUtf16,          // UTF-16 of an odd length or with a lone surrogate
  kLineTooLong,       // line; count: the most bytes of a line
  kBatchAnswer,       // line: a velkid-cli batch answer, counts and no points
  kNotANumber,        // line, field, text
  kNotFinite,         // line, field, text: NaN or infinity
  kOutOfRange,        // line, field, text: beyond the double range
  kScaledOutOfRange,  // line: beyond the double range once in volts and amperes
  kOneColumn,         // line
  kUnknownUnit,       // line, text: the column's header field
  kNoVoltageColumn,   // line
  kNoCurrentColumn,   // line
  kTooFewFields,      // line; count: the fields, needed: the fields the columns need
  kAmbiguousListing,  // line: out of the listing's shape; count: the first line, in its shape
  kTooManyPoints,     // line; count: the most points
  kTooFewPoints,      // count: the points; needed: the fewest the caller takes
  kEqualVoltages,     // every point at one voltage
  kNotFiniteValue,    // line: a point handed over whose V or I is not a finite number
};

struct MeasuredProblem {
  MeasuredProblemKind kind = MeasuredProblemKind::kCannotRead;
  std::string source;     // the file name as given ("-" for standard input)
  std::size_t line = 0;   // 1-based; 0 for the file as a whole
  std::size_t field = 0;  // 1-based
  std::string text;       // the field's text (its first 40 bytes) or the column's header
  std::size_t count = 0;
  std::size_t needed = 0;
  int errorNumber = 0;
};

class MeasuredDataError : public std::exception {
 public:
  explicit MeasuredDataError(MeasuredProblem problem) : problem_(std::move(problem)) {}
  const MeasuredProblem& problem() const { return problem_; }
  std::size_t line() const { return problem_.line; }
  // A fixed text: the faces word problem().
  const char* what() const noexcept override { return "measured data that cannot be read"; }

 private:
  MeasuredProblem problem_;
};

// Reads the curve from a stream (its stall and cancel are not looked at: a stream cannot be
// polled); throws MeasuredDataError.
MeasuredCurve ReadMeasuredCurve(std::istream& in, const std::string& source,
                                const MeasuredReadOptions& options = {});
// The text of a file as read, decoded and checked.
MeasuredCurve ReadMeasuredCurveText(std::string_view bytes, const std::string& source,
                                    const MeasuredReadOptions& options = {});
// The file at path, or standard input for "-", read within options.cancel; a file (not standard
// input, which is read until its writer closes it) is refused after options.stall of silence.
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
