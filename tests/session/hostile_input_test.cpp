// What users type and paste: parameter texts of a megabyte, with NUL bytes, broken UTF-8,
// full-width digits or thousands of exponent digits, and a listing of 100 MB. Each text gets its
// error report or its value, and the listing is saved and appended to without losing a byte.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "model/arithmetic/fp_environment.h"
#include "model/parameters/str_to_float.h"
#include "output/listing.h"
#include "output/window_texts.h"
#include "session/session.h"
#include "tests/support/file_support.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

constexpr std::size_t kMegabyte = 1 << 20;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

const char kCannotCompute[] = "message:計算できません。パラメータを設定し直して下さい。";
const char kOverflow[] = "error:浮動小数点数のオーバーフロー.";

std::string NotAFloat(const std::string& text) {
  return "error:'" + text + "' は浮動小数点数ではありません.";
}

struct HostileText {
  const char* label;
  std::string text;
  std::optional<double> value;    // the S it gives; none when the text is refused
  const char* refusal = nullptr;  // for a refused text: the overflow report, else not-a-float
  // How the refusal quotes a text beyond 64 KiB: its first and last 2000 bytes around "…".
  std::string quoted = {};
  const std::string& Quoted() const { return quoted.empty() ? text : quoted; }
};

const std::string kEllipsis = "\u2026";

void PrintTo(const HostileText& row, std::ostream* os) { *os << row.label; }

class HostileParameter : public testing::TestWithParam<HostileText> {};

ParameterTexts DefaultTexts() {
  ParameterTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = kStartTexts[i];
  return texts;
}

// After a START with the defaults, the text goes into Edit1 (S); Rs = -1 makes every START that
// reads all seven texts stop at the validation, so no sweep runs.
TEST_P(HostileParameter, GetsItsErrorReportOrItsValue) {
  const HostileText& row = GetParam();
  Session session;
  session.Start(DefaultTexts());
  const std::string listing = session.ListingText();
  ParameterTexts texts = DefaultTexts();
  texts[0] = row.text;
  texts[2] = "-1";
  const RunResult run = session.Start(texts);
  const std::vector<std::string> boxes = StartBoxes(run);
  ASSERT_TRUE(run.refusal);
  if (row.value) {
    EXPECT_EQ(boxes, std::vector<std::string>{kCannotCompute});
    EXPECT_EQ(run.refusal->kind, RefusalKind::kOutOfRange);
    EXPECT_EQ(run.refusal->parameter, Parameter::Rs);
    EXPECT_EQ(session.Fields().S, *row.value);
    EXPECT_EQ(std::signbit(session.Fields().S), std::signbit(*row.value));
    EXPECT_EQ(session.ListingText(), "");
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    // Compared by size and content: a 1 MB message makes a useless failure report.
    const std::string expected = row.refusal ? std::string(row.refusal) : NotAFloat(row.Quoted());
    EXPECT_EQ(boxes[0].size(), expected.size());
    EXPECT_TRUE(boxes[0] == expected) << boxes[0].substr(0, 200);
    EXPECT_EQ(run.refusal->kind,
              row.refusal ? RefusalKind::kBeyondDouble : RefusalKind::kNotANumber);
    EXPECT_EQ(run.refusal->parameter, Parameter::S);
    EXPECT_TRUE(run.refusal->text == row.Quoted()) << "the refused text, whole up to 64 KiB";
    EXPECT_EQ(session.Fields().S, 0.5) << "S keeps its value";
    EXPECT_TRUE(session.ListingText() == listing) << "a refused text keeps the listing";
  }
  EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileParameter,
    testing::Values(
        // A megabyte of digits is beyond the extended range long before its end.
        HostileText{"megabyte of digits", "1" + std::string(kMegabyte, '0'), std::nullopt, nullptr,
                    "1" + std::string(1999, '0') + kEllipsis + std::string(2000, '0')},
        HostileText{"megabyte of blanks around a number",
                    std::string(kMegabyte / 2, ' ') + "0.5" + std::string(kMegabyte / 2, ' '), 0.5},
        // One digit after a megabyte of zeros: divided by 10^1048577, it is 0.
        HostileText{"megabyte of fraction zeros", "0." + std::string(kMegabyte, '0') + "1", 0.0},
        // All digits count in the integer that is accumulated, trailing zeros too: 10^1048576
        // is beyond the extended range although the text means 1.
        HostileText{"one with a megabyte of trailing zeros", "1." + std::string(kMegabyte, '0'),
                    std::nullopt, nullptr,
                    "1." + std::string(1998, '0') + kEllipsis + std::string(2000, '0')},
        HostileText{"megabyte of letters", std::string(kMegabyte, 'x'), std::nullopt, nullptr,
                    std::string(2000, 'x') + kEllipsis + std::string(2000, 'x')},
        // Three-byte characters: neither end cuts one.
        HostileText{"megabyte of kana", Repeat("あ", kMegabyte / 3), std::nullopt, nullptr,
                    Repeat("あ", 666) + kEllipsis + Repeat("あ", 666)},
        HostileText{"NUL after a number", std::string("0.5\0", 4), std::nullopt},
        HostileText{"NUL inside a number", std::string("0\0.5", 4), std::nullopt},
        HostileText{"NUL alone", std::string(1, '\0'), std::nullopt},
        HostileText{"invalid UTF-8 before a number",
                    "\xFF\xFE"
                    "0.5",
                    std::nullopt},
        HostileText{"cut UTF-8 sequence after a number", "0.5\xE3\x81", std::nullopt},
        HostileText{"full-width digits", "０．５", std::nullopt},
        HostileText{"full-width blank",
                    "\u3000"
                    "0.5",
                    std::nullopt},
        HostileText{"thousands of leading exponent zeros", "2e" + std::string(5000, '0') + "3",
                    2000.0},
        HostileText{"thousands of negative exponent zeros", "5e-" + std::string(5000, '0') + "1",
                    0.5},
        HostileText{"thousands of exponent digits", "1e" + std::string(5000, '1'), std::nullopt},
        // 10^4999 is beyond the extended range: the text itself is refused.
        HostileText{"exponent beyond the extended range", "1e4999", std::nullopt},
        // 10^4000 is an extended value: the text reads, storing it overflows.
        HostileText{"exponent beyond the double range", "1e4000", std::nullopt, kOverflow},
        HostileText{"exponent far below the double range", "1e-4999", 0.0}),
    RowName());

// A refused text leaves the arithmetic environment clean for the next store, even when its
// digits overflowed on the way to the character that refuses it.
TEST(HostileParameter, RefusedTextLeavesNoTrappingFlag) {
  for (const std::string& text :
       {"1" + std::string(5000, '0') + "x", "9" + std::string(kMegabyte, '9'),
        std::string(5000, '7') + "." + std::string(5000, '7') + "e-1",
        "1" + std::string(5000, '0') + "e" + std::string(10, '9')}) {
    InstallFpEnvironment();
    EXPECT_THROW(StrToFloat(text, "."), NotANumber) << text.substr(0, 20);
    EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0) << text.substr(0, 20);
  }
}

constexpr std::size_t kListingBytes = 100 * kMegabyte;

// 100 MB as a user might paste it: point lines, Japanese notes, long lines; no final CR LF.
std::string PastedListing() {
  const std::string block =
      "-0.2     -5.00304000002968\r\n測定メモ: 温度 300 K、セル面積 0.5 cm²\r\n" +
      std::string(200, '#') + "\r\n";
  std::string listing = Repeat(block, kListingBytes / block.size());
  listing.resize(kListingBytes - 9);
  return listing + "last note";
}

TEST(HugeListing, IsSavedByteForByte) {
  if (std::string(FileCharsetForCodeset(EnvironmentCodeset())) != "UTF-8")
    GTEST_SKIP() << "the environment's locale writes " << EnvironmentCodeset() << " files";
  Session session;
  const std::string listing = PastedListing();
  const std::string path = testing::TempDir() + "velkid_huge_listing.txt";
  const SaveResult result = session.SaveListing(path, listing);
  EXPECT_TRUE(result.saved) << result.errorReport;
  const std::string saved = ReadBytes(path);
  std::remove(path.c_str());
  EXPECT_EQ(saved.size(), kListingBytes);
  EXPECT_TRUE(saved == listing) << "the saved bytes differ from the listing";
}

// A listing the user pasted is saved as given; START then lists its own lines.
TEST(HugeListing, StartAfterSavingAPastedListingListsItsOwnLines) {
  Session session;
  const std::string path = testing::TempDir() + "velkid_huge_listing_start.txt";
  EXPECT_TRUE(session.SaveListing(path, PastedListing()).saved);
  std::remove(path.c_str());
  const RunResult run = session.Start(DefaultTexts());
  EXPECT_TRUE(StartBoxes(run).empty());
  EXPECT_EQ(session.ListingText().size(), 35247u);
  EXPECT_EQ(session.ListingText().substr(0, 28), "-0.2     -5.00304000002968\r\n");
}

TEST(HugeListing, StoppedStartEmptiesIt) {
  Session session;
  session.Start(DefaultTexts());
  ParameterTexts texts = DefaultTexts();
  texts[3] = "0";
  EXPECT_EQ(StartBoxes(session.Start(texts)), std::vector<std::string>{kCannotCompute});
  EXPECT_EQ(session.ListingText(), "");
}

struct AppendCase {
  const char* label;
  const char* ending;      // what the 100 MB text ends with
  const char* firstAdded;  // what the first point line adds
};

void PrintTo(const AppendCase& row, std::ostream* os) { *os << row.label; }

class HugeListingAppend : public testing::TestWithParam<AppendCase> {};

// The append rule on a text of 100 MB: the text stays as it was, and the lines go after it.
TEST_P(HugeListingAppend, KeepsTheTextAndAddsTheLine) {
  const AppendCase& row = GetParam();
  std::string listing = PastedListing() + row.ending;
  const std::size_t before = listing.size();
  const std::string head = listing.substr(0, 1000);
  const std::string tail = listing.substr(before - 1000);
  AppendPointLine(listing, "0.783000000000001     9.96439507803451");
  EXPECT_EQ(listing.substr(before), row.firstAdded);
  AppendPointLine(listing, "-0.2     -5.00304000002968");
  const std::string second = listing.substr(before + std::string(row.firstAdded).size());
  EXPECT_EQ(second, std::string(row.ending).empty() ? "\r\n-0.2     -5.00304000002968"
                                                    : "-0.2     -5.00304000002968\r\n");
  EXPECT_EQ(listing.substr(0, 1000), head);
  EXPECT_EQ(listing.substr(before - 1000, 1000), tail);
}

INSTANTIATE_TEST_SUITE_P(Endings, HugeListingAppend,
                         testing::Values(AppendCase{"without final line break", "",
                                                    "\r\n0.783000000000001     9.96439507803451"},
                                         AppendCase{"with final line break", "\r\n",
                                                    "0.783000000000001     9.96439507803451\r\n"}),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace velkid
