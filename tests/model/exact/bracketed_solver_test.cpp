// The bracketed solver on functions whose roots are known in closed form: how it ends, where,
// and in how many steps.
#include "model/exact/bracketed_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace velkid {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = std::numeric_limits<double>::epsilon();

using Residual = std::function<SolverPoint<double>(double)>;

// Stops once a step is below two units of the last place of the next iterate.
bool Settled(const SolverPoint<double>&, double x, double next, int, bool) {
  return std::fabs(next - x) <= 2 * kEps * std::fabs(next);
}
bool Never(const SolverPoint<double>&, double, double, int, bool) { return false; }

struct Case {
  std::string name;
  Residual f;
  double start, lo, hi;
  SolverOptions options;
  bool (*stop)(const SolverPoint<double>&, double, double, int, bool);
  bool widen;  // close an open side by searching outward
  SolverEnd end;
  double root;   // expected x (NaN: not checked)
  double ulps;   // allowed distance from root, in units of its last place
  int maxSteps;  // the solver may take at most this many
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

SolverPoint<double> Cubic(double x) {  // (x − 1)³ + (x − 1): flat in its curvature at the root
  const double u = x - 1.0;
  return {u * u * u + u, 3 * u * u + 1, 6 * u};
}
SolverPoint<double> Arctangent(double x) {  // Newton from |x| > 1.39 throws the step out
  return {std::atan(x - 0.5), 1.0 / (1.0 + (x - 0.5) * (x - 0.5)), kNaN};
}
SolverPoint<double> Exponential(double x) {  // e^x − 2, root ln 2
  return {std::exp(x) - 2.0, std::exp(x), std::exp(x)};
}
SolverPoint<double> CubeRootOfEight(double x) {  // x³ − 8: its slope is 0 at the start 0
  return {x * x * x - 8.0, 3 * x * x, 6 * x};
}
SolverPoint<double> SquareOfTwo(double x) {  // x² − 2: no double makes it 0
  return {x * x - 2.0, 2 * x, 2.0};
}
SolverPoint<double> SquareOfFive(double x) {  // x² − 5: Newton's step at √5 rounds to 0
  return {x * x - 5.0, 2 * x, 2.0};
}
SolverPoint<double> Line(double x) { return {x, 1.0, 0.0}; }
SolverPoint<double> LineToOne(double x) { return {x - 1.0, 1.0, 0.0}; }
SolverPoint<double> Constant(double) { return {1.0, 0.0, 0.0}; }

const SolverOptions kNewton{200};
const SolverOptions kHalley{200, false, SolverStep::Halley};

class BracketedSolver : public testing::TestWithParam<Case> {};

TEST_P(BracketedSolver, EndsWhereItShould) {
  const Case& c = GetParam();
  const auto widen = [&c](double x) { return SearchBracket(c.f, x, 1e-6, 1100); };
  const SolverResult<double> r =
      c.widen ? SolveBracketed(c.f, c.start, c.lo, c.hi, c.options, c.stop, HalvedSum{}, widen)
              : SolveBracketed(c.f, c.start, c.lo, c.hi, c.options, c.stop);
  EXPECT_EQ(static_cast<int>(r.end), static_cast<int>(c.end));
  EXPECT_LE(r.steps, c.maxSteps);
  if (!std::isnan(c.root)) {
    EXPECT_LE(std::fabs(r.x - c.root), c.ulps * kEps * std::max(std::fabs(c.root), 1e-300))
        << "x = " << r.x;
  }
  // Whatever the end, the bracket still holds the root.
  if (!std::isnan(c.root) && r.end != SolverEnd::NoSignChange) {
    EXPECT_LE(r.lo, c.root);
    EXPECT_GE(r.hi, c.root);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BracketedSolver,
    testing::Values(
        // Newton from a good start: quadratic, a handful of steps.
        Case{"exponential_newton", Exponential, 0.0, -10.0, 10.0, kNewton, Settled, false,
             SolverEnd::Root, std::log(2.0), 1, 8},
        // Halley's cubic convergence needs fewer.
        Case{"exponential_halley", Exponential, 0.0, -10.0, 10.0, kHalley, Settled, false,
             SolverEnd::Root, std::log(2.0), 1, 5},
        Case{"cubic_halley", Cubic, 3.0, 0.0, 5.0, kHalley, Settled, false, SolverEnd::Root, 1.0, 1,
             8},
        // The root at the start, which is the bracket's end: the residual is exactly 0.
        Case{"root_at_start_end", Line, 0.0, 0.0, 1.0, kNewton, Settled, false, SolverEnd::Root,
             0.0, 0, 1},
        // The root at the far end: Newton lands on the end itself, which is not inside, so the
        // bracket is halved until the two ends are neighbours around it.
        Case{"root_at_far_end", LineToOne, 0.5, 0.0, 1.0, kNewton, Never, false,
             SolverEnd::Collapsed, 1.0, 1, 60},
        // Newton from 4 throws the step far outside [−5, 5]; bisection brings it back.
        Case{"step_leaves_bracket", Arctangent, 4.0, -5.0, 5.0, kNewton, Settled, false,
             SolverEnd::Root, 0.5, 1, 80},
        // A slope of 0 at the start: the step is infinite; the open side is closed by a
        // search outward, then bisection and Newton.
        Case{"flat_start_open_side", CubeRootOfEight, 0.0, -kInf, kInf, kNewton, Settled, true,
             SolverEnd::Root, 2.0, 1, 100},
        // No sign change anywhere: the search outward reports it.
        Case{"no_sign_change", Constant, 0.0, -kInf, kInf, kNewton, Settled, true,
             SolverEnd::NoSignChange, kNaN, 0, 1},
        // A stopping rule never met: the step bound ends it with the bracket still wide...
        Case{"step_bound", Arctangent, 4.0, -5.0, 5.0, SolverOptions{5}, Never, false,
             SolverEnd::StepsOut, 0.5, kInf, 5},
        // ...or, with steps enough, the bracket collapses on the root.
        Case{"collapses_on_root", SquareOfTwo, 1.0, 0.0, 10.0, kNewton, Never, false,
             SolverEnd::Collapsed, std::sqrt(2.0), 1, 200},
        // A step below the last digit ends at x where that is asked for.
        Case{"stall_is_root", SquareOfFive, 1.0, 0.0, 10.0, SolverOptions{200, true}, Never, false,
             SolverEnd::Root, std::sqrt(5.0), 1, 10}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace velkid
