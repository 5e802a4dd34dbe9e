/*
 * Builds one exact model per curve from the fitted cell, evaluates it at the measured voltages and
 * matches the fit's outliers to the points by curve and line.
 */
#include "fit/fit_residuals.h"

#include <set>
#include <utility>

#include "model/exact/exact_solution.h"

namespace velkid {

std::vector<FitResidual> FitResiduals(const FitRequest& request, const FitResult& result) {
  std::vector<FitResidual> residuals;
  if (!result.Fitted()) return residuals;
  std::set<std::pair<std::size_t, std::size_t>> outliers;  // (curve, line)
  // A line without an entry in outlierCurves counts as curve 0: lines {7, 9} with curves {1} give
  // (1, 7) and (0, 9).
  for (std::size_t k = 0; k < result.noise.outlierLines.size(); ++k)
    outliers.emplace(k < result.noise.outlierCurves.size() ? result.noise.outlierCurves[k] : 0,
                     result.noise.outlierLines[k]);
  const std::size_t curves = 1 + request.moreCurves.size();
  for (std::size_t c = 0; c < curves; ++c) {
    const MeasuredCurve& curve = c == 0 ? request.curve : request.moreCurves[c - 1];
    // Copied afresh for each curve, so one without its own Jph gets the result's, not the previous
    // curve's.
    CellParameters cell = result.cell;
    if (c < result.curveJph.size()) cell.Jph = result.curveJph[c].value;
    const ExactModel model(cell);
    const bool valid = model.Validity() == ExactGap::None;
    for (const MeasuredPoint& point : curve.points) {
      FitResidual r;
      r.curve = c;
      r.line = point.line;
      r.V = point.V;
      r.I = point.I;
      // Without a valid model the point is still listed, its model and residual left empty.
      if (valid) {
        const ExactValue current = model.CurrentAt(point.V);
        if (current.exists()) {
          r.model = current.value;
          r.residual = point.I - current.value;
        }
      }
      r.outlier = outliers.count({c, point.line}) > 0;
      residuals.push_back(r);
    }
  }
  return residuals;
}

}  // namespace velkid
