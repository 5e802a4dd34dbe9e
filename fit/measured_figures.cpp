// The measured curve's own figures as the standard test method for I-V data finds them: Isc
// and Voc from local fits (a line, or a low-order polynomial where the curve bends) through the
// points near each axis, the points chosen by their range (within a fraction of the curve's
// voltage or current scale, the window widened only while it holds too few; near Voc, where
// the current changes fast, the points nearest the crossing in voltage where no band of
// current holds enough), and the maximum power point from a polynomial in V through the points
// within a fraction of the largest power. Each figure has its standard error from the scatter
// of its points about the local fit, or from the curve's noise where that is larger. Roc and
// Rsc come from the fits' slopes only where the data determine them: a slope of the sign a
// diode gives, at least 3 standard errors.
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
// The slopes' local fits need more points, and from kCubicPoints on the data choose the slope:
// the cubic's at the axis where the points show the curve's bend (the cubic's two higher terms
// lower the sum of squares by more than kBendChiSquare times its residual variance), the line's
// elsewhere. A dense curve bends within the window, and over a window nearly symmetric about the
// axis a line's (or a parabola's) slope carries the curve's third derivative times the window's
// width squared (on 400,000 noisy points of a module the line's Roc lay 2 to 4 standard errors
// off the exact one); the cubic's slope has some 2.5 times the line's standard error, so where
// the noise hides the bend the line's is the better one.
constexpr std::size_t kCubicPoints = 8;
// Near Voc, where the curve always bends, the slope is the cubic's through at least this many
// (the points nearest the crossing on a sparse curve: 8 put the module's Roc on 52 noisy points
// off by more than 3 standard errors in half the draws, the cubic's bias over the knee).
constexpr std::size_t kSlopePoints = 7;
constexpr int kSlopeOrder = 3;
// chi^2(2) at 99.9 %: at 95 % one curve in twenty whose window is straight (the golden table's
// noisy cell near short circuit among them) would take the cubic's wider error for a chance bend.
constexpr double kBendChiSquare = 13.815510557964274;
// Roc only from points within this fraction of the voltage scale about the axis: on a sparse
// curve the points near Voc span the knee, and a cubic's slope there is off by far more than
// its standard error (20 exact points of a cell, 0.16 V about Voc: Roc 8 % off, 2 standard
// errors; with noise of 10 uA none of 200 draws within 3).
constexpr double kSlopeSpan = 0.1;
// The highest order of the local fit near an axis (AxisFit).
constexpr int kAxisOrder = 3;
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

// A figure where an axis is crossed, and the slope dI/dV of the local fit there.
struct AxisFigure {
  std::optional<double> value, error;
  std::optional<double> slope;  // only where the data determine it (see kDeterminedSlope)
  double slopeError = 0.0;
  std::optional<double> anySlope;  // the local fit's slope, determined or not
};

// I as a polynomial of order 1 to 3 in d = (V - center) / h through the points, with the
// covariance of its coefficients (none without a degree of freedom left).
struct LocalFit {
  Eigen::Vector4d c = Eigen::Vector4d::Zero();
  std::optional<Eigen::Matrix4d> covariance;
  double h = 0.0;           // the points' half width about the centre
  double residualSd = 0.0;  // the points' scatter about the fit (at least the curve's noise)
  double ssr = 0.0;         // the sum of squared residuals
  bool ok = false;
};

LocalFit FitLocal(const std::vector<double>& x, const std::vector<double>& y, double center,
                  double h, int order, double noiseFloor) {
  LocalFit fit;
  const auto count = static_cast<Eigen::Index>(x.size());
  if (count < order + 1 || !(h > 0.0)) return fit;
  Eigen::MatrixXd A(count, order + 1);
  Eigen::VectorXd b(count);
  for (Eigen::Index i = 0; i < count; ++i) {
    const double d = (x[static_cast<std::size_t>(i)] - center) / h;
    for (int k = 0; k <= order; ++k) A(i, k) = std::pow(d, k);
    b(i) = y[static_cast<std::size_t>(i)];
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(A);
  if (qr.rank() < order + 1) return fit;
  const Eigen::VectorXd c = qr.solve(b);
  if (!c.allFinite()) return fit;
  fit.c.head(order + 1) = c;
  fit.h = h;
  fit.ok = true;
  if (count > order + 1) {
    fit.ssr = (A * c - b).squaredNorm();
    const double s2 = std::max(noiseFloor, fit.ssr / static_cast<double>(count - (order + 1)));
    fit.residualSd = std::sqrt(s2);
    Eigen::Matrix4d covariance = Eigen::Matrix4d::Zero();
    covariance.topLeftCorner(order + 1, order + 1) = s2 * (A.transpose() * A).inverse();
    fit.covariance = covariance;
  }
  return fit;
}

// The points of the local fit near an axis: first those whose key (V near Isc, I near Voc) lies
// within a window of its scale, the narrowest of kAxisWindows from firstWindow on that holds
// kLinePoints points with at least 2 on each side of the axis where the data have them; where
// none does (near Voc the
// current changes fast, and a sparse or steep curve has few points in any band of current), the
// points nearest the crossing in voltage, widened until they hold kLinePoints with at least 2 on
// each side where the data have them. Near V = 0, where the windows are voltages already, the
// widest window holds what there is.
std::vector<std::size_t> AxisPoints(const std::vector<MeasuredPoint>& points,
                                    double MeasuredPoint::*key, double scale, double crossing,
                                    std::size_t firstWindow, double voltsPerKey) {
  const std::size_t least = firstWindow == 0 ? kLinePoints : kSlopePoints;
  // The key of a point, or with voltsPerKey its voltage's distance from the crossing in the
  // key's units: points chosen by their noisy current are a biased sample of the curve (on
  // 400,000 noisy points of a module Roc came 1.6 standard errors low on average).
  auto keyOf = [&](const MeasuredPoint& p) {
    return voltsPerKey > 0.0 ? (p.V - crossing) / voltsPerKey : p.*key;
  };
  std::vector<std::size_t> chosen;
  std::size_t belowAll = 0, aboveAll = 0;
  for (const MeasuredPoint& p : points) {
    belowAll += keyOf(p) < 0.0 ? 1 : 0;
    aboveAll += keyOf(p) > 0.0 ? 1 : 0;
  }
  for (std::size_t w = firstWindow; w < kAxisWindows.size(); ++w) {
    chosen.clear();
    std::size_t below = 0, above = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double k = keyOf(points[i]);
      if (!(std::abs(k) <= kAxisWindows[w] * scale)) continue;
      chosen.push_back(i);
      below += k < 0.0 ? 1 : 0;
      above += k > 0.0 ? 1 : 0;
    }
    if (chosen.size() >= least && below >= std::min<std::size_t>(2, belowAll) &&
        above >= std::min<std::size_t>(2, aboveAll))
      return chosen;
  }
  // Near V = 0 the windows are already ranges of voltage: beyond the widest, the curve bends.
  if (key == &MeasuredPoint::V) return chosen;
  std::vector<std::size_t> order(points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(points[a].V - crossing) < std::abs(points[b].V - crossing);
  });
  std::size_t lowAll = 0, highAll = 0;
  for (const MeasuredPoint& p : points) {
    lowAll += p.V < crossing ? 1 : 0;
    highAll += p.V > crossing ? 1 : 0;
  }
  const std::size_t lowWant = std::min<std::size_t>(2, lowAll),
                    highWant = std::min<std::size_t>(2, highAll);
  chosen.clear();
  std::size_t low = 0, high = 0;
  for (std::size_t i : order) {
    if (chosen.size() >= least && low >= lowWant && high >= highWant) break;
    chosen.push_back(i);
    low += points[i].V<crossing, high += points[i].V> crossing;
  }
  return chosen;
}

// Where I changes sign along the curve sorted by V: the voltage between the two points that
// split the curve with the fewest points on the wrong side (robust to noise at the crossing).
double CurrentCrossing(const std::vector<MeasuredPoint>& points) {
  std::vector<MeasuredPoint> sorted = points;
  std::sort(sorted.begin(), sorted.end(),
            [](const MeasuredPoint& a, const MeasuredPoint& b) { return a.V < b.V; });
  // wrong(k): points before k with I > 0 plus points from k on with I < 0.
  std::size_t wrong = 0;
  for (const MeasuredPoint& p : sorted) wrong += p.I < 0.0;
  std::size_t best = wrong, split = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    wrong += sorted[k].I > 0.0;
    wrong -= sorted[k].I < 0.0;
    if (wrong < best) best = wrong, split = k + 1;
  }
  if (split == 0) return sorted.front().V;
  if (split == sorted.size()) return sorted.back().V;
  const MeasuredPoint &a = sorted[split - 1], &b = sorted[split];
  if (a.I < 0.0 && b.I > 0.0) return a.V + (b.V - a.V) * (-a.I) / (b.I - a.I);
  return 0.5 * (a.V + b.V);
}

// The local fit through the chosen points: a line, or a polynomial of order 2 or 3 where the
// curvature shows (its highest coefficient at least kDeterminedSlope standard errors, with a
// degree of freedom left), as a steep curve near open circuit bends within a few points.
// Centred on the crossing, in units of the points' half width.
LocalFit AxisFit(const std::vector<double>& x, const std::vector<double>& y, double center,
                 double noiseFloor, bool forSlope, bool nearOpenCircuit) {
  double h = 0.0;
  for (double v : x) h = std::max(h, std::abs(v - center));
  if (forSlope) {
    const LocalFit line = FitLocal(x, y, center, h, 1, noiseFloor);
    if (x.size() < (nearOpenCircuit ? kSlopePoints : kCubicPoints) || !line.covariance) return line;
    const LocalFit cubic = FitLocal(x, y, center, h, kSlopeOrder, noiseFloor);
    if (!cubic.covariance) return line;
    // Near Voc the curve always bends (exponentially) over the slope's points: the cubic.
    const bool bends = nearOpenCircuit ||
                       line.ssr - cubic.ssr > kBendChiSquare * cubic.residualSd * cubic.residualSd;
    return bends ? cubic : line;
  }
  for (int order = std::min<int>(kAxisOrder, static_cast<int>(x.size()) - 2); order > 1; --order) {
    const LocalFit fit = FitLocal(x, y, center, h, order, noiseFloor);
    if (!fit.ok || !fit.covariance) continue;
    const double top = fit.c(order),
                 topError = std::sqrt(std::max(0.0, (*fit.covariance)(order, order)));
    if (std::abs(top) > kDeterminedSlope * topError) return fit;
  }
  return FitLocal(x, y, center, h, 1, noiseFloor);
}

// The value and the first two derivatives of the fit's polynomial at d.
std::array<double, 3> Polynomial(const Eigen::Vector4d& c, double d) {
  std::array<double, 3> p{0.0, 0.0, 0.0};
  for (int k = 3; k >= 0; --k) {
    p[2] = p[2] * d + 2.0 * p[1];
    p[1] = p[1] * d + p[0];
    p[0] = p[0] * d + c(k);
  }
  return p;
}

// The figure where key is 0 (V = 0 for Isc, I = 0 for Voc), from the local fit of I against V
// through the points near it (AxisPoints): I at V = 0, or the V where the fit reaches I = 0.
// The current is the dependent variable at both ends, as its noise is the measurement's (a fit
// of V against I would be pulled flat by the noise in I, and Voc with it). Where the data lie
// on one side of the axis and a point lies on the axis itself, the data end there: that point
// is the figure (the fit would only extrapolate beside it). Data that neither reach nor cross
// the axis give no figure.
AxisFigure AtAxis(const std::vector<MeasuredPoint>& points, double MeasuredPoint::*key,
                  double MeasuredPoint::*other, double scale, std::size_t firstWindow,
                  double noiseFloor) {
  AxisFigure figure;
  if (!(scale > 0.0)) return figure;
  const bool atZeroCurrent = key == &MeasuredPoint::I;
  bool below = false, above = false;
  double onAxisSum = 0.0;
  std::size_t onAxis = 0;
  for (const MeasuredPoint& p : points) {
    below |= p.*key < 0.0;
    above |= p.*key > 0.0;
    if (p.*key == 0.0) onAxisSum += p.*other, ++onAxis;
  }
  const bool crossed = below && above;
  if (!crossed && onAxis == 0) return figure;  // the data do not reach the axis
  double crossing = atZeroCurrent ? CurrentCrossing(points) : 0.0;
  LocalFit fit;
  double voltsPerKey = 0.0;  // the second choice: by voltage, the band's width over the slope
  double root = 0.0;         // where the fit reaches I = 0, in d = (V - crossing) / h
  // Near Voc twice: the second choice of points is centred on the first fit's crossing.
  for (int pass = 0; pass < (atZeroCurrent ? 2 : 1); ++pass) {
    std::vector<double> x, y;
    for (std::size_t i : AxisPoints(points, key, scale, crossing, firstWindow, voltsPerKey))
      x.push_back(points[i].V), y.push_back(points[i].I);
    fit = AxisFit(x, y, crossing, noiseFloor, firstWindow > 0, atZeroCurrent);
    if (!fit.ok) return figure;
    if (!atZeroCurrent) break;
    // The root nearest the centre: Newton's method from the line's.
    if (fit.c(1) == 0.0) return figure;
    root = -fit.c(0) / fit.c(1);
    for (int i = 0; i < 60 && std::isfinite(root); ++i) {
      const std::array<double, 3> p = Polynomial(fit.c, root);
      const double next = root - p[0] / p[1];
      if (next == root) break;
      root = next;
    }
    if (!std::isfinite(root) || std::abs(root) > 2.0) return figure;
    if (pass == 0) {
      crossing += root * fit.h;
      voltsPerKey = fit.h / std::abs(Polynomial(fit.c, root)[1]);
    }
  }
  const double h = fit.h;
  const std::array<double, 3> p = Polynomial(fit.c, root);
  const double slope = p[1] / h;  // dI/dV at the crossing
  if (!std::isfinite(slope) || (atZeroCurrent && slope == 0.0)) return figure;
  // The gradients by the coefficients c_k of the figure (in d) and of dI/dd there: near Voc the
  // root moves by -d^k / p'(d), and the slope p'(d) by k d^(k-1) + p''(d) times that.
  Eigen::Vector4d valueGradient(1.0, 0.0, 0.0, 0.0), slopeGradient(0.0, 1.0, 0.0, 0.0);
  if (atZeroCurrent)
    for (int k = 0; k <= 3; ++k) {
      valueGradient(k) = -std::pow(root, k) / p[1];
      slopeGradient(k) = (k == 0 ? 0.0 : k * std::pow(root, k - 1)) + p[2] * valueGradient(k);
    }
  auto spread = [&fit](const Eigen::Vector4d& g) {
    return std::sqrt(std::max(0.0, g.dot(*fit.covariance * g)));
  };
  if (crossed) {
    figure.value = atZeroCurrent ? crossing + root * h : fit.c(0);
    if (fit.covariance) figure.error = (atZeroCurrent ? h : 1.0) * spread(valueGradient);
  } else {
    // On the axis: the points there are the figure, with the scatter of one point.
    figure.value = onAxisSum / static_cast<double>(onAxis);
    if (fit.covariance)
      figure.error = atZeroCurrent ? fit.residualSd / std::abs(slope) : fit.residualSd;
  }
  figure.anySlope = slope;
  // A slope where the data lie on both sides of the axis; at an end of the data (a sweep that
  // stops on I = 0) it would only be extrapolated, and only from points close to it (kSlopeSpan).
  // Near V = 0, where the curve is nearly straight, a sweep from 0 V is the rule.
  double voltageScale = 0.0;
  for (const MeasuredPoint& p : points) voltageScale = std::max(voltageScale, std::abs(p.V));
  if (fit.covariance && (!atZeroCurrent || (crossed && h <= kSlopeSpan * voltageScale))) {
    const double slopeError = spread(slopeGradient) / h;
    if (slope > kDeterminedSlope * slopeError) figure.slope = slope, figure.slopeError = slopeError;
  }
  return figure;
}

struct PowerPoint {
  double pmax = 0.0, vmax = 0.0;
  std::optional<double> pmaxError, vmaxError;
};

// The largest power -V·I: a polynomial P(V) through the points around the largest one, its
// maximum inside the points it was fitted to; without enough points, the largest point itself.
PowerPoint MaximumPower(const std::vector<MeasuredPoint>& sorted, std::size_t top,
                        double noiseFloor) {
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
    // The power's noise is V times the current's.
    const double s2 = std::max(center * center * noiseFloor, (A * c - b).squaredNorm() / dof);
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

// The variance of the current's noise along the whole curve, robustly: each point's distance from
// the chord of its two neighbours (in V order), scaled to one point's noise, their median. A
// local fit through a handful of points has few degrees of freedom and its own scatter is a
// rough guess of the noise (with 2 degrees of freedom 3 of its standard errors hold the truth
// in only 90.5 % of curves): the local fits take the larger of the two. On an exact curve the
// chords follow the curve and this is near 0.
double CurrentNoiseVariance(const std::vector<MeasuredPoint>& sorted) {
  std::vector<double> spread;
  for (std::size_t i = 1; i + 1 < sorted.size(); ++i) {
    const double span = sorted[i + 1].V - sorted[i - 1].V;
    if (!(span > 0.0)) continue;
    const double w0 = (sorted[i + 1].V - sorted[i].V) / span, w2 = 1.0 - w0;
    const double r = sorted[i].I - (w0 * sorted[i - 1].I + w2 * sorted[i + 1].I);
    spread.push_back(std::abs(r) / std::sqrt(1.0 + w0 * w0 + w2 * w2));
  }
  if (spread.empty()) return 0.0;
  auto middle = spread.begin() + static_cast<std::ptrdiff_t>(spread.size() / 2);
  std::nth_element(spread.begin(), middle, spread.end());
  const double sd = *middle / 0.6744897501960817;  // the median of |N(0, 1)|
  return std::isfinite(sd) ? sd * sd : 0.0;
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

  std::vector<MeasuredPoint> sorted = points;
  std::sort(sorted.begin(), sorted.end(),
            [](const MeasuredPoint& a, const MeasuredPoint& b) { return a.V < b.V; });
  const double noise = CurrentNoiseVariance(sorted);

  // Isc and Rsc: I against V near V = 0 (dI/dV > 0 in the load convention, Rsc = 1 / slope).
  const AxisFigure isc =
      AtAxis(points, &MeasuredPoint::V, &MeasuredPoint::I, voltageScale, 0, noise);
  set(ExactFigure::Isc, isc.value, isc.error);
  const AxisFigure rsc =
      AtAxis(points, &MeasuredPoint::V, &MeasuredPoint::I, voltageScale, kFirstSlopeWindow, noise);
  if (rsc.slope)
    set(ExactFigure::Rsc, 1.0 / *rsc.slope, rsc.slopeError / (*rsc.slope * *rsc.slope));
  // Voc and Roc: I against V near I = 0 (Roc = 1 / slope).
  const AxisFigure voc =
      AtAxis(points, &MeasuredPoint::I, &MeasuredPoint::V, currentScale, 0, noise);
  set(ExactFigure::Voc, voc.value, voc.error);
  const AxisFigure roc =
      AtAxis(points, &MeasuredPoint::I, &MeasuredPoint::V, currentScale, kFirstSlopeWindow, noise);
  if (roc.slope)
    set(ExactFigure::Roc, 1.0 / *roc.slope, roc.slopeError / (*roc.slope * *roc.slope));
  if (roc.anySlope && *roc.anySlope > 0.0) figures.openCircuitSlopeOhm = 1.0 / *roc.anySlope;

  std::size_t top = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (-sorted[i].V * sorted[i].I > -sorted[top].V * sorted[top].I) top = i;
  if (!(-sorted[top].V * sorted[top].I > 0.0)) return figures;
  const PowerPoint mpp = MaximumPower(sorted, top, noise);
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
