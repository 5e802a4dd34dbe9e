// The fit's start from the data alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

#include "fit/fit_steps.h"

namespace velkid::fit_steps {

namespace {

// ---- The start from the data alone ----------------------------------------------------------
//
// With the junction voltage taken from the measured points, Vj = V − Rs·I, the model's current
// I = I0·expm1(Vj/Vt) − IL + G·Vj is linear in I0, IL and G. For each (n, Rs) of a grid the
// three come from linear least squares; the pair with the smallest residual starts the solver.

// The conductance of the curve where its voltage is lowest (the shunt's, in reverse or low
// bias): the slope of a line through the lowest twentieth of the points, at least 3.
double LowVoltageSlope(const Problem& problem) {
  std::vector<std::size_t> order(problem.Points());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t count = std::min(order.size(), std::max<std::size_t>(3, order.size() / 20));
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [&](std::size_t a, std::size_t b) { return problem.V[a] < problem.V[b]; });
  double mv = 0.0, mi = 0.0;
  for (std::size_t j = 0; j < count; ++j) mv += problem.V[order[j]], mi += problem.I[order[j]];
  mv /= static_cast<double>(count), mi /= static_cast<double>(count);
  double svv = 0.0, svi = 0.0;
  for (std::size_t j = 0; j < count; ++j) {
    const double dv = problem.V[order[j]] - mv;
    svv += dv * dv, svi += dv * (problem.I[order[j]] - mi);
  }
  return svv > 0.0 ? svi / svv : 0.0;
}

// I0, G and each curve's IL by linear least squares for one (n, Rs); none when the diode comes
// out non-positive or a value leaves the double range.
// The grid's scan solves the normal equations of the scaled columns (a 3 x 3 system, some ten
// times quicker than the QR factorisation of the N x 3 matrix, and a start needs no more
// digits); the projected start, which the solver takes as it is, keeps the QR.
std::optional<Start> LinearStart(const Problem& problem, const Values& fixedValues,
                                 const Mask& isFree, double n, double Rs, double slopeG,
                                 Eigen::VectorXd* residuals = nullptr, bool quick = false) {
  const std::size_t N = problem.Points();
  const double Vt = ThermalVoltage(n, problem.T);
  // Columns of I0, G and the IL of each Jph in Values; a held one moves to the right side.
  const bool ownJph = problem.jphIndex.back() != kJph;
  const std::size_t columns = 2 + (ownJph ? problem.Curves() : 1);
  Eigen::MatrixXd A =
      Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(N), static_cast<Eigen::Index>(columns));
  Eigen::VectorXd y(static_cast<Eigen::Index>(N));
  for (std::size_t c = 0; c < problem.Curves(); ++c) {
    const std::size_t jph = problem.jphIndex[c];
    const Eigen::Index ilColumn = static_cast<Eigen::Index>(2 + (ownJph ? c : 0));
    for (std::size_t i = problem.curveStart[c]; i < problem.CurveEnd(c); ++i) {
      const double Vj = problem.V[i] - Rs * problem.I[i];
      const double x = Vj / Vt;
      if (!(x < 700.0)) return std::nullopt;
      const Eigen::Index row = static_cast<Eigen::Index>(i);
      y(row) = problem.I[i];
      const double e = std::expm1(x);
      if (isFree[kJo])
        A(row, 0) = e;
      else
        y(row) -= e * fixedValues[kJo] * problem.S;
      if (isFree[kRsh])
        A(row, 1) = Vj;
      else
        y(row) -= Vj / fixedValues[kRsh];
      if (isFree[jph])
        A(row, ilColumn) = -1.0;
      else
        y(row) += fixedValues[jph] * problem.S;
    }
  }
  // Column scaling keeps the e^x column and the others comparable.
  Eigen::VectorXd norms = A.colwise().norm().transpose();
  for (Eigen::Index c = 0; c < norms.size(); ++c)
    if (!(norms(c) > 0.0)) norms(c) = 1.0;
  const Eigen::MatrixXd scaled = A * norms.cwiseInverse().asDiagonal();
  Eigen::VectorXd b;
  if (quick) {
    const Eigen::LDLT<Eigen::MatrixXd> normal(scaled.transpose() * scaled);
    if (normal.info() == Eigen::Success && normal.isPositive())
      b = normal.solve(scaled.transpose() * y).cwiseQuotient(norms);
  }
  if (b.size() == 0 || !b.allFinite())
    b = scaled.colPivHouseholderQr().solve(y).cwiseQuotient(norms);
  Values p = fixedValues;
  p[kN] = n;
  p[kRs] = Rs;
  if (isFree[kJo]) {
    if (!(b(0) > 0.0)) return std::nullopt;
    p[kJo] = b(0) / problem.S;
  }
  for (std::size_t c = 0; c < (ownJph ? problem.Curves() : 1); ++c)
    if (isFree[problem.jphIndex[c]])
      p[problem.jphIndex[c]] = b(static_cast<Eigen::Index>(2 + c)) / problem.S;
  // A shunt the least squares cannot see (or makes negative) starts at the curve's own
  // conductance at its lowest voltages, which bounds the shunt's from above.
  if (isFree[kRsh]) p[kRsh] = 1.0 / (b(1) > 0.0 ? b(1) : slopeG);
  if (!std::all_of(p.begin(), p.end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  const Eigen::VectorXd r = A * b - y;
  if (residuals) *residuals = r;
  return Start{p, r.squaredNorm()};
}

// The linear start's residuals as a function of the free ones of n and Rs (the variable
// projection of the three linear parameters), for Eigen's Levenberg-Marquardt with numerical
// derivatives: log n and |t| times the Rs scale for Rs, so that n > 0 and Rs >= 0 and a start
// at Rs = 0 can still leave it.
struct ProjectedResidual {
  using Scalar = double;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;

  const Problem* problem = nullptr;
  const Values* fixedValues = nullptr;
  const Mask* isFree = nullptr;
  double slopeG = 0.0;
  Values start;

  int inputs() const { return (*isFree)[kN] + (*isFree)[kRs]; }
  int values() const { return static_cast<int>(problem->Points()); }
  std::pair<double, double> NRs(const Eigen::VectorXd& t) const {
    Eigen::Index at = 0;
    const double n = (*isFree)[kN] ? std::exp(t(at++)) : start[kN];
    const double Rs = (*isFree)[kRs] ? std::abs(t(at)) * problem->rsScaleOhm : start[kRs];
    return {n, Rs};
  }
  Eigen::VectorXd Coordinates() const {
    Eigen::VectorXd t(inputs());
    Eigen::Index at = 0;
    if ((*isFree)[kN]) t(at++) = std::log(start[kN]);
    if ((*isFree)[kRs]) t(at) = start[kRs] / problem->rsScaleOhm;
    return t;
  }
  int operator()(const Eigen::VectorXd& t, Eigen::VectorXd& r) const {
    const auto [n, Rs] = NRs(t);
    r.resize(values());
    // A cancel ends the search (a negative answer stops Eigen's Levenberg-Marquardt): each
    // evaluation is a least squares over every point, and on 100,000 points the search held a
    // cancel up for 0.3 s.
    if (problem->Cancelled()) return -1;
    if (!LinearStart(*problem, *fixedValues, *isFree, n, Rs, slopeG, &r))
      r.setConstant(1e6 * problem->currentScaleA);
    return 0;
  }
};

// The grid's best start moved to the (n, Rs) where the linear least squares fit best; for a
// curve of the model itself that is the cell's own (n, Rs), whatever the grid's spacing.
std::optional<Start> ProjectedStart(const Problem& problem, const Values& fixedValues,
                                    const Mask& isFree, double slopeG, const Start& start) {
  ProjectedResidual residual{&problem, &fixedValues, &isFree, slopeG, start.p};
  if (residual.inputs() == 0) return std::nullopt;
  Eigen::VectorXd t = residual.Coordinates();
  Eigen::NumericalDiff<ProjectedResidual> numerical(residual);
  Eigen::LevenbergMarquardt<Eigen::NumericalDiff<ProjectedResidual>> lm(numerical);
  lm.parameters.maxfev = 60 * (residual.inputs() + 1);
  lm.parameters.xtol = 1e-12;
  lm.parameters.ftol = 1e-14;
  lm.minimize(t);
  const auto [n, Rs] = residual.NRs(t);
  return LinearStart(problem, fixedValues, isFree, n, Rs, slopeG);
}

// The starts, best first: a coarse grid of n (0.3 to 300) and Rs (0 and 8 decades below the
// curve's voltage span over its current), then a finer one around the best of it.
}  // namespace

std::vector<Start> GridStarts(const Problem& problem, const Values& fixedValues,
                              const Mask& isFree) {
  double slopeG = LowVoltageSlope(problem);
  if (!(slopeG > 0.0)) slopeG = 1e-6 / problem.rsScaleOhm;
  std::vector<Start> starts;
  // Each start is a linear least squares over every point: on a large curve the grid takes
  // seconds, so a cancel ends it too.
  auto tryStart = [&](double n, double Rs) {
    if (problem.Cancelled()) return;
    if (std::optional<Start> s = LinearStart(problem, fixedValues, isFree, n, Rs, slopeG, nullptr,
                                             /*quick=*/true))
      starts.push_back(*s);
  };
  constexpr double kNRatio = 1.2915496650148839;   // 1000^(1/27)
  constexpr double kRsRatio = 3.1622776601683795;  // 10^(1/2)
  const std::vector<double> nGrid = [&] {
    std::vector<double> grid;
    if (!isFree[kN]) return std::vector<double>{fixedValues[kN]};
    for (int j = 0; j < 28; ++j) grid.push_back(0.3 * std::pow(kNRatio, j));
    return grid;
  }();
  const std::vector<double> rsGrid = [&] {
    if (!isFree[kRs]) return std::vector<double>{fixedValues[kRs]};
    // Below the ceiling in half decades, and close under it for a curve that Rs dominates.
    std::vector<double> grid = {0.0};
    for (int j = 1; j < 17; ++j) grid.push_back(problem.rsCeilingOhm * std::pow(kRsRatio, -j));
    for (int j = 1; j < 5; ++j)
      grid.push_back(problem.rsCeilingOhm * (1.0 - std::pow(kRsRatio, -j)));
    return grid;
  }();
  for (double n : nGrid)
    for (double Rs : rsGrid) tryStart(n, Rs);
  if (starts.empty()) return starts;
  const Values coarse =
      std::min_element(starts.begin(), starts.end(), [](const Start& a, const Start& b) {
        return a.ssr < b.ssr;
      })->p;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j) {
      const double n = isFree[kN] ? coarse[kN] * std::pow(kNRatio, i / 4.0) : coarse[kN];
      const double Rs = isFree[kRs] ? coarse[kRs] * std::pow(kRsRatio, j / 4.0) : coarse[kRs];
      if ((i != 0 && !isFree[kN]) || (j != 0 && (!isFree[kRs] || coarse[kRs] == 0.0))) continue;
      tryStart(n, Rs);
    }
  std::sort(starts.begin(), starts.end(),
            [](const Start& a, const Start& b) { return a.ssr < b.ssr; });
  if (std::optional<Start> projected =
          ProjectedStart(problem, fixedValues, isFree, slopeG, starts.front());
      projected && projected->ssr < starts.front().ssr)
    starts.insert(starts.begin(), *projected);
  return starts;
}

DiodeTest DiodeShowing(const Problem& problem, const Values& p) {
  DiodeTest test;
  const std::size_t N = problem.Points();
  Eigen::VectorXd r(static_cast<Eigen::Index>(N));
  if (!EvaluateRaw(problem, p, &r, nullptr)) return test;
  const double ssrFit = r.squaredNorm();
  const CellParameters cell = CellOf(problem, p);
  const double Vt = ThermalVoltage(cell.n, cell.T);
  double largest = 0.0, ssrLines = 0.0;
  for (std::size_t c = 0; c < problem.Curves(); ++c) {
    double mv = 0.0, mi = 0.0;
    const std::size_t from = problem.curveStart[c], to = problem.CurveEnd(c);
    for (std::size_t i = from; i < to; ++i) mv += problem.V[i], mi += problem.I[i];
    mv /= static_cast<double>(to - from), mi /= static_cast<double>(to - from);
    double svv = 0.0, svi = 0.0, sii = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      const double dv = problem.V[i] - mv, di = problem.I[i] - mi;
      svv += dv * dv, svi += dv * di, sii += di * di;
      const double Vj = problem.V[i] - cell.Rs * (problem.I[i] + r(static_cast<Eigen::Index>(i)));
      largest = std::max(largest, std::abs(cell.Jo * cell.S * std::expm1(Vj / Vt)));
    }
    ssrLines += svv > 0.0 ? std::max(0.0, sii - svi * svi / svv) : sii;
  }
  const double dof = static_cast<double>(N > p.size() ? N - p.size() : 1);
  const double s2 = ssrFit / dof;
  test.significance = s2 > 0.0            ? (ssrLines - ssrFit) / s2
                      : ssrLines > ssrFit ? std::numeric_limits<double>::infinity()
                                          : 0.0;
  // Rounding alone: residuals below 1e-13 of the largest current.
  constexpr double kRounding = 1e-13;
  test.shows =
      test.significance > kDiodeSignificance && largest > kRounding * problem.currentScaleA;
  return test;
}

}  // namespace velkid::fit_steps
