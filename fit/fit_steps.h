// The fit's steps, for fit/fit.cpp (which runs them in order) and the tests that pin each one:
// the problem and its solver (fit_solve.cpp), the start from the data alone (fit_start.cpp), the
// look at the noise (fit_noise.cpp) and the uncertainty (fit_uncertainty.cpp). Not for the
// faces: they include fit/fit.h.
#pragma once

#include <Eigen/Dense>
#include <array>
#include <atomic>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "fit/fit.h"
#include "model/exact/junction.h"

namespace velkid::fit_steps {

inline constexpr std::size_t kJph = FitIndex(FitParameter::Jph);
inline constexpr std::size_t kRs = FitIndex(FitParameter::Rs);
inline constexpr std::size_t kRsh = FitIndex(FitParameter::Rsh);
inline constexpr std::size_t kJo = FitIndex(FitParameter::Jo);
inline constexpr std::size_t kN = FitIndex(FitParameter::n);

// The five parameters in their order, then the own Jph of the second and later curves of a
// joint fit with a Jph for each curve (window units).
using Values = std::vector<double>;
using Mask = std::vector<bool>;

// The measured points and what stays fixed during one solve.
struct Problem {
  double S = 0.0, T = 0.0;
  std::vector<double> V, I;
  std::vector<std::size_t> line, curveOf;  // each point's file line and curve
  // Each curve's first point (the whitening starts afresh there) and the index of its Jph in
  // Values.
  std::vector<std::size_t> curveStart, jphIndex;
  // The noise model the residuals are whitened by: each point's error is drift_i·x_i + w_i,
  // with x an AR(1) process of coefficient rho and unit variance along each curve (a lamp's
  // drift) and w independent of variance independentVar_i (only ratios matter). Both empty:
  // independent noise of one spread; drift empty: independent noise of those variances.
  std::vector<double> drift, independentVar;
  double rho = 0.0;
  double currentScaleA = 1.0;  // the largest |I|, for the Jph coordinate and failed points
  double rsScaleOhm = 1.0;     // the voltage span over the current scale, for the Rs coordinate
  // Rs lies below the curve's resistance at open circuit, dV/dI = Rs + n·Vt/(I + I0 + ...); the
  // start's grid of Rs ends there (at rsScaleOhm when the data do not reach open circuit).
  double rsCeilingOhm = 1.0;
  const std::atomic<bool>* cancel = nullptr;

  std::size_t Points() const { return V.size(); }
  std::size_t Curves() const { return curveStart.size(); }
  std::size_t CurveEnd(std::size_t c) const {
    return c + 1 < Curves() ? curveStart[c + 1] : Points();
  }
  bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

// A diode saturation current I0 = Jo·S below this (A) is no cell's (the smallest measured, of
// wide-gap cells, are some 1e-45 A): the solver's steps there are refused like steps to where
// the model has no curve. On a curve that stops short of open circuit the sum of squares falls
// slowly along a valley to Jo -> 0 (with Rs growing and n shrinking: the data see only
// ln I0 + Rs·I/(n·Vt) near the one current they hold), and a fit run down it would spend
// seconds in the precise arithmetic, as products of so small a current lose their digits. A best
// fit on this floor tells that the data bound the parameters that trade with Jo on that side
// only: their profile ends that run onto the floor are open.
inline constexpr double kSmallestI0A = 1e-60;
inline bool OnJoFloor(const Problem& problem, const Values& p) {
  return p[kJo] * problem.S <= kSmallestI0A * (1.0 + 1e-6);
}

CellParameters CellOf(const Problem& problem, const Values& p, std::size_t curve = 0);

// The raw residuals (model minus measured current, A), the Jacobian in the natural parameters
// (every column of Values) and the model's slope dI/dV at each point; false when the model has no
// current at some point, or on a cancel.
bool EvaluateRaw(const Problem& problem, const Values& p, Eigen::VectorXd* residuals,
                 Eigen::MatrixXd* jacobian, Eigen::VectorXd* slopes = nullptr);
// Whitens the rows of x in place by the noise model (a Kalman filter along each curve: each row
// becomes its innovation over the innovation's standard deviation), and returns the logarithm of
// the noise covariance's determinant (0 for the plain model, and when not asked for: the
// solver's evaluations need none, and its logarithms cost more than the filter itself).
double Whiten(const Problem& problem, Eigen::Ref<Eigen::MatrixXd> x, bool logDeterminant = true);
// The weighted, whitened residuals and Jacobian: what the solver minimises.
bool Evaluate(const Problem& problem, const Values& p, Eigen::VectorXd* residuals,
              Eigen::MatrixXd* jacobian);

struct Solved {
  enum class Outcome { kConverged, kNoConvergence, kCancelled } outcome = Outcome::kNoConvergence;
  Values p;
  double ssr = std::numeric_limits<double>::infinity();  // weighted, whitened
  int iterations = 0;
};
Solved Solve(const Problem& problem, const Values& start, const Mask& isFree);

// The starts from the data alone, best first (none: no (n, Rs) gives the points a diode).
struct Start {
  Values p;
  double ssr = std::numeric_limits<double>::infinity();
};
std::vector<Start> GridStarts(const Problem& problem, const Values& fixedValues,
                              const Mask& isFree);

// Whether the fitted curve p shows a diode: its diode current stands above rounding, and the fit
// beats each curve's best straight line (every diode-free curve: a photocurrent and a shunt
// behind any Rs) by more than kDiodeSignificance times the fit's residual variance. That is a
// likelihood ratio: pure noise or a straight line gains some chi^2 of 3 degrees of freedom from a
// diode, far below it, while a diode of a few noise levels in the last points of a dense curve
// short of open circuit passes (the largest diode current against 10 RMS residuals, the test
// this replaced, refused most of those).
inline constexpr double kDiodeSignificance = 100.0;
struct DiodeTest {
  double significance = 0.0;  // (SSR of the lines - SSR of the fit) / s^2
  bool shows = false;
};
DiodeTest DiodeShowing(const Problem& problem, const Values& p);
inline bool DiodeShows(const Problem& problem, const Values& p) {
  return DiodeShowing(problem, p).shows;
}

// ---- The noise --------------------------------------------------------------------------------

// Flags gross outliers of the residuals r (raw, A): points further from the median of their
// neighbours along the sweep than kOutlierSpreads robust spreads (and than a floor far below any
// measurement's noise). With the model's slopes dI/dV, those first flagged are judged again on
// the residuals over the spread's model (SpreadOf without them), so that a spread that grows
// steeply along the curve flags none. None when more than a tenth of the points would be.
inline constexpr double kOutlierSpreads = 10.0;
std::vector<bool> OutlierPoints(const Problem& problem, const Eigen::VectorXd& r,
                                const Eigen::VectorXd* slopes = nullptr);

// The spread's model from the squared raw residuals: var = c0 + c1·I^2 + c2·(dI/dV·V)^2 +
// c3·(dI/dV)^2 with every c >= 0 (a current error of its own, one proportional to the reading, a
// voltage error proportional to the reading and a constant one, each seen through the model's
// slope, Rs included: the effective variance), tested against a constant spread (N R^2 against
// chi^2(3) at 95 %). The points leftOut marks take no part in the regression.
inline constexpr double kSpreadChiSquare95 = 7.814727903251178;
struct Spread {
  double statistic = 0.0;
  bool varies = false, withCurrent = false, withVoltage = false;
  // Each point's variance (relative, mean 1): the part that grows with the current and the rest
  // (constant and voltage error); the rest is all 1 and the current's part 0 for a constant one.
  std::vector<double> currentPart, otherPart;
  double ratio = 1.0;
};
Spread SpreadOf(const Problem& problem, const Eigen::VectorXd& r, const Eigen::VectorXd& slopes,
                const std::vector<bool>* leftOut = nullptr);

// The lag-one correlation of the weighted residuals along the sweep and its statistic r1·sqrt(N);
// correlated when that exceeds the one-sided 95 % normal quantile.
inline constexpr double kCorrelationZ95 = 1.6448536269514722;
struct LagOne {
  double r1 = 0.0, statistic = 0.0;
  bool correlated = false;
};
LagOne LagOneOf(const Problem& problem, const Eigen::VectorXd& weighted);

// The correlated noise model by restricted maximum likelihood, the parameters' columns J (raw,
// natural) taken as fixed: the drift's AR(1) coefficient rho and its share of the variance, on
// the part of the spread that grows with the current (or all of it), the rest independent. REML
// counts the degrees of freedom the fit takes from the residuals, which plain ML does not (and
// so underrates a long drift).
struct CorrelatedNoise {
  double rho = 0.0;
  std::vector<double> drift, independentVar;
  double share = 0.0;  // the drift's share of the variance, on average
  // Each free parameter's effective degrees of freedom (Satterthwaite's, from the REML
  // information): what its t quantile takes, since the noise's model is estimated too.
  std::vector<double> dof;
};
CorrelatedNoise NoiseByReml(const Problem& problem, const Eigen::VectorXd& raw,
                            const Eigen::MatrixXd& rawJacobian, const Spread& spread);

// Each free parameter's factor (at least 1) by which the leverage-corrected sandwich (HC2: each
// squared residual over 1 − its leverage) variance, from the whitened Jacobian J, residuals e and
// the model's covariance s²(J'J)⁻¹, exceeds the model's: a spread the residuals' test missed, in
// the few points that decide a parameter (a voltage error seen through the steep slope near open
// circuit in a few points).
Eigen::VectorXd RobustVarianceFactors(const Eigen::MatrixXd& J, const Eigen::VectorXd& e,
                                      const Eigen::MatrixXd& covariance, double s2);

// ---- The uncertainty --------------------------------------------------------------------------

// The two-sided Student t quantile at 0.975.
double StudentT975(std::size_t dof);

// The covariance of the free parameters, s^2 (J'J)^-1, from the whitened Jacobian's columns
// (natural parameters) scaled to unit length; the directions whose singular value is below
// kSingularRatio of the largest are left out, and the parameters that make them up are marked
// undetermined.
inline constexpr double kSingularRatio = 1e-10;
struct Covariance {
  Eigen::MatrixXd matrix;  // natural parameters, the free ones in order
  std::vector<bool> undetermined;
};
Covariance CovarianceOf(const Eigen::MatrixXd& J, double s2);

// The linear 95 % interval is replaced by the profile one when its half width exceeds this
// fraction of the value.
inline constexpr double kPoorLinearFraction = 0.2;
// A profile end beyond this factor of the value (ln 1e4) is open.
inline constexpr double kProfileReachLog = 9.210340371976184;

struct ProfileEnd {
  enum class Outcome { kFound, kOpen, kFailed, kCancelled } outcome = Outcome::kFailed;
  double value = 0.0;
  bool atBound = false;  // the end is Rs = 0, the physical bound
};
// One end of the profile interval of parameter k: the value beyond the optimum (in the direction
// of sign) where the refitted sum of squares exceeds the optimum's by rise.
ProfileEnd ProfileEndOf(const Problem& problem, const Solved& best, const Mask& isFree,
                        std::size_t k, double sign, double rise, double linearHalfWidth);
// The interval of a profiled parameter k from its linear ends and its profile's: an end the
// profile found is that end, one it followed out of reach is open, and one it could not follow
// (a refit that did not converge) keeps the linear end, which for Rs stops at the bound 0 and
// for every other (positive) parameter is open when at or below 0.
std::array<std::optional<double>, 2> IntervalEnds(std::size_t k, std::optional<double> linearLow,
                                                  std::optional<double> linearHigh,
                                                  const std::array<ProfileEnd, 2>& ends);

}  // namespace velkid::fit_steps
