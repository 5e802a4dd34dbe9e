// The batch protocol driving the window's logic with arbitrary command lines.
//
// Input: the bytes split at "\n" into at most 64 lines, each run by one BatchSession as velkid-cli
// runs them. Paths of "save" lines are kept inside a scratch folder of this process: the path
// is put below it with every ".." made "__", so a save can meet a missing folder, a folder as
// target or a new file, but never a file outside.
//
// Bound: the reference scan of a START can take millions of model steps per voltage (the default
// cell takes 500 000 at its first voltage), and every found point costs a dozen number texts.
// Each input gets a budget of kScanBudget scan steps and kPointBudget found points in all: the
// scan below is the exhaustive one, step for step, until either budget is spent, and from then on
// every scan of the input finds no point. So the sweep, the figures, the listing and every failure
// they can raise run as in the program up to that point, and one input costs a few milliseconds.
//
// Checked for every line:
//  - a blank line (or a lone CR) gives no result, any other line exactly one line without a
//    line break;
//  - "bad" lines have two fields, "bad" and a reason; every other result starts with the
//    command word and has at least 12 TAB-separated fields, of which the 11th and 12th (POINTS
//    and LINES) are decimal numbers, and every field after them a message box ("error:",
//    "message:" or "exp:");
//  - CLEAR gives nine empty result texts, no points and no lines;
//  - Save As and a START stopped by a text that does not read keep the nine texts, the points and
//    the lines of the line before;
//  - the exp overflow report appears at most once in a START.
// Crashes, leaks and undefined behaviour are the sanitizers' part.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "model/scan/sweep.h"

namespace {

constexpr std::size_t kMaxLines = 64;
constexpr std::size_t kScanBudget = 3000;
constexpr std::size_t kPointBudget = 40;

// The exhaustive scan until the input's budget of scan steps or of found points is spent.
class BudgetedScanner : public velkid::Scanner {
 public:
  velkid::ScanResult Scan(velkid::CellFields& f, const velkid::RunConstants& rc,
                          velkid::SweepEvents& events) override {
    if (points_ >= kPointBudget) return {false, 0.0};
    const velkid::ScanResult result = steps_.Scan(f, rc, events);
    points_ += result.found;
    return result;
  }

 private:
  velkid::ExhaustiveScanner steps_{kScanBudget};
  std::size_t points_ = 0;
};

std::string gScratch;
std::string gInput;

[[noreturn]] void Fail(const char* what, std::string_view line, std::string_view result) {
  std::fprintf(stderr, "fuzz_batch: %s\n  line: '%.*s'\n  result: '%.*s'\n", what,
               static_cast<int>(line.size()), line.data(), static_cast<int>(result.size()),
               result.data());
  std::abort();
}

// Saves create regular files directly in the scratch folder only (no line can make a folder).
void EmptyScratch() {
  DIR* folder = opendir(gScratch.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") unlink((gScratch + "/" + name).c_str());
  }
  closedir(folder);
}

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    std::size_t tab = line.find('\t', from);
    fields.emplace_back(line.substr(from, tab - from));
    if (tab == std::string_view::npos) return fields;
    from = tab + 1;
  }
}

bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Puts a save path below the scratch folder.
std::string Confined(std::string_view line) {
  std::string path(line.substr(5));
  for (std::size_t at; (at = path.find("..")) != std::string::npos;) path.replace(at, 2, "__");
  return std::string("save\t") + gScratch + "/" + path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A path with a NUL byte makes Qt warn at every save attempt; the refusal is what is checked.
  setenv("QT_LOGGING_RULES", "default.warning=false", 0);
  // A memory file system where there is one: the saves happen at every other input.
  std::string scratch = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  scratch += "/velkid_fuzz_batch_XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) std::abort();
  gScratch = scratch;
  std::atexit([] {
    EmptyScratch();
    rmdir(gScratch.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkid::BatchSession session(std::make_unique<BudgetedScanner>());
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The state shown after the last command: nine texts, points, lines (fresh window: empty, 0, 0).
  std::vector<std::string> state(11, "");
  state[9] = state[10] = "0";
  bool saved = false;
  std::size_t from = 0;
  for (std::size_t count = 0; from <= input.size() && count < kMaxLines; ++count) {
    std::size_t end = input.find('\n', from);
    if (end == std::string_view::npos) end = input.size();
    std::string line(input.substr(from, end - from));
    from = end + 1;
    if (line.starts_with("save\t")) {
      line = Confined(line);
      saved = true;
    }
    const std::string result = session.RunLine(line);

    const bool blank = line.empty() || line == "\r";
    if (blank != result.empty()) Fail("a blank line gives no result, others one", line, result);
    if (blank) continue;
    if (result.find('\n') != std::string::npos) Fail("result holds a line break", line, result);
    const std::vector<std::string> fields = Fields(result);
    if (fields[0] == "bad") {
      if (fields.size() != 2 || fields[1].empty())
        Fail("bad result is not 'bad' and a reason", line, result);
      continue;
    }
    std::string word = line.substr(0, line.find('\t'));
    if (word.ends_with('\r')) word.pop_back();  // the reader drops a CR at the end of the line
    if (fields[0] != word) Fail("result does not start with the command word", line, result);
    if (fields.size() < 12) Fail("result has fewer than 12 fields", line, result);
    if (!IsNumber(fields[10]) || !IsNumber(fields[11]))
      Fail("POINTS or LINES is no number", line, result);
    std::size_t expReports = 0;
    bool refusedText = false;
    for (std::size_t i = 12; i < fields.size(); ++i) {
      const std::string& box = fields[i];
      if (!box.starts_with("error:") && !box.starts_with("message:") && !box.starts_with("exp:"))
        Fail("a field after LINES is no message box", line, result);
      expReports += box.starts_with("exp:");
      refusedText = refusedText || (box.starts_with("error:'") &&
                                    box.ends_with("' は浮動小数点数ではありません."));
    }
    if (expReports > 1) Fail("exp overflow reported more than once in a command", line, result);
    const std::vector<std::string> shown(fields.begin() + 1, fields.begin() + 12);
    if (word == "clear") {
      for (std::size_t i = 0; i < 9; ++i)
        if (!shown[i].empty()) Fail("CLEAR left a result text", line, result);
      if (shown[9] != "0" || shown[10] != "0") Fail("CLEAR left points or lines", line, result);
    }
    if ((word == "save" || refusedText) && shown != state)
      Fail("Save As or a refused text changed what the window shows", line, result);
    state = shown;
  }
  if (saved) EmptyScratch();
  return 0;
}
