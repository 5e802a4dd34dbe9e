// The fit's uncertainty: the t quantile, the covariance of the estimates and the profile's ends.
#include <algorithm>
#include <array>
#include <cmath>

#include "fit/fit_steps.h"

namespace velkid::fit_steps {

// The two-sided Student t quantile at 0.975: Cornish-Fisher expansion about the normal one
// (Cornish-Fisher expansion about the normal one, within 1e-3 from 5 degrees of freedom on; exact
// values below).
double StudentT975(std::size_t dof) {
  static constexpr std::array<double, 10> kSmall = {12.706, 4.303, 3.182, 2.776, 2.571,
                                                    2.447,  2.365, 2.306, 2.262, 2.228};
  if (dof == 0) return std::numeric_limits<double>::infinity();
  if (dof <= kSmall.size()) return kSmall[dof - 1];
  const double z = 1.959963984540054, nu = static_cast<double>(dof);
  const double z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z;
  return z + (z3 + z) / (4 * nu) + (5 * z5 + 16 * z3 + 3 * z) / (96 * nu * nu) +
         (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * nu * nu * nu);
}

Covariance CovarianceOf(const Eigen::MatrixXd& J, double s2) {
  const Eigen::Index p = J.cols();
  Covariance covariance;
  covariance.undetermined.assign(static_cast<std::size_t>(p), false);
  covariance.matrix = Eigen::MatrixXd::Zero(p, p);
  Eigen::MatrixXd scaled = J;
  Eigen::VectorXd norms(p);
  for (Eigen::Index j = 0; j < p; ++j) {
    norms(j) = J.col(j).norm();
    if (!(norms(j) > 0.0) || !std::isfinite(norms(j))) {
      // The data do not depend on it at all.
      covariance.undetermined[static_cast<std::size_t>(j)] = true;
      norms(j) = 1.0;
      scaled.col(j).setZero();
    }
    scaled.col(j) /= norms(j);
  }
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
  const Eigen::VectorXd sigma = svd.singularValues();
  Eigen::MatrixXd kept = Eigen::MatrixXd::Zero(p, p);
  for (Eigen::Index d = 0; d < p; ++d) {
    if (sigma(d) > kSingularRatio * sigma(0)) {
      kept.col(d) = svd.matrixV().col(d) / sigma(d);
      continue;
    }
    // A direction the data cannot see: the parameters that make it up.
    for (Eigen::Index j = 0; j < p; ++j)
      if (std::abs(svd.matrixV()(j, d)) > 0.3)
        covariance.undetermined[static_cast<std::size_t>(j)] = true;
  }
  // s^2 (J'J)^-1 = s^2 D^-1 V Σ^-2 V' D^-1 over the directions kept.
  const Eigen::VectorXd inverseNorms = norms.cwiseInverse();
  covariance.matrix =
      s2 * inverseNorms.asDiagonal() * (kept * kept.transpose()) * inverseNorms.asDiagonal();
  return covariance;
}

// A profile's bracket wider than this (in the logarithm of the parameter) is halved rather than
// cut by the secant.
constexpr double kBisectWider = 2.0;

ProfileEnd ProfileEndOf(const Problem& problem, const Solved& best, const Mask& isFree,
                        std::size_t k, double sign, double rise, double linearHalfWidth) {
  Mask others = isFree;
  others[k] = false;
  Values warm = best.p;
  ProfileEnd end;
  // > 0 when the value lies outside the interval.
  // Whether the last refit ran onto the floor of Jo: the valley of a curve short of open circuit
  // goes on beyond it, so an end not yet crossed there is open.
  bool floored = false;
  // The refits' optima along the profile, by the held value: each refit starts from the line
  // through the two nearest (extrapolated beyond the last, interpolated inside a bracket), in the
  // coordinates the parameters move in nearly linearly along it (Rs and Jph as they are, the
  // others' logarithms). From the last optimum alone, the correlated others start far from
  // where the held value puts them: some 40 iterations a refit where this takes a few.
  auto along = [](std::size_t j, double v) {
    return j == kRs || j == kJph || j >= kFitParameterCount ? v : std::log(v);
  };
  auto back = [](std::size_t j, double c) {
    return j == kRs || j == kJph || j >= kFitParameterCount ? c : std::exp(c);
  };
  std::vector<Values> path = {best.p};
  Eigen::VectorXd probe(static_cast<Eigen::Index>(problem.Points()));
  auto predicted = [&](double value) {
    Values start = warm;
    start[k] = value;
    if (path.size() < 2) return start;
    const double target = along(k, value);
    std::vector<std::size_t> order(path.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::partial_sort(
        order.begin(), order.begin() + 2, order.end(), [&](std::size_t a, std::size_t b) {
          return std::abs(along(k, path[a][k]) - target) < std::abs(along(k, path[b][k]) - target);
        });
    const Values& p0 = path[order[0]];
    const Values& p1 = path[order[1]];
    const double c0 = along(k, p0[k]), c1 = along(k, p1[k]);
    if (!(std::abs(c1 - c0) > 0.0)) return start;
    // At most three spans beyond the nearer point.
    const double t = std::clamp((target - c0) / (c1 - c0), -3.0, 4.0);
    Values line = start;
    for (std::size_t j = 0; j < line.size(); ++j) {
      if (j == k || !others[j]) continue;
      line[j] = back(j, along(j, p0[j]) + t * (along(j, p1[j]) - along(j, p0[j])));
    }
    const bool finite =
        std::all_of(line.begin(), line.end(), [](double v) { return std::isfinite(v); });
    if (!finite || line[kRs] < 0.0 || !Evaluate(problem, line, &probe, nullptr)) return start;
    return line;
  };
  auto excess = [&](double value, bool& ok) {
    const Values start = predicted(value);
    Solved s = Solve(problem, start, others);
    // A refit from a warm start on a bound (the floor of Jo, Rs = 0) can stall there where the
    // held value wants the solver off it: when it lands on one and outside the interval, it
    // starts again from the data (the grid's start for the held value), and the better one counts.
    const bool onBound = (k != kJo && OnJoFloor(problem, s.p)) ||
                         (k != kRs && s.p[kRs] <= 1e-9 * problem.rsScaleOhm) ||
                         OnJoFloor(problem, best.p);
    if (s.outcome != Solved::Outcome::kCancelled && onBound && !(s.ssr - best.ssr - rise <= 0.0)) {
      const std::vector<Start> starts = GridStarts(problem, start, others);
      if (!starts.empty()) {
        const Solved again = Solve(problem, starts.front().p, others);
        if (again.outcome == Solved::Outcome::kCancelled ||
            (again.outcome == Solved::Outcome::kConverged && again.ssr < s.ssr))
          s = again;
      }
    }
    ok = s.outcome == Solved::Outcome::kConverged;
    floored = k != kJo && OnJoFloor(problem, s.p);
    if (s.outcome == Solved::Outcome::kCancelled) end.outcome = ProfileEnd::Outcome::kCancelled;
    if (ok) warm = s.p, path.push_back(s.p);
    return s.ssr - best.ssr - rise;
  };
  const double value0 = best.p[k];
  bool ok = true;
  if (k == kJo && sign < 0.0 && OnJoFloor(problem, best.p)) {
    end.outcome = ProfileEnd::Outcome::kOpen;  // every smaller Jo fits as well
    return end;
  }
  if (k == kRs && sign < 0.0) {
    // Rs = 0 is the physical bound: an interval reaching it ends there, and a best fit on it is
    // its own lower end.
    end.atBound = true;
    if (value0 <= 0.0) {
      end.outcome = ProfileEnd::Outcome::kFound;
      return end;
    }
    const Values keep = warm;
    if (excess(0.0, ok) <= 0.0 && ok) {
      end.outcome = ProfileEnd::Outcome::kFound;
      return end;
    }
    if (end.outcome == ProfileEnd::Outcome::kCancelled) return end;
    end.atBound = false;
    warm = keep;
  }
  // The values probed at distances u >= 0 from the optimum: value0·e^(sign·u) from a positive
  // optimum; from a best fit of Rs = 0 upwards, h·expm1(u) with h the linear half width.
  const double h = std::isfinite(linearHalfWidth) && linearHalfWidth > 0.0
                       ? linearHalfWidth
                       : 1e-6 * problem.rsScaleOhm;
  // An Rs far below its half width (a best fit on the bound, within rounding) has no scale of
  // its own for the logarithm's steps: its upper end is searched from 0.
  const bool fromZero = !(value0 > 0.0) || (k == kRs && sign > 0.0 && value0 < 1e-3 * h);
  if (fromZero && (k != kRs || sign < 0.0)) return end;
  auto valueAt = [&](double u) {
    return fromZero ? h * std::expm1(u) : value0 * std::exp(sign * u);
  };
  double inside = 0.0;  // distances from the optimum, and the excess there
  double insideExcess = -rise, outsideExcess = 0.0;
  double step = fromZero ? std::log(2.0) : std::log1p(linearHalfWidth / value0);
  if (!(step >= 0.01)) step = 0.01;
  if (!(step <= 1.0)) step = 1.0;
  double outside = step;
  // Downwards Rs and Rsh are searched far (a best fit near no shunt, Rsh of 1e12, still has a
  // lower end the data set, some kilohms): only upwards is 1e4 the end of what data tell.
  // Jo's upper end is searched up to a saturation current as large as the largest current: a
  // best fit far down the valley of a curve short of open circuit (Jo of 1e-34 where the cell's
  // is 1e-12) still has the upper end the data set.
  const double reach =
      fromZero                                ? std::log1p(1e4)
      : (k == kRs || k == kRsh) && sign < 0.0 ? 30.0
      : k == kJo && sign > 0.0
          ? std::max(kProfileReachLog, std::log(problem.currentScaleA / (value0 * problem.S)))
          : kProfileReachLog;
  while (true) {
    const double e = excess(valueAt(outside), ok);
    if (end.outcome == ProfileEnd::Outcome::kCancelled) return end;
    if (floored) {  // the rise is the floor's, not the data's
      end.outcome = ProfileEnd::Outcome::kOpen;
      return end;
    }
    if (!ok) return end;
    if (e > 0.0) {
      outsideExcess = e;
      break;
    }
    inside = outside;
    insideExcess = e;
    if (outside >= reach) {
      end.outcome = ProfileEnd::Outcome::kOpen;
      return end;
    }
    step *= 2.0;
    outside = std::min(outside + step, reach);
  }
  // The crossing by regula falsi (the Illinois variant: the end that stays twice running has its
  // side halved, so both ends close in), to 1e-4 in u or an excess within 1e-3 of the rise. The
  // secant runs on the root of the sum of squares' rise, sqrt(excess + rise) - sqrt(rise), which
  // a profile quadratic in u makes linear: its first cut lands on the end (the Jo profile of a
  // noisy cell took 7 refits an end on the excess itself, 3 on its root).
  const double rootRise = std::sqrt(rise);
  auto side = [&](double e) { return std::sqrt(std::max(0.0, e + rise)) - rootRise; };
  double insideSide = side(insideExcess), outsideSide = side(outsideExcess);
  warm = best.p;
  double crossing = 0.5 * (inside + outside);
  int kept = 0;  // > 0: the inside end stayed last time, < 0: the outside end
  for (int i = 0; i < 40 && outside - inside > 1e-4; ++i) {
    // A wide bracket is halved first: the profile is flat far from its end and steep near it,
    // where a secant from the flat side creeps (some 25 refits for a shunt's lower end searched
    // over 10 decades, 8 with halving).
    crossing = outside - inside > kBisectWider
                   ? 0.5 * (inside + outside)
                   : inside + (outside - inside) * (-insideSide) / (outsideSide - insideSide);
    if (!(crossing > inside && crossing < outside)) crossing = 0.5 * (inside + outside);
    const double e = excess(valueAt(crossing), ok);
    if (end.outcome == ProfileEnd::Outcome::kCancelled) return end;
    if (floored) {
      end.outcome = ProfileEnd::Outcome::kOpen;
      return end;
    }
    if (!ok) return end;
    if (std::abs(e) <= 1e-3 * rise) break;
    if (e > 0.0) {
      outside = crossing, outsideSide = side(e);
      if (kept > 0) insideSide *= 0.5;
      kept = 1;
    } else {
      inside = crossing, insideSide = side(e);
      if (kept < 0) outsideSide *= 0.5;
      kept = -1;
    }
    crossing = 0.5 * (inside + outside);
  }
  end.outcome = ProfileEnd::Outcome::kFound;
  end.value = valueAt(crossing);
  return end;
}

std::array<std::optional<double>, 2> IntervalEnds(std::size_t k, std::optional<double> linearLow,
                                                  std::optional<double> linearHigh,
                                                  const std::array<ProfileEnd, 2>& ends) {
  std::array<std::optional<double>, 2> closed = {linearLow, linearHigh};
  if (closed[0] && k == kRs) closed[0] = std::max(0.0, *closed[0]);
  // A linear end at or below 0 of a positive parameter says nothing: the end is open.
  if (closed[0] && k != kRs && !(*closed[0] > 0.0)) closed[0].reset();
  for (int side = 0; side < 2; ++side) {
    if (ends[side].outcome == ProfileEnd::Outcome::kFound) closed[side] = ends[side].value;
    if (ends[side].outcome == ProfileEnd::Outcome::kOpen) closed[side].reset();
  }
  return closed;
}

}  // namespace velkid::fit_steps
