// The typed result of START: why parameters were refused, where an error ended the run, which
// figures this START wrote and which it left from an earlier one, and the numbers behind the
// texts. Two sessions on two threads compute exactly what they compute one after the other.
#include "session/session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/window_texts.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

ParameterTexts With(std::initializer_list<std::pair<Parameter, const char*>> changes) {
  ParameterTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = kStartTexts[i];
  for (auto [parameter, text] : changes) texts[static_cast<std::size_t>(parameter)] = text;
  return texts;
}

struct RefusalRow {
  const char* label;
  ParameterTexts texts;
  RefusalKind kind;
  std::optional<Parameter> parameter;
  const char* text;     // the refused text kept, for the kinds that keep one
  bool parametersRead;  // the earlier curve was replaced by this START's (empty) one
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.label; }

class RefusedStart : public testing::TestWithParam<RefusalRow> {};

// After a START with the defaults, so that what a refusal keeps shows.
TEST_P(RefusedStart, SaysWhichParameterAndWhy) {
  const RefusalRow& row = GetParam();
  Session session;
  session.Start(With({}));
  const RunResult run = session.Start(row.texts);
  ASSERT_TRUE(run.refusal);
  EXPECT_FALSE(run.error);
  EXPECT_FALSE(run.Completed());
  EXPECT_EQ(run.refusal->kind, row.kind);
  EXPECT_EQ(run.refusal->parameter, row.parameter);
  EXPECT_EQ(run.refusal->text, row.text);
  EXPECT_EQ(run.parametersRead, row.parametersRead);
  EXPECT_TRUE(run.points.empty());
  EXPECT_EQ(session.PlottedPoints(), row.parametersRead ? 0u : 984u);
  for (Figure figure : kFigures) {
    EXPECT_FALSE(run[figure].computed) << FigureIndex(figure);
    EXPECT_TRUE(run[figure].value) << "the earlier START's figure stays, with its value";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedStart,
    testing::Values(
        RefusalRow{"letters in Jo", With({{Parameter::Jo, "1e-13x"}}), RefusalKind::kNotANumber,
                   Parameter::Jo, "1e-13x", false},
        // The first text that does not read is the one refused; the later ones are not read.
        RefusalRow{"two unreadable texts", With({{Parameter::Rs, ""}, {Parameter::T, "K"}}),
                   RefusalKind::kNotANumber, Parameter::Rs, "", false},
        RefusalRow{"S beyond the double range", With({{Parameter::S, "1e400"}}),
                   RefusalKind::kBeyondDouble, Parameter::S, "1e400", false},
        RefusalRow{"n beyond the double range", With({{Parameter::n, "-2e308"}}),
                   RefusalKind::kBeyondDouble, Parameter::n, "-2e308", false},
        // Rsh is checked first, then Rs, T and S.
        RefusalRow{"zero shunt and zero area", With({{Parameter::S, "0"}, {Parameter::Rsh, "0"}}),
                   RefusalKind::kOutOfRange, Parameter::Rsh, "", true},
        RefusalRow{"negative Rs and zero T", With({{Parameter::Rs, "-1"}, {Parameter::T, "0"}}),
                   RefusalKind::kOutOfRange, Parameter::Rs, "", true},
        RefusalRow{"zero T and negative S", With({{Parameter::T, "0"}, {Parameter::S, "-1"}}),
                   RefusalKind::kOutOfRange, Parameter::T, "", true},
        RefusalRow{"area that reads as 0", With({{Parameter::S, "1e-400"}}),
                   RefusalKind::kOutOfRange, Parameter::S, "", true},
        RefusalRow{"shunt not a number after reading", With({{Parameter::Rsh, "-0"}}),
                   RefusalKind::kOutOfRange, Parameter::Rsh, "", true},
        // 1e-08 vanishes against a first scan start of -2e8 A.
        RefusalRow{"scan cannot advance", With({{Parameter::S, "1e10"}}), RefusalKind::kUndecidable,
                   std::nullopt, "", true}),
    RowName());

struct ErrorRow {
  const char* label;
  ParameterTexts texts;
  FpErrorKind kind;
  ErrorSite site;
  std::optional<Figure> figure;
  std::optional<double> voltage;
  std::size_t points, listed;
  int expReports;
};

void PrintTo(const ErrorRow& row, std::ostream* os) { *os << row.label; }

class FailedStart : public testing::TestWithParam<ErrorRow> {};

TEST_P(FailedStart, SaysWhatAndWhere) {
  const ErrorRow& row = GetParam();
  Session session;
  const RunResult run = session.Start(row.texts);
  ASSERT_TRUE(run.error);
  EXPECT_FALSE(run.refusal);
  EXPECT_TRUE(run.parametersRead);
  EXPECT_EQ(run.error->kind, row.kind);
  EXPECT_EQ(run.error->site, row.site);
  EXPECT_EQ(run.error->figure, row.figure);
  EXPECT_EQ(run.error->voltage, row.voltage);
  EXPECT_EQ(run.points.size(), row.points);
  EXPECT_EQ(run.listedPoints, row.listed);
  EXPECT_EQ(run.expOverflowReports, row.expReports);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailedStart,
    testing::Values(
        ErrorRow{"I0 beyond the double range",
                 With({{Parameter::S, "10"}, {Parameter::Jo, "1e308"}}), FpErrorKind::kOverflow,
                 ErrorSite::kSaturationCurrent, std::nullopt, std::nullopt, 0, 0, 0},
        ErrorRow{"Istart beyond the double range",
                 With({{Parameter::S, "1e300"}, {Parameter::Jph, "1e300"}}), FpErrorKind::kOverflow,
                 ErrorSite::kScanStart, std::nullopt, std::nullopt, 0, 0, 0},
        // n = 0 divides ExpArg by zero at the first step.
        ErrorRow{"n zero", With({{Parameter::n, "0"}}), FpErrorKind::kZeroDivide,
                 ErrorSite::kScanStep, std::nullopt, -0.2, 0, 0, 0},
        // No found current lies within 0.1 mA of zero: Voc stays 0 and FF divides by zero.
        ErrorRow{"Voc window missed", With({{Parameter::Jph, "0.022"}, {Parameter::Rs, "0"}}),
                 FpErrorKind::kZeroDivide, ErrorSite::kFigure, Figure::FF, std::nullopt, 893, 893,
                 0},
        // No point at all: FF is 0 / 0.
        ErrorRow{"no point", With({{Parameter::Jph, "-0.01"}}), FpErrorKind::kInvalid,
                 ErrorSite::kFigure, Figure::FF, std::nullopt, 0, 0, 0},
        // Every found current from the second point on is the same double: the Rsc chord
        // divides by zero at the 201st point, which is plotted but not listed.
        ErrorRow{"flat currents", With({{Parameter::Rsh, "1e30"}, {Parameter::Jo, "1e-20"}}),
                 FpErrorKind::kZeroDivide, ErrorSite::kFigure, Figure::Rsc, 1.5959455978986625e-16,
                 201, 200, 0},
        // exp overflows at the first step and infinity times I0 = 0 is invalid there.
        ErrorRow{"exp overflow, then invalid at the step",
                 With({{Parameter::Rs, "100"}, {Parameter::Jo, "0"}, {Parameter::n, "0.01"}}),
                 FpErrorKind::kInvalid, ErrorSite::kScanStep, std::nullopt, -0.2, 0, 0, 1},
        // Every step overflows exp and finds nothing; FF is 0 / 0 after the sweep.
        ErrorRow{"exp overflow at every step", With({{Parameter::Rs, "1e308"}}),
                 FpErrorKind::kInvalid, ErrorSite::kFigure, Figure::FF, std::nullopt, 0, 0, 1}),
    RowName());

TEST(FiguresOfAStart, AreMarkedComputedOrCarriedOver) {
  Session session;
  const RunResult defaults = session.Start(With({}));
  ASSERT_TRUE(defaults.Completed());
  for (Figure figure : kFigures) EXPECT_TRUE(defaults[figure].computed) << FigureIndex(figure);

  // No current within 0.1 mA of zero: Voc keeps the defaults' text and value, and FF is formed
  // with that old Voc; every other box is this START's.
  const RunResult missed = session.Start(With({{Parameter::Jph, "0.022"}, {Parameter::Rs, "0"}}));
  ASSERT_TRUE(missed.Completed());
  EXPECT_FALSE(missed[Figure::Voc].computed);
  EXPECT_EQ(missed[Figure::Voc].text, "0.656");
  EXPECT_EQ(missed[Figure::Voc].value, defaults[Figure::Voc].value);
  for (Figure figure : kFigures) {
    if (figure != Figure::Voc) {
      EXPECT_TRUE(missed[figure].computed) << FigureIndex(figure);
    }
  }
  EXPECT_EQ(missed[Figure::Isc].text, "-11");
  EXPECT_EQ(missed[Figure::FF].text, "0.866");

  // A START that ends at its first step leaves every box from the START before.
  const RunResult failed = session.Start(With({{Parameter::n, "0"}}));
  ASSERT_TRUE(failed.error);
  for (Figure figure : kFigures) {
    EXPECT_FALSE(failed[figure].computed) << FigureIndex(figure);
    EXPECT_EQ(failed[figure].text, missed[figure].text) << FigureIndex(figure);
    EXPECT_EQ(failed[figure].value, missed[figure].value) << FigureIndex(figure);
  }

  session.Clear();
  for (const FigureResult& box : session.Figures()) {
    EXPECT_EQ(box.text, "");
    EXPECT_FALSE(box.value);
    EXPECT_FALSE(box.computed);
  }
}

// The numbers behind the texts are the fields, in V, A, W, a fraction and Ohm, not the mA, mW
// and % of the texts.
TEST(FiguresOfAStart, CarryTheFieldsInTheirOwnUnits) {
  Session session;
  const RunResult run = session.Start(With({}));
  const CellFields& f = session.Fields();
  const std::pair<Figure, double> fields[] = {
      {Figure::Voc, f.Voc},   {Figure::Isc, f.Isc},   {Figure::Pmax, f.Pmax},
      {Figure::Vmax, f.Vmax}, {Figure::Imax, f.Imax}, {Figure::FF, f.FF},
      {Figure::Eta, f.Eta},   {Figure::Roc, f.Roc},   {Figure::Rsc, f.Rsc}};
  for (auto [figure, field] : fields) {
    ASSERT_TRUE(run[figure].value) << FigureIndex(figure);
    EXPECT_EQ(*run[figure].value, field) << FigureIndex(figure);
  }
  EXPECT_NEAR(*run[Figure::Isc].value, -0.004999, 1e-6);  // A; the box shows -4.999 mA
  EXPECT_NEAR(*run[Figure::Pmax].value, 0.002512, 1e-6);  // W; the box shows 2.512 mW
  EXPECT_NEAR(*run[Figure::Eta].value, 0.05024, 1e-5);    // the box shows 5.024 %
  EXPECT_EQ(run.points.size(), 984u);
  EXPECT_EQ(run.listedPoints, 984u);
  EXPECT_EQ(run.points[0].line, "-0.2     -5.00304000002968");
  EXPECT_EQ(run.points[0].plotmA, -5.0030400000296758);
}

TEST(ExpOverflow, IsOneReportPerStart) {
  Session session;
  for (int start = 0; start < 2; ++start) {
    const RunResult run =
        session.Start(With({{Parameter::Jph, "-0.0099999"}, {Parameter::n, "0.01"}}));
    EXPECT_EQ(run.expOverflowReports, 1) << "start " << start;
  }
  EXPECT_EQ(session.Start(With({})).expOverflowReports, 0);
}

// The end reports the window shows, made from the result alone.
TEST(EndReport, IsTheWindowsMessage) {
  Session session;
  EXPECT_FALSE(EndReportOf(session.Start(With({}))));
  const std::optional<EndReport> unreadable =
      EndReportOf(session.Start(With({{Parameter::T, "abc"}})));
  ASSERT_TRUE(unreadable);
  EXPECT_TRUE(unreadable->isError);
  EXPECT_EQ(unreadable->text, "'abc' は浮動小数点数ではありません.");
  const std::optional<EndReport> beyond =
      EndReportOf(session.Start(With({{Parameter::T, "1e999"}})));
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->isError);
  EXPECT_EQ(beyond->text, "浮動小数点数のオーバーフロー.");
  const std::optional<EndReport> refused = EndReportOf(session.Start(With({{Parameter::T, "0"}})));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->isError);
  EXPECT_EQ(refused->text, "計算できません。パラメータを設定し直して下さい。");
  const std::optional<EndReport> failed = EndReportOf(session.Start(With({{Parameter::n, "0"}})));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->isError);
  EXPECT_EQ(failed->text, "0 による浮動小数点数除算.");
}

// Everything a START shows, for comparing two runs.
std::string Shown(const Session& session, const RunResult& run) {
  std::string shown = session.ListingText();
  for (const FigureResult& box : run.figures) shown += "|" + box.text;
  for (const RunPoint& point : run.points)
    shown += "|" + std::to_string(std::bit_cast<std::uint64_t>(point.plotmA));
  return shown;
}

// Two sessions on two threads, each pressing START again and again with its own cells: every
// START shows exactly what it shows when the sessions run one after the other.
TEST(TwoSessions, OnTwoThreadsShowWhatEachShowsAlone) {
  const std::vector<ParameterTexts> firstCells = {With({}), With({{Parameter::Jo, "-1e-13"}}),
                                                  With({{Parameter::n, "1.5"}})};
  const std::vector<ParameterTexts> secondCells = {
      With({{Parameter::S, "243"},
            {Parameter::Jph, "0.04"},
            {Parameter::Rs, "0.001"},
            {Parameter::Rsh, "1000"}}),
      With({{Parameter::Jph, "0.022"}, {Parameter::Rs, "0"}}),
      With({{Parameter::T, "350"}, {Parameter::Jo, "1e-11"}})};
  auto runAll = [](const std::vector<ParameterTexts>& cells, int rounds) {
    Session session;
    std::vector<std::string> shown;
    for (int round = 0; round < rounds; ++round)
      for (const ParameterTexts& texts : cells)
        shown.push_back(Shown(session, session.Start(texts)));
    return shown;
  };
  constexpr int kRounds = 4;
  const std::vector<std::string> firstAlone = runAll(firstCells, kRounds);
  const std::vector<std::string> secondAlone = runAll(secondCells, kRounds);
  ASSERT_NE(firstAlone[0], secondAlone[0]);

  std::vector<std::string> first, second;
  std::thread firstThread([&] { first = runAll(firstCells, kRounds); });
  std::thread secondThread([&] { second = runAll(secondCells, kRounds); });
  firstThread.join();
  secondThread.join();
  EXPECT_TRUE(first == firstAlone);
  EXPECT_TRUE(second == secondAlone);
}

}  // namespace
}  // namespace velkid
