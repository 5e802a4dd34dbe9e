#include "fit/fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

#include "model/scan/run.h"

namespace velkid {

namespace {

constexpr std::size_t kJph = FitIndex(FitParameter::Jph);
constexpr std::size_t kRs = FitIndex(FitParameter::Rs);
constexpr std::size_t kRsh = FitIndex(FitParameter::Rsh);
constexpr std::size_t kJo = FitIndex(FitParameter::Jo);
constexpr std::size_t kN = FitIndex(FitParameter::n);

using Values = std::array<double, kFitParameterCount>;
using Mask = std::array<bool, kFitParameterCount>;

// The linear 95 % interval is replaced by the profile one when its half width exceeds this
// fraction of the value.
constexpr double kPoorLinearFraction = 0.2;
// A profile interval that does not close within this factor of the value has no end.
constexpr double kProfileReachLog = 9.210340371976184;  // ln 1e4
// Columns of the scaled Jacobian this close to dependent leave the parameters undetermined.
constexpr double kSingularRatio = 1e-10;
constexpr int kMaxIterations = 500;

// The thermal voltage as the model forms it: n·((k/q)·T).
double ThermalVoltage(double n, double T) { return n * ((kBoltzmann / kElementaryCharge) * T); }

// The measured points and what stays fixed during one solve.
struct Problem {
  double S = 0.0, T = 0.0;
  std::vector<double> V, I;
  double currentScaleA = 1.0;  // the largest |I|, for the Jph coordinate and failed points
  double rsScaleOhm = 1.0;     // the voltage span over the current scale, for the Rs coordinate
  // Rs lies below the curve's resistance at open circuit, dV/dI = Rs + n·Vt/(I + I0 + ...); the
  // start's grid of Rs ends there (at rsScaleOhm when the data do not reach open circuit).
  double rsCeilingOhm = 1.0;
  const std::atomic<bool>* cancel = nullptr;
};

CellParameters CellOf(const Problem& problem, const Values& p) {
  return {problem.S, p[kJph], p[kRs], p[kRsh], p[kJo], p[kN], problem.T};
}

// The solver's coordinates: Jph and Rs scaled, the shunt as its conductance (scaled) and the
// logarithms of Jo and n. A step to Rs < 0 or to a conductance <= 0 reaches no curve and is
// refused like any step that raises the residual, so the solver stays where the model is
// physical; the conductance, unlike Rsh or its logarithm, keeps the no-shunt limit a finite
// point where the slope of the residual does not vanish.
double ToCoordinate(const Problem& problem, std::size_t k, double p) {
  if (k == kJph) return p * problem.S / problem.currentScaleA;
  if (k == kRs) return p / problem.rsScaleOhm;
  if (k == kRsh) return problem.rsScaleOhm / p;
  return std::log(p);
}
double FromCoordinate(const Problem& problem, std::size_t k, double t) {
  if (k == kJph) return t * problem.currentScaleA / problem.S;
  if (k == kRs) return t * problem.rsScaleOhm;
  if (k == kRsh) return problem.rsScaleOhm / t;
  return std::exp(t);
}
double NaturalPerCoordinate(const Problem& problem, std::size_t k, double p) {
  if (k == kJph) return problem.currentScaleA / problem.S;
  if (k == kRs) return problem.rsScaleOhm;
  if (k == kRsh) return -p * p / problem.rsScaleOhm;
  return p;
}

// The residuals (model minus measured current, A) and the Jacobian in the natural parameters
// (all five columns); false when the model has no current at some point.
bool Evaluate(const Problem& problem, const Values& p, Eigen::VectorXd* residuals,
              Eigen::MatrixXd* jacobian) {
  const CellParameters cell = CellOf(problem, p);
  const ExactModel model(cell);
  if (model.Validity() != ExactGap::None) return false;
  const double Vt = ThermalVoltage(cell.n, cell.T);
  const double G = 1.0 / cell.Rsh;
  const double lnI0 = std::log(cell.Jo * cell.S);
  for (std::size_t i = 0; i < problem.V.size(); ++i) {
    const ExactValue current = model.CurrentAt(problem.V[i]);
    if (!current.exists()) return false;
    const Eigen::Index row = static_cast<Eigen::Index>(i);
    if (residuals) (*residuals)(row) = current.value - problem.I[i];
    if (!jacobian) continue;
    // dI/dp = (dF/dp) / (1 + Rs·D) for F = I0·expm1(x) − IL + G·Vj − I, with Vj = V − Rs·I,
    // x = Vj/Vt and D = I0·e^x/Vt + G the junction's and the shunt's conductance.
    const double I = current.value;
    const double Vj = problem.V[i] - cell.Rs * I;
    const double x = Vj / Vt;
    const double diode = std::exp(lnI0 + x);  // I0·e^x
    const double denominator = 1.0 + cell.Rs * (diode / Vt + G);
    (*jacobian)(row, kJph) = -cell.S / denominator;
    (*jacobian)(row, kRs) = -I * (diode / Vt + G) / denominator;
    (*jacobian)(row, kRsh) = -Vj * G * G / denominator;
    (*jacobian)(row, kJo) = cell.S * std::expm1(x) / denominator;
    (*jacobian)(row, kN) = -diode * x / cell.n / denominator;
  }
  return true;
}

// Eigen's functor over the free coordinates.
struct Functor {
  const Problem& problem;
  Values held;  // the natural values, of which the free ones are overwritten
  std::vector<std::size_t> free;

  int inputs() const { return static_cast<int>(free.size()); }
  int values() const { return static_cast<int>(problem.V.size()); }

  Values Natural(const Eigen::VectorXd& t) const {
    Values p = held;
    for (std::size_t j = 0; j < free.size(); ++j)
      p[free[j]] = FromCoordinate(problem, free[j], t(static_cast<Eigen::Index>(j)));
    return p;
  }
  int operator()(const Eigen::VectorXd& t, Eigen::VectorXd& r) const {
    // A step to where the model has no curve is a step the solver must refuse: a residual far
    // above any measured one.
    if (!Evaluate(problem, Natural(t), &r, nullptr)) r.setConstant(1e6 * problem.currentScaleA);
    return 0;
  }
  int df(const Eigen::VectorXd& t, Eigen::MatrixXd& jac) const {
    const Values p = Natural(t);
    Eigen::MatrixXd natural(values(), static_cast<Eigen::Index>(kFitParameterCount));
    if (!Evaluate(problem, p, nullptr, &natural)) natural.setZero();
    for (std::size_t j = 0; j < free.size(); ++j) {
      const Eigen::Index col = static_cast<Eigen::Index>(j);
      jac.col(col) = natural.col(static_cast<Eigen::Index>(free[j])) *
                     NaturalPerCoordinate(problem, free[j], p[free[j]]);
    }
    return 0;
  }
};

struct Solved {
  enum class Outcome { kConverged, kNoConvergence, kCancelled } outcome = Outcome::kNoConvergence;
  Values p{};
  double ssr = std::numeric_limits<double>::infinity();
  int iterations = 0;
};

bool Cancelled(const Problem& problem) {
  return problem.cancel != nullptr && problem.cancel->load(std::memory_order_relaxed);
}

Solved Solve(const Problem& problem, const Values& start, const Mask& isFree) {
  Functor functor{problem, start, {}};
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    if (isFree[k]) functor.free.push_back(k);
  Solved solved;
  solved.p = start;
  Eigen::VectorXd r(problem.V.size());
  if (functor.free.empty()) {
    if (Evaluate(problem, start, &r, nullptr)) {
      solved.ssr = r.squaredNorm();
      solved.outcome = Solved::Outcome::kConverged;
    }
    return solved;
  }
  Eigen::VectorXd t(functor.inputs());
  for (std::size_t j = 0; j < functor.free.size(); ++j)
    t(static_cast<Eigen::Index>(j)) =
        ToCoordinate(problem, functor.free[j], start[functor.free[j]]);
  Eigen::LevenbergMarquardt<Functor> lm(functor);
  lm.parameters.ftol = 1e-15;
  lm.parameters.xtol = 1e-13;
  lm.parameters.gtol = 0.0;
  lm.parameters.maxfev = 4 * kMaxIterations;
  namespace lms = Eigen::LevenbergMarquardtSpace;
  lms::Status status = lm.minimizeInit(t);
  if (status == lms::ImproperInputParameters) return solved;
  do {
    if (Cancelled(problem)) {
      solved.outcome = Solved::Outcome::kCancelled;
      return solved;
    }
    status = lm.minimizeOneStep(t);
  } while (status == lms::Running && lm.iter <= kMaxIterations);
  solved.iterations = static_cast<int>(lm.iter);
  // Tolerances met (1 to 4), or met beyond what double arithmetic can still improve (6 to 8).
  const bool converged =
      status == lms::RelativeReductionTooSmall || status == lms::RelativeErrorTooSmall ||
      status == lms::RelativeErrorAndReductionTooSmall || status == lms::CosinusTooSmall ||
      status == lms::FtolTooSmall || status == lms::XtolTooSmall || status == lms::GtolTooSmall;
  solved.p = functor.Natural(t);
  if (!Evaluate(problem, solved.p, &r, nullptr)) return solved;
  solved.ssr = r.squaredNorm();
  if (converged && std::isfinite(solved.ssr)) solved.outcome = Solved::Outcome::kConverged;
  return solved;
}

// ---- The start from the data alone ----------------------------------------------------------
//
// With the junction voltage taken from the measured points, Vj = V − Rs·I, the model's current
// I = I0·expm1(Vj/Vt) − IL + G·Vj is linear in I0, IL and G. For each (n, Rs) of a grid the
// three come from linear least squares; the pair with the smallest residual starts the solver.

struct Start {
  Values p{};
  double ssr = std::numeric_limits<double>::infinity();
};

// The conductance of the curve where its voltage is lowest (the shunt's, in reverse or low
// bias): the slope of a line through the lowest twentieth of the points, at least 3.
double LowVoltageSlope(const Problem& problem) {
  std::vector<std::size_t> order(problem.V.size());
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

// I0, IL and G by linear least squares for one (n, Rs); none when the diode comes out
// non-positive or a value leaves the double range.
std::optional<Start> LinearStart(const Problem& problem, const Values& fixedValues,
                                 const Mask& isFree, double n, double Rs, double slopeG,
                                 Eigen::VectorXd* residuals = nullptr) {
  const std::size_t N = problem.V.size();
  const double Vt = ThermalVoltage(n, problem.T);
  // Columns of I0, IL, G; a held one moves to the right side.
  static constexpr std::array<std::size_t, 3> kLinear = {kJo, kJph, kRsh};
  const std::array<double, 3> perValue = {problem.S, problem.S, 1.0};
  Eigen::MatrixXd A(static_cast<Eigen::Index>(N), 3);
  Eigen::VectorXd y(static_cast<Eigen::Index>(N));
  for (std::size_t i = 0; i < N; ++i) {
    const double Vj = problem.V[i] - Rs * problem.I[i];
    const double x = Vj / Vt;
    if (!(x < 700.0)) return std::nullopt;
    const Eigen::Index row = static_cast<Eigen::Index>(i);
    const std::array<double, 3> column = {std::expm1(x), -1.0, Vj};
    y(row) = problem.I[i];
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t k = kLinear[c];
      const double held = k == kRsh ? 1.0 / fixedValues[kRsh] : fixedValues[k] * perValue[c];
      if (!isFree[k]) y(row) -= column[c] * held;
      A(row, static_cast<Eigen::Index>(c)) = isFree[k] ? column[c] : 0.0;
    }
  }
  // Column scaling keeps the e^x column and the others comparable.
  Eigen::Vector3d norms = A.colwise().norm().transpose();
  for (int c = 0; c < 3; ++c)
    if (!(norms(c) > 0.0)) norms(c) = 1.0;
  const Eigen::MatrixXd scaled = A * norms.cwiseInverse().asDiagonal();
  const Eigen::Vector3d b = scaled.colPivHouseholderQr().solve(y).cwiseQuotient(norms);
  Values p = fixedValues;
  p[kN] = n;
  p[kRs] = Rs;
  if (isFree[kJo]) {
    if (!(b(0) > 0.0)) return std::nullopt;
    p[kJo] = b(0) / problem.S;
  }
  if (isFree[kJph]) p[kJph] = b(1) / problem.S;
  // A shunt the least squares cannot see (or makes negative) starts at the curve's own
  // conductance at its lowest voltages, which bounds the shunt's from above.
  if (isFree[kRsh]) p[kRsh] = 1.0 / (b(2) > 0.0 ? b(2) : slopeG);
  if (!std::all_of(p.begin(), p.end(), [](double v) { return std::isfinite(v) && v == v; }))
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
  Values start{};

  int inputs() const { return (*isFree)[kN] + (*isFree)[kRs]; }
  int values() const { return static_cast<int>(problem->V.size()); }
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
std::vector<Start> GridStarts(const Problem& problem, const Values& fixedValues,
                              const Mask& isFree) {
  double slopeG = LowVoltageSlope(problem);
  if (!(slopeG > 0.0)) slopeG = 1e-6 / problem.rsScaleOhm;
  std::vector<Start> starts;
  // Each start is a linear least squares over every point: on a large curve the grid takes
  // seconds, so a cancel ends it too.
  auto tryStart = [&](double n, double Rs) {
    if (Cancelled(problem)) return;
    if (std::optional<Start> s = LinearStart(problem, fixedValues, isFree, n, Rs, slopeG))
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

// The two-sided Student t quantile at 0.975 (Cornish-Fisher expansion about the normal one,
// within 1e-3 from 5 degrees of freedom on; exact values below).
double StudentT975(std::size_t dof) {
  static constexpr std::array<double, 5> kSmall = {12.706, 4.303, 3.182, 2.776, 2.571};
  if (dof == 0) return std::numeric_limits<double>::infinity();
  if (dof <= kSmall.size()) return kSmall[dof - 1];
  const double z = 1.959963984540054, nu = static_cast<double>(dof);
  const double z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z;
  return z + (z3 + z) / (4 * nu) + (5 * z5 + 16 * z3 + 3 * z) / (96 * nu * nu) +
         (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * nu * nu * nu);
}

struct ProfileEnd {
  enum class Outcome { kFound, kUnbounded, kFailed, kCancelled } outcome = Outcome::kFailed;
  double value = 0.0;
};

// One end of the profile-likelihood interval of parameter k: the value beyond the optimum (in
// the direction of sign) where the refitted SSR exceeds the optimum's by rise.
ProfileEnd ProfileEndOf(const Problem& problem, const Solved& best, const Mask& isFree,
                        std::size_t k, double sign, double rise, double linearHalfWidth) {
  Mask others = isFree;
  others[k] = false;
  Values warm = best.p;
  ProfileEnd end;
  // > 0 when the value lies outside the interval.
  auto excess = [&](double value, bool& ok) {
    Values start = warm;
    start[k] = value;
    const Solved s = Solve(problem, start, others);
    ok = s.outcome == Solved::Outcome::kConverged;
    if (s.outcome == Solved::Outcome::kCancelled) end.outcome = ProfileEnd::Outcome::kCancelled;
    if (ok) warm = s.p;
    return s.ssr - best.ssr - rise;
  };
  const double value0 = best.p[k];
  bool ok = true;
  if (k == kRs && sign < 0.0) {
    // Rs = 0 is the physical bound: an interval reaching it ends there.
    const Values keep = warm;
    if (excess(0.0, ok) <= 0.0 && ok) {
      end.outcome = ProfileEnd::Outcome::kFound;
      end.value = 0.0;
      return end;
    }
    if (end.outcome == ProfileEnd::Outcome::kCancelled) return end;
    warm = keep;
  }
  if (value0 <= 0.0) return end;
  const double u0 = std::log(value0);
  double inside = 0.0;  // log distances from u0, and the excess there
  double insideExcess = -rise, outsideExcess = 0.0;
  double step = std::max(std::log1p(linearHalfWidth / value0), 0.01);
  double outside = step;
  const double reach = k == kRs && sign < 0.0 ? 30.0 : kProfileReachLog;
  while (true) {
    const double e = excess(std::exp(u0 + sign * outside), ok);
    if (end.outcome == ProfileEnd::Outcome::kCancelled) return end;
    if (!ok) return end;
    if (e > 0.0) {
      outsideExcess = e;
      break;
    }
    inside = outside;
    insideExcess = e;
    if (outside >= reach) {
      end.outcome = ProfileEnd::Outcome::kUnbounded;
      return end;
    }
    step *= 2.0;
    outside = std::min(outside + step, reach);
  }
  // The crossing by regula falsi in the logarithm (the Illinois variant: the end that stays
  // twice running has its excess halved, so both ends close in), to a relative 1e-4 of the
  // value or an excess within 1e-3 of the rise.
  warm = best.p;
  double crossing = 0.5 * (inside + outside);
  int kept = 0;  // > 0: the inside end stayed last time, < 0: the outside end
  for (int i = 0; i < 40 && outside - inside > 1e-4; ++i) {
    crossing = inside + (outside - inside) * (-insideExcess) / (outsideExcess - insideExcess);
    if (!(crossing > inside && crossing < outside)) crossing = 0.5 * (inside + outside);
    const double e = excess(std::exp(u0 + sign * crossing), ok);
    if (end.outcome == ProfileEnd::Outcome::kCancelled) return end;
    if (!ok) return end;
    if (std::abs(e) <= 1e-3 * rise) break;
    if (e > 0.0) {
      outside = crossing, outsideExcess = e;
      if (kept > 0) insideExcess *= 0.5;
      kept = 1;
    } else {
      inside = crossing, insideExcess = e;
      if (kept < 0) outsideExcess *= 0.5;
      kept = -1;
    }
    crossing = 0.5 * (inside + outside);
  }
  end.outcome = ProfileEnd::Outcome::kFound;
  end.value = std::exp(u0 + sign * crossing);
  return end;
}

FitResult Failed(FitResult result, FitStatus status, std::string error) {
  result.status = status;
  result.error = std::move(error);
  return result;
}

std::string RequestProblem(const FitRequest& request) {
  if (!(std::isfinite(request.S) && request.S > 0.0)) return "the area S must be a positive number";
  if (!(std::isfinite(request.T) && request.T > 0.0))
    return "the temperature T must be a positive number";
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    if (!request.fixed[k]) continue;
    if (!HeldValueInRange(static_cast<FitParameter>(k), *request.fixed[k]))
      return std::string("the held value of ") + kFitParameterNames[k] +
             (k == kJph  ? " must be a number"
              : k == kRs ? " must be 0 or more"
                         : " must be more than 0");
  }
  return {};
}

}  // namespace

bool HeldValueInRange(FitParameter parameter, double value) {
  const std::size_t k = FitIndex(parameter);
  return std::isfinite(value) && (k == kJph || (k == kRs ? value >= 0.0 : value > 0.0));
}

std::optional<FitParameter> FitParameterFromName(const std::string& name) {
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    if (name == kFitParameterNames[k]) return static_cast<FitParameter>(k);
  return std::nullopt;
}

FitResult FitCurve(const FitRequest& request) {
  FitResult result;
  result.convention = request.curve.fileConvention;
  result.points = request.curve.points.size();
  if (std::string problem = RequestProblem(request); !problem.empty())
    return Failed(result, FitStatus::kBadRequest, problem);

  Mask isFree{};
  Values fixedValues{};
  std::size_t freeCount = 0;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    isFree[k] = !request.fixed[k].has_value();
    fixedValues[k] = request.fixed[k].value_or(0.0);
    freeCount += isFree[k];
  }
  if (freeCount == 0) return Failed(result, FitStatus::kBadRequest, "every parameter is held");
  if (result.points <= freeCount)
    return Failed(result, FitStatus::kTooFewPoints,
                  std::to_string(result.points) + " points for " + std::to_string(freeCount) +
                      " parameters: a fit needs at least " + std::to_string(freeCount + 1));

  Problem problem;
  problem.S = request.S;
  problem.T = request.T;
  problem.cancel = request.cancel;
  double vLow = std::numeric_limits<double>::infinity(), vHigh = -vLow;
  problem.currentScaleA = 0.0;
  for (const MeasuredPoint& point : request.curve.points) {
    problem.V.push_back(point.V);
    problem.I.push_back(point.I);
    vLow = std::min(vLow, point.V);
    vHigh = std::max(vHigh, point.V);
    problem.currentScaleA = std::max(problem.currentScaleA, std::abs(point.I));
  }
  if (!(problem.currentScaleA > 0.0))
    return Failed(result, FitStatus::kNotIdentifiable, "every measured current is 0");
  if (!(vHigh > vLow)) return Failed(result, FitStatus::kBadRequest, "all voltages are equal");
  problem.rsScaleOhm = (vHigh - vLow) / problem.currentScaleA;
  const MeasuredFigureSet measured = MeasureCurveFigures(request.curve.points, request.S);
  result.measured = measured.value;
  result.measuredError = measured.standardError;
  const std::optional<double>& roc = measured.openCircuitSlopeOhm;
  problem.rsCeilingOhm = roc && *roc > 0.0 ? *roc : problem.rsScaleOhm;

  // The best of the grid's starts that converges; the next ones only when it does not.
  const std::vector<Start> starts = GridStarts(problem, fixedValues, isFree);
  if (Cancelled(problem)) return Failed(result, FitStatus::kCancelled, "the fit was cancelled");
  Solved best;
  for (std::size_t s = 0; s < std::min<std::size_t>(starts.size(), 3); ++s) {
    const Solved solved = Solve(problem, starts[s].p, isFree);
    if (solved.outcome == Solved::Outcome::kCancelled)
      return Failed(result, FitStatus::kCancelled, "the fit was cancelled");
    if (solved.outcome == Solved::Outcome::kConverged && solved.ssr < best.ssr) best = solved;
    if (best.outcome == Solved::Outcome::kConverged) break;
  }
  // No start means that no (n, Rs) gives the points a diode (I0 > 0): a curve that stays far
  // from open circuit, nearly a straight line, which says nothing about Jo and n.
  if (starts.empty())
    return Failed(result, FitStatus::kNotIdentifiable,
                  "the points show no diode (no start with Jo > 0): measure up to open circuit "
                  "or hold Jo and n");
  if (best.outcome != Solved::Outcome::kConverged)
    return Failed(result, FitStatus::kNoConvergence, "the least squares did not converge");
  result.iterations = best.iterations;

  // The Jacobian at the optimum in the natural parameters, its free columns scaled to unit
  // length: its singular values say whether the data determine the parameters at all.
  const std::size_t N = problem.V.size();
  Eigen::MatrixXd all(static_cast<Eigen::Index>(N), static_cast<Eigen::Index>(kFitParameterCount));
  Eigen::VectorXd r(static_cast<Eigen::Index>(N));
  if (!Evaluate(problem, best.p, &r, &all))
    return Failed(result, FitStatus::kNoConvergence, "the model has no curve at the optimum");
  std::vector<std::size_t> free;
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    if (isFree[k]) free.push_back(k);
  const Eigen::Index p = static_cast<Eigen::Index>(free.size());
  Eigen::MatrixXd J(static_cast<Eigen::Index>(N), p);
  Eigen::VectorXd norms(p);
  for (Eigen::Index j = 0; j < p; ++j) {
    J.col(j) = all.col(static_cast<Eigen::Index>(free[static_cast<std::size_t>(j)]));
    norms(j) = J.col(j).norm();
    if (!(norms(j) > 0.0) || !std::isfinite(norms(j)))
      return Failed(result, FitStatus::kNotIdentifiable,
                    std::string("the data do not depend on ") +
                        kFitParameterNames[free[static_cast<std::size_t>(j)]] + "; hold it");
    J.col(j) /= norms(j);
  }
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(J, Eigen::ComputeThinV);
  const Eigen::VectorXd sigma = svd.singularValues();
  if (!(sigma(p - 1) > kSingularRatio * sigma(0))) {
    // The direction the data cannot see: the parameters that make it up.
    const Eigen::VectorXd direction = svd.matrixV().col(p - 1);
    std::string names;
    for (Eigen::Index j = 0; j < p; ++j)
      if (std::abs(direction(j)) > 0.3)
        names += (names.empty() ? "" : " and ") +
                 std::string(kFitParameterNames[free[static_cast<std::size_t>(j)]]);
    return Failed(result, FitStatus::kNotIdentifiable,
                  "the data do not determine " + names + " apart; hold one of them");
  }
  const std::size_t dof = N - free.size();
  const double s2 = best.ssr / static_cast<double>(dof);
  // Covariance s^2 (J'J)^-1 = s^2 D^-1 V Σ^-2 V' D^-1.
  const Eigen::MatrixXd VS = svd.matrixV() * sigma.cwiseInverse().asDiagonal();
  const Eigen::MatrixXd scaledCovariance = VS * VS.transpose();
  const double t = StudentT975(dof);
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    FitEstimate& e = result.estimates[k];
    e.value = best.p[k];
    e.fixed = !isFree[k];
    e.low = e.high = e.value;
  }
  for (Eigen::Index a = 0; a < p; ++a) {
    const std::size_t k = free[static_cast<std::size_t>(a)];
    FitEstimate& e = result.estimates[k];
    e.standardError = std::sqrt(s2 * scaledCovariance(a, a)) / norms(a);
    e.low = e.value - t * e.standardError;
    e.high = e.value + t * e.standardError;
    for (Eigen::Index b = 0; b < p; ++b)
      result.correlation[k][free[static_cast<std::size_t>(b)]] =
          scaledCovariance(a, b) / std::sqrt(scaledCovariance(a, a) * scaledCovariance(b, b));
  }
  for (std::size_t k = 0; k < kFitParameterCount; ++k) result.correlation[k][k] = 1.0;

  // Where the linear interval is poor, the profile likelihood's.
  const double rise = t * t * s2;
  for (std::size_t k : free) {
    FitEstimate& e = result.estimates[k];
    const double halfWidth = t * e.standardError;
    if (k == kJph || !(halfWidth > kPoorLinearFraction * e.value)) continue;
    std::array<double, 2> ends{};
    for (int side = 0; side < 2; ++side) {
      const ProfileEnd end =
          ProfileEndOf(problem, best, isFree, k, side == 0 ? -1.0 : 1.0, rise, halfWidth);
      if (end.outcome == ProfileEnd::Outcome::kCancelled)
        return Failed(result, FitStatus::kCancelled, "the fit was cancelled");
      if (end.outcome == ProfileEnd::Outcome::kUnbounded)
        return Failed(result, FitStatus::kNotIdentifiable,
                      std::string("the data do not bound ") + kFitParameterNames[k] +
                          (side == 0 ? " from below" : " from above") +
                          " (its 95 % interval reaches beyond a factor of 1e4); measure over "
                          "a wider range or hold it");
      if (end.outcome != ProfileEnd::Outcome::kFound)
        return Failed(result, FitStatus::kNoConvergence,
                      std::string("the profile of ") + kFitParameterNames[k] + " did not converge");
      ends[static_cast<std::size_t>(side)] = end.value;
    }
    e.low = ends[0];
    e.high = ends[1];
    e.profiled = true;
  }

  result.cell = CellOf(problem, best.p);
  result.rmsA = std::sqrt(best.ssr / static_cast<double>(N));
  result.model = ExactModel(result.cell).Figures();
  result.status = FitStatus::kFitted;
  return result;
}

}  // namespace velkid
