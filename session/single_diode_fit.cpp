/*
 * Fits the five SI parameters by handing the measured curve to the window's fit and translating in
 * both directions. FitSingleDiode first has SiFitRequestProblem check the request, then divides
 * the held values into the window's units and order, runs FitCurve and multiplies the estimates
 * back. Only a fit that succeeded goes on to the correlation, the n per cell and the figures,
 * whose currents take the sign convention the fit reports.
 */
#include "session/single_diode_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/scan/run.h"

namespace velkid {
namespace {

// The window fit's thermal voltage at the reference temperature, with the model's constants.
double ReferenceThermalVoltage() { return kBoltzmann * kSiFitReferenceK / kElementaryCharge; }

// From the window fit's unit to SI: Jph and Jo of 1 cm^2 are IL and I0; n is nNsVth / Vt.
double ScaleOf(std::size_t windowIndex) {
  // Only n changes size: values are divided by this factor on the way into the window fit and
  // multiplied by it on the way out. With about 0.02585 V at 300 K, a held nNsVth of 0.0517 V goes
  // in as an n of about 2.
  return windowIndex == FitIndex(FitParameter::n) ? ReferenceThermalVoltage() : 1.0;
}

FitEstimate Scaled(const FitEstimate& e, double scale) {
  FitEstimate s = e;
  s.value *= scale;
  s.standardError *= scale;
  if (s.low) *s.low *= scale;
  if (s.high) *s.high *= scale;
  return s;
}

bool IsFigureCurrent(std::size_t figure) {
  return figure == static_cast<std::size_t>(ExactFigure::Isc) ||
         figure == static_cast<std::size_t>(ExactFigure::Imax);
}

// The fit's figures (load sign) in the data's convention, without Eta.
template <class Present, class Value>
MeasuredFigures InDataConvention(const Present& present, const Value& value,
                                 CurrentConvention convention) {
  MeasuredFigures out;
  for (std::size_t k = 0; k < kExactFigureCount; ++k) {
    // The presence is asked before the value, because the measured side's value dereferences an
    // optional.
    if (!present(k) || k == static_cast<std::size_t>(ExactFigure::Eta)) continue;
    double v = value(k);
    // Subtracting from zero turns a current of 0 into +0, where a plain minus sign would give -0.
    if (IsFigureCurrent(k) && convention == CurrentConvention::kGenerator) v = 0.0 - v;
    out[k] = v;
  }
  return out;
}

}  // namespace

std::optional<SiFitProblem> SiFitRequestProblem(const SiFitRequest& request) {
  if (std::all_of(request.fixed.begin(), request.fixed.end(),
                  [](const std::optional<double>& v) { return v.has_value(); }))
    return SiFitProblem{SiFitProblemKind::kEveryParameterHeld};
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    if (!request.fixed[k]) continue;
    const double v = *request.fixed[k];
    // IL (0) and Rs (2) may be held at zero; I0, Rsh and nNsVth must be above it. NaN and infinity
    // are refused under the same two kinds.
    const bool fine = std::isfinite(v) && (k == 0 ? v >= 0.0 : k == 2 ? v >= 0.0 : v > 0.0);
    if (!fine)
      return SiFitProblem{
          k == 0 || k == 2 ? SiFitProblemKind::kHeldNegative : SiFitProblemKind::kHeldNotPositive,
          k};
  }
  if (request.cellsInSeries.has_value() != request.temperatureK.has_value())
    return SiFitProblem{SiFitProblemKind::kCellsWithoutTemperature};
  if (request.cellsInSeries &&
      !(std::isfinite(*request.cellsInSeries) && *request.cellsInSeries >= 1.0 &&
        std::floor(*request.cellsInSeries) == *request.cellsInSeries))
    return SiFitProblem{SiFitProblemKind::kCellsNotWhole};
  if (request.temperatureK && !(std::isfinite(*request.temperatureK) && *request.temperatureK > 0))
    return SiFitProblem{SiFitProblemKind::kTemperatureNotPositive};
  return std::nullopt;
}

SiFitResult FitSingleDiode(const SiFitRequest& request) {
  SiFitResult out;
  if (const std::optional<SiFitProblem> problem = SiFitRequestProblem(request)) {
    out.fit.status = FitStatus::kBadRequest;
    out.problem = problem;
    out.fit.convention = request.curve.fileConvention;
    out.fit.points = request.curve.points.size();
    return out;
  }
  FitRequest window;
  window.S = 1.0;
  window.T = kSiFitReferenceK;
  window.curve = request.curve;
  window.cancel = request.cancel;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const std::size_t w = kSiFitParameters[k].windowIndex;
    // k follows the SI order and w the window's: I0 is 1 here and 3 there.
    if (request.fixed[k]) window.fixed[w] = *request.fixed[k] / ScaleOf(w);
  }
  out.fit = FitCurve(window);
  if (!out.fit.Fitted()) return out;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const std::size_t w = kSiFitParameters[k].windowIndex;
    out.estimates[k] = Scaled(out.fit.estimates[w], ScaleOf(w));
    // A held value comes back as given, not scaled twice.
    if (request.fixed[k]) {
      out.estimates[k].value = *request.fixed[k];
      out.estimates[k].low = out.estimates[k].high = *request.fixed[k];
    }
    // Positive factors leave a correlation as it is, so rows and columns are only reordered: I0
    // with Rs, [1][2] here, is [3][1] in the window fit.
    for (std::size_t c = 0; c < kFitParameterCount; ++c)
      out.correlation[k][c] = out.fit.correlation[w][kSiFitParameters[c].windowIndex];
  }
  if (request.cellsInSeries) {
    // 60 cells at 298.15 K give about 1.5416 V, so an nNsVth of 1.6 V is an n of about 1.038 per
    // cell. The temperature can be dereferenced because the request check refuses cells without
    // one.
    const double perCellVt =
        *request.cellsInSeries * kCodataBoltzmann * *request.temperatureK / kCodataElementaryCharge;
    out.idealityPerCell = Scaled(out.estimates[4], 1.0 / perCellVt);
    if (request.fixed[4]) out.idealityPerCell->value = *request.fixed[4] / perCellVt;
  }
  const CurrentConvention convention = out.fit.convention;
  out.measured = InDataConvention([&](std::size_t k) { return out.fit.measured[k].has_value(); },
                                  [&](std::size_t k) { return *out.fit.measured[k]; }, convention);
  out.model =
      InDataConvention([&](std::size_t k) { return out.fit.model.values[k].exists(); },
                       [&](std::size_t k) { return out.fit.model.values[k].value; }, convention);
  return out;
}

}  // namespace velkid
