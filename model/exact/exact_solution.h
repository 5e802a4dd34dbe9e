// The model's own answer, beside the scan: the single-diode equation that the scan scans,
//
//   I = I0·(exp(q·(V − Rs·I)/(n·k·T)) − 1) − Jph·S + (V − Rs·I)/Rsh,   I0 = Jo·S,
//
// solved to full double precision with the same constants q and k and the same sign (the
// current is negative under light at 0 V). Double arithmetic first, no trapping environment,
// with an error bound for every figure; where a bound is above a few units in the last place
// (light and diode currents that cancel, in a cell limited by its series resistance) or none
// can be had, the figures are solved again in double-double (model/exact/exact_double_double.h)
// where its 106 bits cover the bound, and with MPFR (model/exact/exact_precise.h) elsewhere. A
// value that leaves the double range is reported as a gap, never as inf or NaN.
//
// Method. The curve is walked along the junction voltage Vj = V − Rs·I in units of the thermal
// voltage Vt = n·k·T/q, x = Vj/Vt, where both current and voltage are explicit:
//   I(x) = I0·expm1(x) − Jph·S + (Vt/Rsh)·x,   V(x) = Vt·x + Rs·I(x),
// both strictly increasing in x. Each figure is a root in x. A Lambert-W closed form (in its
// logarithmic form when the argument of W would overflow) gives the start, and a safeguarded
// Newton iteration on the monotone residual, kept inside a sign bracket with bisection as its
// fallback, polishes it; every loop has a fixed iteration bound.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "model/exact/junction.h"
#include "model/figure.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/run.h"

namespace velkid {

// Why a figure has no value.
enum class ExactGap {
  None,             // the figure exists; its value is valid
  Refused,          // the parameters fail START's own validation (S, T, Rsh > 0, Rs >= 0)
  NoForwardDiode,   // n <= 0 or Jo < 0: the diode does not rise with voltage, the curve is not one
  NoPower,          // Jph·S <= 0: no open circuit above 0 V, so no power quadrant
  OutOfRange,       // the value (or, for the whole cell, Jph·S, Jo·S, n·k·T/q or its ratio to
                    // Rsh) lies outside the double range
  BeyondPrecision,  // two working precisions of the precise path, up to 8,192 bits, still give
                    // different doubles (not met on any tested cell)
  NoConvergence,    // the bounded iteration ended without a root (not met on any tested cell)
};

struct ExactValue {
  double value = 0.0;  // meaningful only when gap == None
  ExactGap gap = ExactGap::None;
  bool exists() const { return gap == ExactGap::None; }
};

// The nine figures are those of model/figure.h, in its order.
using ExactFigure = Figure;
inline constexpr std::size_t kExactFigureCount = kFigureCount;

// The arithmetic of a tier of the exact solver: double (this file), double-double
// (model/exact/exact_double_double.h) or MPFR (model/exact/exact_precise.h). Each tier gives the
// figures or says it cannot be sure of them; the next one then solves the cell again. The figures
// are the same whichever tier gives them; the tier is for tests and benchmarks.
enum class ExactTier { Double, DoubleDouble, Precise };

// In SI units: V, A, W (positive), V, A (negative under light), fraction, fraction (Pmax over
// 0.1 W/cm^2 · S), Ω (dV/dI at I = 0), Ω (dV/dI at V = 0).
struct ExactFigures {
  std::array<ExactValue, kExactFigureCount> values;
  ExactTier tier = ExactTier::Double;  // the tier that gave them
  const ExactValue& operator[](ExactFigure f) const { return values[static_cast<std::size_t>(f)]; }
  ExactValue& operator[](ExactFigure f) { return values[static_cast<std::size_t>(f)]; }
};

// Voc, Isc and the maximum power point alone, as ExactModel::Figures() gives them.
struct ExactPowerFigures {
  ExactValue Voc, Isc, Pmax, Vmax, Imax;
  ExactTier tier = ExactTier::Double;
};

class ExactModel {
 public:
  explicit ExactModel(const CellParameters& cell);

  // ExactGap::None when the model has one increasing curve for these parameters.
  ExactGap Validity() const { return validity_; }

  // The current at the terminal voltage V (A), and the terminal voltage at the current I (V).
  ExactValue CurrentAt(double V) const;
  ExactValue VoltageAt(double I) const;
  // The current at V to within toleranceA (A), for a fit whose residuals need no more: the
  // double arithmetic's root wherever its rounding bound stays within toleranceA, the correctly
  // rounded current (as CurrentAt) elsewhere. CurrentWithin(V, 0.0) is CurrentAt(V).
  ExactValue CurrentWithin(double V, double toleranceA) const;
  // CurrentAt and VoltageAt with each root taken where Newton's step falls below its last digit,
  // as PowerFigures() takes its roots: the same bounds, perhaps another last digit than
  // CurrentAt's, at a fraction of the cost. (At V = 0 and I = 0 they solve as at any point; a
  // caller that wants Isc and Voc there takes them from PowerFigures.)
  ExactValue QuickCurrentAt(double V) const { return CurrentOf(V, 0.0, true); }
  ExactValue QuickVoltageAt(double I) const { return VoltageOf(I, true); }

  // The nine figures, and the arithmetic that gave them (ExactFigures::tier).
  ExactFigures Figures() const;
  // Voc, Isc, Pmax, Vmax and Imax to the same contract, for a caller that uses neither slope:
  // Roc and Rsc are not bounded, so their last digits (Rsc's without a shunt is Vt over the
  // diode's tiny current at short circuit, whose relative digits the root's last digit holds)
  // do not send the cell to the next tier. Each root is taken where Newton's step falls below
  // its last digit, where Figures() bisects on to the neighbouring doubles: the five may differ
  // from Figures()' in their last digits, within the same bounds, at a third of the cost.
  ExactPowerFigures PowerFigures() const;

  // The exact currents (A) at the given voltages; a point outside the double range is a gap.
  void Curve(std::span<const double> voltages, std::span<ExactValue> currents) const;

 private:
  struct Root {
    double x;
    ExactGap gap;
  };
  struct Terms {
    double I, dI, d2I;     // I(x) and its derivatives in x
    double carried = 0.0;  // a bound on the error of terms carried from a nearby x, A
  };
  struct Bounded {
    double value, error;  // a value and a bound on its rounding error
  };
  struct MaxPower {
    Bounded Pmax, Vmax, Imax;
  };
  // The double tier's figures, or (figures empty) the roots it found and its worst relative
  // bound (NaN where none holds), with the MPFR precision that bound asks for.
  struct DoubleTier;
  // powerOnly (PowerFigures): Roc and Rsc given unbounded, and each root taken where Newton's
  // step falls below its last digit (stallIsRoot below).
  DoubleTier DoubleFigures(bool powerOnly) const;
  ExactFigures FiguresOf(bool powerOnly) const;
  Terms CurrentTerms(double x) const;
  double CurrentRoundingA(double x, const Terms& t) const;
  // The root's error bound, from the terms at x and the target current I (voltage V).
  double RootErrorOfCurrent(double x, const Terms& t, double I) const;
  double RootErrorOfVoltage(double x, const Terms& t, double V) const;
  Bounded DiodeAtRoot(double x, double xError, const Terms& t, double I, double currentError) const;
  Bounded SlopeAtRoot(const Bounded& diode) const;
  MaxPower MaxPowerAt(double x) const;
  bool PointResolved(double error, double value) const;
  // A point from double arithmetic (value, error bound), or from the next tier that resolves it.
  template <class DoubleDouble, class Precise>
  ExactValue Point(double value, double error, const DoubleDouble& doubleDouble,
                   const Precise& precise) const;
  // The junction model (model/exact/junction.h) in double, and I(x) in it with the diode's
  // terms formed as the double tier forms them.
  Junction<double> Model() const { return {IL_, I0_, Rs_, Vt_, GVt_, kIncidentPower * S_}; }
  JunctionTerms<double> At(double x) const;
  double VoltageOfX(double x, double I) const { return Model().Voltage(x, I); }

  // With stallIsRoot, an iterate whose Newton step falls below its last digit is the root, to
  // the last digit of the bounds; without, the iteration bisects on from it to the neighbouring
  // doubles (tens of steps, and in the last digit perhaps another double, which the fits and
  // listings have kept).
  ExactValue CurrentOf(double V, double toleranceA, bool stallIsRoot) const;
  ExactValue VoltageOf(double I, bool stallIsRoot) const;
  Root SolveCurrent(double I, bool stallIsRoot = false) const;  // x where I(x) = I
  // x where V(x) = V; with rootTerms, also I(x) and its derivatives there.
  Root SolveVoltage(double V, Terms* rootTerms = nullptr, bool stallIsRoot = false) const;
  Root SolveMaxPower(double xsc, double xoc, bool stallIsRoot = false) const;
  double StartForCurrent(double I) const;
  double StartForVoltage(double V) const;

  double Rs_ = 0.0;
  double G_ = 0.0;   // 1/Rsh, S
  double IL_ = 0.0;  // Jph·S, A
  double I0_ = 0.0;  // Jo·S, A
  double lnI0_ = 0.0;
  double lnKCurrent_ = 0.0;  // ln(I0/(G·Vt)), of the Lambert-W start for V(I)
  double lnKVoltage_ = 0.0;  // ln(Rs·I0/(Vt·(1 + Rs·G))), of the start for I(V)
  double Vt_ = 0.0;          // n·k·T/q, V
  double GVt_ = 0.0;         // G·Vt, A
  double S_ = 0.0;
  CellParameters cell_;                  // for the precise path
  bool constantsInexact_ = false;        // IL, I0, 1/Rsh, Vt or G·Vt below the normal doubles
  bool constantsBeyondDoubles_ = false;  // one of them infinite, or 0 for a Vt or G·Vt above 0
  ExactGap validity_ = ExactGap::None;
};

// The exact curve on the sweep's voltages: kFirstVoltage to kVoltageBound by kVoltageStep
// (-0.2 V to 1.6 V by 1 mV), both ends included. The sweep adds its step at extended precision
// and stores each sum, so its voltages drift from whole millivolts in their last digits (its
// last lies just below the bound); the exact curve takes each voltage as a whole number of steps
// divided by the steps per volt, the double nearest to that many millivolts:
// ExactCurveVoltage(0) -> -0.2, ExactCurveVoltage(300) -> 0.1, ExactCurveVoltage(1800) -> 1.6.
constexpr double NearestWhole(double x) {
  return static_cast<double>(static_cast<long long>(x < 0.0 ? x - 0.5 : x + 0.5));
}
inline constexpr double kVoltageStepsPerVolt = NearestWhole(1.0 / kVoltageStep);  // 1000
inline constexpr double kFirstVoltageSteps =
    NearestWhole(kFirstVoltage * kVoltageStepsPerVolt);  // -200
inline constexpr double kVoltageBoundSteps =
    NearestWhole(kVoltageBound * kVoltageStepsPerVolt);  // 1600
inline constexpr std::size_t kExactCurvePoints =
    static_cast<std::size_t>(kVoltageBoundSteps - kFirstVoltageSteps) + 1;
constexpr double ExactCurveVoltage(std::size_t index) {
  return (static_cast<double>(index) + kFirstVoltageSteps) / kVoltageStepsPerVolt;
}
// Whole steps reproduce the sweep's constants exactly: the step, the first voltage and the bound.
static_assert(1.0 / kVoltageStepsPerVolt == kVoltageStep);
static_assert(ExactCurveVoltage(0) == kFirstVoltage);
static_assert(ExactCurveVoltage(kExactCurvePoints - 1) == kVoltageBound);

}  // namespace velkid
