#ifndef VELKID_MODEL_EXACT_BRACKETED_SOLVER_H
#define VELKID_MODEL_EXACT_BRACKETED_SOLVER_H

// One root finder for an increasing residual, over any number type with the arithmetic and
// ordering of double: Newton (or Halley) steps kept inside a bracket [lo, hi] with
// f(lo) < 0 < f(hi), bisection where a step leaves the bracket, a bounded number of steps, and a
// result that says how it ended. A residual that falls can be solved as its negation: negating
// f and f' leaves every Newton step bit for bit as it was.
//
// The caller keeps what is tied to its arithmetic: when a step is small enough (the stopping
// rule), how the midpoint is rounded, and how an open (infinite) side of the bracket is closed.

#include <cmath>
#include <limits>

namespace velkid {

// The residual and its derivatives at one point; d2f is NaN where it is not known.
template <class Num>
struct SolverPoint {
  Num f;
  Num df;
  Num d2f;
};

template <class Num>
struct SolverBracket {
  Num lo, hi;  // f(lo) < 0 < f(hi), or lo == hi at a root
  bool found;
};

enum class SolverEnd {
  Root,          // the residual is 0, or the caller's stopping rule was met
  Collapsed,     // no number left inside the bracket: x is one of its ends
  NoSignChange,  // an open side of the bracket found no sign change
  StepsOut,      // the step bound ran out with the bracket still wide
};

template <class Num>
struct SolverResult {
  Num x;       // the root, or the last iterate
  Num lo, hi;  // the bracket as it ended
  SolverEnd end;
  int steps;
  bool converged() const { return end == SolverEnd::Root; }
  // Converged, or held between two neighbouring numbers.
  bool bracketed() const { return end == SolverEnd::Root || end == SolverEnd::Collapsed; }
};

enum class SolverStep { Newton, Halley };

struct SolverOptions {
  int maxSteps;
  // A step that leaves x where it is (below its last digit) ends at x rather than bisecting.
  bool stallIsRoot = false;
  SolverStep step = SolverStep::Newton;
};

// The midpoints of a bracket: lo/2 + hi/2 never overflows; lo + (hi − lo)/2 for a bracket
// whose width is finite.
struct HalvedSum {
  template <class Num>
  Num operator()(Num lo, Num hi) const {
    return lo / 2 + hi / 2;
  }
};
struct HalvedWidth {
  template <class Num>
  Num operator()(Num lo, Num hi) const {
    return lo + (hi - lo) / 2;
  }
};

// For a bracket that is closed from the start.
struct NoWidening {
  template <class Num>
  SolverBracket<Num> operator()(Num x) const {
    return {x, x, false};
  }
};

// Walks outward from x0 with doubling steps, the first firstStep·(1 + |x0|), until the residual
// changes sign; at most maxSteps residuals.
template <class Num, class F>
SolverBracket<Num> SearchBracket(const F& f, Num x0, Num firstStep, int maxSteps) {
  using std::fabs;
  using std::isfinite;
  using std::isnan;
  const Num f0 = f(x0).f;
  if (isnan(f0)) return {x0, x0, false};
  if (f0 == 0) return {x0, x0, true};
  const Num direction = f0 > 0 ? Num(-1) : Num(1);
  Num step = firstStep * (1 + fabs(x0));
  Num inner = x0;
  for (int i = 0; i < maxSteps; ++i) {
    const Num outer = x0 + direction * step;
    if (!isfinite(outer)) break;
    const Num fo = f(outer).f;
    if (isnan(fo)) break;
    if ((fo > 0) != (f0 > 0) || fo == 0)
      return direction > 0 ? SolverBracket<Num>{inner, outer, true}
                           : SolverBracket<Num>{outer, inner, true};
    inner = outer;
    step *= 2;
  }
  return {x0, x0, false};
}

// Solves f(x) = 0 from x inside [lo, hi] (either side may be infinite while widen can close it).
// stop(point, x, next, i, bisected) is the stopping rule, asked after each step: true ends at
// next. widen(x) closes an open side once a step leaves the bracket; midpoint(lo, hi) bisects.
template <class Num, class F, class Stop, class Midpoint = HalvedSum, class Widen = NoWidening>
SolverResult<Num> SolveBracketed(const F& f, Num x, Num lo, Num hi, const SolverOptions& options,
                                 Stop&& stop, const Midpoint& midpoint = {},
                                 const Widen& widen = {}) {
  using std::isfinite;
  using std::isinf;
  for (int i = 0; i < options.maxSteps; ++i) {
    const SolverPoint<Num> p = f(x);
    if (p.f == 0) return {x, lo, hi, SolverEnd::Root, i + 1};
    if (p.f < 0)
      lo = x;
    else  // an overflowed residual, +inf, and one that is not a number lie above the root
      hi = x;
    Num next = x - p.f / p.df;
    if (options.step == SolverStep::Halley && isfinite(p.d2f)) {
      // x − 2ff'/(2f'² − ff''); where the correction is not a number, Newton's step stands.
      const Num halley = x - 2 * p.f * p.df / (2 * p.df * p.df - p.f * p.d2f);
      if (isfinite(halley)) next = halley;
    }
    if (options.stallIsRoot && next == x) return {x, lo, hi, SolverEnd::Root, i + 1};
    bool bisected = false;
    if (!(lo < next && next < hi)) {
      if (isinf(lo) || isinf(hi)) {
        const SolverBracket<Num> b = widen(x);
        if (!b.found) return {x, lo, hi, SolverEnd::NoSignChange, i + 1};
        if (b.lo == b.hi) return {b.lo, b.lo, b.hi, SolverEnd::Root, i + 1};
        lo = b.lo, hi = b.hi;
      }
      next = midpoint(lo, hi);
      bisected = true;
      if (!(lo < next && next < hi)) return {x, lo, hi, SolverEnd::Collapsed, i + 1};
    }
    if (stop(p, x, next, i, bisected)) return {next, lo, hi, SolverEnd::Root, i + 1};
    x = next;
  }
  return {x, lo, hi, SolverEnd::StepsOut, options.maxSteps};
}

}  // namespace velkid

#endif  // VELKID_MODEL_EXACT_BRACKETED_SOLVER_H
