// The measured curve's own figures by local fits, against the exact model's figures on exact
// curves (a 60-cell module swept from 0 V to Voc, as instruments sweep), and their refusals to
// give a resistance the data do not determine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fit/fit.h"
#include "output/figure_text.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

// 60 cells of ideality 1.1 in one cell of 1 cm^2: Jph 6 A/cm^2, Rs 0.3 Ohm, Rsh 300 Ohm.
const CellParameters kModule{1, 6, 0.3, 300, 1e-9, 66, 300};

std::size_t Index(ExactFigure f) { return static_cast<std::size_t>(f); }

// count exact points from 0 V to Voc, the last one on the axis (I = 0) as a sweep ends there.
std::vector<MeasuredPoint> SweepToOpenCircuit(const CellParameters& cell, std::size_t count) {
  const ExactModel model(cell);
  const double voc = model.Figures()[ExactFigure::Voc].value;
  std::vector<MeasuredPoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    const double V = last ? voc : voc * static_cast<double>(i) / (count - 1.0);
    points.push_back({V, last ? 0.0 : model.CurrentAt(V).value, i + 1});
  }
  return points;
}

struct ExactFiguresRow {
  const char* label;
  std::size_t count;
  // Relative tolerances: Voc and Isc, Pmax and FF, Vmax and Imax, Rsc; Roc stays undetermined
  // (the points near open circuit are too few for a slope with an error).
  double axis, power, mpp, rsc;
};

class MeasuredOnExactCurve : public testing::TestWithParam<ExactFiguresRow> {};

TEST_P(MeasuredOnExactCurve, LocalFitsLandOnTheExactFigures) {
  const ExactFiguresRow& row = GetParam();
  const MeasuredFigureSet measured =
      MeasureCurveFigures(SweepToOpenCircuit(kModule, row.count), kModule.S);
  const ExactFigures exact = ExactModel(kModule).Figures();
  const std::vector<std::pair<ExactFigure, double>> checks = {
      {ExactFigure::Voc, row.axis}, {ExactFigure::Isc, row.axis},  {ExactFigure::Pmax, row.power},
      {ExactFigure::FF, row.power}, {ExactFigure::Eta, row.power}, {ExactFigure::Vmax, row.mpp},
      {ExactFigure::Imax, row.mpp}, {ExactFigure::Rsc, row.rsc}};
  for (const auto& [figure, tolerance] : checks) {
    const auto& value = measured.value[Index(figure)];
    ASSERT_TRUE(value.has_value()) << kFigureNames[Index(figure)];
    const double want = exact[figure].value;
    EXPECT_LE(std::abs(*value - want), tolerance * std::abs(want))
        << kFigureNames[Index(figure)] << " measured " << *value << " exact " << want;
  }
  EXPECT_FALSE(measured.value[Index(ExactFigure::Roc)].has_value());
  // The maximum power point's fit has points to spare: its standard error is there, it covers
  // the polynomial's error on exact data, and it stays below 0.1 % of Pmax.
  const auto& pmaxError = measured.standardError[Index(ExactFigure::Pmax)];
  ASSERT_TRUE(pmaxError.has_value());
  const double pmax = exact[ExactFigure::Pmax].value;
  EXPECT_LE(std::abs(*measured.value[Index(ExactFigure::Pmax)] - pmax), 3.0 * *pmaxError);
  EXPECT_LE(*pmaxError, 1e-3 * pmax);
}

INSTANTIATE_TEST_SUITE_P(Module, MeasuredOnExactCurve,
                         testing::Values(ExactFiguresRow{"100 points", 100, 1e-12, 2e-6, 2e-5,
                                                         1e-5},
                                         ExactFiguresRow{"30 points", 30, 1e-12, 5e-4, 3e-3, 1e-4}),
                         RowName());

// Noisy currents along a module's curve from -0.1 Voc to 1.1 Voc, one seed per draw.
std::vector<MeasuredPoint> NoisySweep(const CellParameters& cell, std::size_t count, double noiseA,
                                      unsigned seed) {
  const ExactModel model(cell);
  const double voc = model.Figures()[ExactFigure::Voc].value;
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(0.0, noiseA);
  std::vector<MeasuredPoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double V = voc * (-0.1 + 1.2 * static_cast<double>(i) / (count - 1.0));
    points.push_back({V, model.CurrentAt(V).value + noise(random), i + 1});
  }
  return points;
}

// Many noisy points: the lines come from all the points near each axis, not from a few, and
// land on the exact figures within their standard errors (a handful of points gave Roc
// -1.5 Ohm here; a 5 % window for Voc put it 20 standard errors off).
TEST(MeasuredResistances, ManyNoisyPointsGiveBothResistances) {
  const MeasuredFigureSet measured =
      MeasureCurveFigures(NoisySweep(kModule, 400'000, 0.006, 25), kModule.S);
  const ExactFigures exact = ExactModel(kModule).Figures();
  for (ExactFigure f : {ExactFigure::Voc, ExactFigure::Isc}) {
    const auto& value = measured.value[Index(f)];
    const auto& error = measured.standardError[Index(f)];
    ASSERT_TRUE(value.has_value() && error.has_value()) << kFigureNames[Index(f)];
    EXPECT_LE(std::abs(*value - exact[f].value), 3.0 * *error)
        << kFigureNames[Index(f)] << " " << *value << " ± " << *error;
  }
  for (ExactFigure f : {ExactFigure::Roc, ExactFigure::Rsc}) {
    const auto& value = measured.value[Index(f)];
    const auto& error = measured.standardError[Index(f)];
    ASSERT_TRUE(value.has_value() && error.has_value()) << kFigureNames[Index(f)];
    EXPECT_LE(std::abs(*value - exact[f].value), 3.0 * *error)
        << kFigureNames[Index(f)] << " " << *value << " ± " << *error;
  }
}

// The resistances' standard errors are honest on dense noisy curves: over 8 draws of 400,000
// points the deviations from the exact Roc and Rsc, in standard errors, average near 0 (within
// 1.0, some three times the mean's spread) and none exceeds 4. A slope from a line over the
// curve's bend (Roc 3 standard errors high) or from points chosen by their noisy current (Roc
// 1.6 low) fails.
TEST(MeasuredResistances, DeviationsMatchTheirStandardErrors) {
  const ExactFigures exact = ExactModel(kModule).Figures();
  for (ExactFigure f : {ExactFigure::Roc, ExactFigure::Rsc}) {
    double sum = 0.0;
    for (unsigned seed = 25; seed < 33; ++seed) {
      const MeasuredFigureSet measured =
          MeasureCurveFigures(NoisySweep(kModule, 400'000, 0.006, seed), kModule.S);
      const auto& value = measured.value[Index(f)];
      const auto& error = measured.standardError[Index(f)];
      ASSERT_TRUE(value.has_value() && error.has_value()) << kFigureNames[Index(f)];
      const double z = (*value - exact[f].value) / *error;
      EXPECT_LE(std::abs(z), 4.0) << kFigureNames[Index(f)] << " seed " << seed;
      sum += z;
    }
    EXPECT_LE(std::abs(sum / 8.0), 1.0) << kFigureNames[Index(f)] << " mean deviation";
  }
}

// A shunt far above what the noise can show leaves the slope at short circuit undetermined: Rsc
// is none, never a negative or a chance value. A slope counts from 3 standard errors, which
// chance passes in 0.13 % of draws: of 40 draws at most 1 may give one (a bound that fails by
// chance in 0.2 % of seed sets; these seeds are fixed).
TEST(MeasuredResistances, AnUnseenShuntLeavesRscUndetermined) {
  CellParameters cell = kModule;
  cell.Rsh = 1e12;
  int determined = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const MeasuredFigures measured = MeasuredCurveFigures(NoisySweep(cell, 200, 0.006, seed), 1);
    const auto& rsc = measured[Index(ExactFigure::Rsc)];
    if (rsc) {
      EXPECT_GT(*rsc, 0.0) << "seed " << seed;
    }
    determined += rsc.has_value();
    ASSERT_TRUE(measured[Index(ExactFigure::Isc)].has_value()) << seed;
  }
  EXPECT_LE(determined, 1);
}

}  // namespace
}  // namespace velkid
