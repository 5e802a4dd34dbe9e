#include "data/measured_curve.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <istream>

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

enum class NumberRead { kNumber, kNotNumber, kNotFinite, kOutOfRange };

// A decimal number with the point as its separator ("1.5e-3", "+2", "-.5"); NaN and infinity
// are refused as such.
NumberRead ReadNumber(std::string_view text, double& value) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return NumberRead::kNotNumber;
  const char* end = digits.data() + digits.size();
  const auto [ptr, error] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  if (ptr != end) return NumberRead::kNotNumber;
  if (error == std::errc::result_out_of_range) {
    // from_chars says so for an underflow too: a denormal or zero is a number all the same.
    const bool tiny = digits.find_first_of("eE") != std::string_view::npos &&
                      digits.find("e-") != std::string_view::npos;
    if (!tiny) return NumberRead::kOutOfRange;
    value = 0.0;
    return NumberRead::kNumber;
  }
  if (error != std::errc()) return NumberRead::kNotNumber;
  if (!std::isfinite(value)) return NumberRead::kNotFinite;
  return NumberRead::kNumber;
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

// "V", "Voltage (mV)", "I [uA]", "J (mA/cm^2)" ...; any other name is no column of ours.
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
  const std::string n = Lower(name), u = Lower(unit);
  Column column;
  if (n == "v" || n == "voltage") {
    column.kind = ColumnKind::kVoltage;
    if (u == "mv")
      column.scale = 1e-3;
    else
      column.known = u.empty() || u == "v";
  } else if (n == "i" || n == "current") {
    column.kind = ColumnKind::kCurrent;
    if (u == "ma")
      column.scale = 1e-3;
    else if (u == "ua" ||
             u == "\xC2\xB5"
                  "a" ||
             u == "\xCE\xBC"
                  "a")
      column.scale = 1e-6;
    else
      column.known = u.empty() || u == "a";
  } else if (n == "j") {
    column.kind = ColumnKind::kDensity;
    const std::string per = u.substr(0, u.find('/'));
    const std::string area = u.find('/') == std::string::npos ? "" : u.substr(u.find('/') + 1);
    const bool cm2 = area == "cm2" || area == "cm^2" || area == "cm\xC2\xB2";
    if (per == "ma" && cm2)
      column.scale = 1e-3;
    else
      column.known = u.empty() || (per == "a" && cm2);
  }
  return column;
}

bool IsBatchWord(std::string_view field) {
  return field == "start" || field == "clear" || field == "save" || field == "bad";
}

// Velkid's saved listing: "<V>     <I>" with exactly five blanks, every line ended by CR LF.
bool IsVelkidListingLine(std::string_view rawLine) {
  if (rawLine.size() < 2 || rawLine.back() != '\r') return false;
  const std::string_view line = rawLine.substr(0, rawLine.size() - 1);
  const std::size_t gap = line.find("     ");
  if (gap == 0 || gap == std::string_view::npos) return false;
  const std::string_view left = line.substr(0, gap), right = line.substr(gap + 5);
  return !right.empty() && left.find_first_of(" \t,") == std::string_view::npos &&
         right.find_first_of(" \t,") == std::string_view::npos;
}

const char* NumberProblem(NumberRead read) {
  switch (read) {
    case NumberRead::kNotFinite:
      return "NaN or infinity";
    case NumberRead::kOutOfRange:
      return "a number beyond the double range";
    default:
      return "not a number";
  }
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

// "FILE:LINE: reason", appended piece by piece: GCC 12 warns (-Wrestrict, a false alarm) on
// `":" + std::to_string(line)` wherever the constructor is inlined.
static std::string DataErrorMessage(const std::string& source, std::size_t line,
                                    const std::string& reason) {
  std::string message = source;
  if (line > 0) message.append(":").append(std::to_string(line));
  return message.append(": ").append(reason);
}

MeasuredDataError::MeasuredDataError(const std::string& source, std::size_t line,
                                     const std::string& reason)
    : std::runtime_error(DataErrorMessage(source, line, reason)), line_(line), reason_(reason) {}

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
  if (raw.size() < options.minimumPoints)
    throw MeasuredDataError(curve.source, 0,
                            std::to_string(raw.size()) + " point" + (raw.size() == 1 ? "" : "s") +
                                " where at least " + std::to_string(options.minimumPoints) +
                                " are needed");
  const auto [lowest, highest] = std::minmax_element(
      raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.V < b.V; });
  if (!raw.empty() && lowest->V == highest->V)
    throw MeasuredDataError(curve.source, 0, "all voltages are equal; a curve needs two or more");

  curve.conventionDetected = !options.convention.has_value();
  curve.fileConvention = options.convention ? *options.convention : DetectConvention(raw);
  if (curve.fileConvention == CurrentConvention::kGenerator)
    for (MeasuredPoint& p : raw) p.I = -p.I;
  curve.points = std::move(raw);
}

}  // namespace

MeasuredCurve ReadMeasuredCurve(std::istream& in, const std::string& source,
                                const MeasuredReadOptions& options) {
  // The whole text, read in blocks up to the limit.
  std::string text;
  char block[1 << 16];
  while (in) {
    in.read(block, sizeof block);
    text.append(block, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxMeasuredBytes)
      throw MeasuredDataError(source, 0,
                              "larger than " + std::to_string(kMaxMeasuredBytes >> 20) +
                                  " MiB, the most a measured curve may take");
  }
  if (in.bad()) throw MeasuredDataError(source, 0, "cannot be read");

  MeasuredCurve curve;
  curve.source = source;
  std::optional<std::size_t> voltageField, currentField;
  double voltageScale = 1.0, currentScale = 1.0;
  bool columnsKnown = false;
  bool listing = true;  // every data line so far has the listing's shape
  std::vector<MeasuredPoint> raw;

  std::size_t lineNumber = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view rawLine(text.data() + at, end - at);
    at = end + 1;
    ++lineNumber;
    if (rawLine.size() > kMaxMeasuredLineBytes)
      throw MeasuredDataError(
          source, lineNumber,
          "a line longer than " + std::to_string(kMaxMeasuredLineBytes) + " bytes");
    std::string_view line = Trim(rawLine);
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = Fields(line);

    if (!columnsKnown) {
      columnsKnown = true;
      if (IsBatchWord(fields.front()))
        throw MeasuredDataError(source, lineNumber,
                                "a velkid-cli batch answer holds the counts of the points, not "
                                "the points; save the listing and read that");
      std::vector<std::size_t> numeric;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        double value = 0.0;
        const NumberRead read = ReadNumber(fields[i], value);
        if (read == NumberRead::kNumber)
          numeric.push_back(i);
        else if (read != NumberRead::kNotNumber)
          throw MeasuredDataError(
              source, lineNumber,
              std::string(NumberProblem(read)) + " in field " + std::to_string(i + 1));
      }
      if (numeric.size() == fields.size()) {
        // No header: the first two numeric columns, volts and amperes.
        if (numeric.size() < 2)
          throw MeasuredDataError(source, lineNumber,
                                  "one column only; a curve needs a voltage and a current");
        voltageField = numeric[0];
        currentField = numeric[1];
      } else {
        listing = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const Column column = ColumnOf(fields[i]);
          if (column.kind == ColumnKind::kNone) continue;
          if (!column.known)
            throw MeasuredDataError(source, lineNumber,
                                    "the unit of column \"" + std::string(Unquote(fields[i])) +
                                        "\" is none of V, mV; A, mA, uA; A/cm2, mA/cm2");
          if (column.kind == ColumnKind::kVoltage && !voltageField) {
            voltageField = i;
            voltageScale = column.scale;
          } else if (column.kind != ColumnKind::kVoltage && !currentField) {
            currentField = i;
            currentScale = column.scale;
            if (column.kind == ColumnKind::kDensity) {
              curve.currentDensity = true;
              currentScale *= options.areaCm2;
            }
          }
        }
        if (!voltageField)
          throw MeasuredDataError(source, lineNumber,
                                  "the header names no voltage column (V or Voltage)");
        if (!currentField)
          throw MeasuredDataError(source, lineNumber,
                                  "the header names no current column (I, Current or J)");
        curve.layout = MeasuredLayout::kHeader;
        continue;
      }
    }

    const std::size_t needed = std::max(*voltageField, *currentField) + 1;
    if (fields.size() < needed)
      throw MeasuredDataError(source, lineNumber,
                              std::to_string(fields.size()) + " field" +
                                  (fields.size() == 1 ? "" : "s") + " where " +
                                  std::to_string(needed) + " are needed");
    MeasuredPoint point;
    point.line = lineNumber;
    const std::array<std::pair<std::size_t, double*>, 2> wanted = {
        {{*voltageField, &point.V}, {*currentField, &point.I}}};
    for (const auto& [field, value] : wanted) {
      const NumberRead read = ReadNumber(fields[field], *value);
      if (read != NumberRead::kNumber)
        throw MeasuredDataError(source, lineNumber,
                                std::string(NumberProblem(read)) + " in field " +
                                    std::to_string(field + 1) + ": \"" +
                                    std::string(fields[field].substr(0, 40)) + "\"");
    }
    point.V *= voltageScale;
    point.I *= currentScale;
    if (!std::isfinite(point.I) || !std::isfinite(point.V))
      throw MeasuredDataError(source, lineNumber, "a value beyond the double range after scaling");
    if (raw.size() == kMaxMeasuredPoints)
      throw MeasuredDataError(source, lineNumber,
                              "more than " + std::to_string(kMaxMeasuredPoints) + " points");
    if (listing && (fields.size() != 2 || !IsVelkidListingLine(rawLine))) listing = false;
    raw.push_back(point);
  }

  if (listing && !raw.empty()) {
    // Velkid's own listing gives its currents in mA.
    curve.layout = MeasuredLayout::kVelkidListing;
    for (MeasuredPoint& p : raw) p.I *= 1e-3;
  }
  SetCurvePoints(curve, std::move(raw), options);
  return curve;
}

MeasuredCurve MeasuredCurveFromPoints(std::vector<MeasuredPoint> points, const std::string& source,
                                      const MeasuredReadOptions& options) {
  if (points.size() > kMaxMeasuredPoints)
    throw MeasuredDataError(source, 0,
                            "more than " + std::to_string(kMaxMeasuredPoints) + " points");
  for (const MeasuredPoint& p : points)
    if (!std::isfinite(p.V) || !std::isfinite(p.I))
      throw MeasuredDataError(source, p.line, "a value that is not a finite number");
  MeasuredCurve curve;
  curve.source = source;
  SetCurvePoints(curve, std::move(points), options);
  return curve;
}

MeasuredCurve ReadMeasuredCurveFile(const std::string& path, const MeasuredReadOptions& options) {
  if (path == "-") return ReadMeasuredCurve(std::cin, "-", options);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw MeasuredDataError(path, 0, "cannot be opened");
  return ReadMeasuredCurve(file, path, options);
}

}  // namespace velkid
