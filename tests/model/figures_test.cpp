// The figure rules at their window boundaries, fed one point at a time.
#include "model/figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "model/error.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

class TextRecorder : public FigureSink {
 public:
  void FigureSet(Figure figure, ext value) override { shown[figure] = value; }
  std::map<Figure, ext> shown;
};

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
  f.Voc = 99, f.Pcur = 99;
  ChordPairs pairs;
  TextRecorder texts;
  UpdatePointFigures(f, pairs, texts);
  EXPECT_EQ(texts.shown.count(Figure::Voc) == 1, row.voc) << row.label;
  EXPECT_EQ(f.Voc == row.V, row.voc) << row.label;
  EXPECT_EQ(texts.shown.count(Figure::Isc) == 1, row.isc) << row.label;
  EXPECT_EQ(texts.shown.count(Figure::Pmax) == 1, row.power) << row.label;
  EXPECT_EQ(f.Pcur != 99, row.power) << row.label;
  EXPECT_EQ(pairs.RocBefore.held, row.rocBefore) << row.label;
  EXPECT_EQ(pairs.RocAfter.held, row.rocAfter) << row.label;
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
                                           false, true, false, false, false},
                             BoundaryPoint{"lower Isc edge", -0.00001, -0.004, -1, false, true,
                                           true, true, false, true, false},
                             BoundaryPoint{"at old Isc", 0.2, -0.005, -0.005, false, false, true,
                                           true, false, false, false},
                             BoundaryPoint{"upper Roc edge", 0.7, 0.5, -1, false, false, false,
                                           false, false, false, false}),
                         RowName());

TEST(TrackMaxPower, EqualPowerKeepsTheEarlierPointAndZeroNeverWins) {
  CellFields f;
  f.V = 0.5, f.I = 0.0;
  TrackMaxPower(f);
  EXPECT_EQ(f.Pmax, 0.0);
  EXPECT_EQ(f.Vmax, 0.0);
  f.V = 0.5, f.I = -0.004;
  TrackMaxPower(f);
  EXPECT_EQ(f.Vmax, 0.5);
  f.V = -0.5, f.I = 0.004;  // same |V * I|
  TrackMaxPower(f);
  EXPECT_EQ(f.Vmax, 0.5);
  EXPECT_EQ(f.Imax, -0.004);
  EXPECT_EQ(f.Vcand, -0.5);
  EXPECT_EQ(f.Pcur, f.Pmax);
}

// |V I| rounds to 64 bits and then to double before it meets Pmax: the second point's power
// rounds up past the first's this way (exact rational arithmetic), while rounded once to double
// it would equal the first's, and the first point would stay.
TEST(TrackMaxPower, PowerRoundsTwiceBeforeTheComparison) {
  CellFields f;
  f.V = 0.5, f.I = -0.004088756502491335;  // |V I| = 0.0020443782512456674, exactly
  TrackMaxPower(f);
  f.V = 0.524, f.I = -0.0039014852123008923;
  TrackMaxPower(f);
  EXPECT_EQ(f.Vmax, 0.524);
  EXPECT_EQ(f.Pmax, 0.002044378251245668);
}

// The Isc box gets Isc * 1000 at 64 bits: for -0.0016745 A that is -1.67449999999999999019
// (text "-1.674"), where the double product -1.6745000000000001 would read "-1.675".
TEST(FigureTexts, IscInMilliampsIsTheExtendedProduct) {
  CellFields f;
  f.V = 0.0, f.I = -0.0016745;
  ChordPairs pairs;
  TextRecorder texts;
  UpdatePointFigures(f, pairs, texts);
  ASSERT_EQ(texts.shown.count(Figure::Isc), 1u);
  EXPECT_EQ(texts.shown[Figure::Isc].SignExponent(), 0xBFFF);
  EXPECT_EQ(texts.shown[Figure::Isc].Significand(), 0xD65604189374BC10u);
}

// A chord's differences are taken at 64 bits: these Rsc points give 53079.81349999999657
// (text "53079.813"); with the voltage difference rounded to double first the quotient would be
// 53079.81350000000384 ("53079.814"). Exact rational arithmetic gives both.
TEST(Chords, DifferencesAreTakenAt64Bits) {
  CellFields f;
  ChordPairs pairs;
  TextRecorder texts;
  f.V = -0.0007624561653082198, f.I = -0.004056695;
  UpdatePointFigures(f, pairs, texts);
  f.V = 3.7543834709703026e-05, f.I = -0.004056679928356992;
  UpdatePointFigures(f, pairs, texts);
  ASSERT_EQ(texts.shown.count(Figure::Rsc), 1u);
  EXPECT_EQ(f.Rsc, 53079.8135);
}

TEST(Chords, EqualCurrentsInTheRscPairsDivideByZero) {
  CellFields f;
  ChordPairs pairs;
  TextRecorder texts;
  f.V = -0.0009999999999998404, f.I = -0.005;
  UpdatePointFigures(f, pairs, texts);
  f.Rsc = 7;
  f.V = 1.5959455978986625e-16;
  EXPECT_THROW(
      {
        try {
          UpdatePointFigures(f, pairs, texts);
        } catch (const FpError& error) {
          EXPECT_EQ(error.kind(), FpErrorKind::kZeroDivide);
          EXPECT_EQ(error.site, ErrorSite::kFigure);
          EXPECT_EQ(error.figure, Figure::Rsc);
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
  double FF = NAN, Eta = NAN;       // the stored figures, where a row gives them
  double S = 0.5;
};

class Finish : public testing::TestWithParam<FinishCase> {};

TEST_P(Finish, FillFactorDivisorDecidesTheError) {
  const FinishCase& row = GetParam();
  CellFields f;
  f.S = row.S, f.Pmax = row.Pmax, f.Isc = row.Isc, f.Voc = row.Voc;
  f.FF = 42, f.Eta = 43, f.Pin = 44;
  TextRecorder texts;
  if (!row.kind) {
    FinishFigures(f, texts);
    EXPECT_EQ(f.Pin, 0.1);
    EXPECT_EQ(texts.shown.count(Figure::FF), 1u);
    EXPECT_EQ(texts.shown.count(Figure::Eta), 1u);
    if (!std::isnan(row.FF)) {
      EXPECT_EQ(f.FF, row.FF) << row.label;
    }
    if (!std::isnan(row.Eta)) {
      EXPECT_EQ(f.Eta, row.Eta) << row.label;
    }
    return;
  }
  try {
    FinishFigures(f, texts);
    ADD_FAILURE() << row.label;
  } catch (const FpError& error) {
    EXPECT_EQ(error.kind(), *row.kind) << row.label;
    EXPECT_EQ(error.figure, Figure::FF) << row.label;
  }
  EXPECT_EQ(f.FF, 42);
  EXPECT_EQ(f.Pin, 44);
  EXPECT_EQ(f.Eta, 43);
  EXPECT_TRUE(texts.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Divisors, Finish,
    testing::Values(FinishCase{"power, no Voc", 0.0025, -0.005, 0.0, FpErrorKind::kZeroDivide},
                    FinishCase{"nothing", 0.0, 0.0, 0.0, FpErrorKind::kInvalid},
                    FinishCase{"no power", 0.0, -0.005, 0.6, std::nullopt},
                    FinishCase{"negative Voc", 0.0025, -0.005, -0.6, std::nullopt},
                    // Pmax / (|Isc| Voc), each operation at 64 bits (exact rational arithmetic):
                    // 0.76549999999999996 ("0.765"); (Pmax / |Isc|) / Voc would store
                    // 0.76550000000000007 ("0.766").
                    FinishCase{"FF divides once by |Isc| Voc", 0.0020653606072215, -0.004344693,
                               0.621, std::nullopt, 0.7655},
                    // Pmax / (Pin S): 0.181334999999999996 (text "18.133" per cent);
                    // (Pmax / Pin) / S would store the next double, 0.181335000000000024
                    // ("18.134").
                    FinishCase{"Eta divides once by Pin S", 2.9256770235000005, -0.005, 0.6,
                               std::nullopt, NAN, 0.181335, 161.341}));

}  // namespace
}  // namespace velkid
