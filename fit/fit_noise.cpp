// The look at the noise before its variance is trusted: gross outliers, a spread that varies
// along the curve, a correlation along the sweep.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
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
// A cancel is read every this many points of the outliers' search.
constexpr std::size_t kNoiseCancelStride = 512;

double Median(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  double m = *middle;
  if (values.size() % 2 == 0) m = 0.5 * (m + *std::max_element(values.begin(), middle));
  return m;
}

}  // namespace

namespace {

// The points of values further from the median of their neighbours along the sweep than
// kOutlierSpreads robust spreads, and whose raw residual r lies above the floor; their count.
std::size_t FlagAgainstNeighbours(const Problem& problem, const Eigen::VectorXd& values,
                                  const Eigen::VectorXd& r, std::vector<bool>& flagged) {
  flagged.assign(problem.Points(), false);
  std::size_t count = 0;
  std::vector<double> window, deviations;
  for (std::size_t c = 0; c < problem.Curves(); ++c) {
    const std::size_t begin = problem.curveStart[c], end = problem.CurveEnd(c);
    const std::size_t width = std::min(end - begin, 2 * kOutlierHalfWindow + 1);
    for (std::size_t i = begin; i < end; ++i) {
      if (i % kNoiseCancelStride == kNoiseCancelStride - 1 && problem.Cancelled()) return 0;
      // The window of `width` points centred on i as far as the curve allows.
      const std::size_t from = std::min(i - std::min(i - begin, kOutlierHalfWindow), end - width);
      window.assign(values.data() + from, values.data() + from + width);
      const double median = Median(window);
      deviations.clear();
      for (std::size_t j = from; j < from + width; ++j)
        deviations.push_back(std::abs(values(static_cast<Eigen::Index>(j)) - median));
      const double spread = kMadToSigma * Median(deviations);
      const Eigen::Index row = static_cast<Eigen::Index>(i);
      const double deviation = std::abs(values(row) - median);
      if (deviation > kOutlierSpreads * spread &&
          std::abs(r(row)) > kOutlierFloor * problem.currentScaleA) {
        flagged[i] = true;
        ++count;
      }
    }
  }
  return count;
}

}  // namespace

std::vector<bool> OutlierPoints(const Problem& problem, const Eigen::VectorXd& r,
                                const Eigen::VectorXd* slopes) {
  const std::size_t N = problem.Points();
  std::vector<bool> flagged;
  std::size_t count = FlagAgainstNeighbours(problem, r, r, flagged);
  // A spread that grows along the curve (a voltage error seen through a slope that rises tenfold
  // within a few points near open circuit) makes the steep points look like outliers among their
  // flatter neighbours: judged again on the residuals over the spread's model, fitted without
  // the points flagged first, they are outliers only where they stand out of that spread.
  if (slopes != nullptr && count > 0) {
    const Spread spread = SpreadOf(problem, r, *slopes, &flagged);
    if (spread.varies) {
      Eigen::VectorXd standardised = r;
      for (std::size_t i = 0; i < N; ++i)
        standardised(static_cast<Eigen::Index>(i)) /=
            std::sqrt(spread.currentPart[i] + spread.otherPart[i]);
      count = FlagAgainstNeighbours(problem, standardised, r, flagged);
    }
  }
  // So many are no outliers but the noise itself (or a curve the model does not follow).
  if (10 * count > N || problem.Cancelled()) flagged.assign(N, false);
  return flagged;
}

Spread SpreadOf(const Problem& problem, const Eigen::VectorXd& r, const Eigen::VectorXd& slopes,
                const std::vector<bool>* leftOut) {
  const std::size_t N = problem.Points();
  const Eigen::Index rows = static_cast<Eigen::Index>(N);
  Spread spread;
  spread.currentPart.assign(N, 0.0);
  spread.otherPart.assign(N, 1.0);
  // The columns: a constant, the current's square, the slope's times the voltage's square (an
  // error proportional to the voltage reading) and the slope's square (a constant voltage error).
  constexpr int kColumns = 4;
  Eigen::MatrixXd X(rows, kColumns);
  Eigen::VectorXd y = r.array().square();
  for (Eigen::Index i = 0; i < rows; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    X(i, 0) = 1.0;
    X(i, 1) = problem.I[k] * problem.I[k];
    X(i, 2) = slopes(i) * problem.V[k] * slopes(i) * problem.V[k];
    X(i, 3) = slopes(i) * slopes(i);
  }
  // The points left out weigh nothing in the regression (their variance is still modelled).
  const Eigen::MatrixXd full = X;
  Eigen::Index used = rows;
  if (leftOut != nullptr)
    for (Eigen::Index i = 0; i < rows; ++i)
      if ((*leftOut)[static_cast<std::size_t>(i)]) X.row(i).setZero(), y(i) = 0.0, --used;
  Eigen::Matrix<double, kColumns, 1> norms = X.colwise().norm().transpose();
  Eigen::MatrixXd fullScaled = full;
  for (int j = 0; j < kColumns; ++j) {
    if (!(norms(j) > 0.0) || !std::isfinite(norms(j))) {
      norms(j) = 1.0;
      X.col(j).setZero();
      fullScaled.col(j).setZero();
    }
    X.col(j) /= norms(j);
    fullScaled.col(j) /= norms(j);
  }
  if (used < kColumns + 1) return spread;
  if (!(y.sum() > 0.0) || !std::isfinite(y.sum())) return spread;
  // Non-negative least squares by trying every subset of the columns: the best fit whose
  // coefficients are all >= 0 (and its sum of squares; infinite when none is).
  using Coefficients = Eigen::Matrix<double, kColumns, 1>;
  auto nonNegative = [&](const Eigen::MatrixXd& Xw, const Eigen::VectorXd& yw, Coefficients& best) {
    double bestSse = std::numeric_limits<double>::infinity();
    best.setZero();
    for (int subset = 1; subset < (1 << kColumns); ++subset) {
      if (problem.Cancelled()) return std::numeric_limits<double>::infinity();
      std::vector<Eigen::Index> columns;
      for (int j = 0; j < kColumns; ++j)
        if (subset & (1 << j)) columns.push_back(j);
      Eigen::MatrixXd A(rows, static_cast<Eigen::Index>(columns.size()));
      for (std::size_t j = 0; j < columns.size(); ++j)
        A.col(static_cast<Eigen::Index>(j)) = Xw.col(columns[j]);
      const Eigen::VectorXd b = A.colPivHouseholderQr().solve(yw);
      if ((b.array() < 0.0).any() || !b.allFinite()) continue;
      const double sse = (A * b - yw).squaredNorm();
      if (sse < bestSse) {
        bestSse = sse;
        best.setZero();
        for (std::size_t j = 0; j < columns.size(); ++j)
          best(columns[j]) = b(static_cast<Eigen::Index>(j));
      }
    }
    return bestSse;
  };
  Coefficients best;
  if (!std::isfinite(nonNegative(X, y, best))) return spread;
  // Then again by weighted least squares, each row over its modelled variance: a squared
  // residual scatters in proportion to its variance, so that the unweighted regression lets the
  // few steepest points decide it (this is the normal likelihood's estimate of the variances).
  auto varianceOf = [&](const Coefficients& c) {
    Eigen::VectorXd variance = X * c;
    const double largest = variance.maxCoeff();
    return Eigen::VectorXd(variance.cwiseMax(kVarianceFloor * largest));
  };
  for (int pass = 0; pass < 3; ++pass) {
    const Eigen::VectorXd variance = varianceOf(best);
    if (!(variance.maxCoeff() > 0.0)) break;
    Coefficients weighted;
    if (!std::isfinite(nonNegative(variance.cwiseInverse().asDiagonal() * X,
                                   y.cwiseQuotient(variance), weighted)))
      break;
    best = weighted;
  }
  // The test: the likelihood ratio of the modelled variances against one spread for all, about
  // chi^2(3) (less where coefficients sit on 0) for a constant spread. Unlike N R^2 of the squared
  // residuals it sees a spread that grows in a few points only (the steep ones near open
  // circuit).
  const Eigen::VectorXd modelled = varianceOf(best);
  if (!(modelled.minCoeff() > 0.0) || !modelled.allFinite()) return spread;
  const double constant = y.sum() / static_cast<double>(used);
  double ratio = static_cast<double>(used) * (std::log(constant) + 1.0);
  for (Eigen::Index i = 0; i < rows; ++i)
    if (leftOut == nullptr || !(*leftOut)[static_cast<std::size_t>(i)])
      ratio -= std::log(modelled(i)) + y(i) / modelled(i);
  spread.statistic = std::max(0.0, ratio);
  spread.varies =
      spread.statistic > kSpreadChiSquare95 && (best.tail(kColumns - 1).array() > 0.0).any();
  if (!spread.varies) return spread;
  spread.withCurrent = best(1) > 0.0;
  spread.withVoltage = best(2) > 0.0 || best(3) > 0.0;
  const Eigen::VectorXd current = fullScaled.col(1) * best(1);
  Eigen::VectorXd other =
      fullScaled.col(0) * best(0) + fullScaled.col(2) * best(2) + fullScaled.col(3) * best(3);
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

namespace {

// Brent's minimisation of f over [a, b] (golden sections where a parabola through the last three
// points is not to be trusted), to within tol of the minimum's abscissa: some 8 to 12 values of f
// for a smooth one, where golden sections alone take twice as many.
template <typename F>
std::pair<double, double> BrentMinimum(double a, double b, double tol, F&& f) {
  constexpr double kGoldenStep = 0.3819660112501051;
  double x = a + kGoldenStep * (b - a), w = x, v = x;
  double fx = f(x), fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int i = 0; i < 40; ++i) {
    const double middle = 0.5 * (a + b);
    if (std::abs(x - middle) <= 2.0 * tol - 0.5 * (b - a)) break;
    bool golden = true;
    if (std::abs(e) > tol) {
      // The parabola through x, w and v.
      double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::abs(q);
      const double last = e;
      e = d;
      if (std::abs(p) < std::abs(0.5 * q * last) && p > q * (a - x) && p < q * (b - x)) {
        d = p / q;
        const double u = x + d;
        if (u - a < 2.0 * tol || b - u < 2.0 * tol) d = x < middle ? tol : -tol;
        golden = false;
      }
    }
    if (golden) {
      e = (x < middle ? b : a) - x;
      d = kGoldenStep * e;
    }
    const double u = std::abs(d) >= tol ? x + d : x + (d > 0.0 ? tol : -tol);
    const double fu = f(u);
    if (fu <= fx) {
      (u < x ? b : a) = x;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      (u < x ? a : b) = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw, w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return {x, fx};
}

}  // namespace

namespace {

// Satterthwaite's effective degrees of freedom of each parameter's variance v = s²·[(J'Σ⁻¹J)⁻¹]_kk
// when the noise's scale s² and its model's coordinates θ (rho and the drift's share) are
// estimated from the same residuals: 2v²/Var(v̂), with Var(v̂) from the
// gradient of v and the inverse of the REML information (half the Hessian of −2 log L at the
// optimum, by central differences of step kStep). Only N − p for a known noise model; few where
// the residuals hardly tell the model (a drift that outlasts the sweep, which the curve absorbs
// as a change of scale). usable[c] false: θ_c lies on its range's edge, and is taken as known.
struct ModelPass {
  double sse = 0.0, logDets = 0.0;  // whitened SSE off the columns; log|Σ| + log|J'Σ⁻¹J|
  Eigen::VectorXd inverseDiagonal;  // of (J'Σ⁻¹J)⁻¹
};
template <typename PassAt>
std::vector<double> EffectiveDof(const Eigen::VectorXd& theta0, const std::vector<bool>& usable,
                                 double residualDof, PassAt&& passAt) {
  constexpr double kStep = 0.05;
  const ModelPass centre = passAt(theta0);
  const Eigen::Index p = centre.inverseDiagonal.size();
  std::vector<double> dof(static_cast<std::size_t>(p), residualDof);
  if (!(centre.sse > 0.0) || !centre.inverseDiagonal.allFinite()) return dof;
  std::vector<Eigen::Index> kept;
  for (Eigen::Index c = 0; c < theta0.size(); ++c)
    if (usable[static_cast<std::size_t>(c)]) kept.push_back(c);
  if (kept.empty()) return dof;
  auto at = [&](Eigen::Index c1, double d1, Eigen::Index c2, double d2) {
    Eigen::VectorXd theta = theta0;
    theta(c1) += d1 * kStep;
    if (c2 >= 0) theta(c2) += d2 * kStep;
    return passAt(theta);
  };
  // −2 log L = (N − p)·λ + SSE·e^(−λ) + log-dets, at λ = log(SSE/(N − p)).
  auto deviance = [&](const ModelPass& s) { return residualDof * s.sse / centre.sse + s.logDets; };
  const std::size_t m = kept.size();
  const Eigen::Index size = static_cast<Eigen::Index>(m) + 1;
  Eigen::MatrixXd H = Eigen::MatrixXd::Zero(size, size);
  H(0, 0) = residualDof;
  std::vector<std::array<ModelPass, 2>> side(m);
  const double h2 = kStep * kStep;
  for (std::size_t a = 0; a < m; ++a) {
    side[a] = {at(kept[a], -1.0, -1, 0.0), at(kept[a], 1.0, -1, 0.0)};
    const Eigen::Index i = static_cast<Eigen::Index>(a) + 1;
    H(0, i) = H(i, 0) =
        -residualDof * (side[a][1].sse - side[a][0].sse) / (2.0 * kStep) / centre.sse;
    H(i, i) = (deviance(side[a][1]) - 2.0 * deviance(centre) + deviance(side[a][0])) / h2;
    for (std::size_t b = 0; b < a; ++b) {
      const Eigen::Index j = static_cast<Eigen::Index>(b) + 1;
      H(i, j) = H(j, i) =
          (deviance(at(kept[a], 1, kept[b], 1)) - deviance(at(kept[a], 1, kept[b], -1)) -
           deviance(at(kept[a], -1, kept[b], 1)) + deviance(at(kept[a], -1, kept[b], -1))) /
          (4.0 * h2);
    }
  }
  const Eigen::LLT<Eigen::MatrixXd> llt(H);
  if (llt.info() != Eigen::Success || !H.allFinite()) return dof;
  for (Eigen::Index k = 0; k < p; ++k) {
    const double a = centre.inverseDiagonal(k);
    Eigen::VectorXd g(size);
    g(0) = a;
    for (std::size_t b = 0; b < m; ++b)
      g(static_cast<Eigen::Index>(b) + 1) =
          (side[b][1].inverseDiagonal(k) - side[b][0].inverseDiagonal(k)) / (2.0 * kStep);
    const double variance = g.dot(llt.solve(g));
    if (!(variance > 0.0) || !std::isfinite(variance)) continue;
    dof[static_cast<std::size_t>(k)] = std::clamp(a * a / variance, 1.0, residualDof);
  }
  return dof;
}

// One pass of the noise model through the parameters' columns J and the residuals: the whitened
// sum of squares of the residuals projected off the columns, the log-determinants and, when
// asked, the diagonal of (J'Σ⁻¹J)⁻¹ (zJ: room for [J r]).
ModelPass PassThrough(const Problem& model, const Eigen::MatrixXd& rawJacobian,
                      const Eigen::VectorXd& raw, Eigen::MatrixXd& zJ, bool diagonal) {
  const Eigen::Index p = rawJacobian.cols();
  zJ.leftCols(p) = rawJacobian;
  zJ.rightCols(1) = raw;
  ModelPass result;
  result.logDets = Whiten(model, zJ);
  const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(zJ);
  const Eigen::MatrixXd& R = qr.matrixQR();
  for (Eigen::Index j = 0; j < p; ++j) result.logDets += 2.0 * std::log(std::abs(R(j, j)));
  result.sse = R(p, p) * R(p, p);
  if (diagonal) {
    // (R'R)⁻¹ = R⁻¹R⁻ᵀ: the squared norms of R⁻¹'s rows.
    const Eigen::MatrixXd inverse =
        R.topLeftCorner(p, p).triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(p, p));
    result.inverseDiagonal = inverse.rowwise().squaredNorm();
  }
  return result;
}

}  // namespace

Eigen::VectorXd RobustVarianceFactors(const Eigen::MatrixXd& J, const Eigen::VectorXd& e,
                                      const Eigen::MatrixXd& covariance, double s2) {
  const Eigen::Index p = J.cols();
  Eigen::VectorXd factors = Eigen::VectorXd::Ones(p);
  if (!(s2 > 0.0) || !covariance.allFinite()) return factors;
  const Eigen::MatrixXd A = covariance / s2;  // (J'J)⁻¹ over the directions the data see
  const Eigen::MatrixXd JA = J * A;
  Eigen::MatrixXd meat = Eigen::MatrixXd::Zero(p, p);
  for (Eigen::Index i = 0; i < J.rows(); ++i) {
    const double h = JA.row(i).dot(J.row(i));  // the point's leverage
    if (!(h < 1.0)) continue;
    const double w = e(i) / std::sqrt(1.0 - h);
    meat.noalias() += (w * w) * J.row(i).transpose() * J.row(i);
  }
  const Eigen::MatrixXd sandwich = A * meat * A;
  for (Eigen::Index k = 0; k < p; ++k) {
    const double model = covariance(k, k);
    if (model > 0.0 && std::isfinite(sandwich(k, k)))
      factors(k) = std::max(1.0, sandwich(k, k) / model);
  }
  return factors;
}

CorrelatedNoise NoiseByReml(const Problem& problem, const Eigen::VectorXd& raw,
                            const Eigen::MatrixXd& rawJacobian, const Spread& spread) {
  const std::size_t N = problem.Points();
  const Eigen::Index p = rawJacobian.cols();
  const double residualDof = static_cast<double>(N) - static_cast<double>(p);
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
  Eigen::MatrixXd zJ(rawJacobian.rows(), p + 1);
  // One pass of the filter for the drift's variance `ratio` times the independent one's.
  auto pass = [&](double rho, double ratio, bool diagonal) {
    model.rho = rho;
    const double amplitude = std::sqrt(ratio * otherMean / driftMean);
    for (std::size_t i = 0; i < N; ++i) model.drift[i] = amplitude * std::sqrt(driftShape[i]);
    return PassThrough(model, rawJacobian, raw, zJ, diagonal);
  };
  // -2 log of the restricted likelihood, up to a constant, with the noise's scale profiled out:
  // (N − p)·log SSE + log|Σ| + log|J'Σ⁻¹J|.
  auto objective = [&](double rho, double ratio) {
    if (problem.Cancelled()) return 0.0;
    const ModelPass one = pass(rho, ratio, false);
    return residualDof * std::log(one.sse) + one.logDets;
  };
  // rho = 1 − e^(−u) up to 1 − rho = 1/N (a drift whose correlation outlasts the sweep is one
  // the sweep cannot tell from the curve), the ratio 10^w from 1/100 to 10^4: a coarse grid,
  // then Brent's search in each coordinate about its best, twice.
  const double reach = std::log(static_cast<double>(N));
  auto rhoOf = [](double u) { return -std::expm1(-u); };
  auto ratioOf = [](double w) { return std::pow(10.0, w); };
  constexpr double kLowW = -2.0, kHighW = 4.0;
  constexpr int kGridU = 8, kGridW = 4;
  double bestU = 0.0, bestW = 0.0;
  double bestValue = std::numeric_limits<double>::infinity();
  for (int j = 1; j <= kGridU; ++j)
    for (int k = 0; k < kGridW; ++k) {
      const double u = reach * j / kGridU, w = kLowW + (kHighW - kLowW) * k / (kGridW - 1);
      const double value = objective(rhoOf(u), ratioOf(w));
      if (value < bestValue) bestValue = value, bestU = u, bestW = w;
    }
  const double stepU = reach / kGridU, stepW = (kHighW - kLowW) / (kGridW - 1);
  for (int round = 0; round < 2 && !problem.Cancelled(); ++round) {
    const auto [u, fu] =
        BrentMinimum(std::max(0.0, bestU - stepU), std::min(reach, bestU + stepU), 1e-3,
                     [&](double x) { return objective(rhoOf(x), ratioOf(bestW)); });
    if (fu < bestValue) bestValue = fu, bestU = u;
    const auto [w, fw] =
        BrentMinimum(std::max(kLowW, bestW - stepW), std::min(kHighW, bestW + stepW), 1e-3,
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
  noise.dof.assign(static_cast<std::size_t>(p), residualDof);
  if (problem.Cancelled()) return noise;
  constexpr double kStep = 0.05;  // EffectiveDof's
  const std::vector<bool> usable = {bestU - kStep >= 0.0 && bestU + kStep <= reach,
                                    bestW - kStep >= kLowW && bestW + kStep <= kHighW};
  noise.dof = EffectiveDof(
      Eigen::Vector2d(bestU, bestW), usable, residualDof,
      [&](const Eigen::VectorXd& theta) { return pass(rhoOf(theta(0)), ratioOf(theta(1)), true); });
  return noise;
}

}  // namespace velkid::fit_steps
