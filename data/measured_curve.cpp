#include "data/measured_curve.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <istream>

#include "data/bounded_read.h"
#include "data/decimal_number.h"
#include "data/text_encoding.h"

namespace velkid {

namespace {

constexpr char kBlanks[] = " \t\r";

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// A header's field without its quotes: "\"V\"" -> "V".
std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return Trim(s.substr(1, s.size() - 2));
  return s;
}

// The fields of a line: split at commas when it has any, else at tabs, else at runs of blanks;
// there a unit in brackets stays with its name ("V (mV)  I [mA]" is two fields).
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  const char separator = line.find(',') != std::string_view::npos    ? ','
                         : line.find('\t') != std::string_view::npos ? '\t'
                                                                     : ' ';
  if (separator == ' ') {
    std::size_t at = 0;
    while (true) {
      at = line.find_first_not_of(kBlanks, at);
      if (at == std::string_view::npos) break;
      std::size_t end = line.find_first_of(kBlanks, at);
      if (end == std::string_view::npos) end = line.size();
      const bool unit = line[at] == '(' || line[at] == '[';
      if (unit && !fields.empty())
        fields.back() =
            line.substr(fields.back().data() - line.data(),
                        end - static_cast<std::size_t>(fields.back().data() - line.data()));
      else
        fields.push_back(line.substr(at, end - at));
      at = end;
    }
    return fields;
  }
  std::size_t at = 0;
  while (true) {
    const std::size_t end = line.find(separator, at);
    fields.push_back(Trim(line.substr(at, end == std::string_view::npos ? end : end - at)));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return fields;
}

[[noreturn]] void Refuse(MeasuredProblem problem) { throw MeasuredDataError(std::move(problem)); }

MeasuredProblem Problem(MeasuredProblemKind kind, const std::string& source, std::size_t line = 0) {
  MeasuredProblem problem;
  problem.kind = kind;
  problem.source = source;
  problem.line = line;
  return problem;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

enum class ColumnKind { kNone, kVoltage, kCurrent, kDensity };

struct Column {
  ColumnKind kind = ColumnKind::kNone;
  double scale = 1.0;  // to V, to A, or to A/cm^2
  bool known = true;   // the unit was understood
};

// The scale of a unit to its base, with the prefix read exactly as written (m milli; u, µ or μ
// micro; no prefix) and the base letter in either case: "mV" -> 1e-3, "uA" -> 1e-6, "V" -> 1;
// "MV" (mega), "kV" or anything else -> none.
std::optional<double> UnitScale(std::string_view unit, char base) {
  if (unit.empty()) return std::nullopt;
  const char last = unit.back();
  if (last != base && last != base - 'A' + 'a') return std::nullopt;
  const std::string_view prefix = unit.substr(0, unit.size() - 1);
  if (prefix.empty()) return 1.0;
  if (prefix == "m") return 1e-3;
  if (prefix == "u" || prefix == "\xC2\xB5" || prefix == "\xCE\xBC") return 1e-6;
  return std::nullopt;
}

// "V", "Voltage (mV)", "I [uA]", "J (mA/cm^2)" ...; any other name is no column of ours. The
// names are read in any case, the units as UnitScale says.
Column ColumnOf(std::string_view field) {
  field = Unquote(field);
  std::string_view name = field, unit;
  const std::size_t open = field.find_first_of("[(");
  if (open != std::string_view::npos) {
    const char close = field[open] == '[' ? ']' : ')';
    const std::size_t end = field.find(close, open);
    name = Trim(field.substr(0, open));
    unit = Trim(field.substr(open + 1, end == std::string_view::npos ? end : end - open - 1));
  }
  const std::string n = Lower(name);
  Column column;
  std::optional<double> scale = 1.0;
  if (n == "v" || n == "voltage") {
    column.kind = ColumnKind::kVoltage;
    if (!unit.empty()) scale = UnitScale(unit, 'V');
  } else if (n == "i" || n == "current") {
    column.kind = ColumnKind::kCurrent;
    if (!unit.empty()) scale = UnitScale(unit, 'A');
  } else if (n == "j") {
    column.kind = ColumnKind::kDensity;
    if (!unit.empty()) {
      const std::size_t slash = unit.find('/');
      const std::string_view area =
          slash == std::string_view::npos ? std::string_view() : unit.substr(slash + 1);
      const bool cm2 = area == "cm2" || area == "cm^2" || area == "cm\xC2\xB2";
      scale = cm2 ? UnitScale(unit.substr(0, slash), 'A') : std::nullopt;
    }
  }
  column.known = scale.has_value();
  column.scale = scale.value_or(1.0);
  return column;
}

bool IsBatchWord(std::string_view field) {
  return field == "start" || field == "clear" || field == "save" || field == "bad";
}

// Velkid's saved listing's line, its line end taken off: "<V>     <I>", two texts with exactly
// five blanks between them and nothing else.
bool HasListingShape(std::string_view line) {
  const std::size_t gap = line.find("     ");
  if (gap == 0 || gap == std::string_view::npos) return false;
  const std::string_view left = line.substr(0, gap), right = line.substr(gap + 5);
  return !right.empty() && left.find_first_of(" \t,") == std::string_view::npos &&
         right.find_first_of(" \t,") == std::string_view::npos;
}

// A line of Velkid's listing saved where the region writes the decimal with a comma
// ("-0,2     -5,00304000002968"): the listing's shape, each field a number once its one comma
// is read as the point. Its fields are set apart by blanks, so the comma can be nothing else.
bool HasCommaListingShape(std::string_view line) {
  const std::size_t blanks = line.find("     ");
  if (blanks == 0 || blanks == std::string_view::npos) return false;
  for (std::string_view field : {line.substr(0, blanks), line.substr(blanks + 5)}) {
    if (field.empty() || field.find_first_of(" \t.") != std::string_view::npos) return false;
    const std::size_t comma = field.find(',');
    if (comma != field.rfind(',')) return false;
    std::string pointed(field);
    if (comma != std::string_view::npos) pointed[comma] = '.';
    double value = 0.0;
    if (ReadDecimal(pointed, value) != DecimalRead::kNumber) return false;
  }
  return line.find(',') != std::string_view::npos;
}

MeasuredProblemKind NumberProblem(DecimalRead read) {
  switch (read) {
    case DecimalRead::kNotFinite:
      return MeasuredProblemKind::kNotFinite;
    case DecimalRead::kOutOfRange:
      return MeasuredProblemKind::kOutOfRange;
    default:
      return MeasuredProblemKind::kNotANumber;
  }
}

MeasuredProblem FieldProblem(DecimalRead read, const std::string& source, std::size_t line,
                             std::size_t field, std::string_view text) {
  MeasuredProblem problem = Problem(NumberProblem(read), source, line);
  problem.field = field + 1;
  problem.text = std::string(text.substr(0, 40));
  return problem;
}

// The bytes as UTF-8 text: UTF-16 decoded, a UTF-8 byte-order mark skipped; a zero byte in
// anything else is no text.
std::string DecodedText(std::string_view bytes, const std::string& source) {
  const TextEncoding encoding = DetectEncoding(bytes);
  if (encoding != TextEncoding::kUtf8) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 == 0xFF || b0 == 0xFE) bytes.remove_prefix(2);
    std::string text;
    if (!Utf16ToUtf8(bytes, encoding == TextEncoding::kUtf16BigEndian, text))
      Refuse(Problem(MeasuredProblemKind::kBadUtf16, source));
    if (text.find('\0') != std::string::npos)
      Refuse(Problem(MeasuredProblemKind::kNotText, source));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
  }
  if (bytes.find('\0') != std::string_view::npos)
    Refuse(Problem(MeasuredProblemKind::kNotText, source));
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

}  // namespace

const char* ConventionName(CurrentConvention convention) {
  return convention == CurrentConvention::kGenerator ? "generator" : "load";
}

std::optional<CurrentConvention> ConventionFromName(std::string_view name) {
  if (name == "load") return CurrentConvention::kLoad;
  if (name == "generator") return CurrentConvention::kGenerator;
  return std::nullopt;
}

CurrentConvention DetectConvention(const std::vector<MeasuredPoint>& points) {
  if (points.empty()) return CurrentConvention::kLoad;
  double meanV = 0.0, meanI = 0.0;
  for (const MeasuredPoint& p : points) meanV += p.V, meanI += p.I;
  meanV /= static_cast<double>(points.size());
  meanI /= static_cast<double>(points.size());
  double covariance = 0.0;
  for (const MeasuredPoint& p : points) covariance += (p.V - meanV) * (p.I - meanI);
  return covariance < 0.0 ? CurrentConvention::kGenerator : CurrentConvention::kLoad;
}

namespace {

// The checks every curve passes, however its points were gathered, and the turn into the load
// convention: raw holds the points as they came, in volts and amperes.
void SetCurvePoints(MeasuredCurve& curve, std::vector<MeasuredPoint> raw,
                    const MeasuredReadOptions& options) {
  if (raw.size() < options.minimumPoints) {
    MeasuredProblem problem = Problem(MeasuredProblemKind::kTooFewPoints, curve.source);
    problem.count = raw.size();
    problem.needed = options.minimumPoints;
    Refuse(std::move(problem));
  }
  const auto [lowest, highest] = std::minmax_element(
      raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.V < b.V; });
  if (!raw.empty() && lowest->V == highest->V)
    Refuse(Problem(MeasuredProblemKind::kEqualVoltages, curve.source));

  curve.conventionDetected = !options.convention.has_value();
  curve.fileConvention = options.convention ? *options.convention : DetectConvention(raw);
  if (curve.fileConvention == CurrentConvention::kGenerator)
    for (MeasuredPoint& p : raw) p.I = -p.I;
  curve.points = std::move(raw);
}

// The next line of text from at, its end (LF, CR LF or a lone CR) taken off; at moves past it.
std::string_view NextLine(std::string_view text, std::size_t& at) {
  const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
  const std::string_view line = text.substr(at, end - at);
  at = end;
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r')) ++at;
  return line;
}

// The header's columns: where V and I are and their scales to volts and amperes.
struct Columns {
  std::size_t voltageField = 0, currentField = 1;
  double voltageScale = 1.0, currentScale = 1.0;
};

Columns HeaderColumns(const std::vector<std::string_view>& fields, MeasuredCurve& curve,
                      const MeasuredReadOptions& options, std::size_t lineNumber) {
  std::optional<std::size_t> voltageField, currentField;
  Columns columns;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Column column = ColumnOf(fields[i]);
    if (column.kind == ColumnKind::kNone) continue;
    if (!column.known) {
      MeasuredProblem problem =
          Problem(MeasuredProblemKind::kUnknownUnit, curve.source, lineNumber);
      problem.field = i + 1;
      problem.text = std::string(Unquote(fields[i]).substr(0, 40));
      Refuse(std::move(problem));
    }
    if (column.kind == ColumnKind::kVoltage && !voltageField) {
      voltageField = i;
      columns.voltageScale = column.scale;
    } else if (column.kind != ColumnKind::kVoltage && !currentField) {
      currentField = i;
      columns.currentScale = column.scale;
      if (column.kind == ColumnKind::kDensity) {
        curve.currentDensity = true;
        columns.currentScale *= options.areaCm2;
      }
    }
  }
  if (!voltageField)
    Refuse(Problem(MeasuredProblemKind::kNoVoltageColumn, curve.source, lineNumber));
  if (!currentField)
    Refuse(Problem(MeasuredProblemKind::kNoCurrentColumn, curve.source, lineNumber));
  columns.voltageField = *voltageField;
  columns.currentField = *currentField;
  return columns;
}

// Velkid's own listing reads back in any region: a text whose first point line is a listing
// line with decimal commas is read as that listing with points (its other lines as they are).
void PointCommaListing(std::string& text) {
  bool first = true, commas = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const std::string_view line = NextLine(text, at);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (first) {
      commas = HasCommaListingShape(line);
      first = false;
      if (!commas) return;
    }
    if (!HasCommaListingShape(line)) continue;
    for (std::size_t i = start; i < start + line.size(); ++i)
      if (text[i] == ',') text[i] = '.';
  }
}

}  // namespace

MeasuredCurve ReadMeasuredCurveText(std::string_view bytes, const std::string& source,
                                    const MeasuredReadOptions& options) {
  if (bytes.size() > kMaxMeasuredBytes) {
    MeasuredProblem problem = Problem(MeasuredProblemKind::kTooLarge, source);
    problem.count = kMaxMeasuredBytes;
    Refuse(std::move(problem));
  }
  std::string text = DecodedText(bytes, source);
  PointCommaListing(text);

  MeasuredCurve curve;
  curve.source = source;
  std::optional<Columns> columns;
  // Headerless: the line of the first point when it has the listing's shape.
  std::size_t listingLine = 0;
  std::vector<MeasuredPoint> raw;

  std::size_t lineNumber = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rawLine = NextLine(text, at);
    ++lineNumber;
    if (rawLine.size() > kMaxMeasuredLineBytes) {
      MeasuredProblem problem = Problem(MeasuredProblemKind::kLineTooLong, source, lineNumber);
      problem.count = kMaxMeasuredLineBytes;
      Refuse(std::move(problem));
    }
    const std::string_view line = Trim(rawLine);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = Fields(line);

    if (!columns) {
      if (IsBatchWord(fields.front()))
        Refuse(Problem(MeasuredProblemKind::kBatchAnswer, source, lineNumber));
      bool allNumbers = true;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        double value = 0.0;
        const DecimalRead read = ReadDecimal(fields[i], value);
        if (read == DecimalRead::kNotNumber)
          allNumbers = false;
        else if (read != DecimalRead::kNumber)
          Refuse(FieldProblem(read, source, lineNumber, i, fields[i]));
      }
      if (!allNumbers) {
        columns = HeaderColumns(fields, curve, options, lineNumber);
        curve.layout = MeasuredLayout::kHeader;
        continue;
      }
      // No header: the first two numeric columns, volts and amperes (or the listing's mA).
      if (fields.size() < 2) Refuse(Problem(MeasuredProblemKind::kOneColumn, source, lineNumber));
      columns = Columns{};
      if (HasListingShape(rawLine)) listingLine = lineNumber;
    } else if (listingLine > 0 && !HasListingShape(rawLine)) {
      // Milliamperes or amperes: the file does not say.
      MeasuredProblem problem = Problem(MeasuredProblemKind::kAmbiguousListing, source, lineNumber);
      problem.count = listingLine;
      Refuse(std::move(problem));
    }

    const std::size_t needed = std::max(columns->voltageField, columns->currentField) + 1;
    if (fields.size() < needed) {
      MeasuredProblem problem = Problem(MeasuredProblemKind::kTooFewFields, source, lineNumber);
      problem.count = fields.size();
      problem.needed = needed;
      Refuse(std::move(problem));
    }
    MeasuredPoint point;
    point.line = lineNumber;
    const std::array<std::pair<std::size_t, double*>, 2> wanted = {
        {{columns->voltageField, &point.V}, {columns->currentField, &point.I}}};
    for (const auto& [field, value] : wanted) {
      const DecimalRead read = ReadDecimal(fields[field], *value);
      if (read != DecimalRead::kNumber)
        Refuse(FieldProblem(read, source, lineNumber, field, fields[field]));
    }
    point.V *= columns->voltageScale;
    point.I *= columns->currentScale;
    if (!std::isfinite(point.I) || !std::isfinite(point.V))
      Refuse(Problem(MeasuredProblemKind::kScaledOutOfRange, source, lineNumber));
    if (raw.size() == kMaxMeasuredPoints) {
      MeasuredProblem problem = Problem(MeasuredProblemKind::kTooManyPoints, source, lineNumber);
      problem.count = kMaxMeasuredPoints;
      Refuse(std::move(problem));
    }
    raw.push_back(point);
  }

  if (listingLine > 0) {
    // Velkid's own listing gives its currents in mA.
    curve.layout = MeasuredLayout::kVelkidListing;
    for (MeasuredPoint& p : raw) p.I *= 1e-3;
  }
  SetCurvePoints(curve, std::move(raw), options);
  return curve;
}

MeasuredCurve ReadMeasuredCurve(std::istream& in, const std::string& source,
                                const MeasuredReadOptions& options) {
  // The whole text, read in blocks up to the limit.
  std::string text;
  char block[1 << 16];
  while (in && text.size() <= kMaxMeasuredBytes) {
    in.read(block, sizeof block);
    text.append(block, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) Refuse(Problem(MeasuredProblemKind::kCannotRead, source));
  return ReadMeasuredCurveText(text, source, options);
}

MeasuredCurve MeasuredCurveFromPoints(std::vector<MeasuredPoint> points, const std::string& source,
                                      const MeasuredReadOptions& options) {
  if (points.size() > kMaxMeasuredPoints) {
    MeasuredProblem problem = Problem(MeasuredProblemKind::kTooManyPoints, source);
    problem.count = kMaxMeasuredPoints;
    Refuse(std::move(problem));
  }
  for (const MeasuredPoint& p : points)
    if (!std::isfinite(p.V) || !std::isfinite(p.I))
      Refuse(Problem(MeasuredProblemKind::kNotFiniteValue, source, p.line));
  MeasuredCurve curve;
  curve.source = source;
  SetCurvePoints(curve, std::move(points), options);
  return curve;
}

MeasuredCurve ReadMeasuredCurveFile(const std::string& path, const MeasuredReadOptions& options) {
  // Opened without waiting (a named pipe's open would wait for a writer); standard input is
  // polled as it is.
  const bool standardInput = path == "-";
  const int fd =
      standardInput ? 0 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    MeasuredProblem problem = Problem(MeasuredProblemKind::kCannotOpen, path);
    problem.errorNumber = errno;
    Refuse(std::move(problem));
  }
  BoundedReadLimits limits;
  limits.maxBytes = kMaxMeasuredBytes;
  limits.stall = options.stall;
  limits.cancel = options.cancel;
  const BoundedRead read = ReadAllBounded(fd, limits);
  if (!standardInput) close(fd);
  MeasuredProblem problem = Problem(MeasuredProblemKind::kCannotRead, path);
  switch (read.end) {
    case BoundedReadEnd::kComplete:
    case BoundedReadEnd::kTooLarge:  // refused by the text's reading, as a stream's is
      return ReadMeasuredCurveText(read.text, path, options);
    case BoundedReadEnd::kStalled:
      problem.kind = MeasuredProblemKind::kStalled;
      problem.count = static_cast<std::size_t>(options.stall.count());
      break;
    case BoundedReadEnd::kCancelled:
      problem.kind = MeasuredProblemKind::kCancelled;
      break;
    case BoundedReadEnd::kFailed:
      problem.errorNumber = read.errorNumber;
      break;
  }
  Refuse(std::move(problem));
}

}  // namespace velkid
