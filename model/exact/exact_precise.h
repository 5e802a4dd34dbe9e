// The exact solver's precise path: the same equation, roots and figures as ExactModel, carried
// out with MPFR at a working precision chosen for the cell, for the cells whose figures double
// arithmetic cannot resolve (light and diode currents that cancel, a cell limited by its series
// resistance with Rs·Jph·S thousands of thermal voltages). The inputs are taken exactly
// (Vt = n·k·T/q, I0 = Jo·S, IL = Jph·S at the working precision), and each figure is rounded to
// the nearest double once, at the end.
#pragma once

#include <limits>

#include "model/exact/exact_solution.h"
#include "model/parameters/cell_parameters.h"

namespace velkid {

// Where the double solve put the roots (junction voltage in thermal voltages): the starts of the
// precise Newton iterations, which then need two or three steps. A root that the double solve
// did not find (a constant or an intermediate beyond the double range) is NaN here: the precise
// path searches it from x = 0 outward.
struct ExactRootStarts {
  double xoc = std::numeric_limits<double>::quiet_NaN();  // I(x) = 0
  double xsc = std::numeric_limits<double>::quiet_NaN();  // V(x) = 0
  double xmp = std::numeric_limits<double>::quiet_NaN();  // dP/dx = 0
};

// The working precision, in bits, that resolves a figure whose double evaluation has the given
// relative error bound: 64 bits beyond the digits that the cancellation takes, at least 128.
// Without a bound (infinite or NaN: an estimate that overflowed, or constants beyond the double
// range) the precision is unknown: kUnknownBits.
// PreciseBitsFor(1e-16) -> 128, PreciseBitsFor(1e-3) -> 160, PreciseBitsFor(1e300) -> 1166,
// PreciseBitsFor(inf) -> kUnknownBits.
inline constexpr int kMinPreciseBits = 128;
inline constexpr int kMaxPreciseBits = 8192;
inline constexpr int kUnknownBits = 0;
int PreciseBitsFor(double relativeErrorBound);

// The nine figures at `bits` of working precision, for a model of one increasing curve (S, T,
// Rsh > 0, Rs >= 0, n > 0, Jo >= 0, all finite). A figure whose value lies beyond the double
// range is OutOfRange; the power figures are NoPower for Jph <= 0. With kUnknownBits the cell is
// solved at 256 bits and again at twice the precision until two precisions give the same
// doubles (up to kMaxPreciseBits); a figure on which the last two still differ is
// BeyondPrecision.
ExactFigures PreciseFigures(const CellParameters& cell, const ExactRootStarts& starts, int bits);

// One point of the curve at `bits` of working precision (or kUnknownBits, as above): the current
// at the terminal voltage V, and the terminal voltage at the current I, from the double root
// xStart (NaN: searched from 0).
ExactValue PreciseCurrentAt(const CellParameters& cell, double V, double xStart, int bits);
ExactValue PreciseVoltageAt(const CellParameters& cell, double I, double xStart, int bits);

}  // namespace velkid
