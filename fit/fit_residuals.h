// The residuals of a fitted result: each measured point beside the fitted model's current at its
// voltage, for the result dialog's plot and the saved report. Measured minus model, in amperes
// (the load convention, as the curve holds the points); the points the fit left out as outliers
// flagged. No texts here.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "fit/fit.h"

namespace velkid {

struct FitResidual {
  std::size_t curve = 0;  // 0 for the request's curve, 1.. for its moreCurves
  std::size_t line = 0;   // the file's line the point came from
  double V = 0.0;         // V
  double I = 0.0;         // measured, A
  // The model's current at V and I - model (A); none where the model has no current there.
  std::optional<double> model, residual;
  bool outlier = false;  // flagged by the fit and left out of it
};

// Every point of the request's curves, in their order (the first curve, then the others), with
// the fitted model's current: each curve's own Jph where the fit gave one. Empty for a result
// that was not fitted.
std::vector<FitResidual> FitResiduals(const FitRequest& request, const FitResult& result);

}  // namespace velkid
