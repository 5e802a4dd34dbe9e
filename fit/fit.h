// Fitting the single-diode model to measured curves: S and T given, Jph, Rs, Rsh, Jo and n
// fitted (any of them may be held at a value), with standard errors, 95 % intervals (one-sided
// where the data bound a parameter on one side only), the correlation of the estimates, and the
// noise the residuals show.
//
// The residual is the current: the exact model's current at each measured voltage
// (ExactModel::CurrentAt) minus the measured current. The least squares run in Eigen's
// Levenberg-Marquardt on Jph, Rs, the shunt's conductance 1/Rsh and the logarithms of Jo and n; a
// step that would leave the physical region (Rs < 0, 1/Rsh <= 0) is refused like a step that
// raises the residual, so the model stays physical without bounds in the solver.
//
// The noise is looked at before its variance is trusted (fit/fit_noise.cpp): gross outliers are
// flagged and left out, a spread that grows with the current or with the curve's slope (an error
// in the voltage reading) gives effective-variance weights, and a correlation along the sweep (a
// lamp's drift) an AR(1) error model fitted by generalised least squares. The intervals come from
// the covariance of that estimator; where the linear interval of a parameter is poor, from the
// profile of the (weighted, whitened) sum of squares, and an end the profile never reaches is
// open. A best fit on a physical bound (Rs = 0) is reported on the bound.
//
// No Qt and no texts here: outcomes are kinds and numbers that the faces word. Cancelling: the
// request's cancel flag is read before every iteration and within every long evaluation; the
// window and Python set it from another thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/measured_curve.h"
#include "model/exact/exact_solution.h"
#include "model/parameters/cell_parameters.h"

namespace velkid {

// The five fitted parameters, in this order everywhere (values, rows of the correlation).
enum class FitParameter { Jph, Rs, Rsh, Jo, n };
inline constexpr std::size_t kFitParameterCount = 5;
inline constexpr std::array<const char*, kFitParameterCount> kFitParameterNames = {
    "Jph", "Rs", "Rsh", "Jo", "n"};
constexpr std::size_t FitIndex(FitParameter p) { return static_cast<std::size_t>(p); }
std::optional<FitParameter> FitParameterFromName(const std::string& name);

// The window's defaults for the two given parameters.
inline constexpr double kDefaultFitAreaCm2 = 0.5;
inline constexpr double kDefaultFitTemperatureK = 300.0;

struct FitRequest {
  double S = kDefaultFitAreaCm2;       // cm^2
  double T = kDefaultFitTemperatureK;  // K
  // A value held fixed, in the window's units (A/cm^2, Ohm, Ohm, A/cm^2, 1); a dark curve holds
  // Jph = 0.
  std::array<std::optional<double>, kFitParameterCount> fixed;
  MeasuredCurve curve;  // the points in the load convention, V and A, in the sweep's order
  // A joint fit: further curves of the same device, fitted with the first as one data set.
  std::vector<MeasuredCurve> moreCurves;
  // kSameParameters: every curve has the same five parameters (repeated sweeps). kOwnJph: Rs,
  // Rsh, Jo and n are shared and each curve has its own Jph (light levels, dark curves among
  // them); Jph held holds every curve's.
  enum class Joint { kSameParameters, kOwnJph } joint = Joint::kSameParameters;
  // Take the noise as independent and of one spread without looking (ordinary least squares on
  // every point): the plain intervals, for comparison.
  bool plainNoise = false;
  // Read before every iteration; when it is true the fit ends with FitStatus::kCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

enum class FitStatus {
  kFitted,
  kBadRequest,       // S or T not positive and finite, a fixed value outside its range
  kTooFewPoints,     // no more points than fitted parameters
  kNoConvergence,    // the solver ended without meeting its tolerance
  kNotIdentifiable,  // the points show no diode (FitRefusal says which way)
  kCancelled,
};

// Why a fit gave no result; the faces word it.
enum class FitRefusalKind {
  kNone,
  kAreaNotPositive,         // S not a positive finite number
  kTemperatureNotPositive,  // T not a positive finite number
  kHeldOutOfRange,          // parameter: its held value outside its range
  kEveryParameterHeld,
  kAllVoltagesEqual,
  kTooFewPoints,  // points, needed
  kEveryCurrentZero,
  kNoDiode,           // no (n, Rs) gives the points a diode with Jo > 0
  kNoConvergence,     // the least squares did not converge
  kNoCurveAtOptimum,  // the model has no current at some point of the solver's end
  kCancelled,
};
struct FitRefusal {
  FitRefusalKind kind = FitRefusalKind::kNone;
  std::optional<FitParameter> parameter;  // kHeldOutOfRange
  std::size_t points = 0, needed = 0;     // kTooFewPoints
};
// Whether a held value lies in its parameter's range (Jph any number, Rs >= 0, the others > 0).
bool HeldValueInRange(FitParameter parameter, double value);
// The request's own faults (S, T, held values), found before any data are read; kNone if none.
FitRefusal RequestRefusal(double S, double T,
                          const std::array<std::optional<double>, kFitParameterCount>& fixed);

// How far the data determine a parameter.
enum class FitDetermination {
  kTwoSided,      // a closed 95 % interval
  kBoundedBelow,  // the data bound it from below only: the interval is [low, open)
  kBoundedAbove,  // from above only: (open, high]
  kOnBound,       // the best fit lies on a physical bound (Rs = 0): [bound, high]
  kUndetermined,  // neither end: the data do not tell it apart from the others
};

struct FitEstimate {
  double value = 0.0;  // window units
  bool fixed = false;  // held at its value: standard error 0, interval [value, value]
  // From the estimator's covariance, window units; infinite where the data do not determine it.
  double standardError = 0.0;
  std::optional<double> low, high;  // the 95 % interval; an open end is empty
  bool profiled = false;            // the interval is the profile's
  FitDetermination determination = FitDetermination::kTwoSided;
  bool OneSided() const { return determination != FitDetermination::kTwoSided; }
};

// The noise the residuals showed, and how the intervals account for it.
enum class FitIntervalMethod {
  kPlain,           // independent noise of one spread: ordinary least squares
  kWeighted,        // a spread that varies: effective-variance weights
  kAr1Gls,          // correlated along the sweep: AR(1) generalised least squares
  kWeightedAr1Gls,  // both
};
struct FitNoise {
  // The lag-one correlation of the (weighted) residuals along the sweep, its test statistic
  // (r1 sqrt(N), about N(0, 1) for independent noise) and whether it was found; the AR(1)
  // coefficient the intervals use (0 when none).
  double lagOneCorrelation = 0.0, lagOneStatistic = 0.0;
  bool correlated = false;
  // The correlated error model: a drift along the sweep, AR(1) with this coefficient (0 when
  // none), carrying this share of the noise's variance; the rest independent.
  double ar1 = 0.0, driftShare = 0.0;
  // The spread: the test statistic of a spread that varies along the curve (the likelihood ratio
  // of the spread's model, a constant, the current's square, the slope's times the voltage's
  // square and the slope's square, against one spread; about chi^2(3) for a constant spread),
  // and which grow it.
  double spreadStatistic = 0.0;
  bool spreadGrowsWithCurrent = false;  // an error proportional to the reading
  bool voltageError = false;            // an error in the voltage, seen through the slope
  // The spread of the noise at the largest |I| against its spread at the smallest (1: constant).
  double spreadRatio = 1.0;
  // Gross outliers, flagged and left out of the fit: their lines (of their file) and curves.
  std::vector<std::size_t> outlierLines, outlierCurves;
  FitIntervalMethod method = FitIntervalMethod::kPlain;
};

// Figures in SI units as in ExactFigures (V, A negative under light, W, V, A, fraction,
// fraction, Ohm, Ohm); none where the data do not reach the point (no point on or across V = 0,
// or I = 0), and Roc and Rsc none where the data do not determine them.
using MeasuredFigures = std::array<std::optional<double>, kExactFigureCount>;

struct FitResult {
  FitStatus status = FitStatus::kBadRequest;
  FitRefusal refusal;   // when status != kFitted: why
  CellParameters cell;  // S and T as given, the five as fitted (valid only when fitted)
  std::array<FitEstimate, kFitParameterCount> estimates;
  // A joint fit with its own Jph for each curve: each curve's Jph (the first is estimates[Jph]).
  std::vector<FitEstimate> curveJph;
  std::size_t curves = 1;  // the curves fitted together
  FitNoise noise;
  // Correlation of the estimates; rows and columns of fixed parameters are 0 but the diagonal 1.
  std::array<std::array<double, kFitParameterCount>, kFitParameterCount> correlation{};
  double rmsA = 0.0;       // root mean square of the current residuals (outliers left out), A
  std::size_t points = 0;  // of every curve, outliers included
  int iterations = 0;      // of the main fit (the profiles' refits not counted)
  CurrentConvention convention = CurrentConvention::kLoad;  // the file's, as in the curve
  MeasuredFigures measured;       // from the (first) curve by local fits (MeasureCurveFigures)
  MeasuredFigures measuredError;  // their standard errors, where the local fits give one
  ExactFigures model;             // the fitted model's exact figures
  bool Fitted() const { return status == FitStatus::kFitted; }
};

FitResult FitCurve(const FitRequest& request);

// The measured curve's own figures by local fits, as the standard test method for I-V data
// finds them (S in cm^2 for Eta):
// - Isc from a local fit of I against V through the points with |V| within 1 % of the largest
//   |V| (2, 5, 10, then 20 % while fewer than 5 points lie there, or fewer than 2 on a side of
//   V = 0 that the data have). Voc where the local fit of I against V near I = 0 reaches I = 0:
//   through the points with |I| within 1 % of the largest |I| (likewise widened), or, where even
//   20 % holds too few (near Voc the current changes fast), the points nearest the crossing in
//   voltage, at least 5 and 2 on each side. The local fit is a line, or a polynomial of order 2
//   or 3 where the curvature shows (its highest coefficient at least 3 standard errors). Where
//   the points lie on one side of the axis and one lies on it (a sweep from 0 V, a last point at
//   I = 0), that point is the figure; where the data neither reach nor cross it, none.
// - Rsc = 1 / (dI/dV) and Roc = 1 / (dI/dV) from such fits (a cubic where the points allow)
//   through the points within 5 % (10, then 20 %), at least 7 near Voc, only where a slope is
//   positive and at least 3 standard errors; Roc only where the data cross I = 0 and its points
//   lie within 10 % of the voltage scale; else none (never a negative resistance).
// - Pmax and Vmax at the maximum of a polynomial P(V) through the points within 2 % of the
//   largest power (5, 10, 20, then 30 % while fewer than 5 points lie there): of order 4, or
//   count - 2 with 5 or 6 points; a parabola through 4, the largest point itself with fewer or
//   when the maximum falls on the points' edge. Imax = -Pmax / Vmax; FF and Eta from those.
// Each figure's standard error comes from its points' scatter about the local fit, or from the
// current's noise along the whole curve where that is larger (the median distance of the points
// from their neighbours' chords; a handful of points guesses it poorly), propagated to Imax,
// FF, Eta, Roc and Rsc; none where the fit has no degree of freedom left. A figure whose
// point the data do not reach stays empty.
struct MeasuredFigureSet {
  MeasuredFigures value;
  MeasuredFigures standardError;
  // dV/dI of the line at I = 0 where it is positive, determined or not: a scale for the fit's
  // starts, never reported.
  std::optional<double> openCircuitSlopeOhm;
};
MeasuredFigureSet MeasureCurveFigures(const std::vector<MeasuredPoint>& points, double S);
// The values alone.
MeasuredFigures MeasuredCurveFigures(const std::vector<MeasuredPoint>& points, double S);

}  // namespace velkid
