// The fit's problem and its solver: the residuals of the exact model's current, their weighting
// and whitening, and Eigen's Levenberg-Marquardt over the free parameters.
#include <algorithm>
#include <cmath>
#include <unsupported/Eigen/NonLinearOptimization>

#include "fit/fit_steps.h"

namespace velkid::fit_steps {

namespace {

constexpr int kMaxIterations = 500;
// The model's currents need be no closer than this fraction of the largest measured current:
// ten thousand times below the finest instrument's resolution, so the fit sees no solver noise.
constexpr double kCurrentToleranceFraction = 1e-10;
// A cancel is read every this many points of an evaluation, so that one evaluation of a large
// curve does not hold it up.
constexpr std::size_t kCancelStride = 512;
// A solve whose Rs ends below this fraction of the resistance scale has met the wall Rs = 0.
constexpr double kRsWallFraction = 1e-6;

bool IsJph(const Problem& problem, std::size_t k) {
  (void)problem;
  return k == kJph || k >= kFitParameterCount;
}

// The solver's coordinates: Jph and Rs scaled, the shunt as its conductance (scaled) and the
// logarithms of Jo and n. A step to Rs < 0 or to a conductance <= 0 reaches no curve and is
// refused like any step that raises the residual, so the solver stays where the model is
// physical; the conductance, unlike Rsh or its logarithm, keeps the no-shunt limit a finite
// point where the slope of the residual does not vanish.
double ToCoordinate(const Problem& problem, std::size_t k, double p) {
  if (IsJph(problem, k)) return p * problem.S / problem.currentScaleA;
  if (k == kRs) return p / problem.rsScaleOhm;
  if (k == kRsh) return problem.rsScaleOhm / p;
  return std::log(p);
}
double FromCoordinate(const Problem& problem, std::size_t k, double t) {
  if (IsJph(problem, k)) return t * problem.currentScaleA / problem.S;
  if (k == kRs) return t * problem.rsScaleOhm;
  if (k == kRsh) return problem.rsScaleOhm / t;
  return std::exp(t);
}
double NaturalPerCoordinate(const Problem& problem, std::size_t k, double p) {
  if (IsJph(problem, k)) return problem.currentScaleA / problem.S;
  if (k == kRs) return problem.rsScaleOhm;
  if (k == kRsh) return -p * p / problem.rsScaleOhm;
  return p;
}

// Eigen's functor over the free coordinates.
struct Functor {
  const Problem& problem;
  Values held;  // the natural values, of which the free ones are overwritten
  std::vector<std::size_t> free;

  int inputs() const { return static_cast<int>(free.size()); }
  int values() const { return static_cast<int>(problem.Points()); }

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
    Eigen::MatrixXd natural(values(), static_cast<Eigen::Index>(p.size()));
    if (!Evaluate(problem, p, nullptr, &natural)) natural.setZero();
    for (std::size_t j = 0; j < free.size(); ++j)
      jac.col(static_cast<Eigen::Index>(j)) = natural.col(static_cast<Eigen::Index>(free[j])) *
                                              NaturalPerCoordinate(problem, free[j], p[free[j]]);
    return 0;
  }
};

}  // namespace

CellParameters CellOf(const Problem& problem, const Values& p, std::size_t curve) {
  return {problem.S, p[problem.jphIndex[curve]], p[kRs], p[kRsh], p[kJo], p[kN], problem.T};
}

bool EvaluateRaw(const Problem& problem, const Values& p, Eigen::VectorXd* residuals,
                 Eigen::MatrixXd* jacobian, Eigen::VectorXd* slopes) {
  if (jacobian) jacobian->setZero();
  for (std::size_t c = 0; c < problem.Curves(); ++c) {
    const CellParameters cell = CellOf(problem, p, c);
    if (!(cell.Jo * cell.S >= kSmallestI0A)) return false;
    const ExactModel model(cell);
    if (model.Validity() != ExactGap::None) return false;
    const double Vt = ThermalVoltage(cell.n, cell.T);
    const double G = 1.0 / cell.Rsh;
    const double lnI0 = std::log(cell.Jo * cell.S);
    const Eigen::Index jphColumn = static_cast<Eigen::Index>(problem.jphIndex[c]);
    for (std::size_t i = problem.curveStart[c]; i < problem.CurveEnd(c); ++i) {
      if (i % kCancelStride == kCancelStride - 1 && problem.Cancelled()) return false;
      const ExactValue current =
          model.CurrentWithin(problem.V[i], kCurrentToleranceFraction * problem.currentScaleA);
      if (!current.exists()) return false;
      const Eigen::Index row = static_cast<Eigen::Index>(i);
      if (residuals) (*residuals)(row) = current.value - problem.I[i];
      if (!jacobian && !slopes) continue;
      // dI/dp = (dF/dp) / (1 + Rs·D) for F = I0·expm1(x) − IL + G·Vj − I, with Vj = V − Rs·I,
      // x = Vj/Vt and D = I0·e^x/Vt + G the junction's and the shunt's conductance.
      const double I = current.value;
      const double Vj = problem.V[i] - cell.Rs * I;
      const double x = Vj / Vt;
      const double diode = std::exp(lnI0 + x);  // I0·e^x
      const double D = diode / Vt + G;
      const double denominator = 1.0 + cell.Rs * D;
      if (slopes) (*slopes)(row) = D / denominator;
      if (!jacobian) continue;
      (*jacobian)(row, jphColumn) = -cell.S / denominator;
      (*jacobian)(row, kRs) = -I * D / denominator;
      (*jacobian)(row, kRsh) = -Vj * G * G / denominator;
      (*jacobian)(row, kJo) = cell.S * std::expm1(x) / denominator;
      (*jacobian)(row, kN) = -diode * x / cell.n / denominator;
    }
  }
  return true;
}

double Whiten(const Problem& problem, Eigen::Ref<Eigen::MatrixXd> x, bool logDeterminant) {
  double logDet = 0.0;
  if (problem.drift.empty()) {
    if (problem.independentVar.empty()) return 0.0;
    for (std::size_t i = 0; i < problem.Points(); ++i) {
      x.row(static_cast<Eigen::Index>(i)) /= std::sqrt(problem.independentVar[i]);
      if (logDeterminant) logDet += std::log(problem.independentVar[i]);
    }
    return logDet;
  }
  // The state x_i of the drift: its mean m (one for each column) and variance P given the rows
  // before; each row's innovation v = y − drift·m has the variance F = drift²·P + var. P, F and
  // the gain K depend on the noise model alone: they are found once, then every column is
  // filtered on its own (contiguous in memory).
  const double rho = problem.rho, rho2 = rho * rho;
  const std::size_t N = problem.Points();
  std::vector<double> gain(N), scale(N);
  for (std::size_t c = 0; c < problem.Curves(); ++c) {
    double P = 1.0;
    for (std::size_t i = problem.curveStart[c]; i < problem.CurveEnd(c); ++i) {
      if (i > problem.curveStart[c]) P = rho2 * P + (1.0 - rho2);
      const double d = problem.drift[i];
      const double F = d * d * P + problem.independentVar[i];
      const double K = P * d / F;
      P -= K * d * P;
      gain[i] = K;
      scale[i] = 1.0 / std::sqrt(F);
      if (logDeterminant) logDet += std::log(F);
    }
  }
  for (Eigen::Index j = 0; j < x.cols(); ++j) {
    auto column = x.col(j);
    for (std::size_t c = 0; c < problem.Curves(); ++c) {
      double m = 0.0;
      for (std::size_t i = problem.curveStart[c]; i < problem.CurveEnd(c); ++i) {
        const Eigen::Index row = static_cast<Eigen::Index>(i);
        if (i > problem.curveStart[c]) m *= rho;
        const double v = column(row) - problem.drift[i] * m;
        m += gain[i] * v;
        column(row) = v * scale[i];
      }
    }
  }
  return logDet;
}

bool Evaluate(const Problem& problem, const Values& p, Eigen::VectorXd* residuals,
              Eigen::MatrixXd* jacobian) {
  if (!EvaluateRaw(problem, p, residuals, jacobian)) return false;
  if (residuals) Whiten(problem, *residuals, false);
  if (jacobian) Whiten(problem, *jacobian, false);
  return true;
}

Solved Solve(const Problem& problem, const Values& start, const Mask& isFree) {
  Functor functor{problem, start, {}};
  for (std::size_t k = 0; k < start.size(); ++k)
    if (isFree[k]) functor.free.push_back(k);
  Solved solved;
  solved.p = start;
  Eigen::VectorXd r(static_cast<Eigen::Index>(problem.Points()));
  if (functor.free.empty()) {
    if (Evaluate(problem, start, &r, nullptr)) {
      solved.ssr = r.squaredNorm();
      solved.outcome = Solved::Outcome::kConverged;
    }
    if (problem.Cancelled()) solved.outcome = Solved::Outcome::kCancelled;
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
    if (problem.Cancelled()) {
      solved.outcome = Solved::Outcome::kCancelled;
      return solved;
    }
    status = lm.minimizeOneStep(t);
  } while (status == lms::Running && lm.iter <= kMaxIterations);
  if (problem.Cancelled()) {
    solved.outcome = Solved::Outcome::kCancelled;
    return solved;
  }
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
  // A solve that ends against the wall Rs = 0 has only shrunk its steps there: the others can
  // still move along it (a larger n with a larger Jo, say). Solved again with Rs held on the
  // bound, the better of the two.
  if (isFree[kRs] && solved.p[kRs] < kRsWallFraction * problem.rsScaleOhm) {
    Values onBound = solved.p;
    onBound[kRs] = 0.0;
    Mask others = isFree;
    others[kRs] = false;
    Solved held = Solve(problem, onBound, others);
    if (held.outcome == Solved::Outcome::kCancelled) return held;
    if (held.outcome == Solved::Outcome::kConverged &&
        (solved.outcome != Solved::Outcome::kConverged || held.ssr < solved.ssr)) {
      held.iterations += solved.iterations;
      return held;
    }
  }
  return solved;
}

}  // namespace velkid::fit_steps
