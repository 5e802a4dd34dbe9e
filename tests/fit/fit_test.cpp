// The fit against curves made from the exact model: back to the parameters without noise, honest
// intervals under noise, the shapes real measurements have, and the fit's refusals.
#include "fit/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>

#include "tests/support/row_name.h"

namespace velkid {
namespace {

// The estimates' indices, in the order of FitParameter.
enum : std::size_t { kJph, kRs, kRsh, kJo, kN };
static_assert(kJph == FitIndex(FitParameter::Jph) && kN == FitIndex(FitParameter::n));

// The refusal's kind, for a failure's message.
std::string Why(const FitResult& fit) {
  return "refusal " + std::to_string(static_cast<int>(fit.refusal.kind));
}

std::array<double, kFitParameterCount> FiveOf(const CellParameters& c) {
  return {c.Jph, c.Rs, c.Rsh, c.Jo, c.n};
}

double OpenCircuitVoltage(const CellParameters& cell) {
  return ExactModel(cell).Figures()[ExactFigure::Voc].value;
}

// The exact model's curve at count voltages from `from` to `to` (fractions of Voc, or of 1 V
// for a dark cell).
std::vector<MeasuredPoint> ExactCurve(const CellParameters& cell, std::size_t count, double from,
                                      double to) {
  const double span = cell.Jph > 0.0 ? OpenCircuitVoltage(cell) : 1.0;
  const ExactModel model(cell);
  std::vector<MeasuredPoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double V = span * (from + (to - from) * static_cast<double>(i) / (count - 1.0));
    const ExactValue I = model.CurrentAt(V);
    EXPECT_TRUE(I.exists()) << V;
    points.push_back({V, I.value, i + 1});
  }
  return points;
}

FitRequest RequestFor(const CellParameters& cell, std::vector<MeasuredPoint> points) {
  FitRequest request;
  request.S = cell.S;
  request.T = cell.T;
  request.curve.points = std::move(points);
  return request;
}

// ---- Round trip without noise ---------------------------------------------------------------

struct RoundTripRow {
  const char* label;
  CellParameters cell;
};

class RoundTrip : public testing::TestWithParam<RoundTripRow> {};

// Every parameter comes back within 1e-6 relative from 200 exact points from -0.1 Voc to
// 1.1 Voc; an Rs of 0 comes back below 1e-6 of the curve's own resistance scale, Voc/Isc.
TEST_P(RoundTrip, NoiselessCurveGivesBackItsParameters) {
  const CellParameters& cell = GetParam().cell;
  const FitResult fit = FitCurve(RequestFor(cell, ExactCurve(cell, 200, -0.1, 1.1)));
  ASSERT_TRUE(fit.Fitted()) << Why(fit);
  const auto truth = FiveOf(cell);
  const double resistanceScale = OpenCircuitVoltage(cell) / (cell.Jph * cell.S);
  std::cout << "[ round trip ] " << GetParam().label << " iterations " << fit.iterations
            << " relative errors";
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const double got = fit.estimates[k].value;
    const double error = truth[k] == 0.0 ? std::abs(got) / resistanceScale
                                         : std::abs(got - truth[k]) / std::abs(truth[k]);
    std::cout << ' ' << kFitParameterNames[k] << '=' << error;
    EXPECT_LE(error, 1e-6) << kFitParameterNames[k] << " fitted " << got << " true " << truth[k];
    // Noiseless data leave intervals about the truth no wider than the error itself allows.
    ASSERT_TRUE(fit.estimates[k].low && fit.estimates[k].high) << kFitParameterNames[k];
    EXPECT_LE(*fit.estimates[k].low, fit.estimates[k].value);
    EXPECT_GE(*fit.estimates[k].high, fit.estimates[k].value);
  }
  std::cout << '\n';
  EXPECT_LT(fit.rmsA, 1e-12 * cell.Jph * cell.S);
  EXPECT_EQ(fit.points, 200u);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, RoundTrip,
    testing::Values(RoundTripRow{"default cell", {0.5, 0.01, 10, 50000, 1e-13, 1, 300}},
                    RoundTripRow{"silicon wafer", {243, 0.04, 0.005, 50, 1e-13, 1, 300}},
                    RoundTripRow{"small cell Rs 0", {1, 0.03, 0, 1e4, 1e-12, 1.2, 300}},
                    RoundTripRow{"large Rs", {1, 0.03, 15, 1e4, 1e-12, 1, 300}},
                    RoundTripRow{"small Rsh", {1, 0.03, 1, 20, 1e-10, 1.5, 300}},
                    RoundTripRow{"Rsh 1e9", {1, 0.03, 0.5, 1e9, 1e-12, 1.3, 300}},
                    RoundTripRow{"thin film", {1, 0.02, 5, 500, 1e-9, 1.8, 300}},
                    RoundTripRow{"hot cell", {4, 0.035, 0.2, 2000, 1e-9, 1.1, 350}},
                    RoundTripRow{"module n 50", {156, 0.035, 0.3, 300, 1e-12, 50, 300}},
                    RoundTripRow{"module n 200", {100, 0.03, 1, 2000, 1e-11, 200, 320}}),
    RowName());

// ---- Noise ------------------------------------------------------------------------------------

// A Gaussian draw of our own (Box-Muller on a 64-bit Mersenne twister), so that the fixed seed
// gives the same draws with every standard library.
class Gaussian {
 public:
  explicit Gaussian(std::uint64_t seed) : engine_(seed) {}
  double operator()() {
    const double u1 = (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53;
    const double u2 = static_cast<double>(engine_() >> 11) * 0x1p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::mt19937_64 engine_;
};

// 200 draws of a 100-point curve with Gaussian noise on current (10 uA) and voltage (10 uV):
// every fit succeeds, and the true value lies in the reported 95 % interval in 190 of 200 cases
// expected; a binomial count below 180 (more than 3.2 standard deviations under 190, probability
// below 1e-3 for honest intervals) or of all 200 fails.
TEST(FitNoise, IntervalsCoverTheTruthAsOftenAsTheySay) {
  const CellParameters cell{1, 0.03, 0.5, 1000, 1e-12, 1.3, 300};
  constexpr int kDraws = 200;
  constexpr double kCurrentNoiseA = 1e-5, kVoltageNoiseV = 1e-5;
  const std::vector<MeasuredPoint> clean = ExactCurve(cell, 100, -0.1, 1.05);
  const ExactModel model(cell);
  const auto truth = FiveOf(cell);
  Gaussian gaussian(20270101);
  std::array<int, kFitParameterCount> covered{};
  int failures = 0, profiled = 0;
  for (int draw = 0; draw < kDraws; ++draw) {
    std::vector<MeasuredPoint> noisy = clean;
    for (MeasuredPoint& p : noisy) {
      // The instrument reads the voltage with its own error: the current belongs to the true
      // voltage, the file shows the read one.
      p.I += kCurrentNoiseA * gaussian();
      p.V += kVoltageNoiseV * gaussian();
    }
    const FitResult fit = FitCurve(RequestFor(cell, noisy));
    if (!fit.Fitted()) {
      ++failures;
      ADD_FAILURE() << "draw " << draw << ": " << Why(fit);
      continue;
    }
    for (std::size_t k = 0; k < kFitParameterCount; ++k) {
      covered[k] += fit.estimates[k].low.value_or(-INFINITY) <= truth[k] &&
                    truth[k] <= fit.estimates[k].high.value_or(INFINITY);
      profiled += fit.estimates[k].profiled;
    }
  }
  std::cout << "[ noise ] draws " << kDraws << " failures " << failures << " profiled intervals "
            << profiled << " coverage";
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    std::cout << ' ' << kFitParameterNames[k] << '=' << covered[k] / double(kDraws);
  std::cout << '\n';
  EXPECT_EQ(failures, 0);
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    EXPECT_GE(covered[k], 180) << kFitParameterNames[k];
    EXPECT_LT(covered[k], kDraws) << kFitParameterNames[k];
  }
}

// ---- Real shapes ------------------------------------------------------------------------------

const CellParameters kCell{1, 0.03, 0.5, 1000, 1e-12, 1.3, 300};

double RelativeError(double got, double truth) { return std::abs(got - truth) / truth; }

// A dark curve holds Jph at 0 and gives the diode back.
TEST(FitShapes, DarkCurveWithJphHeld) {
  CellParameters dark = kCell;
  dark.Jph = 0.0;
  FitRequest request = RequestFor(dark, ExactCurve(dark, 120, -0.3, 0.7));
  request.fixed[kJph] = 0.0;
  const FitResult fit = FitCurve(request);
  ASSERT_TRUE(fit.Fitted()) << Why(fit);
  EXPECT_TRUE(fit.estimates[kJph].fixed);
  EXPECT_EQ(fit.estimates[kJph].value, 0.0);
  EXPECT_EQ(fit.estimates[kJph].standardError, 0.0);
  for (std::size_t k : {kRs, kRsh, kJo, kN})
    EXPECT_LE(RelativeError(fit.estimates[k].value, FiveOf(dark)[k]), 1e-6)
        << kFitParameterNames[k];
  // No power quadrant: the data have no maximum power point.
  EXPECT_FALSE(fit.measured[static_cast<std::size_t>(ExactFigure::Pmax)].has_value());
}

struct ShapeRow {
  const char* label;
  std::vector<MeasuredPoint> points;
};

class SameCurveAnyOrder : public testing::TestWithParam<ShapeRow> {};

// Order, a backward sweep, duplicated points, a curve only in the power quadrant and a short one
// of 8 points all give the cell's parameters back to 1e-6.
TEST_P(SameCurveAnyOrder, GivesTheSameParameters) {
  const FitResult fit = FitCurve(RequestFor(kCell, GetParam().points));
  ASSERT_TRUE(fit.Fitted()) << Why(fit);
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    EXPECT_LE(RelativeError(fit.estimates[k].value, FiveOf(kCell)[k]), 1e-6)
        << kFitParameterNames[k];
}

std::vector<MeasuredPoint> Backwards() {
  std::vector<MeasuredPoint> p = ExactCurve(kCell, 100, -0.1, 1.1);
  std::reverse(p.begin(), p.end());
  return p;
}
std::vector<MeasuredPoint> Duplicated() {
  std::vector<MeasuredPoint> p = ExactCurve(kCell, 100, -0.1, 1.1);
  const std::vector<MeasuredPoint> again(p.begin(), p.begin() + 30);
  p.insert(p.end(), again.begin(), again.end());
  return p;
}
std::vector<MeasuredPoint> Shuffled() {
  std::vector<MeasuredPoint> p = ExactCurve(kCell, 100, -0.1, 1.1);
  std::shuffle(p.begin(), p.end(), std::mt19937(7));
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SameCurveAnyOrder,
    testing::Values(ShapeRow{"backwards sweep", Backwards()}, ShapeRow{"duplicates", Duplicated()},
                    ShapeRow{"shuffled", Shuffled()},
                    ShapeRow{"power quadrant only", ExactCurve(kCell, 60, 0.0, 1.0)},
                    ShapeRow{"short curve of 8 points", ExactCurve(kCell, 8, -0.1, 1.1)}),
    RowName());

// A curve that stops before open circuit says little about Jo and n: the fit gives what the
// data tell (one-sided or open intervals) and refuses only a curve that shows no diode.
struct ShortfallRow {
  const char* label;
  double to;      // the curve's end, a fraction of Voc
  double noiseA;  // Gaussian noise on the current
  FitStatus status;
  FitDetermination jo;  // when fitted
};

class Shortfall : public testing::TestWithParam<ShortfallRow> {};

TEST_P(Shortfall, GivesWhatTheDataTell) {
  std::vector<MeasuredPoint> points = ExactCurve(kCell, 60, -0.1, GetParam().to);
  Gaussian gaussian(5);
  for (MeasuredPoint& p : points) p.I += GetParam().noiseA * gaussian();
  const FitResult fit = FitCurve(RequestFor(kCell, points));
  ASSERT_EQ(fit.status, GetParam().status) << Why(fit);
  if (!fit.Fitted()) {
    EXPECT_EQ(fit.refusal.kind, FitRefusalKind::kNoDiode);
    return;
  }
  const FitEstimate& jo = fit.estimates[kJo];
  EXPECT_EQ(jo.determination, GetParam().jo);
  EXPECT_EQ(jo.low.has_value(), GetParam().jo == FitDetermination::kBoundedBelow);
  EXPECT_EQ(jo.high.has_value(), GetParam().jo == FitDetermination::kBoundedAbove);
  // A closed end holds the truth, and the estimate lies on its side.
  if (jo.high) {
    EXPECT_GE(*jo.high, std::max(kCell.Jo, jo.value));
  }
  if (jo.low) {
    EXPECT_LE(*jo.low, std::min(kCell.Jo, jo.value));
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, Shortfall,
                         testing::Values(
                             // With noise, points to 0.3 Voc show no diode at all.
                             ShortfallRow{"noisy to 0.3 Voc", 0.3, 1e-5,
                                          FitStatus::kNotIdentifiable, FitDetermination::kTwoSided},
                             // To 0.8 Voc with 10 uA of noise, the data bound Jo from above only.
                             ShortfallRow{"noisy to 0.8 Voc", 0.8, 1e-5, FitStatus::kFitted,
                                          FitDetermination::kBoundedAbove}),
                         RowName());

// A cell measured from 0 V to 0.74 Voc with 10 uA of noise: its diode shows only in the last
// points (some 90 uA at the end), and the sum of squares runs along a valley to Jo -> 0 (Rs
// growing, n shrinking). Every draw gets an estimate: Jo bounded from above, the parameters that
// trade with it one-sided or not determined, and the intervals hold the truth.
TEST(FitShapes, CurvesShortOfOpenCircuitAllGetAnEstimate) {
  const double voc = OpenCircuitVoltage(kCell);
  const ExactModel model(kCell);
  Gaussian gaussian(99);
  std::size_t closedEnds = 0, holding = 0, onFloor = 0;
  for (int draw = 0; draw < 40; ++draw) {
    std::vector<MeasuredPoint> points;
    for (std::size_t i = 0; i < 200; ++i) {
      const double V = 0.74 * voc * static_cast<double>(i) / 199.0;
      points.push_back({V, model.CurrentAt(V).value + 1e-5 * gaussian(), i + 2});
    }
    const FitResult fit = FitCurve(RequestFor(kCell, points));
    ASSERT_TRUE(fit.Fitted()) << "draw " << draw << " " << Why(fit);
    const FitEstimate& jo = fit.estimates[kJo];
    EXPECT_EQ(jo.determination, FitDetermination::kBoundedAbove) << "draw " << draw;
    ASSERT_TRUE(jo.high.has_value()) << "draw " << draw;
    EXPECT_LT(*jo.high, 1e-9) << "draw " << draw;  // the data do bound it
    // A best fit on the floor of Jo, far down the valley: Rs is bounded there only by the floor,
    // so its upper end is open.
    if (jo.value * kCell.S <= 1.000001e-60) {
      ++onFloor;
      EXPECT_FALSE(fit.estimates[kRs].high.has_value()) << "draw " << draw;
    }
    for (std::size_t k = 0; k < kFitParameterCount; ++k) {
      const FitEstimate& e = fit.estimates[k];
      for (const std::optional<double>& end : {e.low, e.high}) closedEnds += end.has_value();
      holding += (!e.low || *e.low <= FiveOf(kCell)[k]) && (!e.high || *e.high >= FiveOf(kCell)[k]);
    }
  }
  std::cout << "[ short ] intervals holding the truth " << holding << " of 200, closed ends "
            << closedEnds << ", best fits on the floor of Jo " << onFloor << "\n";
  // 95 % intervals: at least 180 of 200 (a binomial bound far below the 190 expected).
  EXPECT_GE(holding, 180u);
}

// Curves that show no diode are refused, whatever their length: a straight line with noise,
// pure noise, a parabola with and without noise (the diode cannot make its falling part, and a
// diode whose n·Vt exceeds the span is a bend, not an exponential), a cell to 0.3 Voc.
struct NoDiodeRow {
  const char* label;
  std::size_t count;
  int kind;  // 0 line, 1 noise, 2 parabola, 3 noisy parabola
};
class NoDiode : public testing::TestWithParam<NoDiodeRow> {};

TEST_P(NoDiode, IsRefused) {
  Gaussian gaussian(5);
  std::vector<MeasuredPoint> points;
  const std::size_t count = GetParam().count;
  for (std::size_t i = 0; i < count; ++i) {
    const double V = -0.1 + static_cast<double>(i) / (count - 1.0);
    const double I = GetParam().kind == 0   ? 0.01 * V - 0.03 + 1e-5 * gaussian()
                     : GetParam().kind == 1 ? 1e-3 * gaussian()
                     : GetParam().kind == 2 ? V * V - 0.1
                                            : V * V - 0.1 + 1e-4 * gaussian();
    points.push_back({V, I, i + 1});
  }
  const FitResult fit = FitCurve(RequestFor(kCell, points));
  EXPECT_FALSE(fit.Fitted());
  EXPECT_TRUE(fit.refusal.kind == FitRefusalKind::kNoDiode ||
              fit.refusal.kind == FitRefusalKind::kNoConvergence)
      << Why(fit);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, NoDiode,
    testing::Values(NoDiodeRow{"line of 20", 20, 0}, NoDiodeRow{"line of 1000", 1000, 0},
                    NoDiodeRow{"noise of 20", 20, 1}, NoDiodeRow{"noise of 1000", 1000, 1},
                    NoDiodeRow{"parabola of 20", 20, 2}, NoDiodeRow{"parabola of 1000", 1000, 2},
                    NoDiodeRow{"noisy parabola of 100", 100, 3}),
    RowName());

// A few gross outliers (three points off by 1 mA, 100 times the noise) are flagged by their
// lines and left out: the fit is that of the clean points.
TEST(FitShapes, OutliersAreLeftOut) {
  std::vector<MeasuredPoint> points = ExactCurve(kCell, 100, -0.1, 1.05);
  Gaussian gaussian(11);
  for (MeasuredPoint& p : points) p.I += 1e-5 * gaussian();
  const FitResult clean = FitCurve(RequestFor(kCell, points));
  for (std::size_t i : {10u, 50u, 80u}) points[i].I += 1e-3;
  const FitResult spoiled = FitCurve(RequestFor(kCell, points));
  ASSERT_TRUE(clean.Fitted()) << Why(clean);
  ASSERT_TRUE(spoiled.Fitted()) << Why(spoiled);
  EXPECT_TRUE(clean.noise.outlierLines.empty());
  EXPECT_EQ(spoiled.noise.outlierLines, (std::vector<std::size_t>{11, 51, 81}));
  EXPECT_LT(spoiled.rmsA, 1.2 * clean.rmsA);
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    EXPECT_LT(std::abs(spoiled.estimates[k].value - clean.estimates[k].value),
              0.5 * clean.estimates[k].standardError)
        << kFitParameterNames[k];
}

// Where the linear interval of Jo is poor (a noisy curve), the profile-likelihood interval takes
// its place: asymmetric in Jo, inside the physical range, and around the estimate.
TEST(FitShapes, PoorLinearIntervalIsProfiled) {
  std::vector<MeasuredPoint> points = ExactCurve(kCell, 60, -0.1, 1.05);
  Gaussian gaussian(3);
  for (MeasuredPoint& p : points) p.I += 2e-4 * gaussian();
  // Ordinary least squares: no sandwich floor on the variances, so the rise is t^2 s^2 itself.
  FitRequest request = RequestFor(kCell, points);
  request.plainNoise = true;
  const FitResult fit = FitCurve(request);
  ASSERT_TRUE(fit.Fitted()) << Why(fit);
  const FitEstimate& jo = fit.estimates[kJo];
  EXPECT_TRUE(jo.profiled);
  ASSERT_TRUE(jo.low && jo.high);
  EXPECT_EQ(fit.noise.method, FitIntervalMethod::kPlain);
  EXPECT_GT(*jo.low, 0.0);
  EXPECT_LT(*jo.low, jo.value);
  EXPECT_GT(*jo.high, jo.value);
  // In the logarithm the interval is nearly symmetric, in Jo itself it is not.
  EXPECT_GT((*jo.high - jo.value) / (jo.value - *jo.low), 1.2);
  EXPECT_FALSE(fit.estimates[kJph].profiled);
  // At each end, the curve refitted with Jo held there has a sum of squares above the optimum's
  // by t^2 s^2: Student's t(0.975, 55) = 2.004 from the tables, s^2 = SSR / 55.
  const double ssr = fit.rmsA * fit.rmsA * 60.0, rise = 2.004 * 2.004 * ssr / 55.0;
  for (double end : {*jo.low, *jo.high}) {
    FitRequest held = request;
    held.fixed[kJo] = end;
    const FitResult refit = FitCurve(held);
    ASSERT_TRUE(refit.Fitted()) << Why(refit);
    EXPECT_NEAR(refit.rmsA * refit.rmsA * 60.0 - ssr, rise, 0.01 * rise) << end;
  }
}

// ---- Refusals ---------------------------------------------------------------------------------

struct RefusalRow {
  const char* label;
  FitRequest request;
  FitStatus status;
  FitRefusalKind kind;
  std::optional<FitParameter> parameter = std::nullopt;
};

FitRequest Held(std::size_t k, double value) {
  FitRequest r = RequestFor(kCell, ExactCurve(kCell, 30, -0.1, 1.1));
  r.fixed[k] = value;
  return r;
}
FitRequest WithArea(double S) {
  FitRequest r = RequestFor(kCell, ExactCurve(kCell, 30, -0.1, 1.1));
  r.S = S;
  return r;
}
FitRequest AllHeld() {
  FitRequest r = RequestFor(kCell, ExactCurve(kCell, 30, -0.1, 1.1));
  for (std::size_t k = 0; k < kFitParameterCount; ++k) r.fixed[k] = FiveOf(kCell)[k];
  return r;
}

class Refusal : public testing::TestWithParam<RefusalRow> {};

TEST_P(Refusal, IsAnErrorNotAResult) {
  const FitResult fit = FitCurve(GetParam().request);
  EXPECT_EQ(fit.status, GetParam().status) << Why(fit);
  EXPECT_FALSE(fit.Fitted());
  EXPECT_EQ(fit.refusal.kind, GetParam().kind) << Why(fit);
  EXPECT_EQ(fit.refusal.parameter, GetParam().parameter);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refusal,
    testing::Values(RefusalRow{"five points for five parameters",
                               RequestFor(kCell, ExactCurve(kCell, 5, -0.1, 1.1)),
                               FitStatus::kTooFewPoints, FitRefusalKind::kTooFewPoints},
                    RefusalRow{"negative Rs held", Held(kRs, -1.0), FitStatus::kBadRequest,
                               FitRefusalKind::kHeldOutOfRange, FitParameter::Rs},
                    RefusalRow{"zero Rsh held", Held(kRsh, 0.0), FitStatus::kBadRequest,
                               FitRefusalKind::kHeldOutOfRange, FitParameter::Rsh},
                    RefusalRow{"zero Jo held", Held(kJo, 0.0), FitStatus::kBadRequest,
                               FitRefusalKind::kHeldOutOfRange, FitParameter::Jo},
                    RefusalRow{"negative n held", Held(kN, -1.0), FitStatus::kBadRequest,
                               FitRefusalKind::kHeldOutOfRange, FitParameter::n},
                    RefusalRow{"infinite Jph held", Held(kJph, INFINITY), FitStatus::kBadRequest,
                               FitRefusalKind::kHeldOutOfRange, FitParameter::Jph},
                    RefusalRow{"zero area", WithArea(0.0), FitStatus::kBadRequest,
                               FitRefusalKind::kAreaNotPositive},
                    RefusalRow{"every parameter held", AllHeld(), FitStatus::kBadRequest,
                               FitRefusalKind::kEveryParameterHeld},
                    RefusalRow{"all currents zero",
                               RequestFor(kCell, {{0.0, 0.0, 1},
                                                  {0.1, 0.0, 2},
                                                  {0.2, 0.0, 3},
                                                  {0.3, 0.0, 4},
                                                  {0.4, 0.0, 5},
                                                  {0.5, 0.0, 6}}),
                               FitStatus::kNotIdentifiable, FitRefusalKind::kEveryCurrentZero}),
    RowName());

// Four points for four parameters is too few, five are enough when one is held.
TEST(FitRefusals, HeldParameterLowersThePointsNeeded) {
  FitRequest request = RequestFor(kCell, ExactCurve(kCell, 6, -0.1, 1.1));
  request.fixed[kRsh] = kCell.Rsh;
  const FitResult fit = FitCurve(request);
  EXPECT_TRUE(fit.Fitted()) << Why(fit);
  request.curve.points.resize(4);
  EXPECT_EQ(FitCurve(request).status, FitStatus::kTooFewPoints);
}

// The cancel flag is read before the solver's iterations: a set flag ends the fit at once.
TEST(FitRefusals, CancelledFitReportsCancelled) {
  std::atomic<bool> cancel{true};
  FitRequest request = RequestFor(kCell, ExactCurve(kCell, 100, -0.1, 1.1));
  request.cancel = &cancel;
  EXPECT_EQ(FitCurve(request).status, FitStatus::kCancelled);
}

// ---- The measured figures ---------------------------------------------------------------------

// The local fits on a dense exact curve land on the exact figures.
TEST(MeasuredFigures, DenseExactCurveGivesTheExactFigures) {
  const std::vector<MeasuredPoint> points = ExactCurve(kCell, 2000, -0.05, 1.05);
  const MeasuredFigures measured = MeasuredCurveFigures(points, kCell.S);
  const ExactFigures exact = ExactModel(kCell).Figures();
  for (ExactFigure f :
       {ExactFigure::Voc, ExactFigure::Isc, ExactFigure::Pmax, ExactFigure::Vmax, ExactFigure::Imax,
        ExactFigure::FF, ExactFigure::Eta, ExactFigure::Roc, ExactFigure::Rsc}) {
    const auto& m = measured[static_cast<std::size_t>(f)];
    ASSERT_TRUE(m.has_value()) << static_cast<int>(f);
    EXPECT_NEAR(*m, exact[f].value, 2e-3 * std::abs(exact[f].value)) << static_cast<int>(f);
  }
}

// Points that never reach V = 0 have no Isc, points that never cross I = 0 no Voc.
TEST(MeasuredFigures, FiguresOutsideTheDataStayEmpty) {
  const MeasuredFigures measured = MeasuredCurveFigures(ExactCurve(kCell, 50, 0.2, 0.9), kCell.S);
  EXPECT_FALSE(measured[static_cast<std::size_t>(ExactFigure::Isc)].has_value());
  EXPECT_FALSE(measured[static_cast<std::size_t>(ExactFigure::Voc)].has_value());
  EXPECT_TRUE(measured[static_cast<std::size_t>(ExactFigure::Pmax)].has_value());
}

}  // namespace
}  // namespace velkid
