#include "model/exact/exact_double_double.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/exact/error_free.h"
#include "model/exact/junction.h"
#include "model/figures.h"
#include "model/scan/run.h"

namespace velkid {
namespace {

// A double-double: hi + lo with |lo| <= ulp(hi)/2. The error-free transformations are Knuth's
// TwoSum, Dekker's FastTwoSum and the product's error by fma (the build contracts nothing, so
// every fma is written). Operations after Joldes, Muller and Popescu, "Tight and rigorous error
// bounds for basic building blocks of double-word arithmetic" (2017): the sum within 3u², the
// product within 4u², the quotient within 10u² (u = 2^-53).
struct Dd {
  double hi = 0.0, lo = 0.0;
};

Dd FastTwoSum(double a, double b) {  // |a| >= |b| or a = 0
  const double s = a + b;
  return {s, b - (s - a)};
}
Dd TwoSum(double a, double b) {
  const error_free::Pair s = error_free::TwoSum(a, b);
  return {s.hi, s.lo};
}
Dd TwoProd(double a, double b) {
  const error_free::Pair p = error_free::TwoProd(a, b);
  return {p.hi, p.lo};
}

Dd operator+(Dd a, Dd b) {
  const Dd s = TwoSum(a.hi, b.hi);
  const Dd t = TwoSum(a.lo, b.lo);
  const Dd u = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(u.hi, u.lo + t.lo);
}
Dd operator-(Dd a) { return {-a.hi, -a.lo}; }
Dd operator-(Dd a, Dd b) { return a + (-b); }
Dd operator*(Dd a, double b) {
  const Dd p = TwoProd(a.hi, b);
  return FastTwoSum(p.hi, std::fma(a.lo, b, p.lo));
}
Dd operator*(Dd a, Dd b) {
  const Dd p = TwoProd(a.hi, b.hi);
  const double cross = std::fma(a.lo, b.hi, a.hi * b.lo);
  return FastTwoSum(p.hi, p.lo + cross);
}
Dd operator/(Dd a, Dd b) {
  const double q1 = a.hi / b.hi;
  const Dd r = a - b * q1;
  const double q2 = r.hi / b.hi;
  const Dd r2 = r - b * q2;
  const double q3 = r2.hi / b.hi;
  return FastTwoSum(q1, q2) + Dd{q3, 0.0};
}
Dd D(double a) { return {a, 0.0}; }
double Rounded(Dd a) { return a.hi + a.lo; }

// e^r − 1 for |r| <= 1: r/2^9 by its Taylor series to r^11/11! (the rest below 2^-120 of it),
// then nine doublings e^(2s) − 1 = (e^s − 1)·(e^s − 1 + 2), each of which keeps the relative
// digits (no subtraction). About 2^-100 relative in all.
constexpr int kHalvings = 9;
constexpr int kTaylorTerms = 11;
const std::array<Dd, kTaylorTerms + 1>& InverseFactorials() {
  static const std::array<Dd, kTaylorTerms + 1> table = [] {
    std::array<Dd, kTaylorTerms + 1> t{};
    double factorial = 1.0;  // exact up to 18!
    for (int n = 1; n <= kTaylorTerms; ++n) {
      factorial *= n;
      t[n] = D(1.0) / D(factorial);
    }
    return t;
  }();
  return table;
}
Dd Expm1Small(Dd r) {
  const auto& inv = InverseFactorials();
  const Dd s = r * 0x1p-9;  // exact
  Dd p = inv[kTaylorTerms];
  for (int n = kTaylorTerms - 1; n >= 1; --n) p = p * s + inv[n];
  Dd m = p * s;
  for (int i = 0; i < kHalvings; ++i) m = m * (m + D(2.0));
  return m;
}

// ln 2 to 106 bits.
constexpr Dd kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// e^x − 1: x = k·ln 2 + r, |r| <= ln 2/2, k·ln 2 formed to 106 bits (k·hi exactly, k·lo
// rounded once), then 2^k·(1 + (e^r − 1)) − 1; for k = 0 (|x| <= ln 2/2) e^r − 1 itself, which
// keeps its relative digits near 0. Beyond the double range e^x is inf or 0.
constexpr double kLargestExponent = 2100.0;  // 2^k overflows (or underflows) well before
Dd Expm1(Dd x) {
  const double k = std::clamp(std::nearbyint(x.hi / kLn2.hi), -kLargestExponent, kLargestExponent);
  if (k == 0.0) return Expm1Small(x);
  const Dd kln2 = TwoProd(k, kLn2.hi) + D(k * kLn2.lo);
  const Dd e = Expm1Small(x - kln2) + D(1.0);
  const int exponent = static_cast<int>(k);
  return Dd{std::ldexp(e.hi, exponent), std::ldexp(e.lo, exponent)} - D(1.0);
}

using Terms = JunctionTerms<Dd>;
using Residual = JunctionResidual<Dd>;

constexpr double kSmallestConstant = 0x1p-500;

Junction<Dd> DdJunction(const CellParameters& c) {
  const Dd Vt = ThermalVoltageOf<Dd>(c, D);
  return {TwoProd(c.Jph, c.S),
          TwoProd(c.Jo, c.S),
          D(c.Rs),
          Vt,
          std::isinf(c.Rsh) ? D(0.0) : Vt / D(c.Rsh),  // an infinite shunt is none
          D(kIncidentPower) * c.S};
}

class DdModel {
 public:
  explicit DdModel(const CellParameters& c) : j_(DdJunction(c)) {}

  const Junction<Dd>& J() const { return j_; }
  const Dd& Vt() const { return j_.Vt; }
  const Dd& Rs() const { return j_.Rs; }
  // Every constant that is not 0 lies at or above 2^-500, where the low halves of products of
  // two of them stay normal doubles. (Large constants need no bound: a product that overflows
  // makes a Newton step that is not a number, and the double solve met the same magnitudes.)
  // A shunt's G·Vt below that is taken where the diode's slope, at least Jo·S at the roots (all
  // at x >= 0), exceeds it by 2^120 and it is itself normal: its products' low halves, even in
  // the denormals, then lie below the last digits of every sum they enter (a shunt of 1e200 Ω).
  bool InRange() const {
    for (const Dd& c : {j_.IL, j_.I0, j_.Rs, j_.Vt})
      if (c.hi != 0.0 && std::fabs(c.hi) < kSmallestConstant) return false;
    const Dd& g = j_.GVt;
    if (g.hi != 0.0 && std::fabs(g.hi) < kSmallestConstant)
      return g.hi >= std::numeric_limits<double>::min() && g.hi < 0x1p-120 * j_.I0.hi;
    return true;
  }

  // The diode's terms from one e^x − 1 of the tier's own (I0·e^x as I0·(e^x − 1) + I0).
  Terms At(Dd x) const {
    if (j_.I0.hi == 0.0) return j_.Current(x, {D(0.0), D(0.0)});
    const Dd em1 = Expm1(x);
    return j_.Current(x, {j_.I0 * em1, j_.I0 * em1 + j_.I0});
  }

 private:
  Junction<Dd> j_;
};

// Newton from the double root, good to at least 2^-26 of itself (the tier's bound): quadratic
// steps reach 2^-104 in three, and a step below 2^-62 of the root leaves an error below the
// working precision's last digits. A start that has not settled after six steps (or whose step
// is not a number: an iterate far beyond the root, where e^x overflows) goes to MPFR. The
// residuals are increasing with one root on the whole line (dP/dx < 0 below the short circuit,
// > 0 above the open circuit), so a settled iteration has found it.
constexpr int kNewtonSteps = 6;
constexpr double kSettled = 0x1p-62;

template <class F>
bool Newton(const F& residual, double start, Dd& x) {
  x = D(start);
  for (int i = 0; i < kNewtonSteps; ++i) {
    const Residual r = residual(x);
    const Dd step = r.f / r.df;  // a NaN step never settles
    x = x - step;
    if (std::fabs(step.hi) <= kSettled * std::fabs(x.hi)) return true;
  }
  return false;
}

}  // namespace

std::optional<double> DoubleDoubleCurrentAt(const CellParameters& cell, double V, double xStart) {
  const DdModel m(cell);
  if (!m.InRange()) return std::nullopt;
  const Dd target = D(V);
  Dd x;
  if (m.Rs().hi == 0.0) {
    x = target / m.Vt();
  } else {
    const auto voltage = [&m, &target](Dd at) { return m.J().OfVoltage(at, m.At(at), target); };
    if (!Newton(voltage, xStart, x)) return std::nullopt;
  }
  const Terms t = m.At(x);
  // I(x), or (V − Vt·x)/Rs where that moves less with x (Rs·I' >= Vt).
  const bool fromVoltage = m.Rs().hi != 0.0 && Rounded(m.Rs() * t.dI) >= Rounded(m.Vt());
  const double I = Rounded(fromVoltage ? (target - m.Vt() * x) / m.Rs() : t.I);
  if (!std::isfinite(I)) return std::nullopt;
  return I;
}

std::optional<double> DoubleDoubleVoltageAt(const CellParameters& cell, double I, double xStart) {
  const DdModel m(cell);
  if (!m.InRange()) return std::nullopt;
  const Dd target = D(I);
  Dd x;
  const auto current = [&m, &target](Dd at) { return m.J().OfCurrent(m.At(at), target); };
  if (!Newton(current, xStart, x)) return std::nullopt;
  const double V = Rounded(m.J().Voltage(x, target));
  if (!std::isfinite(V)) return std::nullopt;
  return V;
}

std::optional<ExactFigures> DoubleDoubleFigures(const CellParameters& cell,
                                                const ExactRootStarts& starts) {
  const DdModel m(cell);
  if (!m.InRange()) return std::nullopt;

  Dd xoc;
  const auto current = [&m](Dd x) { return m.J().OfCurrent(m.At(x), D(0.0)); };
  if (!Newton(current, starts.xoc, xoc)) return std::nullopt;

  Dd xsc = D(0.0);  // Rs = 0: the short circuit is the origin of the junction voltage
  if (m.Rs().hi != 0.0) {
    const auto voltage = [&m](Dd x) { return m.J().OfVoltage(x, m.At(x), D(0.0)); };
    if (!Newton(voltage, starts.xsc, xsc)) return std::nullopt;
  }

  Dd xmp;
  const auto powerSlope = [&m](Dd x) { return m.J().OfPower(x, m.At(x)); };
  if (!Newton(powerSlope, starts.xmp, xmp)) return std::nullopt;

  const Terms toc = m.At(xoc), tsc = m.At(xsc), tmp = m.At(xmp);
  const Junction<Dd>& j = m.J();
  const Dd Voc = j.OpenCircuitVoltage(xoc);
  const Dd Vmax = j.Voltage(xmp, tmp.I);
  const Dd Pmax = j.Power(Vmax, tmp.I);
  using F = ExactFigure;
  std::array<std::pair<F, Dd>, kExactFigureCount> figures = {{
      {F::Voc, Voc},
      {F::Isc, tsc.I},
      {F::Pmax, Pmax},
      {F::Vmax, Vmax},
      {F::Imax, tmp.I},
      {F::FF, j.FillFactor(Pmax, tsc.I, Voc)},
      {F::Eta, j.Efficiency(Pmax)},
      {F::Roc, j.Resistance(toc.dI)},
      {F::Rsc, j.Resistance(tsc.dI)},
  }};
  // With the constants in range every figure is finite and far above the denormals (Pmax is at
  // least about IL·Vt, and Roc, Rsc at most Rs + Rsh), so each keeps its digits.
  ExactFigures out;
  for (const auto& [figure, value] : figures) out[figure] = {Rounded(value), ExactGap::None};
  out.tier = ExactTier::DoubleDouble;
  return out;
}

}  // namespace velkid
