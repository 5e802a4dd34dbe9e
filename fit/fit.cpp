// The fit as a sequence of named steps: the request's checks, the problem, the start, the solve,
// the look at the noise, the uncertainty and the report (fit/fit_steps.h has each step).
#include "fit/fit.h"

#include <algorithm>
#include <cmath>

#include "fit/fit_steps.h"

namespace velkid {

using namespace fit_steps;

namespace {

// A best Rs below this fraction of the curve's resistance scale lies on the bound Rs = 0.
constexpr double kOnBoundFraction = 1e-9;
// Residuals whose root mean square is below this fraction of the largest current are rounding
// alone (an exact curve): they have no noise to look at.
constexpr double kRoundingFraction = 1e-13;

// A fit's outcome so far: nothing (go on) or the refusal to end with.
struct Stop {
  FitStatus status = FitStatus::kFitted;
  FitRefusal refusal;
  bool Stopped() const { return status != FitStatus::kFitted; }
};
Stop StopWith(FitStatus status, FitRefusalKind kind) { return {status, {kind, {}, 0, 0}}; }
Stop Cancelled() { return StopWith(FitStatus::kCancelled, FitRefusalKind::kCancelled); }

FitResult Refused(FitResult result, const Stop& stop) {
  result.status = stop.status;
  result.refusal = stop.refusal;
  return result;
}

std::vector<const MeasuredCurve*> CurvesOf(const FitRequest& request) {
  std::vector<const MeasuredCurve*> curves = {&request.curve};
  for (const MeasuredCurve& curve : request.moreCurves) curves.push_back(&curve);
  return curves;
}

// Which parameters are free, the held values, sized for every Jph of the problem.
struct Freedom {
  Mask isFree;
  Values fixedValues;
  std::size_t count = 0;
};
Freedom FreedomOf(const FitRequest& request, std::size_t parameters) {
  Freedom freedom;
  freedom.isFree.assign(parameters, true);
  freedom.fixedValues.assign(parameters, 0.0);
  for (std::size_t k = 0; k < parameters; ++k) {
    const std::optional<double>& held = request.fixed[k < kFitParameterCount ? k : kJph];
    freedom.isFree[k] = !held.has_value();
    freedom.fixedValues[k] = held.value_or(0.0);
    freedom.count += freedom.isFree[k];
  }
  return freedom;
}

// The points of every curve, in their sweep's order, and the scales of the solver's coordinates.
Stop MakeProblem(const FitRequest& request, Problem& problem) {
  problem.S = request.S;
  problem.T = request.T;
  problem.cancel = request.cancel;
  const bool ownJph = request.joint == FitRequest::Joint::kOwnJph;
  double vLow = std::numeric_limits<double>::infinity(), vHigh = -vLow;
  problem.currentScaleA = 0.0;
  const std::vector<const MeasuredCurve*> curves = CurvesOf(request);
  for (std::size_t c = 0; c < curves.size(); ++c) {
    problem.curveStart.push_back(problem.Points());
    problem.jphIndex.push_back(ownJph && c > 0 ? kFitParameterCount + c - 1 : kJph);
    for (const MeasuredPoint& point : curves[c]->points) {
      problem.V.push_back(point.V);
      problem.I.push_back(point.I);
      problem.line.push_back(point.line);
      problem.curveOf.push_back(c);
      vLow = std::min(vLow, point.V);
      vHigh = std::max(vHigh, point.V);
      problem.currentScaleA = std::max(problem.currentScaleA, std::abs(point.I));
    }
  }
  if (!(problem.currentScaleA > 0.0))
    return StopWith(FitStatus::kNotIdentifiable, FitRefusalKind::kEveryCurrentZero);
  if (!(vHigh > vLow)) return StopWith(FitStatus::kBadRequest, FitRefusalKind::kAllVoltagesEqual);
  problem.rsScaleOhm = (vHigh - vLow) / problem.currentScaleA;
  return {};
}

// The best of the grid's starts that converges; the next ones only when it does not.
Stop SolveFromStarts(const Problem& problem, const Freedom& freedom, Solved& best) {
  const std::vector<Start> starts = GridStarts(problem, freedom.fixedValues, freedom.isFree);
  if (problem.Cancelled()) return Cancelled();
  // No start means that no (n, Rs) gives the points a diode (I0 > 0): a curve that stays far
  // from open circuit, nearly a straight line, which says nothing about Jo and n.
  if (starts.empty()) return StopWith(FitStatus::kNotIdentifiable, FitRefusalKind::kNoDiode);
  for (std::size_t s = 0; s < std::min<std::size_t>(starts.size(), 3); ++s) {
    const Solved solved = Solve(problem, starts[s].p, freedom.isFree);
    if (solved.outcome == Solved::Outcome::kCancelled) return Cancelled();
    if (solved.outcome == Solved::Outcome::kConverged && solved.ssr < best.ssr) best = solved;
    if (best.outcome == Solved::Outcome::kConverged) return {};
  }
  return StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoConvergence);
}

// Solves again from the last optimum after the problem's weighting changed.
Stop Refit(const Problem& problem, const Freedom& freedom, Solved& best) {
  const Solved solved = Solve(problem, best.p, freedom.isFree);
  if (solved.outcome == Solved::Outcome::kCancelled) return Cancelled();
  if (solved.outcome != Solved::Outcome::kConverged)
    return StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoConvergence);
  const int iterations = best.iterations;
  best = solved;
  best.iterations += iterations;
  return {};
}

// The problem without the flagged points.
void LeaveOut(Problem& problem, const std::vector<bool>& flagged, FitNoise& noise) {
  Problem kept = problem;
  kept.V.clear(), kept.I.clear(), kept.line.clear(), kept.curveOf.clear();
  kept.drift.clear(), kept.independentVar.clear();
  for (std::size_t c = 0; c < problem.Curves(); ++c) {
    kept.curveStart[c] = kept.Points();
    for (std::size_t i = problem.curveStart[c]; i < problem.CurveEnd(c); ++i) {
      if (flagged[i]) {
        noise.outlierLines.push_back(problem.line[i]);
        noise.outlierCurves.push_back(c);
        continue;
      }
      kept.V.push_back(problem.V[i]);
      kept.I.push_back(problem.I[i]);
      kept.line.push_back(problem.line[i]);
      kept.curveOf.push_back(c);
      if (!problem.drift.empty()) kept.drift.push_back(problem.drift[i]);
      if (!problem.independentVar.empty()) kept.independentVar.push_back(problem.independentVar[i]);
    }
  }
  problem = std::move(kept);
}

// The free columns of a Jacobian of every parameter.
Eigen::MatrixXd FreeColumns(const Eigen::MatrixXd& all, const std::vector<std::size_t>& free) {
  Eigen::MatrixXd J(all.rows(), static_cast<Eigen::Index>(free.size()));
  for (std::size_t j = 0; j < free.size(); ++j)
    J.col(static_cast<Eigen::Index>(j)) = all.col(static_cast<Eigen::Index>(free[j]));
  return J;
}

std::vector<std::size_t> FreeIndices(const Freedom& freedom) {
  std::vector<std::size_t> free;
  for (std::size_t k = 0; k < freedom.isFree.size(); ++k)
    if (freedom.isFree[k]) free.push_back(k);
  return free;
}

// The root mean square of the raw current residuals, A (infinite where the model has no curve).
double RawRms(const Problem& problem, const Values& p) {
  Eigen::VectorXd r(static_cast<Eigen::Index>(problem.Points()));
  if (!EvaluateRaw(problem, p, &r, nullptr)) return std::numeric_limits<double>::infinity();
  return std::sqrt(r.squaredNorm() / static_cast<double>(problem.Points()));
}
// The correlated model's estimate is kept only while its raw residuals stay within this factor
// of the weighted estimate's.
constexpr double kRefitRmsGrowth = 1.5;

// Outliers left out, then the spread's weights, then the correlation's AR(1) whitening; each
// change refits from the last optimum.
// effectiveDof: each free parameter's degrees of freedom for its t quantile (empty: N − p).
Stop ModelTheNoise(Problem& problem, const Freedom& freedom, Solved& best, FitNoise& noise,
                   std::vector<double>& effectiveDof) {
  const std::size_t parameters = best.p.size();
  {
    Eigen::VectorXd r(static_cast<Eigen::Index>(problem.Points()));
    if (EvaluateRaw(problem, best.p, &r, nullptr) &&
        r.norm() <= kRoundingFraction * problem.currentScaleA *
                        std::sqrt(static_cast<double>(problem.Points())))
      return {};
  }
  for (int pass = 0; pass < 3; ++pass) {
    Eigen::VectorXd r(static_cast<Eigen::Index>(problem.Points())), slopes = r;
    if (!EvaluateRaw(problem, best.p, &r, nullptr, &slopes))
      return problem.Cancelled()
                 ? Cancelled()
                 : StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoCurveAtOptimum);
    const std::vector<bool> flagged = OutlierPoints(problem, r, &slopes);
    if (problem.Cancelled()) return Cancelled();
    if (std::none_of(flagged.begin(), flagged.end(), [](bool f) { return f; })) break;
    LeaveOut(problem, flagged, noise);
    if (problem.Points() <= freedom.count) break;
    // Gross outliers can drag the first fit into another valley than the clean points': the
    // refit from there and the fit from the clean points' own starts, the better of the two.
    Solved fresh;
    if (Stop stop = SolveFromStarts(problem, freedom, fresh); stop.status == FitStatus::kCancelled)
      return stop;
    if (Stop stop = Refit(problem, freedom, best); stop.Stopped()) {
      if (fresh.outcome != Solved::Outcome::kConverged) return stop;
      best = fresh;
    } else if (fresh.outcome == Solved::Outcome::kConverged && fresh.ssr < best.ssr) {
      fresh.iterations += best.iterations;
      best = fresh;
    }
  }
  Spread spread;
  for (int pass = 0; pass < 2; ++pass) {
    Eigen::VectorXd r(static_cast<Eigen::Index>(problem.Points())), slopes = r;
    if (!EvaluateRaw(problem, best.p, &r, nullptr, &slopes))
      return problem.Cancelled()
                 ? Cancelled()
                 : StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoCurveAtOptimum);
    const Spread again = SpreadOf(problem, r, slopes);
    if (pass == 0) {
      noise.spreadStatistic = again.statistic;
      spread = again;
      if (!again.varies) break;
    }
    if (!again.varies) break;
    spread = again;
    noise.spreadGrowsWithCurrent = spread.withCurrent;
    noise.voltageError = spread.withVoltage;
    noise.spreadRatio = spread.ratio;
    problem.independentVar.resize(problem.Points());
    for (std::size_t i = 0; i < problem.Points(); ++i)
      problem.independentVar[i] = spread.currentPart[i] + spread.otherPart[i];
    if (Stop stop = Refit(problem, freedom, best); stop.Stopped()) return stop;
  }
  const bool weighted = !problem.independentVar.empty();
  Eigen::VectorXd e(static_cast<Eigen::Index>(problem.Points()));
  Eigen::MatrixXd all(static_cast<Eigen::Index>(problem.Points()),
                      static_cast<Eigen::Index>(parameters));
  if (!Evaluate(problem, best.p, &e, nullptr))
    return problem.Cancelled()
               ? Cancelled()
               : StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoCurveAtOptimum);
  const LagOne lag = LagOneOf(problem, e);
  noise.lagOneCorrelation = lag.r1;
  noise.lagOneStatistic = lag.statistic;
  noise.correlated = lag.correlated;
  if (lag.correlated) {
    Eigen::VectorXd raw(static_cast<Eigen::Index>(problem.Points()));
    if (!EvaluateRaw(problem, best.p, &raw, &all))
      return problem.Cancelled()
                 ? Cancelled()
                 : StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoCurveAtOptimum);
    CorrelatedNoise correlated =
        NoiseByReml(problem, raw, FreeColumns(all, FreeIndices(freedom)), spread);
    if (problem.Cancelled()) return Cancelled();
    effectiveDof = std::move(correlated.dof);
    noise.ar1 = correlated.rho;
    noise.driftShare = correlated.share;
    problem.rho = correlated.rho;
    problem.drift = std::move(correlated.drift);
    problem.independentVar = std::move(correlated.independentVar);
    // On a long curve whose drift outlasts the sweep the generalised least squares can run off
    // to a far optimum that no longer follows the curve: then the estimate stays the weighted
    // one, with the correlated model's covariance.
    const Solved weightedBest = best;
    if (Stop stop = Refit(problem, freedom, best); stop.Stopped() && !problem.Cancelled()) {
      best = weightedBest;
    } else if (stop.Stopped()) {
      return stop;
    }
    if (RawRms(problem, best.p) > kRefitRmsGrowth * RawRms(problem, weightedBest.p) ||
        !DiodeShows(problem, best.p)) {
      best = weightedBest;
      Eigen::VectorXd z(static_cast<Eigen::Index>(problem.Points()));
      if (!Evaluate(problem, best.p, &z, nullptr))
        return problem.Cancelled()
                   ? Cancelled()
                   : StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoCurveAtOptimum);
      best.ssr = z.squaredNorm();
    }
  }
  noise.method = problem.rho > 0.0
                     ? (weighted ? FitIntervalMethod::kWeightedAr1Gls : FitIntervalMethod::kAr1Gls)
                     : (weighted ? FitIntervalMethod::kWeighted : FitIntervalMethod::kPlain);
  return {};
}

// The estimates, their covariance and correlation, and the profile's interval where the linear
// one is poor or the data do not determine the parameter.
// robustFloor: independent noise's variances no less than the leverage-corrected sandwich's.
Stop Uncertainty(const Problem& problem, const Freedom& freedom, const Solved& best,
                 const std::vector<double>& effectiveDof, bool robustFloor,
                 std::vector<FitEstimate>& estimates, FitResult& result) {
  const std::size_t N = problem.Points();
  const std::vector<std::size_t> free = FreeIndices(freedom);
  Eigen::MatrixXd all(static_cast<Eigen::Index>(N), static_cast<Eigen::Index>(best.p.size()));
  Eigen::VectorXd r(static_cast<Eigen::Index>(N));
  if (!Evaluate(problem, best.p, &r, &all))
    return problem.Cancelled()
               ? Cancelled()
               : StopWith(FitStatus::kNoConvergence, FitRefusalKind::kNoCurveAtOptimum);
  const std::size_t dof = N - free.size();
  const double s2 = best.ssr / static_cast<double>(dof);
  const Eigen::MatrixXd J = FreeColumns(all, free);
  const Covariance covariance = CovarianceOf(J, s2);
  // Independent noise: each variance no less than the leverage-corrected sandwich's (HC2).
  const Eigen::VectorXd robust = problem.rho > 0.0 || !robustFloor
                                     ? Eigen::VectorXd::Ones(static_cast<Eigen::Index>(free.size()))
                                     : RobustVarianceFactors(J, r, covariance.matrix, s2);
  // Each parameter's t quantile: of N − p degrees of freedom, or of fewer where the noise's
  // correlated model is estimated from the same residuals.
  std::vector<double> t(free.size(), StudentT975(dof));
  for (std::size_t a = 0; a < free.size() && a < effectiveDof.size(); ++a)
    t[a] = StudentT975(static_cast<std::size_t>(std::max(1.0, std::floor(effectiveDof[a]))));
  estimates.assign(best.p.size(), FitEstimate{});
  for (std::size_t k = 0; k < best.p.size(); ++k) {
    FitEstimate& e = estimates[k];
    e.value = best.p[k];
    e.fixed = !freedom.isFree[k];
    e.low = e.high = e.value;
  }
  for (std::size_t a = 0; a < free.size(); ++a) {
    const std::size_t k = free[a];
    FitEstimate& e = estimates[k];
    const Eigen::Index row = static_cast<Eigen::Index>(a);
    e.standardError = covariance.undetermined[a]
                          ? std::numeric_limits<double>::infinity()
                          : std::sqrt(covariance.matrix(row, row) * robust(row));
    e.low = e.value - t[a] * e.standardError;
    e.high = e.value + t[a] * e.standardError;
    if (covariance.undetermined[a]) e.low.reset(), e.high.reset();
    if (k >= kFitParameterCount) continue;
    for (std::size_t b = 0; b < free.size(); ++b) {
      const Eigen::Index col = static_cast<Eigen::Index>(b);
      if (free[b] >= kFitParameterCount || covariance.undetermined[a] || covariance.undetermined[b])
        continue;
      result.correlation[k][free[b]] =
          covariance.matrix(row, col) /
          std::sqrt(covariance.matrix(row, row) * covariance.matrix(col, col));
    }
  }
  for (std::size_t k = 0; k < kFitParameterCount; ++k) result.correlation[k][k] = 1.0;

  for (std::size_t a = 0; a < free.size(); ++a) {
    const std::size_t k = free[a];
    FitEstimate& e = estimates[k];
    const double rise = t[a] * t[a] * s2 * robust(static_cast<Eigen::Index>(a));
    const double halfWidth = t[a] * e.standardError;
    if (k == kJph || k >= kFitParameterCount) continue;
    // On the floor of Jo the linear interval is that of a constrained optimum: every end is
    // the profile's.
    if (!covariance.undetermined[a] && !(halfWidth > kPoorLinearFraction * e.value) &&
        !OnJoFloor(problem, best.p))
      continue;
    std::array<ProfileEnd, 2> ends;
    for (int side = 0; side < 2; ++side) {
      ends[side] =
          ProfileEndOf(problem, best, freedom.isFree, k, side == 0 ? -1.0 : 1.0, rise, halfWidth);
      if (ends[side].outcome == ProfileEnd::Outcome::kCancelled) return Cancelled();
    }
    const std::array<std::optional<double>, 2> closed = IntervalEnds(k, e.low, e.high, ends);
    e.low = closed[0];
    e.high = closed[1];
    e.profiled = true;
    // A best fit within rounding of Rs = 0 lies on the bound; an interval whose only lower end
    // is that bound and whose upper end is open says nothing.
    const bool atZero =
        k == kRs && ends[0].atBound && !(e.value > kOnBoundFraction * problem.rsScaleOhm);
    if (k == kRs && ends[0].atBound && !e.high) e.low.reset();
    e.determination = atZero && e.high  ? FitDetermination::kOnBound
                      : e.low && e.high ? FitDetermination::kTwoSided
                      : e.low           ? FitDetermination::kBoundedBelow
                      : e.high          ? FitDetermination::kBoundedAbove
                                        : FitDetermination::kUndetermined;
  }
  return {};
}

}  // namespace

bool HeldValueInRange(FitParameter parameter, double value) {
  if (!std::isfinite(value)) return false;
  if (parameter == FitParameter::Jph) return true;
  return parameter == FitParameter::Rs ? value >= 0.0 : value > 0.0;
}

FitRefusal RequestRefusal(double S, double T,
                          const std::array<std::optional<double>, kFitParameterCount>& fixed) {
  if (!(std::isfinite(S) && S > 0.0)) return {FitRefusalKind::kAreaNotPositive, {}, 0, 0};
  if (!(std::isfinite(T) && T > 0.0)) return {FitRefusalKind::kTemperatureNotPositive, {}, 0, 0};
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    if (fixed[k] && !HeldValueInRange(static_cast<FitParameter>(k), *fixed[k]))
      return {FitRefusalKind::kHeldOutOfRange, static_cast<FitParameter>(k), 0, 0};
  if (std::all_of(fixed.begin(), fixed.end(), [](const auto& held) { return held.has_value(); }))
    return {FitRefusalKind::kEveryParameterHeld, {}, 0, 0};
  return {};
}

std::optional<FitParameter> FitParameterFromName(const std::string& name) {
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    if (name == kFitParameterNames[k]) return static_cast<FitParameter>(k);
  return std::nullopt;
}

FitResult FitCurve(const FitRequest& request) {
  FitResult result;
  result.convention = request.curve.fileConvention;
  result.curves = 1 + request.moreCurves.size();
  for (const MeasuredCurve* curve : CurvesOf(request)) result.points += curve->points.size();
  if (FitRefusal refusal = RequestRefusal(request.S, request.T, request.fixed);
      refusal.kind != FitRefusalKind::kNone)
    return Refused(result, {FitStatus::kBadRequest, refusal});

  const bool ownJph = request.joint == FitRequest::Joint::kOwnJph;
  const Freedom freedom = FreedomOf(request, kFitParameterCount + (ownJph ? result.curves - 1 : 0));
  if (result.points <= freedom.count)
    return Refused(result, {FitStatus::kTooFewPoints,
                            {FitRefusalKind::kTooFewPoints, {}, result.points, freedom.count + 1}});
  Problem problem;
  if (Stop stop = MakeProblem(request, problem); stop.Stopped()) return Refused(result, stop);
  const MeasuredFigureSet measured = MeasureCurveFigures(request.curve.points, request.S);
  result.measured = measured.value;
  result.measuredError = measured.standardError;
  const std::optional<double>& roc = measured.openCircuitSlopeOhm;
  problem.rsCeilingOhm = roc && *roc > 0.0 ? *roc : problem.rsScaleOhm;

  Solved best;
  std::vector<double> effectiveDof;
  if (Stop stop = SolveFromStarts(problem, freedom, best); stop.Stopped())
    return Refused(result, stop);
  if (!request.plainNoise)
    if (Stop stop = ModelTheNoise(problem, freedom, best, result.noise, effectiveDof);
        stop.Stopped())
      return Refused(result, stop);
  // A diode whose current nowhere stands out of the noise: the points show no diode.
  if (!DiodeShows(problem, best.p))
    return Refused(result, StopWith(FitStatus::kNotIdentifiable, FitRefusalKind::kNoDiode));
  std::vector<FitEstimate> estimates;
  if (Stop stop =
          Uncertainty(problem, freedom, best, effectiveDof, !request.plainNoise, estimates, result);
      stop.Stopped())
    return Refused(result, stop);
  // Neither Jo nor n determined at all: the points show no diode either.
  if (freedom.isFree[kJo] && freedom.isFree[kN] &&
      estimates[kJo].determination == FitDetermination::kUndetermined &&
      estimates[kN].determination == FitDetermination::kUndetermined)
    return Refused(result, StopWith(FitStatus::kNotIdentifiable, FitRefusalKind::kNoDiode));

  // The report.
  std::copy_n(estimates.begin(), kFitParameterCount, result.estimates.begin());
  if (ownJph && result.curves > 1)
    for (std::size_t c = 0; c < result.curves; ++c)
      result.curveJph.push_back(estimates[problem.jphIndex[c]]);
  result.cell = CellOf(problem, best.p);
  Eigen::VectorXd raw(static_cast<Eigen::Index>(problem.Points()));
  EvaluateRaw(problem, best.p, &raw, nullptr);
  result.rmsA = std::sqrt(raw.squaredNorm() / static_cast<double>(problem.Points()));
  result.iterations = best.iterations;
  result.model = ExactModel(result.cell).Figures();
  result.status = FitStatus::kFitted;
  return result;
}

}  // namespace velkid
