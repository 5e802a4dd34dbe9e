// The measured curve's own figures by local fits near the short circuit, the open circuit and
// the maximum power point.
#include <algorithm>
#include <cmath>

#include "fit/fit.h"

namespace velkid {

namespace {

// Points used by each local fit: a twentieth of the curve, at least 3 and at most 15.
std::size_t LocalCount(std::size_t n) { return std::clamp<std::size_t>(n / 20, 3, 15); }

struct Line {
  double at0 = 0.0, slope = 0.0;
  bool ok = false;
};

// The least-squares line y = at0 + slope·x through the points.
Line FitLine(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
  mx /= n, my /= n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    sxx += (x[i] - mx) * (x[i] - mx), sxy += (x[i] - mx) * (y[i] - my);
  Line line;
  if (!(sxx > 0.0)) return line;
  line.slope = sxy / sxx;
  line.at0 = my - line.slope * mx;
  line.ok = std::isfinite(line.at0) && std::isfinite(line.slope);
  return line;
}

// The count points nearest to where key is 0, when the data reach both sides of it (or touch it).
bool NearestToZero(const std::vector<MeasuredPoint>& points, double MeasuredPoint::*key,
                   std::vector<double>& x, std::vector<double>& y, double MeasuredPoint::*other) {
  bool below = false, above = false;
  for (const MeasuredPoint& p : points) below |= p.*key <= 0.0, above |= p.*key >= 0.0;
  if (!below || !above) return false;
  std::vector<MeasuredPoint> sorted = points;
  const std::size_t count = std::min(LocalCount(points.size()), sorted.size());
  std::partial_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count),
                    sorted.end(), [key](const MeasuredPoint& a, const MeasuredPoint& b) {
                      return std::abs(a.*key) < std::abs(b.*key);
                    });
  for (std::size_t i = 0; i < count; ++i) {
    x.push_back(sorted[i].*key);
    y.push_back(sorted[i].*other);
  }
  return true;
}

}  // namespace

MeasuredFigures MeasuredCurveFigures(const std::vector<MeasuredPoint>& points, double S) {
  MeasuredFigures figures;
  auto set = [&figures](ExactFigure f, double v) {
    if (std::isfinite(v)) figures[static_cast<std::size_t>(f)] = v;
  };
  // Isc and Rsc: I against V near V = 0.
  std::vector<double> x, y;
  if (NearestToZero(points, &MeasuredPoint::V, x, y, &MeasuredPoint::I)) {
    const Line line = FitLine(x, y);
    if (line.ok) {
      set(ExactFigure::Isc, line.at0);
      if (line.slope != 0.0) set(ExactFigure::Rsc, 1.0 / line.slope);
    }
  }
  // Voc and Roc: V against I near I = 0.
  x.clear(), y.clear();
  if (NearestToZero(points, &MeasuredPoint::I, x, y, &MeasuredPoint::V)) {
    const Line line = FitLine(x, y);
    if (line.ok) {
      set(ExactFigure::Voc, line.at0);
      set(ExactFigure::Roc, line.slope);
    }
  }
  // Pmax: a parabola in V through the points around the largest power -V·I.
  std::vector<MeasuredPoint> sorted = points;
  std::sort(sorted.begin(), sorted.end(),
            [](const MeasuredPoint& a, const MeasuredPoint& b) { return a.V < b.V; });
  std::size_t top = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (-sorted[i].V * sorted[i].I > -sorted[top].V * sorted[top].I) top = i;
  const double topPower = sorted.empty() ? 0.0 : -sorted[top].V * sorted[top].I;
  if (topPower > 0.0) {
    const std::size_t half = LocalCount(sorted.size()) / 2 + 1;
    const std::size_t from = top >= half ? top - half : 0;
    const std::size_t to = std::min(sorted.size(), top + half + 1);
    double pmax = topPower, vmax = sorted[top].V;
    if (to - from >= 3) {
      // Least squares for P = a + b·d + c·d^2, d = V − V(top), by the normal equations.
      double s[5] = {}, t[3] = {};
      for (std::size_t i = from; i < to; ++i) {
        const double d = sorted[i].V - sorted[top].V, power = -sorted[i].V * sorted[i].I;
        double dk = 1.0;
        for (int k = 0; k < 5; ++k) {
          s[k] += dk;
          if (k < 3) t[k] += dk * power;
          dk *= d;
        }
      }
      // Cramer's rule on the 3x3 system.
      const double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
      auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
      };
      const double d0 = det(m);
      if (d0 != 0.0 && std::isfinite(d0)) {
        double c[3];
        for (int k = 0; k < 3; ++k) {
          double mk[3][3];
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) mk[i][j] = j == k ? t[i] : m[i][j];
          c[k] = det(mk) / d0;
        }
        const double lowV = sorted[from].V - sorted[top].V,
                     highV = sorted[to - 1].V - sorted[top].V;
        if (c[2] < 0.0) {
          const double vertex = -c[1] / (2.0 * c[2]);
          // The vertex only inside the points it was fitted to; else the largest point.
          if (vertex >= lowV && vertex <= highV) {
            vmax = sorted[top].V + vertex;
            pmax = c[0] + c[1] * vertex + c[2] * vertex * vertex;
          }
        }
      }
    }
    set(ExactFigure::Pmax, pmax);
    set(ExactFigure::Vmax, vmax);
    if (vmax != 0.0) set(ExactFigure::Imax, -pmax / vmax);
    set(ExactFigure::Eta, pmax / (0.1 * S));
    const auto& voc = figures[static_cast<std::size_t>(ExactFigure::Voc)];
    const auto& isc = figures[static_cast<std::size_t>(ExactFigure::Isc)];
    if (voc && isc && *voc > 0.0 && *isc < 0.0) set(ExactFigure::FF, pmax / (*voc * -*isc));
  }
  return figures;
}

}  // namespace velkid
