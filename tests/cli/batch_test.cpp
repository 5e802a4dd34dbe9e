// The batch protocol of velkid-cli: command lines in, one result line each out.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velkid {
namespace {

// Checks tab-separated command lines against the exact text of their answers, in two ways. The
// table-driven test feeds each row's lines to a new BatchSession and compares only the last
// answer, so earlier lines serve to set up the state. The closing test sends a whole script
// through RunBatch as streams, where it also checks the return value, the line ends and the size
// of the saved file. Both share one start command and its expected result.
const char kDefaultStart[] = "start\t0.5\t0.01\t10\t50000\t1e-13\t1\t300";
// After the command word come nine values and two integers, eleven fields in all. An answer
// without a run keeps the same columns: nine empty fields, then 0 and 0.
const char kDefaultResult[] =
    "start\t0.656\t-4.999\t2.512\t0.531\t-4.731\t0.766\t5.024\t12.865\t50009.968\t984\t984";

// The label becomes the test's name as well as its failure text, so it must stay unique after
// punctuation is replaced. An empty list of lines would leave the result empty and pass against an
// empty lastResult.
struct Exchange {
  const char* label;
  std::vector<std::string> lines;
  std::string lastResult;  // result of the last line
};

class Batch : public testing::TestWithParam<Exchange> {};

TEST_P(Batch, AnswersTheLastLine) {
  const Exchange& row = GetParam();
  // A new session for each row keeps rows independent: a refused start shows the default values
  // only where the row ran kDefaultStart first.
  BatchSession session(ScanMethod::kExhaustive);
  std::string result;
  for (const std::string& line : row.lines) result = session.RunLine(line);
  EXPECT_EQ(result, row.lastResult) << row.label;
}

// A wrong word or field count answers "bad", while a refused value answers under its own command
// with a twelfth field, "error:" or "message:". A trailing tab counts as one more, empty field,
// hence 8 for start and 1 for clear. In the long path row the 13 bytes of "/nonexistent/" and 1987
// letters make up the first 2000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Protocol, Batch,
    testing::Values(
        Exchange{"defaults", {kDefaultStart}, kDefaultResult},
        Exchange{"trailing CR dropped", {std::string(kDefaultStart) + "\r"}, kDefaultResult},
        Exchange{"blank line gives nothing", {""}, ""}, Exchange{"CR alone is blank", {"\r"}, ""},
        Exchange{"clear after start", {kDefaultStart, "clear"}, "clear\t\t\t\t\t\t\t\t\t\t0\t0"},
        Exchange{"clear at start-up", {"clear"}, "clear\t\t\t\t\t\t\t\t\t\t0\t0"},
        Exchange{"refused text keeps the run",
                 {kDefaultStart, "start\tx\t0.01\t10\t50000\t1e-13\t1\t300"},
                 "start\t0.656\t-4.999\t2.512\t0.531\t-4.731\t0.766\t5.024\t12.865\t50009.968\t"
                 "984\t984\terror:'x' は浮動小数点数ではありません."},
        Exchange{"fields are not trimmed",
                 {"start\t0.5\t0.01\t10\t50000\t1e-13\t1\t300\t"},
                 "bad\tstart takes 7 fields (S Jph Rs Rsh Jo n T), got 8"},
        Exchange{"validation message",
                 {"start\t0.5\t0.01\t10\t0\t1e-13\t1\t300"},
                 "start\t\t\t\t\t\t\t\t\t\t0\t0\tmessage:"
                 "計算できません。パラメータを設定し直して下さい。"},
        Exchange{"blanks are not blank",
                 {"   "},
                 "bad\tunknown command (expected start, clear or save)"},
        Exchange{"words are case-sensitive",
                 {"START"},
                 "bad\tunknown command (expected start, clear or save)"},
        Exchange{"clear takes nothing", {"clear\t"}, "bad\tclear takes no fields, got 1"},
        Exchange{"save needs a path", {"save"}, "bad\tsave takes 1 field (a path), got 0"},
        // A field beyond 64 KiB is quoted by its first and last 2000 bytes around "…"; the
        // longest field of a line, wherever it is, reaches its parameter whole.
        Exchange{"long refused text quoted in part",
                 {kDefaultStart,
                  "start\t" + std::string(100000, 'x') + "\t0.01\t10\t50000\t1e-13\t1\t300"},
                 "start\t0.656\t-4.999\t2.512\t0.531\t-4.731\t0.766\t5.024\t12.865\t50009.968\t"
                 "984\t984\terror:'" +
                     std::string(2000, 'x') + "\u2026" + std::string(2000, 'x') +
                     "' は浮動小数点数ではありません."},
        Exchange{"long refused Jo quoted in part",
                 {"start\t0.5\t0.01\t10\t50000\t" + std::string(70000, '7') + "e\t1\t300"},
                 "start\t\t\t\t\t\t\t\t\t\t0\t0\terror:'" + std::string(2000, '7') + "\u2026" +
                     std::string(1999, '7') + "e' は浮動小数点数ではありません."},
        Exchange{"long last field read whole",
                 {"start\t0.5\t0.01\t10\t50000\t1e-13\t1\t" + std::string(100000, ' ') + "300"},
                 kDefaultResult},
        Exchange{"long path quoted in part",
                 {"save\t/nonexistent/" + std::string(100000, 'a')},
                 "save\t\t\t\t\t\t\t\t\t\t0\t0\terror:ファイル /nonexistent/" +
                     std::string(1987, 'a') + "\u2026" + std::string(2000, 'a') +
                     " を作成できません."},
        Exchange{"bad line changes nothing",
                 {kDefaultStart, "frobnicate", "clear\tx"},
                 "bad\tclear takes no fields, got 1"}),
    [](const auto& info) {
      std::string name = info.param.label;
      // GoogleTest accepts only letters, digits and underscores here, so "trailing CR dropped"
      // becomes "trailing_CR_dropped". The cast matters because isalnum is undefined for negative
      // char values.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(Batch, StateCarriesOverAndSaveWritesTheListing) {
  std::string path = testing::TempDir() + "/velkid_batch_save.txt";
  // Five lines go in and four answers come out, as the blank one prints nothing, not even a line
  // end. The path is spliced into a command, so it must hold no tab or line break.
  std::istringstream in(std::string(kDefaultStart) + "\n\nbogus\nsave\t" + path + "\nclear\n");
  std::ostringstream out;
  // The return value is 0 even though one line is answered with "bad".
  EXPECT_EQ(RunBatch(in, out, ScanMethod::kExhaustive), 0);
  std::string saveLine = std::string(kDefaultResult);
  // Save repeats the fields of the run under its own word, which also shows that the bogus line in
  // between left the state alone.
  saveLine.replace(0, 5, "save");
  EXPECT_EQ(out.str(), std::string(kDefaultResult) + "\n" +
                           "bad\tunknown command (expected start, clear or save)\n" + saveLine +
                           "\n" + "clear\t\t\t\t\t\t\t\t\t\t0\t0\n");
  // Binary mode keeps line ends untranslated, so the size compared is the exact number of bytes on
  // disk.
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(bytes.str().size(), 35247u);
}

}  // namespace
}  // namespace velkid
