#include "model/exact/exact_point.h"

#include <cmath>
#include <limits>

#include "model/exact/error_free.h"

namespace velkid {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kU = 0.5 * kEps;  // the unit roundoff
// Every constant and term stays within 2^±500: no product's rounding error (an fma) falls into
// the denormals, and nothing overflows.
constexpr double kLargest = 0x1p500, kSmallest = 0x1p-500;
constexpr double kLargestX = 700.0;  // e^x stays a normal double
// A few roundings of a term in the denormals, each at most half of the smallest denormal.
constexpr double kDenormalRounding = 0x1p-1070;

bool InRange(double v) {
  const double a = std::fabs(v);
  return a == 0.0 || (a >= kSmallest && a <= kLargest);
}

using error_free::Pair;
using error_free::TwoProd;
using error_free::TwoSum;

// I(x) = I0·(e^x − 1) − IL + Vt·x/Rsh as hi + lo, its slope I'(x) and curvature I''(x) = I0·e^x,
// and the bounds on hi + lo: `exp` for the error of exp (a unit in its last place, times I0),
// `rest` for every other rounding.
struct Current {
  double hi, lo;
  double slope, curvature;
  double exp, rest;
};

std::optional<Current> CurrentOf(const PointModel& m, double x) {
  if (!(std::fabs(x) < kLargestX)) return std::nullopt;
  Pair diode{0.0, 0.0};  // I0·(e^x − 1)
  double curvature = 0.0, expError = 0.0;
  if (m.I0 > 0.0) {
    if (std::fabs(x) < 1.0) {
      const double em1 = std::expm1(x);
      diode = TwoProd(m.I0, em1);
      curvature = m.I0 * (em1 + 1.0);
      expError = kEps * std::fabs(diode.hi);  // expm1 within a unit in its last place
    } else {
      const double e = std::exp(x);
      const Pair p = TwoProd(m.I0, e);
      const Pair d = TwoSum(p.hi, -m.I0);
      diode = {d.hi, d.lo + p.lo};
      curvature = p.hi;
      expError = kEps * p.hi;  // exp within a unit in its last place
    }
  }
  // The shunt's current Vt·x/Rsh: the product exactly, the quotient with its remainder.
  Pair shunt{0.0, 0.0};
  if (std::isfinite(m.Rsh)) {
    const Pair p = TwoProd(m.Vt, x);
    const double q = p.hi / m.Rsh;
    const double remainder = std::fma(-q, m.Rsh, p.hi);  // exact
    shunt = {q, (remainder + p.lo) / m.Rsh};
  }
  // (The shunt's current may be of any size: the quotient's roundings are relative down to the
  // denormals, whose floor the bound counts, so a shunt of 1e200 Ohm costs what one of 1e4 does.)
  for (double v : {diode.hi, m.IL, m.I0, m.Vt, m.Rs, x})
    if (!InRange(v)) return std::nullopt;
  const Pair a = TwoSum(diode.hi, -m.IL);
  const Pair b = TwoSum(a.hi, shunt.hi);
  const double small = a.lo + b.lo + diode.lo + shunt.lo;
  // The small terms are each below a unit of the larger ones; their sum rounds at most three
  // times, and diode.lo and shunt.lo carry a few roundings of 2^-106 of their terms.
  const double rest =
      4.0 * kU * (std::fabs(a.lo) + std::fabs(b.lo) + std::fabs(diode.lo) + std::fabs(shunt.lo)) +
      8.0 * kU * kU * (std::fabs(diode.hi) + m.I0 + std::fabs(shunt.hi)) + kDenormalRounding;
  return Current{b.hi, small, curvature + m.GVt, curvature, expError, rest};
}

// A unit of slack on every bound formed in double: each product or sum of bounds rounds too.
double Slack(double bound) { return bound * (1.0 + 16.0 * kEps); }

}  // namespace

std::optional<BoundedPoint> CompensatedCurrentAt(const PointModel& m, double V, double x) {
  const std::optional<Current> c = CurrentOf(m, x);
  if (!c || !InRange(V)) return std::nullopt;
  // The residual r = Vt·x + Rs·I(x) − V of the root, with the roundings kept.
  const Pair a = TwoProd(m.Vt, x);
  const Pair b = TwoProd(m.Rs, c->hi);
  const Pair s = TwoSum(a.hi, b.hi);
  const Pair t = TwoSum(s.hi, -V);
  const double rLow = s.lo + t.lo + a.lo + b.lo + m.Rs * c->lo;
  const double r = t.hi + rLow;
  const double rError = kU * std::fabs(r) +
                        4.0 * kU *
                            (std::fabs(s.lo) + std::fabs(t.lo) + std::fabs(a.lo) + std::fabs(b.lo) +
                             m.Rs * std::fabs(c->lo)) +
                        m.Rs * c->rest;
  // The root x + δ: V'(x)·δ = −r to first order, V' = Vt + Rs·I'. The current there is I(x) + I'·δ.
  const double dV = m.Vt + m.Rs * c->slope;
  const double delta = -r / dV;
  if (!(std::fabs(delta) < 1e-3)) return std::nullopt;
  const double step = c->slope * delta;
  const double low = c->lo + step;
  const double value = c->hi + low;
  // exp's error e moves I(x) by e and the residual by Rs·e, the step by −I'·Rs·e/V': the point
  // by e·Vt/V'. The second order: the curvatures of I and V (I'' = I0·e^x, V'' = Rs·I'') over
  // |δ|, times e^|δ| for the curvature across the step.
  const double second = 1.01 * c->curvature * (1.0 + m.Rs * c->slope / dV) * delta * delta;
  const double error =
      Slack(c->exp * (m.Vt / dV) + c->rest + c->slope / dV * rError + 8.0 * kEps * std::fabs(step) +
            second + kU * std::fabs(low) + kU * std::fabs(value));
  if (!std::isfinite(value) || !std::isfinite(error)) return std::nullopt;
  return BoundedPoint{value, error};
}

std::optional<BoundedPoint> CompensatedVoltageAt(const PointModel& m, double I, double x) {
  const std::optional<Current> c = CurrentOf(m, x);
  if (!c || !InRange(I) || !(c->slope > 0.0)) return std::nullopt;
  // The residual s = I(x) − I with the roundings kept; the root x + δ, I'·δ = −s to first order.
  const Pair d = TwoSum(c->hi, -I);
  const double sLow = d.lo + c->lo;
  const double sv = d.hi + sLow;
  const double sError =
      kU * std::fabs(sv) + 2.0 * kU * (std::fabs(d.lo) + std::fabs(c->lo)) + c->rest + c->exp;
  const double delta = -sv / c->slope;
  if (!(std::fabs(delta) < 1e-3)) return std::nullopt;
  // V = Vt·(x + δ) + Rs·I.
  const Pair a = TwoProd(m.Vt, x);
  const Pair b = TwoProd(m.Rs, I);
  const Pair t = TwoSum(a.hi, b.hi);
  const double step = m.Vt * delta;
  const double low = t.lo + a.lo + b.lo + step;
  const double value = t.hi + low;
  // The residual's error moves the root by sError/I'; the second order by I''·δ²/I', times e^|δ|.
  const double second = 1.01 * c->curvature * delta * delta / c->slope;
  const double error = Slack(m.Vt * (sError / c->slope + second) + 8.0 * kEps * std::fabs(step) +
                             3.0 * kU * (std::fabs(t.lo) + std::fabs(a.lo) + std::fabs(b.lo)) +
                             kU * std::fabs(low) + kU * std::fabs(value) + kDenormalRounding);
  if (!std::isfinite(value) || !std::isfinite(error)) return std::nullopt;
  return BoundedPoint{value, error};
}

}  // namespace velkid
