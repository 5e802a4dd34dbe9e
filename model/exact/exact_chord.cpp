#include "model/exact/exact_chord.h"

#include <cmath>
#include <limits>

#include "model/exact/bracketed_solver.h"
#include "model/exact/junction.h"

namespace velkid {
namespace {

// Each Newton step at least halves the distance to the root once it is near, and a bisection
// step halves the bracket: 2200 steps cover the 2 × 1075 halvings of the whole double range.
constexpr int kMaxSteps = 2200;

struct DifferenceEquation {
  double A;    // I0·e^x1, A
  double GVt;  // Vt/Rsh, A
  double Rs;   // Ω
  double Vt;   // V
  double dV;   // V2 − V1 > 0

  double Junction(double delta) const { return (dV - Rs * delta) / Vt; }
  // Residual: positive left of the root. An overflowing diode term stays +inf, which bisects.
  double Residual(double delta) const {
    const double d = Junction(delta);
    const double diode = A == 0.0 ? 0.0 : A * std::expm1(d);
    return diode + GVt * d - delta;
  }
  double Slope(double delta) const {
    const double diode = A == 0.0 ? 0.0 : A * std::exp(Junction(delta));
    return -(Rs / Vt) * (diode + GVt) - 1.0;
  }
};

}  // namespace

ExactValue ExactChordResistance(const CellParameters& cell, double V1, double V2) {
  const ExactModel model(cell);
  if (model.Validity() != ExactGap::None) return {0.0, model.Validity()};
  if (V2 < V1) std::swap(V1, V2);
  const ExactValue I1 = model.CurrentAt(V1);
  if (!I1.exists()) return I1;

  const double Vt = ThermalVoltageOf<double>(cell, [](double d) { return d; });
  const double I0 = cell.Jo * cell.S;
  const double x1 = (V1 - cell.Rs * I1.value) / Vt;
  DifferenceEquation eq{I0 == 0.0 ? 0.0 : std::exp(std::log(I0) + x1), Vt / cell.Rsh, cell.Rs, Vt,
                        V2 - V1};
  if (!std::isfinite(eq.A) || !std::isfinite(eq.GVt) || !std::isfinite(eq.dV))
    return {0.0, ExactGap::OutOfRange};

  double delta;
  if (cell.Rs == 0.0) {
    delta = eq.Residual(0.0);  // explicit: d does not depend on δ
  } else {
    const double hi = eq.dV / cell.Rs;  // d = 0 there: Residual = −hi < 0; at 0 it is > 0
    if (!std::isfinite(hi)) return {0.0, ExactGap::OutOfRange};
    // The residual falls: the solver takes its negation, which leaves each Newton step as it is.
    // Convexity keeps Newton's steps from the left inside the bracket; rounding or an
    // overflowing term can still throw one out, and then the bracket is halved instead.
    const auto rising = [&eq](double at) {
      return SolverPoint<double>{-eq.Residual(at), -eq.Slope(at),
                                 std::numeric_limits<double>::quiet_NaN()};
    };
    const auto settled = [](const SolverPoint<double>&, double x, double next, int, bool) {
      return std::fabs(next - x) <= 4 * std::numeric_limits<double>::epsilon() * next;
    };
    const SolverResult<double> solved =
        SolveBracketed(rising, 0.0, 0.0, hi, {kMaxSteps}, settled, HalvedWidth{});
    delta = solved.x;
    // Unfinished and the bracket still wide: no root to trust. (Ended with no double left
    // between the bracket's ends, δ is one of them, within a unit of the root.)
    if (!solved.converged() && std::nextafter(solved.lo, solved.hi) < solved.hi)
      return {0.0, ExactGap::NoConvergence};
  }
  // Equal voltages come to δ = 0 here, and a voltage beyond the double range to a δ or chord
  // that is not finite: neither has a chord.
  const double chord = eq.dV / delta;
  if (!(delta > 0.0) || !std::isfinite(delta) || !std::isfinite(chord))
    return {0.0, ExactGap::OutOfRange};
  return {chord, ExactGap::None};
}

std::optional<ExactValue> ExactChordOf(const CellParameters& cell, const ChordPoint& before,
                                       const ChordPoint& after) {
  if (!before.held || !after.held) return std::nullopt;
  return ExactChordResistance(cell, before.V, after.V);
}

}  // namespace velkid
