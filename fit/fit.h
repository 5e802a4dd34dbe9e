// Fitting the single-diode model to a measured curve: S and T given, Jph, Rs, Rsh, Jo and n
// fitted (any of them may be held at a value), with standard errors, 95 % intervals and the
// correlation of the estimates.
//
// The residual is the current: the exact model's current at each measured voltage
// (ExactModel::CurrentAt) minus the measured current, unweighted. Source-measure units set or
// read the voltage far more precisely than the current they measure, so the error lies in the
// current; the model's current at a given voltage is exact to a few ulps, so the fit never sees
// solver noise. The least squares run in Eigen's Levenberg-Marquardt (a trust-region method),
// on Jph, Rs, the shunt's conductance 1/Rsh and the logarithms of Jo and n: a step that would
// leave the physical region (Rs < 0, 1/Rsh <= 0) reaches no curve and is refused as any step
// that raises the residual is, and Jo, n > 0 always; so the model stays physical without
// bounds in the solver.
//
// The uncertainties come from the Jacobian at the optimum in the natural parameters, scaled by
// the residual variance s^2 = SSR / (N - p). Where the linear 95 % interval of a positive
// parameter is poor (its half width above a fifth of the value, as for Jo on a short curve) it
// is replaced by the profile-likelihood interval: the values where the refitted SSR rises by the
// F(1, N - p) quantile times s^2. A fit that does not converge, or whose parameters the data do
// not determine (a singular Jacobian, or a profile interval without an end), is an error,
// never a result.
//
// No Qt here. Cancelling: the request's cancel flag is read before every iteration; the window
// sets it from another thread.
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
// Whether the fit takes a value held for the parameter (window units): Jph any finite number,
// Rs 0 or more, Rsh, Jo and n finite and above 0.
bool HeldValueInRange(FitParameter parameter, double value);

// The window's defaults for the two given parameters.
inline constexpr double kDefaultFitAreaCm2 = 0.5;
inline constexpr double kDefaultFitTemperatureK = 300.0;

struct FitRequest {
  double S = kDefaultFitAreaCm2;       // cm^2
  double T = kDefaultFitTemperatureK;  // K
  // A value held fixed, in the window's units (A/cm^2, Ohm, Ohm, A/cm^2, 1); a dark curve holds
  // Jph = 0.
  std::array<std::optional<double>, kFitParameterCount> fixed;
  MeasuredCurve curve;  // the points in the load convention, V and A
  // Read before every iteration; when it is true the fit ends with FitStatus::kCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

enum class FitStatus {
  kFitted,
  kBadRequest,       // S or T not positive and finite, a fixed value outside its range
  kTooFewPoints,     // no more points than fitted parameters
  kNoConvergence,    // the solver ended without meeting its tolerance
  kNotIdentifiable,  // the data do not determine the parameters (see FitResult::error)
  kCancelled,
};

struct FitEstimate {
  double value = 0.0;          // window units
  bool fixed = false;          // held at its value: standard error 0, interval [value, value]
  double standardError = 0.0;  // from the Jacobian, window units
  double low = 0.0;            // 95 % interval
  double high = 0.0;
  bool profiled = false;  // the interval is the profile-likelihood one
};

// Figures in SI units as in ExactFigures (V, A negative under light, W, V, A, fraction,
// fraction, Ohm, Ohm); none where the data do not reach the point (no point on or across V = 0,
// or I = 0), and Roc and Rsc none where the data do not determine them.
using MeasuredFigures = std::array<std::optional<double>, kExactFigureCount>;

struct FitResult {
  FitStatus status = FitStatus::kBadRequest;
  std::string error;    // when status != kFitted: what went wrong, in English
  CellParameters cell;  // S and T as given, the five as fitted (valid only when fitted)
  std::array<FitEstimate, kFitParameterCount> estimates;
  // Correlation of the estimates; rows and columns of fixed parameters are 0 but the diagonal 1.
  std::array<std::array<double, kFitParameterCount>, kFitParameterCount> correlation{};
  double rmsA = 0.0;  // root mean square of the current residuals, A
  std::size_t points = 0;
  int iterations = 0;  // of the main fit (the profiles' refits not counted)
  CurrentConvention convention = CurrentConvention::kLoad;  // the file's, as in the curve
  MeasuredFigures measured;       // from the data by local fits (MeasureCurveFigures)
  MeasuredFigures measuredError;  // their standard errors, where the local fits give one
  ExactFigures model;             // the fitted model's exact figures
  bool Fitted() const { return status == FitStatus::kFitted; }
};

FitResult FitCurve(const FitRequest& request);

// The measured curve's own figures by local fits, as the standard test method for I-V data
// finds them (S in cm^2 for Eta):
// - Isc from a straight line of I against V through the points with |V| within 5 % of the
//   largest |V| (10 %, then 20 %, while fewer than 5 points lie there); Voc likewise, V against
//   I, |I| within 5 % of the largest |I|. Where the points there lie on one side of the axis and
//   one lies on the axis (a sweep from 0 V, a last point at I = 0), that point is the figure.
// - Rsc = 1 / (dI/dV) and Roc = dV/dI from those lines' slopes, only where a slope is positive
//   and at least 3 standard errors; else none (never a negative resistance).
// - Pmax and Vmax at the maximum of a polynomial P(V) through the points within 2 % of the
//   largest power (5, 10, 20, then 30 % while fewer than 5 points lie there): of order 4, or
//   count - 2 with 5 or 6 points; a parabola through 4, the largest point itself with fewer or
//   when the maximum falls on the points' edge. Imax = -Pmax / Vmax; FF and Eta from those.
// Each figure's standard error comes from its points' scatter about the local fit (propagated to
// Imax, FF, Eta, Roc and Rsc); none where the fit has no degree of freedom left. A figure whose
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
