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

// A cell of 1 cm^2 at 30 mA/cm^2, crossing I = 0 near 0.81 V: steep there (dI/dV about
// 0.47 A/V), so a band of 20 % of the current holds a single point of a 52-point sweep.
const CellParameters kCell{1, 0.03, 1, 5000, 1e-12, 1.3, 300};

// count exact points evenly from 0 V to `to` (past Voc: the sweep crosses I = 0).
std::vector<MeasuredPoint> SweepAcross(const CellParameters& cell, double to, std::size_t count) {
  const ExactModel model(cell);
  std::vector<MeasuredPoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double V = to * static_cast<double>(i) / (count - 1.0);
    points.push_back({V, model.CurrentAt(V).value, i + 1});
  }
  return points;
}

struct ExactFiguresRow {
  const char* label;
  CellParameters cell;
  std::size_t count;
  // The sweep's end: past Voc by this factor, or 0 for a sweep that ends on the axis (I = 0).
  double beyondVoc;
  // Relative tolerances: Voc, Pmax and FF (Isc is a line through exact points near V = 0:
  // 1e-9). Sparse curves give rougher figures, as any local fit does: the rows say how rough.
  double voc, power;
  // Roc, where given, within 3 standard errors and this fraction: on a sparse curve the cubic
  // through the points near Voc bends off the exact curve by more than its scatter shows.
  double roc;
  // Vmax and Imax, and Rsc; 0: not checked.
  double mpp = 0.0, rsc = 0.0;
};

class MeasuredOnExactCurve : public testing::TestWithParam<ExactFiguresRow> {};

// The local fits land on the exact figures within the row's tolerance, from 30 points on within
// 0.2 % (Voc within 0.02 %), and every figure the data reach is there: a sweep that crosses
// I = 0 between two points gives Voc and FF however steep the curve is there.
TEST_P(MeasuredOnExactCurve, LocalFitsLandOnTheExactFigures) {
  const ExactFiguresRow& row = GetParam();
  const ExactFigures exact = ExactModel(row.cell).Figures();
  const double voc = exact[ExactFigure::Voc].value;
  const std::vector<MeasuredPoint> points =
      row.beyondVoc > 0.0 ? SweepAcross(row.cell, row.beyondVoc * voc, row.count)
                          : SweepToOpenCircuit(row.cell, row.count);
  const MeasuredFigureSet measured = MeasureCurveFigures(points, row.cell.S);
  std::vector<std::pair<ExactFigure, double>> checks = {{ExactFigure::Voc, row.voc},
                                                        {ExactFigure::Isc, 1e-9},
                                                        {ExactFigure::Pmax, row.power},
                                                        {ExactFigure::FF, row.power},
                                                        {ExactFigure::Eta, row.power}};
  if (row.mpp > 0.0)
    checks.insert(checks.end(), {{ExactFigure::Vmax, row.mpp}, {ExactFigure::Imax, row.mpp}});
  if (row.rsc > 0.0) checks.push_back({ExactFigure::Rsc, row.rsc});
  for (const auto& [figure, tolerance] : checks) {
    const auto& value = measured.value[Index(figure)];
    ASSERT_TRUE(value.has_value()) << kFigureNames[Index(figure)];
    const double want = exact[figure].value;
    EXPECT_LE(std::abs(*value - want), tolerance * std::abs(want))
        << kFigureNames[Index(figure)] << " measured " << *value << " exact " << want;
  }
  // From 30 points on the maximum power point's fit has points to spare: its standard error is
  // there, it covers the polynomial's error on exact data, and it stays below 0.1 % of Pmax
  // (0.2 % with 30 points past Voc, the power window's points fewer).
  if (row.count >= 30) {
    const auto& pmaxError = measured.standardError[Index(ExactFigure::Pmax)];
    ASSERT_TRUE(pmaxError.has_value());
    const double pmax = exact[ExactFigure::Pmax].value;
    EXPECT_LE(std::abs(*measured.value[Index(ExactFigure::Pmax)] - pmax), 3.0 * *pmaxError);
    EXPECT_LE(*pmaxError, (row.count >= 52 || row.beyondVoc == 0.0 ? 1e-3 : 2e-3) * pmax);
  }
  // A sweep that ends on the axis leaves the slope there to an extrapolation: no Roc.
  const auto& roc = measured.value[Index(ExactFigure::Roc)];
  EXPECT_TRUE(row.beyondVoc > 0.0 || !roc.has_value());
  if (roc) {
    const auto& error = measured.standardError[Index(ExactFigure::Roc)];
    ASSERT_TRUE(error.has_value());
    const double want = exact[ExactFigure::Roc].value;
    EXPECT_LE(std::abs(*roc - want), 3.0 * *error + row.roc * want)
        << "Roc " << *roc << " ± " << *error << " exact " << exact[ExactFigure::Roc].value;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, MeasuredOnExactCurve,
    testing::Values(ExactFiguresRow{"cell 10 points", kCell, 10, 1.1, 3e-3, 2e-2, 0.3},
                    ExactFiguresRow{"cell 20 points", kCell, 20, 1.1, 1e-3, 1e-2, 0.1},
                    ExactFiguresRow{"cell 30 points", kCell, 30, 1.1, 2e-4, 2e-3, 0.05},
                    ExactFiguresRow{"cell 52 points", kCell, 52, 1.1, 3e-5, 3e-4, 0.01},
                    ExactFiguresRow{"cell 100 points", kCell, 100, 1.1, 2e-6, 5e-6, 0.001},
                    ExactFiguresRow{"module 10 points", kModule, 10, 1.05, 3e-3, 4e-2, 0.3},
                    ExactFiguresRow{"module 20 points", kModule, 20, 1.05, 1e-4, 3e-3, 0.1},
                    ExactFiguresRow{"module 30 points", kModule, 30, 1.05, 3e-5, 3e-4, 0.05},
                    ExactFiguresRow{"module 52 points", kModule, 52, 1.05, 5e-6, 3e-5, 0.01},
                    ExactFiguresRow{"module 100 points", kModule, 100, 1.05, 1e-6, 3e-6, 0.001},
                    ExactFiguresRow{"module to Voc 30 points", kModule, 30, 0.0, 1e-12, 5e-4, 0.0,
                                    3e-3, 1e-4},
                    ExactFiguresRow{"module to Voc 100 points", kModule, 100, 0.0, 1e-12, 2e-6, 0.0,
                                    2e-5, 1e-5}),
    RowName());

// A sweep that ends before open circuit neither reaches nor crosses I = 0: Voc, FF and Roc are
// not determined, whatever the number of points; Isc and Pmax are there.
TEST(MeasuredOnExactCurve, ASweepShortOfOpenCircuitHasNoVoc) {
  for (std::size_t count : {10, 52, 1000}) {
    const MeasuredFigures measured = MeasuredCurveFigures(SweepAcross(kCell, 0.78, count), 1);
    for (ExactFigure f : {ExactFigure::Voc, ExactFigure::FF, ExactFigure::Roc})
      EXPECT_FALSE(measured[Index(f)].has_value()) << kFigureNames[Index(f)] << " " << count;
    EXPECT_TRUE(measured[Index(ExactFigure::Isc)].has_value()) << count;
    EXPECT_TRUE(measured[Index(ExactFigure::Pmax)].has_value()) << count;
  }
}

// Noisy curves of 10 to 100 points (Gaussian current noise, one seed per draw): each figure's
// true value lies within 3 of its standard errors in nearly every draw. A local fit's standard
// error from few points is itself rough (its t quantile for 3 standard errors with 2 degrees of
// freedom is 0.095 two-sided), so the bound is at least 90 % of 200 draws, and every draw that
// crosses I = 0 has its Voc and FF. (Noise alone: 3 standard errors fail in 0.27 % of draws.)
struct NoisyRow {
  const char* label;
  CellParameters cell;
  std::size_t count;
  double beyondVoc, noiseA;
};

class MeasuredOnNoisyCurve : public testing::TestWithParam<NoisyRow> {};

TEST_P(MeasuredOnNoisyCurve, TrueFiguresWithinThreeStandardErrors) {
  const NoisyRow& row = GetParam();
  const ExactFigures exact = ExactModel(row.cell).Figures();
  const std::vector<ExactFigure> figures = {ExactFigure::Voc, ExactFigure::Isc, ExactFigure::Pmax,
                                            ExactFigure::FF, ExactFigure::Roc};
  std::array<int, kExactFigureCount> within{}, given{};
  constexpr int kDraws = 200;
  for (int seed = 1; seed <= kDraws; ++seed) {
    std::vector<MeasuredPoint> points =
        SweepAcross(row.cell, row.beyondVoc * exact[ExactFigure::Voc].value, row.count);
    std::mt19937_64 random(static_cast<unsigned>(seed));
    std::normal_distribution<double> noise(0.0, row.noiseA);
    for (MeasuredPoint& p : points) p.I += noise(random);
    const MeasuredFigureSet measured = MeasureCurveFigures(points, row.cell.S);
    for (ExactFigure f : figures) {
      const auto& value = measured.value[Index(f)];
      const auto& error = measured.standardError[Index(f)];
      if (f != ExactFigure::Roc) {
        ASSERT_TRUE(value && error) << kFigureNames[Index(f)] << seed;
      }
      if (!value || !error) continue;
      ++given[Index(f)];
      within[Index(f)] += std::abs(*value - exact[f].value) <= 3.0 * *error;
    }
  }
  for (ExactFigure f : figures) {
    EXPECT_GE(within[Index(f)], 0.9 * given[Index(f)]) << kFigureNames[Index(f)];
  }
  // Roc from 52 points on (near Voc within 10 % of the voltage scale: kSlopeSpan).
  if (row.count >= 52) {
    EXPECT_GE(given[Index(ExactFigure::Roc)], 0.9 * kDraws);
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, MeasuredOnNoisyCurve,
                         testing::Values(NoisyRow{"cell 20 points", kCell, 20, 1.1, 10e-6},
                                         NoisyRow{"cell 30 points", kCell, 30, 1.1, 10e-6},
                                         NoisyRow{"cell 52 points", kCell, 52, 1.1, 10e-6},
                                         NoisyRow{"cell 100 points", kCell, 100, 1.1, 10e-6},
                                         NoisyRow{"module 52 points", kModule, 52, 1.05, 2e-3},
                                         NoisyRow{"module 1000 points", kModule, 1000, 1.05, 2e-3}),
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
