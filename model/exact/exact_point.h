// A curve point of the exact solver's double tier finished with compensated arithmetic: from the
// double root x of the curve's equation, one Newton step whose residual is formed with the
// products' and sums' rounding errors kept (fma and TwoSum), so that the point is no longer
// limited by x's own last digit nor by the cancellation of the terms of I(x). What remains is
// the error of exp itself, which moves the point by at most one unit of the diode's current
// seen through the curve's slope. The solver takes the point where its bound is within the last
// few digits, before it solves the point again in double-double; where the diode's current
// dominates a current near 0 (close to the open circuit) the bound says so and that tier takes
// it.
#pragma once

#include <optional>

namespace velkid {

// The model's constants as the double tier holds them. Vt and Rs are exact (the inputs), IL and
// I0 exact products, GVt is G·Vt rounded (used in slopes only), Rsh the shunt itself (inf for
// none): the shunt's current Vt·x/Rsh is formed from it to double-double.
struct PointModel {
  double IL, I0, Rs, Rsh, Vt, GVt;
};

struct BoundedPoint {
  double value, error;  // the point and a bound on its distance from the exact answer
};

// The current at the terminal voltage V from the double root x of V(x) = V; the voltage at the
// current I from the double root x of I(x) = I. Nothing where x or a term lies outside the
// range the bound covers (|x| >= 700, a constant or term beyond 2^±500).
std::optional<BoundedPoint> CompensatedCurrentAt(const PointModel& m, double V, double x);
std::optional<BoundedPoint> CompensatedVoltageAt(const PointModel& m, double I, double x);

}  // namespace velkid
