// The exact solver's middle tier: the figures of a cell solved again in double-double
// arithmetic (a pair of doubles, about 106 bits), for the cells whose double bounds are above
// the last few digits but whose cancellation leaves double-double far more digits than a double
// holds. It costs a few double solves, where the precise path (model/exact/exact_precise.h) costs
// MPFR's; each figure is rounded to the nearest double once, at the end.
#pragma once

#include <limits>
#include <optional>

#include "model/exact/exact_precise.h"
#include "model/exact/exact_solution.h"
#include "model/parameters/cell_parameters.h"

namespace velkid {

// The largest relative error bound of a double evaluation that double-double resolves: it loses
// at most 26 bits to the cancellation, and its own roundings, a few units of 2^-104 an
// operation, leave the figure more than 20 bits beyond a double's last digit.
inline constexpr double kDoubleDoubleRelative = 0x1p26 * std::numeric_limits<double>::epsilon();

// The nine figures of a cell with light (Jph·S > 0) from the double roots `starts` (all three
// found), or nothing where the tier cannot give them: a constant below 2^-500, whose products'
// low halves would fall into the denormals, or a Newton iteration that does not settle within its
// few steps. The precise path takes those.
std::optional<ExactFigures> DoubleDoubleFigures(const CellParameters& cell,
                                                const ExactRootStarts& starts);

// One point of the curve from the double root xStart (its bound within kDoubleDoubleRelative):
// the current at the terminal voltage V, or the voltage at the current I, rounded to the nearest
// double once; nothing where the constants leave the tier's range or Newton does not settle
// (a root at x = 0 itself, where no step is small beside x), for MPFR to take.
std::optional<double> DoubleDoubleCurrentAt(const CellParameters& cell, double V, double xStart);
std::optional<double> DoubleDoubleVoltageAt(const CellParameters& cell, double I, double xStart);

}  // namespace velkid
