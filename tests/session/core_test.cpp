// START, CLEAR and Save As through the session, on the worked cells: the nine result texts, the
// plotted points, the listing lines and the message boxes after each command, and the typed
// result of START.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "model/scan/fast_scan.h"
#include "model/scan/scan_bound.h"
#include "output/messages.h"
#include "session/session.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

using Texts = std::array<std::string, 7>;
using Results = std::array<std::string, 9>;

const Texts kDefaults = {"0.5", "0.01", "10", "50000", "1e-13", "1", "300"};
const Results kDefaultResults = {"0.656", "-4.999", "2.512",  "0.531",    "-4.731",
                                 "0.766", "5.024",  "12.865", "50009.968"};

Texts With(std::initializer_list<std::pair<int, const char*>> changes) {
  Texts texts = kDefaults;
  for (auto [index, text] : changes) texts[index] = text;
  return texts;
}

// A session and what a face shows of it: the result texts, the plotted points, the listing, and
// the message boxes of the last command as the batch protocol writes them.
struct Front {
  explicit Front(std::unique_ptr<Scanner> scanner = MakeScanner(ScanMethod::kFast))
      : session(std::move(scanner)) {}
  void Start(const Texts& texts) {
    run = session.Start(texts);
    boxes = StartBoxes(run);
  }
  Results ResultTexts() const {
    Results texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = session.Figures()[i].text;
    return texts;
  }
  std::size_t Points() const { return session.PlottedPoints(); }
  const std::string& Listing() const { return session.ListingText(); }

  Session session;
  RunResult run;
  std::vector<std::string> boxes;
};

struct WorkedRun {
  const char* label;
  std::vector<Texts> before;  // STARTs run first, from a fresh window
  Texts texts;                // the START under test
  Results results;
  std::size_t points;  // kAnyCount where the worked example gives no count
  std::vector<std::string> boxes;
};

constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

void PrintTo(const WorkedRun& row, std::ostream* os) { *os << row.label; }

class StartRun : public testing::TestWithParam<WorkedRun> {};

TEST_P(StartRun, EndsWithTheWorkedTextsPointsAndBoxes) {
  const WorkedRun& row = GetParam();
  Front session;
  for (const Texts& texts : row.before) session.Start(texts);
  session.Start(row.texts);
  EXPECT_EQ(session.ResultTexts(), row.results);
  if (row.points != kAnyCount) {
    EXPECT_EQ(session.Points(), row.points);
  }
  EXPECT_EQ(session.boxes, row.boxes);
}

const char kZeroDivide[] = "error:0 による浮動小数点数除算.";
const char kInvalid[] = "error:不正な浮動小数点数演算命令.";

INSTANTIATE_TEST_SUITE_P(
    WorkedCells, StartRun,
    testing::Values(
        WorkedRun{"defaults", {}, kDefaults, kDefaultResults, 984, {}},
        WorkedRun{"defaults twice", {kDefaults}, kDefaults, kDefaultResults, 984, {}},
        // The old Isc lets the points at negative voltages into the maximum-power rule.
        WorkedRun{"low shunt after defaults",
                  {kDefaults},
                  With({{1, "0.005"}, {3, "100"}}),
                  {"0.261", "-2.273", "0.818", "-0.2", "-4.091", "1.379", "1.636", "51.022", "110"},
                  kAnyCount,
                  {}},
        WorkedRun{
            "low shunt fresh",
            {},
            With({{1, "0.005"}, {3, "100"}}),
            {"0.261", "-2.273", "0.142", "0.125", "-1.136", "0.239", "0.284", "51.022", "110"},
            kAnyCount,
            {}},
        // No found current lies within 0.1 mA of zero: Voc stays 0 and FF divides by zero.
        WorkedRun{"Voc window missed fresh",
                  {},
                  With({{1, "0.022"}, {2, "0"}}),
                  {"", "-11", "6.247", "0.593", "-10.534", "", "", "1.69", "49999.995"},
                  kAnyCount,
                  {kZeroDivide}},
        WorkedRun{
            "Voc window missed after defaults",
            {kDefaults},
            With({{1, "0.022"}, {2, "0"}}),
            {"0.656", "-11", "6.247", "0.593", "-10.534", "0.866", "12.493", "1.69", "49999.995"},
            kAnyCount,
            {}},
        // The scan starts at the 0.01 A ceiling: no point at all.
        WorkedRun{"no point fresh", {}, With({{1, "-0.01"}}), {}, 0, {kInvalid}},
        // A start far above the ceiling, where one step of 1e-08 A rounds away: nothing to scan,
        // so nothing is refused either.
        WorkedRun{"no point from a start that cannot advance",
                  {},
                  With({{1, "-1e9"}}),
                  {},
                  0,
                  {kInvalid}},
        WorkedRun{"no point after defaults",
                  {kDefaults},
                  With({{1, "-0.01"}}),
                  {"0.656", "-4.999", "2.512", "0.531", "-4.731", "0", "0", "12.865", "50009.968"},
                  0,
                  {}},
        // Every found current from the second point on is the same double: the Rsc chord
        // divides by zero at the 201st voltage.
        WorkedRun{"flat currents",
                  {},
                  With({{3, "1e30"}, {4, "1e-20"}}),
                  {"", "-5", "0", "0", "-5", "", "", "", ""},
                  201,
                  {kZeroDivide}}),
    RowName());

// Points are counted above; the listing has one line less than the plot only when START ended
// between plotting a point and listing it.
TEST(Start, FailingRscChordPlotsThePointButDoesNotListIt) {
  Front session;
  session.Start(With({{3, "1e30"}, {4, "1e-20"}}));
  EXPECT_EQ(session.Points(), 201u);
  EXPECT_EQ(session.Listing().size() - session.Listing().find_last_of('\n'), 1u);
  std::size_t lines = 0;
  for (char c : session.Listing()) lines += c == '\n';
  EXPECT_EQ(lines, 200u);
}

TEST(Start, DefaultListingHasTheWorkedLines) {
  Front session;
  session.Start(kDefaults);
  const std::string& listing = session.Listing();
  EXPECT_EQ(listing.size(), 35247u);
  EXPECT_EQ(listing.substr(0, 28), "-0.2     -5.00304000002968\r\n");
  EXPECT_NE(listing.find("\r\n1.59594559789866E-16     -4.99902019168005\r\n"), std::string::npos);
  EXPECT_EQ(listing.substr(listing.size() - 40), "0.783000000000001     9.96439507803451\r\n");
}

struct RefusedRun {
  const char* label;
  Texts texts;
  std::string box;
  double S, Rsh;  // fields afterwards
  std::size_t points;
};

void PrintTo(const RefusedRun& row, std::ostream* os) { *os << row.label; }

class Refusal : public testing::TestWithParam<RefusedRun> {};

// After a default run: a text that does not read keeps the curve and the listing; a value that
// fails the check empties them; in both the result boxes keep their texts.
TEST_P(Refusal, KeepsOrEmptiesThePreviousRun) {
  const RefusedRun& row = GetParam();
  Front session;
  session.Start(kDefaults);
  session.Start(row.texts);
  EXPECT_EQ(session.boxes, std::vector<std::string>{row.box}) << row.label;
  EXPECT_EQ(session.session.Fields().S, row.S) << row.label;
  EXPECT_EQ(session.session.Fields().Rsh, row.Rsh) << row.label;
  EXPECT_EQ(session.Points(), row.points) << row.label;
  EXPECT_EQ(session.Listing().empty(), row.points == 0) << row.label;
  EXPECT_EQ(session.ResultTexts(), kDefaultResults) << row.label;
  if (row.points == 0) {
    EXPECT_EQ(session.session.Fields().Pmax, 0.0) << row.label;
  }
}

const char kCannot[] = "message:計算できません。パラメータを設定し直して下さい。";

INSTANTIATE_TEST_SUITE_P(
    Texts, Refusal,
    testing::Values(RefusedRun{"empty Jo", With({{0, "0.7"}, {3, "100"}, {4, ""}}),
                               "error:'' は浮動小数点数ではありません.", 0.7, 100, 984},
                    RefusedRun{"letters in S", With({{0, "abc"}}),
                               "error:'abc' は浮動小数点数ではありません.", 0.5, 50000, 984},
                    RefusedRun{"S beyond double", With({{0, "1e400"}}),
                               "error:浮動小数点数のオーバーフロー.", 0.5, 50000, 984},
                    RefusedRun{"zero shunt", With({{3, "0"}}), kCannot, 0.5, 0, 0},
                    RefusedRun{"negative zero shunt", With({{3, "-0"}}), kCannot, 0.5, -0.0, 0},
                    RefusedRun{"negative Rs", With({{2, "-1"}}), kCannot, 0.5, 50000, 0},
                    RefusedRun{"zero T", With({{6, "0"}}), kCannot, 0.5, 50000, 0},
                    RefusedRun{"tiny S reads as 0", With({{0, "1e-400"}}), kCannot, 0.0, 50000, 0},
                    // 1e-08 vanishes against a scan start of -2e8 A: the scan could never end.
                    RefusedRun{"scan cannot advance", With({{0, "1e10"}}), kCannot, 1e10, 50000, 0},
                    // Istart = -(Jph * S * 2) beyond the double range.
                    RefusedRun{"Istart overflows", With({{0, "1e300"}, {1, "1e300"}}),
                               "error:浮動小数点数のオーバーフロー.", 1e300, 50000, 0}),
    RowName());

TEST(Start, NegativeZeroSeriesResistanceIsAccepted) {
  Front session;
  session.Start(With({{2, "-0"}, {1, "0.022"}}));
  EXPECT_TRUE(session.boxes.empty() || session.boxes[0].rfind("message:", 0) != 0);
  EXPECT_GT(session.Points(), 0u);
}

// The scan meets the exp overflow threshold at thousands of steps; the report appears once.
TEST(Start, ExpOverflowIsReportedOncePerRun) {
  Front session;
  Texts texts = With({{1, "-0.0099999"}, {5, "0.01"}});
  for (int run = 0; run < 2; ++run) {
    session.Start(texts);
    std::size_t reports = 0;
    for (const std::string& box : session.boxes) reports += box == "exp:exp: OVERFLOW error";
    EXPECT_EQ(reports, 1u) << "run " << run;
  }
}

// The parameter sets that stepped for minutes: the exhaustive scan's outcome (points, then the
// message box) now comes at once.
struct SlowRun {
  const char* label;
  Texts texts;
  std::size_t points;
  std::vector<std::string> boxes;
};

void PrintTo(const SlowRun& row, std::ostream* os) { *os << row.label; }

class FormerlySlowStart : public testing::TestWithParam<SlowRun> {};

TEST_P(FormerlySlowStart, EndsAsTheExhaustiveScanDoes) {
  const SlowRun& row = GetParam();
  Front session;
  session.Start(row.texts);
  EXPECT_EQ(session.Points(), row.points);
  EXPECT_EQ(session.boxes, row.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FormerlySlowStart,
    testing::Values(
        SlowRun{"Jo -1e-13", With({{4, "-1e-13"}}), 601, {kZeroDivide}},
        SlowRun{"Rs 1e308", With({{2, "1e308"}}), 0, {"exp:exp: OVERFLOW error", kInvalid}},
        SlowRun{"Jo 1e308", With({{4, "1e308"}}), 0, {"error:浮動小数点数のオーバーフロー."}}),
    RowName());

// The fast scan, but the third scan of its life is refused as one beyond the stepping limit.
class RefusesThirdScan : public Scanner {
 public:
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override {
    if (++scans_ == 3) throw ScanRefused();
    return fast_.Scan(f, rc, events);
  }
  void StartSweep() override { fast_.StartSweep(); }

 private:
  FastScanner fast_;
  int scans_ = 0;
};

// A scan that would step beyond the limit of a sweep ends START with the plain refusal of the
// parameters; what the sweep plotted and listed before stays.
TEST(Start, SteppingLimitEndsTheRunWithThePlainRefusal) {
  Front front(std::make_unique<RefusesThirdScan>());
  front.Start(kDefaults);
  EXPECT_EQ(front.boxes, std::vector<std::string>{std::string("message:") + kMsgCannotCompute});
  EXPECT_EQ(front.Points(), 2u);
  EXPECT_EQ(std::count(front.Listing().begin(), front.Listing().end(), '\n'), 2);
  ASSERT_TRUE(front.run.refusal);
  EXPECT_EQ(front.run.refusal->kind, RefusalKind::kUndecidable);
  EXPECT_FALSE(front.run.refusal->parameter);

  // The next START runs in a clean environment and finishes.
  front.Start(kDefaults);
  EXPECT_TRUE(front.boxes.empty());
  EXPECT_EQ(front.Points(), 984u);
}

TEST(Clear, EmptiesResultsPlotAndListingButKeepsFields) {
  Front session;
  session.Start(kDefaults);
  session.session.Clear();
  EXPECT_EQ(session.ResultTexts(), Results{});
  EXPECT_EQ(session.Points(), 0u);
  EXPECT_TRUE(session.Listing().empty());
  EXPECT_NEAR(session.session.Fields().Voc, 0.656, 1e-12);  // the accumulated sweep voltage
  EXPECT_EQ(session.session.Fields().V, 1.6009999999999347);
}

TEST(SaveAs, StoresTheNameEvenWhenWritingFails) {
  Front session;
  session.Start(kDefaults);
  std::string missing = testing::TempDir() + "/no/such/folder/out.txt";
  SaveResult saved = session.session.SaveListing(missing);
  EXPECT_EQ(session.session.FileName(), missing);
  EXPECT_FALSE(saved.saved);
  EXPECT_EQ(saved.errorReport, "ファイル " + missing + " を作成できません.");

  std::string good = testing::TempDir() + "/velkid_core_save.txt";
  saved = session.session.SaveListing(good);
  EXPECT_TRUE(saved.saved);
  EXPECT_EQ(saved.errorReport, "");
  std::ifstream in(good, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), session.Listing());
}

}  // namespace
}  // namespace velkid
