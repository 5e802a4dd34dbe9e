// The measured curve's own figures as the standard test method for I-V data finds them: Isc
// and Voc from straight lines through the points near each axis, the points chosen by their
// range (within a fraction of the curve's voltage or current scale, the window widened only
// while it holds too few), and the maximum power point from a polynomial in V through the
// points within a fraction of the largest power. Each figure has its standard error from the
// scatter of its points about the local fit. Roc and Rsc come from the lines' slopes only where
// the data determine them: a slope of the sign a diode gives, at least 3 standard errors.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "fit/fit.h"

namespace velkid {

namespace {

// The windows near an axis, as fractions of the scale, tried in order until one holds
// kLinePoints points. The narrowest is the best for Isc and Voc: the curve bends away from a
// line, and on 400,000 noisy points of a module a window of 5 % put Voc 20 standard errors off
// (1.2 mV), one of 1 % within one.
constexpr std::array<double, 5> kAxisWindows = {0.01, 0.02, 0.05, 0.1, 0.2};
// The slopes (Rsc, Roc) start from the third window: a slope needs a span more than an
// intercept does, and a wider span averages the noise of many more points.
constexpr std::size_t kFirstSlopeWindow = 2;
constexpr std::size_t kLinePoints = 5;
// From this many points in a slope's window, the data choose the slope: the cubic's at the axis
// where the points show the curve's bend (the cubic's two higher terms lower the sum of squares
// by more than kBendChiSquare times its residual variance), the line's elsewhere. A dense curve
// bends within the window, and over a window nearly symmetric about the axis a line's (or a
// parabola's) slope carries the curve's third derivative times the window's width squared (on
// 400,000 noisy points of a module the line's Roc lay 2 to 4 standard errors off the exact one);
// the cubic's slope has some 2.5 times the line's standard error, so where the noise hides the
// bend the line's is the better one.
constexpr std::size_t kCubicPoints = 8;
constexpr int kSlopeOrder = 3;
// chi^2(2) at 99.9 %: at 95 % one curve in twenty whose window is straight (the golden table's
// noisy cell near short circuit among them) would take the cubic's wider error for a chance bend.
constexpr double kBendChiSquare = 13.815510557964274;
// The maximum power point: the points within these fractions of the largest power, tried in
// order until one holds kPolynomialPoints; through them a polynomial of order 4 (with 5 or 6
// points, of order count - 2, one degree of freedom left); with fewer in every window, a
// parabola through at least kParabolaPoints. The narrowest window that holds enough points is
// the best: on exact curves of a 60-cell module the maximum comes within 1e-6 (100 points from
// 0 V to Voc) and 3e-4 (30 points), where a 4th-order polynomial through the points within
// 20 % is 6e-4 off.
constexpr std::array<double, 5> kPowerWindows = {0.02, 0.05, 0.1, 0.2, 0.3};
constexpr std::size_t kPolynomialPoints = 5;
constexpr std::size_t kParabolaPoints = 4;
// A slope counts as determined when it is at least this many standard errors above 0 (noise
// alone passes in 0.13 % of curves).
constexpr double kDeterminedSlope = 3.0;

struct Line {
  double at0 = 0.0, slope = 0.0;
  std::optional<double> at0Error, slopeError;  // none with 2 points
  double covariance = 0.0;                     // of at0 and slope
  double residualSd = 0.0;                     // the points' scatter about the line
  bool ok = false;
};

// The least-squares line y = at0 + slope·x through the points, with the standard errors of its
// intercept and slope.
Line FitLine(const std::vector<double>& x, const std::vector<double>& y) {
  Line line;
  const std::size_t count = x.size();
  if (count < 2) return line;
  const double n = static_cast<double>(count);
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < count; ++i) mx += x[i], my += y[i];
  mx /= n, my /= n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < count; ++i)
    sxx += (x[i] - mx) * (x[i] - mx), sxy += (x[i] - mx) * (y[i] - my);
  if (!(sxx > 0.0)) return line;
  line.slope = sxy / sxx;
  line.at0 = my - line.slope * mx;
  line.ok = std::isfinite(line.at0) && std::isfinite(line.slope);
  if (count > 2) {
    double ssr = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double r = y[i] - line.at0 - line.slope * x[i];
      ssr += r * r;
    }
    const double s2 = ssr / (n - 2.0);
    line.residualSd = std::sqrt(s2);
    line.slopeError = std::sqrt(s2 / sxx);
    line.at0Error = std::sqrt(s2 * (1.0 / n + mx * mx / sxx));
    line.covariance = -mx * s2 / sxx;
  }
  return line;
}

// The slope dy/dx at x0 of the least-squares cubic through the points (x about its mean, scaled),
// or the line's where they show no bend, with its standard error; none with too few points.
struct Slope {
  double value = 0.0, error = 0.0;
};
std::optional<Slope> CubicSlopeAt(const std::vector<double>& x, const std::vector<double>& y,
                                  double x0) {
  const std::size_t count = x.size();
  if (count < kCubicPoints) return std::nullopt;
  double mean = 0.0, spread = 0.0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(count);
  for (double v : x) spread = std::max(spread, std::abs(v - mean));
  if (!(spread > 0.0)) return std::nullopt;
  constexpr int terms = kSlopeOrder + 1;
  Eigen::MatrixXd A(static_cast<Eigen::Index>(count), terms);
  Eigen::VectorXd b(static_cast<Eigen::Index>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const double d = (x[i] - mean) / spread;
    const Eigen::Index row = static_cast<Eigen::Index>(i);
    double dk = 1.0;
    for (int k = 0; k < terms; ++k, dk *= d) A(row, k) = dk;
    b(row) = y[i];
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(A);
  if (qr.rank() < terms) return std::nullopt;
  const Eigen::VectorXd c = qr.solve(b);
  const double ssr = (A * c - b).squaredNorm();
  const double s2 = ssr / static_cast<double>(count - terms);
  // No bend the noise does not explain: the line's slope through the same points.
  const Line line = FitLine(x, y);
  if (!line.ok || !line.slopeError) return std::nullopt;
  const double lineSsr = line.residualSd * line.residualSd * static_cast<double>(count - 2);
  if (!(lineSsr - ssr > kBendChiSquare * s2)) return Slope{line.slope, *line.slopeError};
  const Eigen::MatrixXd coefficients = s2 * (A.transpose() * A).inverse();
  // dy/dx = sum k c_k d0^(k-1) / spread at d0 = (x0 - mean) / spread.
  const double d0 = (x0 - mean) / spread;
  Eigen::VectorXd g = Eigen::VectorXd::Zero(terms);
  double dk = 1.0;
  for (int k = 1; k < terms; ++k, dk *= d0) g(k) = k * dk / spread;
  Slope slope{g.dot(c), std::sqrt(std::max(0.0, g.dot(coefficients * g)))};
  if (!std::isfinite(slope.value) || !std::isfinite(slope.error)) return std::nullopt;
  return slope;
}

// A figure where an axis is crossed, and the slope dI/dV of the line there.
struct AxisFigure {
  std::optional<double> value, error;
  std::optional<double> slope;  // only where the data determine it (see kDeterminedSlope)
  double slopeError = 0.0;
  std::optional<double> anySlope;  // the line's slope, determined or not
};

// The figure where key is 0 (V = 0 for Isc, I = 0 for Voc), from the least-squares line of I
// against V through the points with |key| within a window of scale: I at V = 0, or the V where
// the line reaches I = 0. The current is the dependent variable at both ends, as its noise is
// the measurement's (a line of V against I would be pulled flat by the noise in I, and Voc with
// it). Where every point in the window lies on one side of the axis, and a point lies on the
// axis itself, the data end there: that point is the figure (the line would only extrapolate
// beside it).
AxisFigure AtAxis(const std::vector<MeasuredPoint>& points, double MeasuredPoint::*key,
                  double MeasuredPoint::*other, double scale, std::size_t firstWindow) {
  AxisFigure figure;
  if (!(scale > 0.0)) return figure;
  const bool atZeroCurrent = key == &MeasuredPoint::I;
  std::vector<double> x, y;
  bool below = false, above = false;
  double onAxisSum = 0.0;
  std::size_t onAxis = 0;
  double window = 0.0;
  for (std::size_t w = firstWindow; w < kAxisWindows.size(); ++w) {
    window = kAxisWindows[w];
    x.clear(), y.clear();
    below = above = false;
    onAxisSum = 0.0, onAxis = 0;
    for (const MeasuredPoint& p : points) {
      if (!(std::abs(p.*key) <= window * scale)) continue;
      x.push_back(p.V);
      y.push_back(p.I);
      below |= p.*key < 0.0;
      above |= p.*key > 0.0;
      if (p.*key == 0.0) onAxisSum += p.*other, ++onAxis;
    }
    if (x.size() >= kLinePoints) break;
  }
  const bool crossed = below && above;
  if (!crossed && onAxis == 0) return figure;  // the data do not reach the axis
  const Line line = FitLine(x, y);
  const bool usable = line.ok && (!atZeroCurrent || line.slope != 0.0);
  if (crossed && usable) {
    if (!atZeroCurrent) {
      figure.value = line.at0;
      figure.error = line.at0Error;
    } else {
      // V0 = -a/b: dV0/da = -1/b, dV0/db = -V0/b.
      const double v0 = -line.at0 / line.slope;
      figure.value = v0;
      if (line.slopeError)
        figure.error = std::sqrt(std::max(0.0, *line.at0Error * *line.at0Error +
                                                   v0 * v0 * *line.slopeError * *line.slopeError +
                                                   2.0 * v0 * line.covariance)) /
                       std::abs(line.slope);
    }
  } else {
    // On the axis, or a single voltage in the window: only the points on the axis say anything.
    if (onAxis == 0) return figure;
    figure.value = onAxisSum / static_cast<double>(onAxis);
    if (usable && line.slopeError)
      figure.error = atZeroCurrent ? line.residualSd / std::abs(line.slope) : line.residualSd;
  }
  if (usable) figure.anySlope = line.slope;
  // The slope at the axis: V = 0 for Rsc, the figure's V for Roc.
  std::optional<double> slope = line.slopeError ? std::optional<double>(line.slope) : std::nullopt;
  double slopeError = line.slopeError.value_or(0.0);
  const double x0 = atZeroCurrent ? figure.value.value_or(0.0) : 0.0;
  if (usable && (!atZeroCurrent || figure.value)) {
    // Near open circuit the window's points were chosen by their current, the noisy dependent
    // variable, which biases a slope (on 400,000 noisy points of a module Roc came 1.6 standard
    // errors low on average): the slope's points are those within the window's span of voltage
    // about Voc instead.
    std::vector<double> xs, ys;
    if (atZeroCurrent) {
      const double half = window * scale / std::abs(line.slope);
      for (const MeasuredPoint& p : points)
        if (std::abs(p.V - x0) <= half) xs.push_back(p.V), ys.push_back(p.I);
    }
    if (const std::optional<Slope> cubic =
            atZeroCurrent ? CubicSlopeAt(xs, ys, x0) : CubicSlopeAt(x, y, x0))
      slope = cubic->value, slopeError = cubic->error;
  }
  if (usable && slope && *slope > kDeterminedSlope * slopeError)
    figure.slope = *slope, figure.slopeError = slopeError;
  return figure;
}

struct PowerPoint {
  double pmax = 0.0, vmax = 0.0;
  std::optional<double> pmaxError, vmaxError;
};

// The largest power -V·I: a polynomial P(V) through the points around the largest one, its
// maximum inside the points it was fitted to; without enough points, the largest point itself.
PowerPoint MaximumPower(const std::vector<MeasuredPoint>& sorted, std::size_t top) {
  auto power = [&sorted](std::size_t i) { return -sorted[i].V * sorted[i].I; };
  PowerPoint best;
  best.pmax = power(top);
  best.vmax = sorted[top].V;
  std::size_t from = top, to = top + 1;
  for (double window : kPowerWindows) {
    const double floor = (1.0 - window) * best.pmax;
    from = top, to = top + 1;
    while (from > 0 && power(from - 1) >= floor) --from;
    while (to < sorted.size() && power(to) >= floor) ++to;
    if (to - from >= kPolynomialPoints) break;
  }
  const std::size_t count = to - from;
  if (count < kParabolaPoints) return best;
  const int order = count >= kPolynomialPoints ? std::min<int>(4, static_cast<int>(count) - 2) : 2;
  // In d = (V - V(top)) / h, h the half width of the points, for a well-conditioned system.
  const double center = sorted[top].V;
  const double h = std::max(center - sorted[from].V, sorted[to - 1].V - center);
  if (!(h > 0.0)) return best;
  Eigen::MatrixXd A(static_cast<Eigen::Index>(count), order + 1);
  Eigen::VectorXd b(static_cast<Eigen::Index>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const double d = (sorted[from + i].V - center) / h;
    double dk = 1.0;
    for (int k = 0; k <= order; ++k, dk *= d) A(static_cast<Eigen::Index>(i), k) = dk;
    b(static_cast<Eigen::Index>(i)) = power(from + i);
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(A);
  if (qr.rank() < order + 1) return best;
  const Eigen::VectorXd c = qr.solve(b);
  auto at = [&c, order](double d, int derivative) {
    double sum = 0.0;
    for (int k = order; k >= derivative; --k) {
      double factor = 1.0;
      for (int j = 0; j < derivative; ++j) factor *= k - j;
      sum = sum * d + factor * c(k);
    }
    return sum;
  };
  const double low = (sorted[from].V - center) / h, high = (sorted[to - 1].V - center) / h;
  // The polynomial's largest value inside the points: a scan, then Newton on P' = 0.
  double d = 0.0;
  constexpr int kScan = 400;
  for (int i = 0; i <= kScan; ++i) {
    const double t = low + (high - low) * i / kScan;
    if (at(t, 0) > at(d, 0)) d = t;
  }
  for (int i = 0; i < 50; ++i) {
    const double curvature = at(d, 2);
    if (!(curvature < 0.0)) break;
    const double next = std::clamp(d - at(d, 1) / curvature, low, high);
    if (next == d) break;
    d = next;
  }
  const double curvature = at(d, 2);
  // A maximum on the edge of the points, or no maximum, is no better than the largest point.
  if (!(curvature < 0.0) || d <= low || d >= high) return best;
  best.pmax = at(d, 0);
  best.vmax = center + d * h;
  // Standard errors: Cov(c) = s^2 (A^T A)^-1; P(d*) varies by x·dc, d* by -(dP'/dc)/P''.
  const double dof = static_cast<double>(count) - (order + 1);
  if (dof > 0.0) {
    const double s2 = (A * c - b).squaredNorm() / dof;
    const Eigen::MatrixXd covariance = s2 * (A.transpose() * A).inverse();
    Eigen::VectorXd x(order + 1), g(order + 1);
    double dk = 1.0;
    for (int k = 0; k <= order; ++k, dk *= d) {
      x(k) = dk;
      g(k) = k == 0 ? 0.0 : -k * (dk / d) / curvature;
    }
    if (d == 0.0)
      for (int k = 0; k <= order; ++k) g(k) = k == 1 ? -1.0 / curvature : 0.0;
    best.pmaxError = std::sqrt(std::max(0.0, x.dot(covariance * x)));
    best.vmaxError = h * std::sqrt(std::max(0.0, g.dot(covariance * g)));
  }
  return best;
}

double RelativeSquare(std::optional<double> error, double value) {
  return error ? (*error / value) * (*error / value) : 0.0;
}

}  // namespace

MeasuredFigureSet MeasureCurveFigures(const std::vector<MeasuredPoint>& points, double S) {
  MeasuredFigureSet figures;
  auto set = [&figures](ExactFigure f, std::optional<double> v, std::optional<double> error) {
    const auto i = static_cast<std::size_t>(f);
    if (!v || !std::isfinite(*v)) return;
    figures.value[i] = v;
    if (error && std::isfinite(*error)) figures.standardError[i] = error;
  };
  if (points.empty()) return figures;
  // The scales of the windows: the largest voltage and the largest current of the data.
  double voltageScale = 0.0, currentScale = 0.0;
  for (const MeasuredPoint& p : points)
    voltageScale = std::max(voltageScale, std::abs(p.V)),
    currentScale = std::max(currentScale, std::abs(p.I));

  // Isc and Rsc: I against V near V = 0 (dI/dV > 0 in the load convention, Rsc = 1 / slope).
  const AxisFigure isc = AtAxis(points, &MeasuredPoint::V, &MeasuredPoint::I, voltageScale, 0);
  set(ExactFigure::Isc, isc.value, isc.error);
  const AxisFigure rsc =
      AtAxis(points, &MeasuredPoint::V, &MeasuredPoint::I, voltageScale, kFirstSlopeWindow);
  if (rsc.slope)
    set(ExactFigure::Rsc, 1.0 / *rsc.slope, rsc.slopeError / (*rsc.slope * *rsc.slope));
  // Voc and Roc: I against V near I = 0 (Roc = 1 / slope).
  const AxisFigure voc = AtAxis(points, &MeasuredPoint::I, &MeasuredPoint::V, currentScale, 0);
  set(ExactFigure::Voc, voc.value, voc.error);
  const AxisFigure roc =
      AtAxis(points, &MeasuredPoint::I, &MeasuredPoint::V, currentScale, kFirstSlopeWindow);
  if (roc.slope)
    set(ExactFigure::Roc, 1.0 / *roc.slope, roc.slopeError / (*roc.slope * *roc.slope));
  if (roc.anySlope && *roc.anySlope > 0.0) figures.openCircuitSlopeOhm = 1.0 / *roc.anySlope;

  std::vector<MeasuredPoint> sorted = points;
  std::sort(sorted.begin(), sorted.end(),
            [](const MeasuredPoint& a, const MeasuredPoint& b) { return a.V < b.V; });
  std::size_t top = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (-sorted[i].V * sorted[i].I > -sorted[top].V * sorted[top].I) top = i;
  if (!(-sorted[top].V * sorted[top].I > 0.0)) return figures;
  const PowerPoint mpp = MaximumPower(sorted, top);
  set(ExactFigure::Pmax, mpp.pmax, mpp.pmaxError);
  set(ExactFigure::Vmax, mpp.vmax, mpp.vmaxError);
  if (mpp.vmax != 0.0) {
    const double imax = -mpp.pmax / mpp.vmax;
    std::optional<double> error;
    if (mpp.pmaxError && mpp.vmaxError)
      error = std::abs(imax) * std::sqrt(RelativeSquare(mpp.pmaxError, mpp.pmax) +
                                         RelativeSquare(mpp.vmaxError, mpp.vmax));
    set(ExactFigure::Imax, imax, error);
  }
  const double toEta = 1.0 / (0.1 * S);
  set(ExactFigure::Eta, mpp.pmax * toEta,
      mpp.pmaxError ? std::optional<double>(*mpp.pmaxError * toEta) : std::nullopt);
  if (voc.value && isc.value && *voc.value > 0.0 && *isc.value < 0.0) {
    const double ff = mpp.pmax / (*voc.value * -*isc.value);
    std::optional<double> error;
    if (mpp.pmaxError && voc.error && isc.error)
      error = ff * std::sqrt(RelativeSquare(mpp.pmaxError, mpp.pmax) +
                             RelativeSquare(voc.error, *voc.value) +
                             RelativeSquare(isc.error, *isc.value));
    set(ExactFigure::FF, ff, error);
  }
  return figures;
}

MeasuredFigures MeasuredCurveFigures(const std::vector<MeasuredPoint>& points, double S) {
  return MeasureCurveFigures(points, S).value;
}

}  // namespace velkid
