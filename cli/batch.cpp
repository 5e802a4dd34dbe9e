#include "cli/batch.h"

#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "output/listing.h"

namespace velkid {
namespace {

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

}  // namespace

BatchSession::BatchSession(ScanMethod method) : core_(view_, method) {}

BatchSession::BatchSession(std::unique_ptr<Scanner> scanner) : core_(view_, std::move(scanner)) {}

std::string BatchSession::RunLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return "";
  std::vector<std::string> fields = SplitFields(line);
  const std::string& word = fields[0];
  const std::size_t arguments = fields.size() - 1;
  view_.boxes.clear();
  if (word == "start") {
    if (arguments != 7)
      return "bad\tstart takes 7 fields (S Jph Rs Rsh Jo n T), got " + std::to_string(arguments);
    for (int i = 0; i < 7; ++i) view_.edits[i] = fields[i + 1];
    core_.Button1Click();
  } else if (word == "clear") {
    if (arguments != 0) return "bad\tclear takes no fields, got " + std::to_string(arguments);
    core_.Button2Click();
  } else if (word == "save") {
    if (arguments != 1) return "bad\tsave takes 1 field (a path), got " + std::to_string(arguments);
    core_.SaveAs(fields[1]);
  } else {
    return "bad\tunknown command (expected start, clear or save)";
  }
  return ResultLine(word);
}

std::string BatchSession::ResultLine(const std::string& word) const {
  // Each field is appended after its own TAB rather than as "\t" + field: GCC 12 at -O3 warns of a
  // memcpy overlap (-Wrestrict) in the inlined concatenation that cannot happen.
  std::string result = word;
  auto field = [&result](const std::string& text) {
    result += '\t';
    result += text;
  };
  for (const std::string& text : view_.results) field(text);
  field(std::to_string(view_.points));
  field(std::to_string(CountListingLines(view_.listing)));
  for (const std::string& box : view_.boxes) field(box);
  return result;
}

int RunBatch(std::istream& in, std::ostream& out, ScanMethod method) {
  BatchSession session(method);
  std::string line;
  while (std::getline(in, line)) {
    std::string result = session.RunLine(line);
    if (!result.empty()) out << result << '\n' << std::flush;
  }
  return 0;
}

}  // namespace velkid
