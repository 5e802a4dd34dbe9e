// The exact solver's precise path: the same equation, roots and figures as ExactModel, carried
// out with MPFR at a working precision chosen for the cell, for the cells whose figures double
// arithmetic cannot resolve (light and diode currents that cancel, a cell limited by its series
// resistance with Rs·Jph·S thousands of thermal voltages). The inputs are taken exactly
// (Vt = n·k·T/q, I0 = Jo·S, IL = Jph·S at the working precision), and each figure is rounded to
// the nearest double once, at the end.
#pragma once

#include "model/cell_parameters.h"
#include "model/exact_solution.h"

namespace velkid {

// Where the double solve put the roots (junction voltage in thermal voltages): the starts of the
// precise Newton iterations, which then need two or three steps.
struct ExactRootStarts {
  double xoc = 0.0;  // I(x) = 0
  double xsc = 0.0;  // V(x) = 0
  double xmp = 0.0;  // dP/dx = 0
};

// The working precision, in bits, that resolves a figure whose double evaluation has the given
// relative error bound: 64 bits beyond the digits that the cancellation takes, at least 128.
// PreciseBitsFor(1e-16) -> 128, PreciseBitsFor(1e-3) -> 156, PreciseBitsFor(inf) -> 256.
inline constexpr int kMinPreciseBits = 128;
inline constexpr int kMaxPreciseBits = 8192;
inline constexpr int kUnboundedBits = 256;
int PreciseBitsFor(double relativeErrorBound);

// The nine figures at `bits` of working precision, for a model whose Validity() is None and
// whose open and short circuit exist as doubles. A figure whose value lies beyond the double
// range is OutOfRange; the power figures are NoPower where the double solve found none.
ExactFigures PreciseFigures(const CellParameters& cell, const ExactRootStarts& starts, int bits,
                            bool power);

// One point of the curve at `bits` of working precision: the current at the terminal voltage V,
// and the terminal voltage at the current I, from the double root xStart.
ExactValue PreciseCurrentAt(const CellParameters& cell, double V, double xStart, int bits);
ExactValue PreciseVoltageAt(const CellParameters& cell, double I, double xStart, int bits);

}  // namespace velkid
