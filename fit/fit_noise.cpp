// The look at the noise before its variance is trusted: gross outliers, a spread that varies
// along the curve, a correlation along the sweep.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "fit/fit_steps.h"

namespace velkid::fit_steps {

namespace {

// Neighbours on each side whose median and spread an outlier is judged against.
constexpr std::size_t kOutlierHalfWindow = 15;
// A residual below this fraction of the largest current is no outlier whatever the others: an
// exact curve's residuals are rounding alone.
constexpr double kOutlierFloor = 1e-9;
// The 1.4826·MAD of normal noise is its standard deviation.
constexpr double kMadToSigma = 1.482602218505602;
// The spread's model never gives a point less than this fraction of the largest variance, so
// that no weight grows without bound where the modelled spread vanishes.
constexpr double kVarianceFloor = 1e-3;

double Median(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  double m = *middle;
  if (values.size() % 2 == 0) m = 0.5 * (m + *std::max_element(values.begin(), middle));
  return m;
}

}  // namespace

std::vector<bool> OutlierPoints(const Problem& problem, const Eigen::VectorXd& r) {
  const std::size_t N = problem.Points();
  std::vector<bool> flagged(N, false);
  std::size_t count = 0;
  std::vector<double> window, deviations;
  for (std::size_t c = 0; c < problem.Curves(); ++c) {
    const std::size_t begin = problem.curveStart[c], end = problem.CurveEnd(c);
    const std::size_t width = std::min(end - begin, 2 * kOutlierHalfWindow + 1);
    for (std::size_t i = begin; i < end; ++i) {
      // The window of `width` points centred on i as far as the curve allows.
      const std::size_t from = std::min(i - std::min(i - begin, kOutlierHalfWindow), end - width);
      window.assign(r.data() + from, r.data() + from + width);
      const double median = Median(window);
      deviations.clear();
      for (std::size_t j = from; j < from + width; ++j)
        deviations.push_back(std::abs(r(static_cast<Eigen::Index>(j)) - median));
      const double spread = kMadToSigma * Median(deviations);
      const double deviation = std::abs(r(static_cast<Eigen::Index>(i)) - median);
      if (deviation > kOutlierSpreads * spread &&
          deviation > kOutlierFloor * problem.currentScaleA) {
        flagged[i] = true;
        ++count;
      }
    }
  }
  // So many are no outliers but the noise itself (or a curve the model does not follow).
  if (10 * count > N) flagged.assign(N, false);
  return flagged;
}

Spread SpreadOf(const Problem& problem, const Eigen::VectorXd& r, const Eigen::VectorXd& slopes) {
  const std::size_t N = problem.Points();
  const Eigen::Index rows = static_cast<Eigen::Index>(N);
  Spread spread;
  spread.currentPart.assign(N, 0.0);
  spread.otherPart.assign(N, 1.0);
  Eigen::MatrixXd X(rows, 3);
  Eigen::VectorXd y = r.array().square();
  for (Eigen::Index i = 0; i < rows; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    X(i, 0) = 1.0;
    X(i, 1) = problem.I[k] * problem.I[k];
    X(i, 2) = slopes(i) * problem.V[k] * slopes(i) * problem.V[k];
  }
  Eigen::Vector3d norms = X.colwise().norm().transpose();
  for (int j = 0; j < 3; ++j) {
    if (!(norms(j) > 0.0) || !std::isfinite(norms(j))) {
      norms(j) = 1.0;
      X.col(j).setZero();
    }
    X.col(j) /= norms(j);
  }
  const double mean = y.mean();
  const double total = (y.array() - mean).square().sum();
  if (!(total > 0.0) || !std::isfinite(total)) return spread;
  // Non-negative least squares by trying every subset of the three columns: the best fit whose
  // coefficients are all >= 0.
  double bestSse = std::numeric_limits<double>::infinity();
  Eigen::Vector3d best = Eigen::Vector3d::Zero();
  for (int subset = 1; subset < 8; ++subset) {
    std::vector<Eigen::Index> columns;
    for (int j = 0; j < 3; ++j)
      if (subset & (1 << j)) columns.push_back(j);
    Eigen::MatrixXd A(rows, static_cast<Eigen::Index>(columns.size()));
    for (std::size_t j = 0; j < columns.size(); ++j)
      A.col(static_cast<Eigen::Index>(j)) = X.col(columns[j]);
    const Eigen::VectorXd b = A.colPivHouseholderQr().solve(y);
    if ((b.array() < 0.0).any() || !b.allFinite()) continue;
    const double sse = (A * b - y).squaredNorm();
    if (sse < bestSse) {
      bestSse = sse;
      best.setZero();
      for (std::size_t j = 0; j < columns.size(); ++j)
        best(columns[j]) = b(static_cast<Eigen::Index>(j));
    }
  }
  if (!std::isfinite(bestSse)) return spread;
  spread.statistic = static_cast<double>(N) * std::max(0.0, 1.0 - bestSse / total);
  spread.varies = spread.statistic > kSpreadChiSquare95 && (best(1) > 0.0 || best(2) > 0.0);
  if (!spread.varies) return spread;
  spread.withCurrent = best(1) > 0.0;
  spread.withVoltage = best(2) > 0.0;
  const Eigen::VectorXd current = X.col(1) * best(1);
  Eigen::VectorXd other = X.col(0) * best(0) + X.col(2) * best(2);
  const double floor = kVarianceFloor * (current + other).maxCoeff();
  other = other.cwiseMax(floor);
  const Eigen::VectorXd variance = current + other;
  const double meanVariance = variance.mean();
  for (std::size_t i = 0; i < N; ++i) {
    spread.currentPart[i] = current(static_cast<Eigen::Index>(i)) / meanVariance;
    spread.otherPart[i] = other(static_cast<Eigen::Index>(i)) / meanVariance;
  }
  spread.ratio = std::sqrt(variance.maxCoeff() / variance.minCoeff());
  return spread;
}

LagOne LagOneOf(const Problem& problem, const Eigen::VectorXd& weighted) {
  LagOne lag;
  double products = 0.0;
  const double squares = weighted.squaredNorm();
  for (std::size_t c = 0; c < problem.Curves(); ++c)
    for (std::size_t i = problem.curveStart[c] + 1; i < problem.CurveEnd(c); ++i)
      products +=
          weighted(static_cast<Eigen::Index>(i)) * weighted(static_cast<Eigen::Index>(i - 1));
  if (!(squares > 0.0)) return lag;
  lag.r1 = products / squares;
  lag.statistic = lag.r1 * std::sqrt(static_cast<double>(problem.Points()));
  lag.correlated = lag.statistic > kCorrelationZ95;
  return lag;
}

CorrelatedNoise NoiseByReml(const Problem& problem, const Eigen::VectorXd& raw,
                            const Eigen::MatrixXd& rawJacobian, const Spread& spread) {
  const std::size_t N = problem.Points();
  const double p = static_cast<double>(rawJacobian.cols());
  // The drift's shape: the spread that grows with the current, or the whole spread where none
  // does; the independent part: the rest (or the whole again).
  const bool currentPart = std::any_of(spread.currentPart.begin(), spread.currentPart.end(),
                                       [](double v) { return v > 0.0; });
  const std::vector<double>& driftShape = currentPart ? spread.currentPart : spread.otherPart;
  double driftMean = 0.0, otherMean = 0.0;
  for (std::size_t i = 0; i < N; ++i) driftMean += driftShape[i], otherMean += spread.otherPart[i];
  driftMean /= static_cast<double>(N), otherMean /= static_cast<double>(N);
  Problem model;  // the curves' bounds and the noise model alone
  model.curveStart = problem.curveStart;
  model.V.resize(N);
  model.independentVar = spread.otherPart;
  model.drift.resize(N);
  Eigen::MatrixXd zJ(rawJacobian.rows(), rawJacobian.cols() + 1);
  // -2 log of the restricted likelihood, up to a constant, with the noise's scale profiled out:
  // (N − p)·log SSE + log|Σ| + log|J'Σ⁻¹J|, for the drift's variance `ratio` times the
  // independent one's.
  auto objective = [&](double rho, double ratio) {
    model.rho = rho;
    const double amplitude = std::sqrt(ratio * otherMean / driftMean);
    for (std::size_t i = 0; i < N; ++i) model.drift[i] = amplitude * std::sqrt(driftShape[i]);
    zJ.leftCols(rawJacobian.cols()) = rawJacobian;
    zJ.rightCols(1) = raw;
    const double logDetSigma = Whiten(model, zJ);
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(zJ);
    const Eigen::MatrixXd& R = qr.matrixQR();
    double logDet = 0.0;
    for (Eigen::Index j = 0; j < rawJacobian.cols(); ++j)
      logDet += 2.0 * std::log(std::abs(R(j, j)));
    const Eigen::Index last = rawJacobian.cols();
    const double sse = R(last, last) * R(last, last);
    return (static_cast<double>(N) - p) * std::log(sse) + logDetSigma + logDet;
  };
  // rho = 1 − e^(−u) up to 1 − rho = 1/N (a drift whose correlation outlasts the sweep is one
  // the sweep cannot tell from the curve), the ratio from 1/100 to 10^4: a coarse grid, then
  // golden sections in each coordinate about its best.
  const double reach = std::log(static_cast<double>(N));
  auto rhoOf = [](double u) { return -std::expm1(-u); };
  auto ratioOf = [](double w) { return std::pow(10.0, w); };
  double bestU = 0.0, bestW = 0.0;
  double bestValue = std::numeric_limits<double>::infinity();
  for (int j = 1; j <= 12; ++j)
    for (int k = 0; k <= 6; ++k) {
      const double u = reach * j / 12.0, w = -2.0 + k;
      const double value = objective(rhoOf(u), ratioOf(w));
      if (value < bestValue) bestValue = value, bestU = u, bestW = w;
    }
  auto golden = [&](double a, double b, auto&& f) {
    constexpr double kGolden = 0.6180339887498949;
    double x1 = b - kGolden * (b - a), x2 = a + kGolden * (b - a);
    double f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 16; ++i) {
      if (f1 < f2) {
        b = x2, x2 = x1, f2 = f1;
        x1 = b - kGolden * (b - a), f1 = f(x1);
      } else {
        a = x1, x1 = x2, f1 = f2;
        x2 = a + kGolden * (b - a), f2 = f(x2);
      }
    }
    return f1 < f2 ? std::pair{x1, f1} : std::pair{x2, f2};
  };
  for (int round = 0; round < 2; ++round) {
    const auto [u, fu] =
        golden(std::max(0.0, bestU - reach / 12.0), std::min(reach, bestU + reach / 12.0),
               [&](double x) { return objective(rhoOf(x), ratioOf(bestW)); });
    if (fu < bestValue) bestValue = fu, bestU = u;
    const auto [w, fw] = golden(std::max(-2.0, bestW - 1.0), std::min(4.0, bestW + 1.0),
                                [&](double x) { return objective(rhoOf(bestU), ratioOf(x)); });
    if (fw < bestValue) bestValue = fw, bestW = w;
  }
  CorrelatedNoise noise;
  noise.rho = rhoOf(bestU);
  const double ratio = ratioOf(bestW);
  const double amplitude = std::sqrt(ratio * otherMean / driftMean);
  noise.drift.resize(N);
  for (std::size_t i = 0; i < N; ++i) noise.drift[i] = amplitude * std::sqrt(driftShape[i]);
  noise.independentVar = spread.otherPart;
  noise.share = ratio / (1.0 + ratio);
  return noise;
}

}  // namespace velkid::fit_steps
