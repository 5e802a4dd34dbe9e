// The geometry of the result dialog's residual plot: measured minus model current (mA, the
// tables' unit) against the voltage, with a zero line, as plain numbers for the painter (the
// dialog's widget) and the tests. The current axis is symmetric about 0 so that the zero line
// stands in the middle and a residual's side reads at a glance. No Qt here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fit/fit_residuals.h"
#include "output/plot_geometry.h"

namespace velkid::plot {

struct ResidualLabel {
  int at = 0;  // the tick's pixel along its axis (a column for V, a row for the residual)
  std::string text;
};

struct ResidualMarker {
  PixelPoint at;
  bool outlier = false;   // left out of the fit: painted apart
  std::size_t curve = 0;  // the file it came from, for its colour
};

struct ResidualPlot {
  PlotRanges ranges;  // bottom: V; left: the residual in mA, from -m to m
  PixelRect frame;    // the plot's frame lines
  int zeroY = 0;      // the zero line's row
  std::vector<ResidualLabel> voltageLabels, residualLabels;
  // The points with a residual, in the residuals' order; of several at one pixel of one file
  // and kind, the first.
  std::vector<ResidualMarker> markers;
  std::size_t curves = 1;
};

// The plot in a widget of width x height pixels whose texts are textHeight high and textWidth
// wide: the residual labels left of the frame, the voltage labels below it. The residual axis
// reaches 10 % beyond the largest |residual| of the points fitted, the voltage axis 5 % beyond
// the points on each side; an outlier beyond the axis stands on the frame's edge. Points without
// a model current are left out.
ResidualPlot ResidualPlotFor(const std::vector<FitResidual>& residuals, int width, int height,
                             int textHeight, const TextExtent& textWidth);

// A label's text: fixed decimals down to a thousandth's step, three significant digits below.
//   ResidualLabelText(0.02, 0.01) -> "0.02", ResidualLabelText(-3e-6, 1e-6) -> "-3e-06"
std::string ResidualLabelText(double value, double step);

}  // namespace velkid::plot
