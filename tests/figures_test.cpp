// The figure rules at their window boundaries, fed one point at a time.
#include "model/figures.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "model/error.h"
#include "row_name.h"

namespace velkid {
namespace {

// Feeds hand-picked points and finished cells to the figure rules and checks two outputs: the
// fields left in CellFields and the figures announced to a recording sink. UpdatePointFigures also
// fills the chord pairs, which must live on between calls, because a quotient needs a point in
// both pairs of a chord. Fields are preset to values no rule would give, so an untouched field can
// be told from a written one. The error cases also check what remains after a throw.
class TextRecorder : public FigureSink {
 public:
  void FigureSet(Figure figure, ext value) override { shown[figure] = value; }
  // Keyed by figure, so a repeated announcement overwrites the value and count() is 0 or 1,
  // however often a figure was set.
  std::map<Figure, ext> shown;
};

// Isc is the value the cell already holds when the point arrives; the flags say which rules must
// react to it.
struct BoundaryPoint {
  const char* label;
  double V, I, Isc;
  bool voc, isc, power, rocBefore, rocAfter, rscBefore, rscAfter;
};

class FigureWindow : public testing::TestWithParam<BoundaryPoint> {};

TEST_P(FigureWindow, PointEntersExactlyItsWindows) {
  const BoundaryPoint& row = GetParam();
  CellFields f;
  f.V = row.V, f.I = row.I, f.Isc = row.Isc;
  // 99 matches no voltage in the table, so Voc equal to V, or Pcur other than 99, proves a write.
  f.Voc = 99, f.Pcur = 99;
  ChordPairs pairs;
  TextRecorder texts;
  UpdatePointFigures(f, pairs, texts);
  EXPECT_EQ(texts.shown.count(Figure::Voc) == 1, row.voc) << row.label;
  EXPECT_EQ(f.Voc == row.V, row.voc) << row.label;
  EXPECT_EQ(texts.shown.count(Figure::Isc) == 1, row.isc) << row.label;
  // In the table power counts from the held Isc up to and including zero current: 0 passes, while
  // 0.0001 and -0.006 against -0.005 do not.
  EXPECT_EQ(texts.shown.count(Figure::Pmax) == 1, row.power) << row.label;
  EXPECT_EQ(f.Pcur != 99, row.power) << row.label;
  // The sign of the current picks the Roc pair: -0.0001 goes before, 0.0001 after, and exactly 0
  // to neither.
  EXPECT_EQ(pairs.RocBefore.held, row.rocBefore) << row.label;
  EXPECT_EQ(pairs.RocAfter.held, row.rocAfter) << row.label;
  // The sign of the voltage picks the Rsc pair: -0.0005 goes before, 0.00001 after. Zero and both
  // edges, -0.001 and 0.001, go to neither.
  EXPECT_EQ(pairs.RscBefore.held, row.rscBefore) << row.label;
  EXPECT_EQ(pairs.RscAfter.held, row.rscAfter) << row.label;
  // One pair of a chord holds no point yet: its quotient and text stay untouched.
  EXPECT_EQ(texts.shown.count(Figure::Roc), 0u);
  EXPECT_EQ(texts.shown.count(Figure::Rsc), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, FigureWindow,
                         testing::Values(
                             //             label            V        I        Isc   voc   isc   pow
                             //             rocB  rocA  rscB  rscA
                             BoundaryPoint{"zero current", 0.5, 0.0, -0.005, true, false, true,
                                           false, false, false, false},
                             BoundaryPoint{"zero voltage", 0.0, -0.004, -0.005, false, true, true,
                                           true, false, false, false},
                             BoundaryPoint{"upper Voc edge", 0.6, 0.0001, 0, true, false, false,
                                           false, true, false, false},
                             BoundaryPoint{"lower Voc edge", 0.6, -0.0001, -1, true, false, true,
                                           true, false, false, false},
                             BoundaryPoint{"upper Isc edge", 0.00001, -0.004, -1, false, true, true,
                                           true, false, false, true},
                             BoundaryPoint{"lower Roc edge", 0.3, -0.5, -1, false, false, true,
                                           false, false, false, false},
                             BoundaryPoint{"lower Rsc edge", -0.001, -0.004, -1, false, false, true,
                                           true, false, false, false},
                             BoundaryPoint{"in Rsc before", -0.0005, -0.004, -1, false, false, true,
                                           true, false, true, false},
                             BoundaryPoint{"upper Rsc edge", 0.001, 0.004, -1, false, false, false,
                                           false, true, false, false},
                             BoundaryPoint{"below old Isc", 0.2, -0.006, -0.005, false, false,
                                           false, true, false, false, false}),
                         RowName());

TEST(TrackMaxPower, EqualPowerKeepsTheEarlierPointAndZeroNeverWins) {
  CellFields f;
  f.V = 0.5, f.I = 0.0;
  TrackMaxPower(f);
  EXPECT_EQ(f.Pmax, 0.0);
  // 0.5 V at zero current gives power 0, which does not beat the starting 0, so its voltage is not
  // taken.
  EXPECT_EQ(f.Vmax, 0.0);
  f.V = 0.5, f.I = -0.004;
  TrackMaxPower(f);
  EXPECT_EQ(f.Vmax, 0.5);
  f.V = -0.5, f.I = 0.004;  // same |V * I|
  TrackMaxPower(f);
  EXPECT_EQ(f.Vmax, 0.5);
  EXPECT_EQ(f.Imax, -0.004);
  // The candidate follows the latest point even when it loses; only Vmax and Imax keep the earlier
  // one.
  EXPECT_EQ(f.Vcand, -0.5);
  EXPECT_EQ(f.Pcur, f.Pmax);
}

TEST(Chords, EqualCurrentsInTheRscPairsDivideByZero) {
  CellFields f;
  ChordPairs pairs;
  TextRecorder texts;
  // Just inside the -0.001 edge, so the point lands in the before pair.
  f.V = -0.0009999999999998404, f.I = -0.005;
  UpdatePointFigures(f, pairs, texts);
  f.Rsc = 7;
  // Just above zero, so this point fills the after pair. The current is unchanged, so the chord
  // has a nonzero voltage difference over a current difference of 0.
  f.V = 1.5959455978986625e-16;
  EXPECT_THROW(
      {
        try {
          UpdatePointFigures(f, pairs, texts);
        } catch (const FpError& error) {
          EXPECT_EQ(error.kind(), FpErrorKind::kZeroDivide);
          EXPECT_EQ(error.site, ErrorSite::kFigure);
          EXPECT_EQ(error.figure, Figure::Rsc);
          // Rethrown so that EXPECT_THROW still sees the exception after its details are checked.
          throw;
        }
      },
      FpError);
  EXPECT_EQ(f.Rsc, 7) << "the failing quotient is not stored";
  EXPECT_EQ(texts.shown.count(Figure::Rsc), 0u);
  EXPECT_EQ(f.Isc, -0.005) << "the rules before the Rsc rule ran for the point";
}

struct FinishCase {
  const char* label;
  double Pmax, Isc, Voc;
  std::optional<FpErrorKind> kind;  // none: no error
};

class Finish : public testing::TestWithParam<FinishCase> {};

TEST_P(Finish, FillFactorDivisorDecidesTheError) {
  const FinishCase& row = GetParam();
  CellFields f;
  f.S = 0.5, f.Pmax = row.Pmax, f.Isc = row.Isc, f.Voc = row.Voc;
  f.FF = 42, f.Eta = 43, f.Pin = 44;
  TextRecorder texts;
  if (!row.kind) {
    FinishFigures(f, texts);
    EXPECT_EQ(f.Pin, 0.1);
    EXPECT_EQ(texts.shown.count(Figure::FF), 1u);
    EXPECT_EQ(texts.shown.count(Figure::Eta), 1u);
    return;
  }
  // From here row.kind holds a value, since the rows without one have returned, so dereferencing
  // it below is valid.
  try {
    FinishFigures(f, texts);
    ADD_FAILURE() << row.label;
  } catch (const FpError& error) {
    EXPECT_EQ(error.kind(), *row.kind) << row.label;
    EXPECT_EQ(error.figure, Figure::FF) << row.label;
  }
  // The presets survive and nothing was announced, so the error leaves before any of the three
  // results is stored.
  EXPECT_EQ(f.FF, 42);
  EXPECT_EQ(f.Pin, 44);
  EXPECT_EQ(f.Eta, 43);
  EXPECT_TRUE(texts.shown.empty());
}

// A zero divisor gives a zero divide under 0.0025 but an invalid operation under 0. A zero Pmax or
// a negative Voc alone is no error.
INSTANTIATE_TEST_SUITE_P(
    Divisors, Finish,
    testing::Values(FinishCase{"power, no Voc", 0.0025, -0.005, 0.0, FpErrorKind::kZeroDivide},
                    FinishCase{"nothing", 0.0, 0.0, 0.0, FpErrorKind::kInvalid},
                    FinishCase{"no power", 0.0, -0.005, 0.6, std::nullopt},
                    FinishCase{"negative Voc", 0.0025, -0.005, -0.6, std::nullopt}));

}  // namespace
}  // namespace velkid
