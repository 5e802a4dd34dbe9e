// The fit of a measured curve in the ecosystem's terms: the points in V and A, the five
// parameters photocurrent IL (A), saturation current I0 (A), series and shunt resistance (Ohm)
// and the modified ideality factor nNsVth (V) fitted directly, with no area, temperature or
// physical constants. It is the window's fit (fit/fit.h) run on a cell of 1 cm^2 at a fixed
// reference temperature, whose Jph, Jo and n are IL, I0 and nNsVth / Vt; the model's constants
// cancel out of nNsVth. Given the cells in series and the cells' temperature, n per cell is
// reported with the CODATA 2018 constants. No Qt here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "data/measured_curve.h"
#include "fit/fit.h"
#include "model/exact/exact_solution.h"
#include "output/parameter_units.h"
#include "output/si_fit_problem.h"

namespace velkid {

// The five fitted parameters in SI, in this order everywhere.
struct SiFitParameter {
  const char* name;
  const char* unit;
  std::size_t windowIndex;  // the window fit's parameter it comes from
};
static_assert(kSiParameterCount == kFitParameterCount);
inline constexpr std::array<SiFitParameter, kFitParameterCount> kSiFitParameters = {{
    {kSiParameterUnits[0].name, kSiParameterUnits[0].unit, 0},
    {kSiParameterUnits[1].name, kSiParameterUnits[1].unit, 3},
    {kSiParameterUnits[2].name, kSiParameterUnits[2].unit, 1},
    {kSiParameterUnits[3].name, kSiParameterUnits[3].unit, 2},
    {kSiParameterUnits[4].name, kSiParameterUnits[4].unit, 4},
}};

// CODATA 2018 (exact in the SI since 2019): what n per cell is converted with. START and the
// window's fit keep the window's own constants (model/scan/run.h).
inline constexpr double kCodataBoltzmann = 1.380649e-23;            // J/K
inline constexpr double kCodataElementaryCharge = 1.602176634e-19;  // C

// The reference temperature of the window fit that the SI fit runs (K); its thermal voltage
// (k/q)·T with the model's constants is what nNsVth is n times.
inline constexpr double kSiFitReferenceK = 300.0;

struct SiFitRequest {
  MeasuredCurve curve;  // the points in the load convention, V and A (data/measured_curve.h)
  // Held values in SI units, by kSiFitParameters' order.
  std::array<std::optional<double>, kFitParameterCount> fixed;
  // For n per cell: both or neither.
  std::optional<double> cellsInSeries;
  std::optional<double> temperatureK;
  const std::atomic<bool>* cancel = nullptr;
};

struct SiFitResult {
  FitResult fit;  // the window fit as it ran (status, refusal, correlation, rms, points, ...)
  std::optional<SiFitProblem> problem;  // a request the fit does not run (SiFitRequestProblem)
  // By kSiFitParameters' order: values, standard errors and intervals in SI units; the
  // correlation's rows and columns in this order.
  std::array<FitEstimate, kFitParameterCount> estimates;
  std::array<std::array<double, kFitParameterCount>, kFitParameterCount> correlation{};
  // n per cell (with its interval), when the cells in series and a temperature were given.
  std::optional<FitEstimate> idealityPerCell;
  // The figures in SI (V, A, W, V, A, fraction, -, Ohm, Ohm) and the data's convention (the
  // currents' sign as the data's); Eta is none (there is no area).
  MeasuredFigures measured;
  MeasuredFigures model;
  bool Fitted() const { return fit.Fitted(); }
};

// A problem with the request that no curve changes (a held value or the cells' count or
// temperature out of range), or none; output/si_fit_problem.h words it.
std::optional<SiFitProblem> SiFitRequestProblem(const SiFitRequest& request);

SiFitResult FitSingleDiode(const SiFitRequest& request);

}  // namespace velkid
