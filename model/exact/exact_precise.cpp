#include "model/exact/exact_precise.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "model/check.h"
#include "model/exact/junction.h"
#include "model/figures.h"
#include "model/scan/run.h"

namespace velkid {

int PreciseBitsFor(double relativeErrorBound) {
  constexpr double kEps = std::numeric_limits<double>::epsilon();
  // No bound (a rounding estimate that overflowed or divided by a zero curvature).
  if (!(relativeErrorBound < std::numeric_limits<double>::infinity())) return kUnknownBits;
  // The double evaluation loses log2(bound / eps) bits to the cancellation; the working
  // precision loses as many, and keeps 64 more than a double holds.
  // (A difference of logarithms: bound / eps overflows for a bound above 4e292.)
  const double lost =
      relativeErrorBound > kEps ? std::log2(relativeErrorBound) - std::log2(kEps) : 0.0;
  const double bits = 53.0 + 64.0 + std::ceil(lost);
  if (bits < kMinPreciseBits) return kMinPreciseBits;
  if (bits > kMaxPreciseBits) return kMaxPreciseBits;
  return static_cast<int>(bits);
}

namespace {

// A number of the working precision. Every operation rounds to nearest at that precision.
class Mp {
 public:
  explicit Mp(mpfr_prec_t bits) { mpfr_init2(v_, bits), mpfr_set_zero(v_, 1); }
  Mp(mpfr_prec_t bits, double d) { mpfr_init2(v_, bits), mpfr_set_d(v_, d, MPFR_RNDN); }
  Mp(const Mp& o) { mpfr_init2(v_, mpfr_get_prec(o.v_)), mpfr_set(v_, o.v_, MPFR_RNDN); }
  // A move leaves the source a number of the least precision.
  Mp(Mp&& o) noexcept { mpfr_init2(v_, MPFR_PREC_MIN), mpfr_swap(v_, o.v_); }
  Mp& operator=(const Mp& o) {
    if (this != &o) mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Mp() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  mpfr_prec_t Bits() const { return mpfr_get_prec(v_); }
  double ToDouble() const { return mpfr_get_d(v_, MPFR_RNDN); }
  int Sign() const { return mpfr_sgn(v_); }
  bool IsFinite() const { return mpfr_number_p(v_) != 0; }

 private:
  mpfr_t v_;
};

using Op2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
using Op1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
Mp Apply(Op2 op, const Mp& a, const Mp& b) {
  Mp r(a.Bits());
  op(r.get(), a.get(), b.get(), MPFR_RNDN);
  return r;
}
Mp Apply(Op1 op, const Mp& a) {
  Mp r(a.Bits());
  op(r.get(), a.get(), MPFR_RNDN);
  return r;
}
Mp operator+(const Mp& a, const Mp& b) { return Apply(mpfr_add, a, b); }
Mp operator-(const Mp& a, const Mp& b) { return Apply(mpfr_sub, a, b); }
Mp operator*(const Mp& a, const Mp& b) { return Apply(mpfr_mul, a, b); }
Mp operator/(const Mp& a, const Mp& b) { return Apply(mpfr_div, a, b); }
Mp operator*(const Mp& a, double b) {
  Mp r(a.Bits());
  mpfr_mul_d(r.get(), a.get(), b, MPFR_RNDN);
  return r;
}
Mp Abs(const Mp& a) { return Apply(mpfr_abs, a); }
Mp Neg(const Mp& a) { return Apply(mpfr_neg, a); }
Mp operator-(const Mp& a) { return Neg(a); }
bool Less(const Mp& a, const Mp& b) { return mpfr_less_p(a.get(), b.get()) != 0; }

struct Terms : JunctionTerms<Mp> {
  Mp size;  // the sum of the magnitudes of I's terms: its rounding is a few units of it
};

Junction<Mp> PreciseJunction(const CellParameters& c, mpfr_prec_t bits) {
  const auto number = [bits](double d) { return Mp(bits, d); };
  Mp Vt = ThermalVoltageOf<Mp>(c, number);
  Mp g = Vt / number(c.Rsh);
  return {number(c.Jph) * number(c.S),
          number(c.Jo) * number(c.S),
          number(c.Rs),
          std::move(Vt),
          std::move(g),
          number(kIncidentPower) * number(c.S)};
}

// The model at the working precision; the same explicit parametrisation as the double solver.
class PreciseModel {
 public:
  PreciseModel(const CellParameters& c, mpfr_prec_t bits)
      : bits_(bits), j_(PreciseJunction(c, bits)) {}

  Mp Number(double d) const { return Mp(bits_, d); }
  const Junction<Mp>& J() const { return j_; }
  const Mp& Vt() const { return j_.Vt; }
  const Mp& Rs() const { return j_.Rs; }

  Terms At(const Mp& x) const {
    // Jo = 0: no diode (and no 0·e^x, which is not a number where e^x leaves MPFR's range).
    if (j_.I0.Sign() == 0) return Sized(j_.Current(x, {Mp(bits_), Mp(bits_)}));
    // One exponential a point: e^x − 1 from expm1 near 0, where it keeps its relative digits,
    // and from e^x elsewhere (|x| >= 1, where the subtraction takes at most two bits of the 64
    // spare ones).
    Mp e(bits_), em1(bits_);
    if (mpfr_cmpabs_ui(x.get(), 1) < 0) {
      mpfr_expm1(em1.get(), x.get(), MPFR_RNDN);
      mpfr_add_ui(e.get(), em1.get(), 1, MPFR_RNDN);
    } else {
      mpfr_exp(e.get(), x.get(), MPFR_RNDN);
      mpfr_sub_ui(em1.get(), e.get(), 1, MPFR_RNDN);
    }
    return Sized(j_.Current(x, {j_.I0 * em1, j_.I0 * e}));
  }
  Mp Voltage(const Mp& x, const Mp& I) const { return j_.Voltage(x, I); }
  // The magnitude of V's terms at x, where I's are `currentSize`.
  Mp VoltageSize(const Mp& x, const Mp& currentSize) const {
    return Abs(j_.Vt * x) + j_.Rs * currentSize;
  }

 private:
  Terms Sized(JunctionTerms<Mp>&& t) const {
    Mp size = Abs(t.diode) + Abs(j_.IL) + Abs(t.shunt);
    return {std::move(t), std::move(size)};
  }

  mpfr_prec_t bits_;
  Junction<Mp> j_;
};

// The bracket search doubles its step from (|x| + 1)·2^-30 past 2^2150, beyond the root of any
// cell with double parameters (x = V/Vt at most about 1e308/5e-324, 2^2098).
constexpr int kSearchDoublings = 2180;

struct Residual : JunctionResidual<Mp> {  // increasing in x at the root
  Mp size;  // the magnitude of f's terms: f is good to a few units of it in the last place
};

enum class Solved { Root, Unsure, Failed };

// A root is sure when the residual's rounding noise, over its slope, moves it by less than
// 2^-72 of itself: the working precision then resolves it far beyond a double's last digit. A
// residual whose terms cancel below the precision (light and diode currents equal to a thousand
// bits) is noise near the root: the iteration stops anywhere in it, and two precisions that both
// lack the bits may even agree on the same wrong root.
bool Sure(const Residual& r, const Mp& x) {
  const mpfr_prec_t bits = x.Bits();
  Mp noise(bits), reach(bits);
  mpfr_mul_2si(noise.get(), r.size.get(), -static_cast<long>(bits) + 3, MPFR_RNDN);
  mpfr_mul_2si(reach.get(), Abs(x).get(), -72, MPFR_RNDN);
  return !Less(reach * Abs(r.df), noise);
}

// The root of an increasing residual near the start x: a bracket by steps that double outward
// from the start, then Newton's steps kept inside it, bisection where a step leaves it. The
// start is the double root, good to far more than the first step, so the bracket takes a step
// or two and Newton two or three. Every loop is bounded.
template <class F>
Solved SolveIncreasing(const F& residual, Mp& x, const Mp* lowerBound, const Mp* upperBound) {
  const auto settled = [&](const Mp& at) {
    return Sure(residual(at), at) ? Solved::Root : Solved::Unsure;
  };
  const mpfr_prec_t bits = x.Bits();
  Mp lo(bits), hi(bits);
  std::optional<Residual> atStart;  // the residual at x, for Newton's first step
  if (lowerBound != nullptr && upperBound != nullptr) {
    lo = *lowerBound, hi = *upperBound;
  } else {
    Residual r0 = residual(x);
    if (mpfr_nan_p(r0.f.get())) return Solved::Failed;  // +inf, an overflowed diode, lies above
    if (r0.f.Sign() == 0) return Sure(r0, x) ? Solved::Root : Solved::Unsure;
    const bool above = r0.f.Sign() > 0;
    Mp step = (Abs(x) + Mp(bits, 1.0)) * Mp(bits, 0x1p-30);
    Mp inner = x;
    bool found = false;
    for (int i = 0; i < kSearchDoublings && !found; ++i) {
      const Mp outer = above ? x - step : x + step;
      const Residual r = residual(outer);
      if (mpfr_nan_p(r.f.get())) return Solved::Failed;
      if ((r.f.Sign() > 0) != above || r.f.Sign() == 0) {
        (above ? lo : hi) = outer;
        (above ? hi : lo) = inner;
        found = true;
      }
      inner = outer;
      step = step * Mp(bits, 2.0);
    }
    if (!found) return Solved::Failed;
    atStart = std::move(r0);
  }
  // The root is resolved when the step, or the bracket, is below the working precision's last
  // digits; the double's 53 bits are far above them.
  Mp resolution(bits);
  mpfr_set_si_2exp(resolution.get(), 1, -static_cast<long>(bits) + 8, MPFR_RNDN);
  if (Less(x, lo) || Less(hi, x)) {
    x = (lo + hi) * Mp(bits, 0.5);
    atStart.reset();
  }
  // Newton's steps down the side of an exponential can crawl (one unit of x a step, from far
  // above the root): every fourth step the bracket must have halved or the Newton step shrunk
  // sixteenfold, or the step bisects. Converging from one side, Newton leaves the far edge of
  // the bracket where it was while its steps shrink quadratically: that is no crawl.
  Mp widthBefore = hi - lo;
  Mp stepBefore = widthBefore;
  for (int i = 0; i < 4 * static_cast<int>(bits) + 200; ++i) {
    const Residual r = atStart ? *atStart : residual(x);
    atStart.reset();
    if (mpfr_nan_p(r.f.get())) return Solved::Failed;
    if (r.f.Sign() == 0) return Sure(r, x) ? Solved::Root : Solved::Unsure;
    (r.f.Sign() < 0 ? lo : hi) = x;
    Mp next = x - r.f / r.df;
    if (next.IsFinite()) {
      // A Newton step below the last digits ends the solve, even where it would round onto the
      // bracket's edge.
      const Mp scale = Abs(next) + Mp(bits, std::numeric_limits<double>::denorm_min());
      if (!Less(scale * resolution, Abs(next - x))) {
        if (Less(lo, next) && Less(next, hi)) x = next;
        return settled(x);
      }
    }
    bool crawling = false;
    if (i % 4 == 3) {
      const Mp width = hi - lo;
      const Mp step = next.IsFinite() ? Abs(next - x) : width;
      crawling =
          Less(widthBefore * Mp(bits, 0.5), width) && Less(stepBefore * Mp(bits, 1.0 / 16.0), step);
      widthBefore = width;
      stepBefore = step;
    }
    if (crawling || !next.IsFinite() || !Less(lo, next) || !Less(next, hi)) {
      next = (lo + hi) * Mp(bits, 0.5);
      const Mp scale = Abs(next) + Mp(bits, std::numeric_limits<double>::denorm_min());
      if (!Less(scale * resolution, hi - lo)) {
        x = next;
        return settled(x);
      }
    }
    x = next;
  }
  return Solved::Failed;
}

ExactValue Rounded(const Mp& v) {
  const double d = v.ToDouble();
  if (!std::isfinite(d)) return {0.0, ExactGap::OutOfRange};
  return {d, ExactGap::None};
}

// A root the double solve did not find is searched from the origin of the junction voltage.
double StartOf(double doubleRoot) { return std::isnan(doubleRoot) ? 0.0 : doubleRoot; }

bool Same(const ExactValue& a, const ExactValue& b) {
  return a.gap == b.gap && (a.gap != ExactGap::None || a.value == b.value);
}
std::span<ExactValue> ValuesOf(ExactFigures& f) { return f.values; }
std::span<ExactValue> ValuesOf(ExactValue& v) { return {&v, 1}; }

// The first precision of a solve without an error bound, doubled until two agree.
constexpr int kFirstUnknownBits = 256;

template <class Result>
bool AnyUnsure(Result& r) {
  for (const ExactValue& v : ValuesOf(r))
    if (v.gap == ExactGap::BeyondPrecision) return true;
  return false;
}

// solve(bits), and again at twice the precision while a value is not sure at it (its root lies
// in the residual's rounding noise: BeyondPrecision), up to kMaxPreciseBits; `bits` is updated.
template <class Result, class Solve>
Result Sure(int& bits, const Solve& solve) {
  Result r = solve(bits);
  while (AnyUnsure(r) && bits < kMaxPreciseBits) {
    bits = std::min(2 * bits, kMaxPreciseBits);
    r = solve(bits);
  }
  return r;
}

// solve(bits) at the precision that the bound asks for, or, with kUnknownBits, at 256 bits and
// twice as many until two successive precisions round to the same doubles; where they still
// differ at kMaxPreciseBits, the value is BeyondPrecision. Either way a precision at which a
// root is not sure is doubled first.
template <class Result, class Solve>
Result AtPrecision(int bits, const Solve& solve) {
  if (bits != kUnknownBits) {
    VELKID_CHECK(bits >= kMinPreciseBits && bits <= kMaxPreciseBits, "precision out of range");
    return Sure<Result>(bits, solve);
  }
  int coarseBits = kFirstUnknownBits;
  Result coarse = Sure<Result>(coarseBits, solve);
  if (coarseBits >= kMaxPreciseBits) return coarse;
  for (int finer = 2 * coarseBits;; finer *= 2) {
    Result fine = Sure<Result>(finer, solve);
    const std::span<ExactValue> f = ValuesOf(fine), c = ValuesOf(coarse);
    bool agree = true;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (Same(f[i], c[i])) continue;
      agree = false;
      if (finer >= kMaxPreciseBits) f[i] = {0.0, ExactGap::BeyondPrecision};
    }
    if (agree || finer >= kMaxPreciseBits) return fine;
    coarse = fine;
  }
}

// The gap of a root the solve did not give: not sure at this precision (BeyondPrecision, which
// AtPrecision answers with a finer one), or not found.
ExactGap GapOf(Solved s) {
  return s == Solved::Unsure ? ExactGap::BeyondPrecision : ExactGap::NoConvergence;
}

// A value computed from a sure root, with the rounding noise of its own terms (`size`): it is
// sure where that noise is below 2^-66 of it, else BeyondPrecision (a finer precision answers).
ExactValue RoundedIfSure(const Mp& value, const Mp& size) {
  Mp noise = size;
  mpfr_mul_2si(noise.get(), size.get(), -static_cast<long>(size.Bits()) + 3 + 66, MPFR_RNDN);
  if (Less(Abs(value), noise)) return {0.0, ExactGap::BeyondPrecision};
  return Rounded(value);
}

ExactFigures FiguresAt(const CellParameters& cell, const ExactRootStarts& starts, int bits) {
  const PreciseModel m(cell, bits);
  ExactFigures out;
  using F = ExactFigure;
  auto gap = [&out](std::initializer_list<F> figures, ExactGap why) {
    for (F f : figures) out[f] = {0.0, why};
  };

  Mp xoc = m.Number(StartOf(starts.xoc));
  const auto current = [&m](const Mp& x) {
    Terms t = m.At(x);
    return Residual{{std::move(t.I), std::move(t.dI)}, std::move(t.size)};
  };
  const Solved openCircuit = SolveIncreasing(current, xoc, nullptr, nullptr);
  if (openCircuit != Solved::Root) {
    gap({F::Voc, F::Roc, F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, GapOf(openCircuit));
  } else {
    out[F::Voc] = Rounded(m.J().OpenCircuitVoltage(xoc));
    out[F::Roc] = Rounded(m.J().Resistance(m.At(xoc).dI));
  }

  // Rs = 0: the short circuit is the origin of the junction voltage itself.
  Mp xsc = m.Number(0.0);
  const auto voltage = [&m](const Mp& x) {
    const Terms t = m.At(x);
    return Residual{m.J().OfVoltage(x, t, m.Number(0.0)), m.VoltageSize(x, t.size)};
  };
  if (m.Rs().Sign() != 0) {
    xsc = m.Number(StartOf(starts.xsc));
    if (const Solved sc = SolveIncreasing(voltage, xsc, nullptr, nullptr); sc != Solved::Root) {
      gap({F::Isc, F::Rsc, F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, GapOf(sc));
      return out;
    }
  }
  const Terms tsc = m.At(xsc);
  // At the root V = Vt·x + Rs·I = 0, so Isc is also −Vt·x/Rs, which moves with x by Vt/Rs where
  // I(x) moves by I'(x) (and cancels, in a cell limited by its series resistance): the steadier.
  const bool iscFromVoltage = m.Rs().Sign() != 0 && !Less(m.Rs() * tsc.dI, m.Vt());
  const Mp isc = iscFromVoltage ? Neg(m.Vt() * xsc) / m.Rs() : tsc.I;
  out[F::Isc] = iscFromVoltage ? Rounded(isc) : RoundedIfSure(isc, tsc.size);
  out[F::Rsc] = Rounded(m.J().Resistance(tsc.dI));
  // The power figures need the open circuit's root, not its voltage as a double: Voc beyond the
  // double range still leaves FF and Imax finite.
  if (openCircuit != Solved::Root) return out;
  if (!(cell.Jph > 0.0)) {
    gap({F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, ExactGap::NoPower);
    return out;
  }
  if (!out[F::Isc].exists()) {
    gap({F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, out[F::Isc].gap);
    return out;
  }

  // dP/dx = V'·I + V·I' rises through 0 once between the short and the open circuit.
  const auto powerSlope = [&m](const Mp& x) {
    const Terms t = m.At(x);
    return Residual{m.J().OfPower(x, t),
                    Abs(m.J().VoltageSlope(t)) * t.size + Abs(t.dI) * m.VoltageSize(x, t.size)};
  };
  Mp xmp = m.Number(StartOf(starts.xmp));
  if (const Solved mp = SolveIncreasing(powerSlope, xmp, &xsc, &xoc); mp != Solved::Root) {
    gap({F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, GapOf(mp));
    return out;
  }
  // At the root V' I + V I' = 0 with V' = Vt + Rs·I', so V = −I·(Vt/I' + Rs), and with
  // V = Vt·x + Rs·I: I = −Vt·x/(Vt/I' + 2·Rs). Sums of positive terms, where I(x) and V(x)
  // themselves are differences that cancel in a cell limited by its series resistance.
  const Terms tmp = m.At(xmp);
  const Mp r = m.Vt() / tmp.dI;
  const Mp Imax = Neg(m.Vt() * xmp) / (r + m.Number(2.0) * m.Rs());
  const Mp Vmax = Neg(Imax) * (r + m.Rs());
  const Mp Pmax = m.J().Power(Vmax, Imax);
  out[F::Pmax] = Rounded(Pmax);
  out[F::Vmax] = Rounded(Vmax);
  out[F::Imax] = Rounded(Imax);
  out[F::FF] = Rounded(m.J().FillFactor(Pmax, isc, m.J().OpenCircuitVoltage(xoc)));
  out[F::Eta] = Rounded(m.J().Efficiency(Pmax));
  return out;
}

ExactValue CurrentAtPrecision(const CellParameters& cell, double V, double xStart, int bits) {
  const PreciseModel m(cell, bits);
  const Mp target = m.Number(V);
  Mp x = m.Number(StartOf(xStart));
  if (m.Rs().Sign() == 0) {
    x = target / m.Vt();
  } else {
    const auto voltage = [&m, &target](const Mp& at) {
      const Terms t = m.At(at);
      return Residual{m.J().OfVoltage(at, t, target), m.VoltageSize(at, t.size) + Abs(target)};
    };
    if (const Solved s = SolveIncreasing(voltage, x, nullptr, nullptr); s != Solved::Root)
      return {0.0, GapOf(s)};
  }
  const Terms t = m.At(x);
  // I(x), or (V − Vt·x)/Rs, whichever moves less with x (as for Isc).
  if (m.Rs().Sign() != 0 && !Less(m.Rs() * t.dI, m.Vt()))
    return RoundedIfSure((target - m.Vt() * x) / m.Rs(), (Abs(target) + Abs(m.Vt() * x)) / m.Rs());
  return RoundedIfSure(t.I, t.size);
}

ExactValue VoltageAtPrecision(const CellParameters& cell, double I, double xStart, int bits) {
  const PreciseModel m(cell, bits);
  const Mp target = m.Number(I);
  Mp x = m.Number(StartOf(xStart));
  const auto current = [&m, &target](const Mp& at) {
    const Terms t = m.At(at);
    return Residual{m.J().OfCurrent(t, target), t.size + Abs(target)};
  };
  if (const Solved s = SolveIncreasing(current, x, nullptr, nullptr); s != Solved::Root)
    return {0.0, GapOf(s)};
  return RoundedIfSure(m.Voltage(x, target), m.VoltageSize(x, Abs(target)));
}

}  // namespace

ExactFigures PreciseFigures(const CellParameters& cell, const ExactRootStarts& starts, int bits) {
  ExactFigures out =
      AtPrecision<ExactFigures>(bits, [&](int at) { return FiguresAt(cell, starts, at); });
  out.tier = ExactTier::Precise;
  return out;
}

ExactValue PreciseCurrentAt(const CellParameters& cell, double V, double xStart, int bits) {
  return AtPrecision<ExactValue>(bits,
                                 [&](int at) { return CurrentAtPrecision(cell, V, xStart, at); });
}

ExactValue PreciseVoltageAt(const CellParameters& cell, double I, double xStart, int bits) {
  return AtPrecision<ExactValue>(bits,
                                 [&](int at) { return VoltageAtPrecision(cell, I, xStart, at); });
}

}  // namespace velkid
