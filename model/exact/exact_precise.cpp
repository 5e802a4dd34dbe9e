#include "model/exact/exact_precise.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "model/check.h"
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
Mp Abs(const Mp& a) { return Apply(mpfr_abs, a); }
Mp Neg(const Mp& a) { return Apply(mpfr_neg, a); }
bool Less(const Mp& a, const Mp& b) { return mpfr_less_p(a.get(), b.get()) != 0; }

struct Terms {
  Mp I, dI, d2I;  // I(x) and its derivatives in x
};

// The model at the working precision; the same explicit parametrisation as the double solver.
class PreciseModel {
 public:
  PreciseModel(const CellParameters& c, mpfr_prec_t bits)
      : bits_(bits),
        IL_(Mp(bits, c.Jph) * Mp(bits, c.S)),
        I0_(Mp(bits, c.Jo) * Mp(bits, c.S)),
        Rs_(bits, c.Rs),
        Vt_(Mp(bits, c.n) * Mp(bits, kBoltzmann) * Mp(bits, c.T) / Mp(bits, kElementaryCharge)),
        g_(Vt_ / Mp(bits, c.Rsh)),
        S_(bits, c.S) {}

  Mp Number(double d) const { return Mp(bits_, d); }
  const Mp& Vt() const { return Vt_; }
  const Mp& Rs() const { return Rs_; }
  const Mp& S() const { return S_; }

  Terms At(const Mp& x) const {
    // Jo = 0: no diode (and no 0·e^x, which is not a number where e^x leaves MPFR's range).
    if (I0_.Sign() == 0) return {g_ * x - IL_, g_, Mp(bits_)};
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
    const Mp diode = I0_ * e;
    return {I0_ * em1 - IL_ + g_ * x, diode + g_, diode};
  }
  Mp Voltage(const Mp& x, const Mp& I) const { return Vt_ * x + Rs_ * I; }

 private:
  mpfr_prec_t bits_;
  Mp IL_, I0_, Rs_, Vt_, g_, S_;
};

// The bracket search doubles its step from (|x| + 1)·2^-30 past 2^2150, beyond the root of any
// cell with double parameters (x = V/Vt at most about 1e308/5e-324, 2^2098).
constexpr int kSearchDoublings = 2180;

struct Residual {
  Mp f, df;  // increasing in x at the root
};

// The root of an increasing residual near the start x: a bracket by steps that double outward
// from the start, then Newton's steps kept inside it, bisection where a step leaves it. The
// start is the double root, good to far more than the first step, so the bracket takes a step
// or two and Newton two or three. Every loop is bounded.
template <class F>
bool SolveIncreasing(const F& residual, Mp& x, const Mp* lowerBound, const Mp* upperBound) {
  const mpfr_prec_t bits = x.Bits();
  Mp lo(bits), hi(bits);
  std::optional<Residual> atStart;  // the residual at x, for Newton's first step
  if (lowerBound != nullptr && upperBound != nullptr) {
    lo = *lowerBound, hi = *upperBound;
  } else {
    Residual r0 = residual(x);
    if (mpfr_nan_p(r0.f.get())) return false;  // +inf, an overflowed diode, lies above the root
    if (r0.f.Sign() == 0) return true;
    const bool above = r0.f.Sign() > 0;
    Mp step = (Abs(x) + Mp(bits, 1.0)) * Mp(bits, 0x1p-30);
    Mp inner = x;
    bool found = false;
    for (int i = 0; i < kSearchDoublings && !found; ++i) {
      const Mp outer = above ? x - step : x + step;
      const Residual r = residual(outer);
      if (mpfr_nan_p(r.f.get())) return false;
      if ((r.f.Sign() > 0) != above || r.f.Sign() == 0) {
        (above ? lo : hi) = outer;
        (above ? hi : lo) = inner;
        found = true;
      }
      inner = outer;
      step = step * Mp(bits, 2.0);
    }
    if (!found) return false;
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
    if (mpfr_nan_p(r.f.get())) return false;
    if (r.f.Sign() == 0) return true;
    (r.f.Sign() < 0 ? lo : hi) = x;
    Mp next = x - r.f / r.df;
    if (next.IsFinite()) {
      // A Newton step below the last digits ends the solve, even where it would round onto the
      // bracket's edge.
      const Mp scale = Abs(next) + Mp(bits, std::numeric_limits<double>::denorm_min());
      if (!Less(scale * resolution, Abs(next - x))) {
        if (Less(lo, next) && Less(next, hi)) x = next;
        return true;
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
        return true;
      }
    }
    x = next;
  }
  return false;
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

// solve(bits) at the precision that the bound asks for, or, with kUnknownBits, at 256 bits and
// twice as many until two successive precisions round to the same doubles; where they still
// differ at kMaxPreciseBits, the value is BeyondPrecision.
template <class Result, class Solve>
Result AtPrecision(int bits, const Solve& solve) {
  if (bits != kUnknownBits) {
    VELKID_CHECK(bits >= kMinPreciseBits && bits <= kMaxPreciseBits, "precision out of range");
    return solve(bits);
  }
  Result coarse = solve(kFirstUnknownBits);
  for (int finer = 2 * kFirstUnknownBits;; finer *= 2) {
    Result fine = solve(finer);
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
    return Residual{std::move(t.I), std::move(t.dI)};
  };
  const bool openCircuit = SolveIncreasing(current, xoc, nullptr, nullptr);
  if (!openCircuit) {
    gap({F::Voc, F::Roc, F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, ExactGap::NoConvergence);
  } else {
    out[F::Voc] = Rounded(m.Vt() * xoc);
    out[F::Roc] = Rounded(m.Rs() + m.Vt() / m.At(xoc).dI);
  }

  // Rs = 0: the short circuit is the origin of the junction voltage itself.
  Mp xsc = m.Number(0.0);
  const auto voltage = [&m](const Mp& x) {
    const Terms t = m.At(x);
    return Residual{m.Voltage(x, t.I), m.Vt() + m.Rs() * t.dI};
  };
  if (m.Rs().Sign() != 0) {
    xsc = m.Number(StartOf(starts.xsc));
    if (!SolveIncreasing(voltage, xsc, nullptr, nullptr)) {
      gap({F::Isc, F::Rsc, F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, ExactGap::NoConvergence);
      return out;
    }
  }
  const Terms tsc = m.At(xsc);
  out[F::Isc] = Rounded(tsc.I);
  out[F::Rsc] = Rounded(m.Rs() + m.Vt() / tsc.dI);
  // The power figures need the open circuit's root, not its voltage as a double: Voc beyond the
  // double range still leaves FF and Imax finite.
  if (!openCircuit) return out;
  if (!(cell.Jph > 0.0)) {
    gap({F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, ExactGap::NoPower);
    return out;
  }

  // dP/dx = V'·I + V·I' rises through 0 once between the short and the open circuit.
  const auto powerSlope = [&m](const Mp& x) {
    const Terms t = m.At(x);
    const Mp V = m.Voltage(x, t.I);
    const Mp dV = m.Vt() + m.Rs() * t.dI;
    const Mp d2V = m.Rs() * t.d2I;
    const Mp two = m.Number(2.0);
    return Residual{dV * t.I + V * t.dI, d2V * t.I + two * dV * t.dI + V * t.d2I};
  };
  Mp xmp = m.Number(StartOf(starts.xmp));
  if (!SolveIncreasing(powerSlope, xmp, &xsc, &xoc)) {
    gap({F::Pmax, F::Vmax, F::Imax, F::FF, F::Eta}, ExactGap::NoConvergence);
    return out;
  }
  const Terms tmp = m.At(xmp);
  const Mp Vmax = m.Voltage(xmp, tmp.I);
  const Mp Pmax = Neg(Vmax * tmp.I);
  out[F::Pmax] = Rounded(Pmax);
  out[F::Vmax] = Rounded(Vmax);
  out[F::Imax] = Rounded(tmp.I);
  out[F::FF] = Rounded(Pmax / (Neg(tsc.I) * (m.Vt() * xoc)));
  out[F::Eta] = Rounded(Pmax / (m.Number(kIncidentPower) * m.S()));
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
      return Residual{m.Voltage(at, t.I) - target, m.Vt() + m.Rs() * t.dI};
    };
    if (!SolveIncreasing(voltage, x, nullptr, nullptr)) return {0.0, ExactGap::NoConvergence};
  }
  return Rounded(m.At(x).I);
}

ExactValue VoltageAtPrecision(const CellParameters& cell, double I, double xStart, int bits) {
  const PreciseModel m(cell, bits);
  const Mp target = m.Number(I);
  Mp x = m.Number(StartOf(xStart));
  const auto current = [&m, &target](const Mp& at) {
    Terms t = m.At(at);
    return Residual{t.I - target, std::move(t.dI)};
  };
  if (!SolveIncreasing(current, x, nullptr, nullptr)) return {0.0, ExactGap::NoConvergence};
  return Rounded(m.Voltage(x, target));
}

}  // namespace

ExactFigures PreciseFigures(const CellParameters& cell, const ExactRootStarts& starts, int bits) {
  return AtPrecision<ExactFigures>(bits, [&](int at) { return FiguresAt(cell, starts, at); });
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
