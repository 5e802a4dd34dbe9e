#include "cli/batch.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "output/listing.h"
#include "output/messages.h"

namespace velkid {
namespace {

// The field `index` (0 = the command word) of a TAB-separated line.
std::string_view Field(std::string_view line, std::size_t index) {
  std::size_t from = 0;
  for (; index > 0; --index) from = line.find('\t', from) + 1;
  return line.substr(from, line.find('\t', from) - from);
}

// The fields 1 .. count of a line of exactly that many TABs. The longest becomes the line itself,
// cut down in place, and the others are copied: a line costs no more memory than its own length
// however long one of its fields is.
template <std::size_t count>
std::array<std::string, count> TakeFields(std::string& line) {
  std::array<std::string_view, count> views;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    views[i] = Field(line, i + 1);
    if (views[i].size() > views[longest].size()) longest = i;
  }
  std::array<std::string, count> fields;
  for (std::size_t i = 0; i < count; ++i)
    if (i != longest) fields[i] = views[i];
  const std::size_t from = static_cast<std::size_t>(views[longest].data() - line.data());
  const std::size_t length = views[longest].size();
  line.erase(from + length);
  line.erase(0, from);
  fields[longest] = std::move(line);
  line = std::string();
  return fields;
}

}  // namespace

std::vector<std::string> StartBoxes(const RunResult& result) {
  std::vector<std::string> boxes;
  if (result.expOverflowReports > 0) boxes.push_back(std::string("exp:") + kMsgExpOverflow);
  if (const std::optional<EndReport> end = EndReportOf(result))
    boxes.push_back((end->isError ? "error:" : "message:") + end->text);
  return boxes;
}

BatchSession::BatchSession(ScanMethod method) : session_(method) {}

BatchSession::BatchSession(std::unique_ptr<Scanner> scanner) : session_(std::move(scanner)) {}

std::string BatchSession::RunLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return "";
  // The fields are counted before any is copied: a line of many fields costs no more memory
  // than the line itself, and only a command with the right number of fields takes copies.
  const std::size_t arguments =
      static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
  const std::string_view word = Field(line, 0);
  if (word == "start") {
    if (arguments != 7)
      return "bad\tstart takes 7 fields (S Jph Rs Rsh Jo n T), got " + std::to_string(arguments);
    const ParameterTexts texts = TakeFields<kParameterCount>(line);
    return ResultLine("start", StartBoxes(session_.Start(texts)));
  } else if (word == "clear") {
    if (arguments != 0) return "bad\tclear takes no fields, got " + std::to_string(arguments);
    session_.Clear();
    return ResultLine("clear", {});
  } else if (word == "save") {
    if (arguments != 1) return "bad\tsave takes 1 field (a path), got " + std::to_string(arguments);
    std::string path = std::move(TakeFields<1>(line)[0]);
    const SaveResult saved = session_.SaveListing(std::move(path));
    if (saved.saved) return ResultLine("save", {});
    return ResultLine("save", {"error:" + saved.errorReport});
  }
  return "bad\tunknown command (expected start, clear or save)";
}

std::string BatchSession::ResultLine(const std::string& word,
                                     const std::vector<std::string>& boxes) const {
  // Built in place, each field after its own TAB, without a temporary per field: a message box
  // quoting a long parameter text is copied once, into the line. (As "\t" + field, GCC 12 at -O3
  // also warns of a memcpy overlap (-Wrestrict) that cannot happen.)
  std::string result = word;
  auto field = [&result](std::string_view text) {
    result += '\t';
    result += text;
  };
  for (const FigureResult& figure : session_.Figures()) field(figure.text);
  field(std::to_string(session_.PlottedPoints()));
  field(std::to_string(CountListingLines(session_.ListingText())));
  for (const std::string& box : boxes) field(box);
  return result;
}

int RunBatch(std::istream& in, std::ostream& out, ScanMethod method) {
  BatchSession session(method);
  std::string line;
  while (std::getline(in, line)) {
    std::string result = session.RunLine(std::move(line));
    line = std::string();
    if (!result.empty()) out << result << '\n' << std::flush;
    // An answer that cannot be written is lost: stop before running more commands blind.
    if (!out) return 1;
  }
  return 0;
}

}  // namespace velkid
