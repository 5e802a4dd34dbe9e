// The exact chord resistance between two points of the curve, the counterpart of the scan's Roc
// and Rsc: the scan divides the voltage between two listed points by the difference of their
// scanned currents, and the chord here divides the same voltage difference by the model's exact
// current difference at the same two voltages,
//
//   R = (V2 − V1) / (I(V2) − I(V1)).
//
// The slope dV/dI of ExactModel::Figures() is another quantity (the chord's limit as its points
// close in); set beside the scan's chord it shows the scan's step, not its error.
#pragma once

#include <optional>

#include "model/exact/exact_solution.h"
#include "model/figures.h"
#include "model/parameters/cell_parameters.h"

namespace velkid {

// The exact chord (Ω) through the voltages V1 and V2, in either order (none when they are equal
// or one is not finite).
//
// The current difference is solved as its own root, not as the difference of two solved
// currents, which would cancel: with x the junction voltage over Vt and δ = I(V2) − I(V1),
//   δ = I0·e^x1·expm1(d) + (Vt/Rsh)·d,   d = x2 − x1 = (V2 − V1 − Rs·δ)/Vt,
// a convex decreasing residual in δ with its root between 0 and (V2 − V1)/Rs, polished by a
// safeguarded Newton iteration (bisection as its fallback, a fixed bound on the steps). Only
// I(V1) comes from ExactModel; its error enters δ through e^x1 alone.
// Example: the defaults' Rsc chord through -0.001 V and 0.001 V is 50009.966600... Ω.
ExactValue ExactChordResistance(const CellParameters& cell, double V1, double V2);

// The exact chord through the two points of a scan's chord pair; none unless both are held.
std::optional<ExactValue> ExactChordOf(const CellParameters& cell, const ChordPoint& before,
                                       const ChordPoint& after);

}  // namespace velkid
