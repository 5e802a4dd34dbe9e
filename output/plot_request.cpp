/*
 * Writes a plot request as text, one header line and then one line per point, and reads such text
 * back. The reader cuts one line at a time off the front of its view, splits it at single blanks
 * and hands each field to a small parser that yields nothing on a bad field. The first bad line
 * ends the reading with a message that gives its number, so a caller gets either a complete
 * request or a reason, not a partial one.
 */
#include "output/plot_request.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace velkid {
namespace {

// 64 characters hold any double's hexadecimal text ("-1.fffffffffffffp+1023" has 22).
void AppendHex(std::string& out, double value) {
  char digits[64];
  // std::to_chars writes no terminating zero, so the text ends at the pointer it returns.
  out.append(digits,
             std::to_chars(digits, digits + sizeof digits, value, std::chars_format::hex).ptr);
}

// Only the lower-case form PlotRequestText writes.
std::optional<ChartImageFormat> FormatNamed(std::string_view word) {
  const std::optional<ChartImageFormat> format = ChartImageFormat::Named(word);
  // Comparing the name back refuses any other spelling that Named may accept.
  if (!format || format->Name() != word) return std::nullopt;
  return format;
}

// The fields of a line between single blanks; none when a field is empty.
std::optional<std::vector<std::string_view>> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t blank = line.find(' ');
    // With no blank left, blank is npos and the field runs to the end of the line. Two blanks in a
    // row, a blank at either end or an empty line all give an empty field.
    const std::string_view field = line.substr(0, blank);
    if (field.empty()) return std::nullopt;
    fields.push_back(field);
    if (blank == std::string_view::npos) return fields;
    line.remove_prefix(blank + 1);
  }
}

std::optional<int> Side(std::string_view text) {
  int side = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  // The end check refuses trailing characters, as in "345px"; a number too large for int sets
  // error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (side < kMinPlotSide || side > kMaxPlotSide) return std::nullopt;
  return side;
}

// A finite value's text always has its binary exponent ("1p-1"); "inf" and "nan" have none.
std::optional<double> HexNumber(std::string_view text) {
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::hex);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Without this test "0.5" would be read as hexadecimal, giving 5/16 = 0.3125. Infinities and NaN
  // pass as values.
  if (std::isfinite(value) && text.find('p') == std::string_view::npos) return std::nullopt;
  return value;
}

PlotRequestReading Refused(std::string problem) { return {std::nullopt, std::move(problem)}; }

}  // namespace

std::string PlotRequestText(const PlotRequest& request) {
  std::string text = request.format.Name() + ' ';
  text += std::to_string(request.width) + ' ' + std::to_string(request.height);
  text += request.logCurrent ? " log\n" : "\n";
  for (const auto& [x, y] : request.points) {
    AppendHex(text, x);
    text += ' ';
    AppendHex(text, y);
    text += '\n';
  }
  return text;
}

PlotRequestReading ReadPlotRequest(std::string_view text) {
  if (text.size() > kMaxPlotRequestBytes) return Refused("the request is longer than 16 MiB");
  PlotRequest request;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos)
      return Refused("line " + std::to_string(lineNumber) + " has no line end");
    const auto fields = Fields(text.substr(0, newline));
    // The fields stay valid, since this moves only the view and not the characters they point to.
    text.remove_prefix(newline + 1);
    if (lineNumber == 1) {
      // Four fields count only when the last is exactly "log"; any other fourth word makes the
      // whole line fail.
      const bool log = fields && fields->size() == 4 && (*fields)[3] == "log";
      const bool three = fields && (fields->size() == 3 || log);
      const auto format = three ? FormatNamed((*fields)[0]) : std::nullopt;
      const auto width = three ? Side((*fields)[1]) : std::nullopt;
      const auto height = three ? Side((*fields)[2]) : std::nullopt;
      if (!format || !width || !height)
        return Refused(
            "line 1 is not \"FORMAT WIDTH HEIGHT\" or \"FORMAT WIDTH HEIGHT log\" "
            "with sides from " +
            std::to_string(kMinPlotSide) + " to " + std::to_string(kMaxPlotSide));
      request.format = *format;
      request.width = *width;
      request.height = *height;
      request.logCurrent = log;
      continue;
    }
    const bool two = fields && fields->size() == 2;
    const auto x = two ? HexNumber((*fields)[0]) : std::nullopt;
    const auto y = two ? HexNumber((*fields)[1]) : std::nullopt;
    if (!x || !y)
      return Refused("line " + std::to_string(lineNumber) +
                     " is not a point \"V mA\" in hexadecimal floating point");
    request.points.emplace_back(*x, *y);
  }
  // Only an empty text gets here with no line counted; a header alone is a valid request without
  // points.
  if (lineNumber == 0) return Refused("the request is empty");
  return {std::move(request), {}};
}

}  // namespace velkid
