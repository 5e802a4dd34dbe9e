#include "output/residual_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

namespace velkid::plot {

namespace {

constexpr int kGap = 4;         // between labels and the frame, and around the plot
constexpr double kSpare = 1.1;  // the residual axis beyond the largest |residual|

// The labels of one axis: the step from 1, 2, 5 times a power of ten raised until neighbours
// stand kLabelSpacingFactor times their largest extent apart.
std::vector<double> AxisSteps(const AxisRange& range, double lengthPx, const TextExtent& extent,
                              double& step) {
  step = std::pow(10.0, std::floor(std::log10(range.Span() / 20.0)));
  for (;;) {
    std::vector<double> values = LabelValues(range, step);
    double largest = 0.0;
    for (double v : values) largest = std::max(largest, extent(ResidualLabelText(v, step)));
    const double stepPx = step / range.Span() * lengthPx;
    if (values.size() <= 1 || stepPx >= kLabelSpacingFactor * largest) return values;
    step = NextLargerStep(step);
  }
}

}  // namespace

std::string ResidualLabelText(double value, double step) {
  if (std::abs(value) < step * 1e-9) value = 0.0;  // k * step's rounding: no "-0" or "1e-19"
  char text[40];
  if (step >= 1e-3) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  } else {
    std::snprintf(text, sizeof text, "%.3g", value);
  }
  return text;
}

ResidualPlot ResidualPlotFor(const std::vector<FitResidual>& residuals, int width, int height,
                             int textHeight, const TextExtent& textWidth) {
  ResidualPlot plot;
  double vLow = INFINITY, vHigh = -INFINITY, largest = 0.0;
  for (const FitResidual& r : residuals) {
    plot.curves = std::max(plot.curves, r.curve + 1);
    if (!r.residual || !std::isfinite(*r.residual) || !std::isfinite(r.V)) continue;
    vLow = std::min(vLow, r.V), vHigh = std::max(vHigh, r.V);
    // An outlier the fit left out would squash the others: it stands at the frame's edge.
    if (!r.outlier) largest = std::max(largest, std::abs(*r.residual) * 1e3);
  }
  if (!(vLow <= vHigh)) vLow = 0.0, vHigh = 1.0;
  if (!(vHigh > vLow)) vLow -= 0.05, vHigh += 0.05;
  const double vSpare = (vHigh - vLow) / 20.0;
  plot.ranges.bottom = {vLow - vSpare, vHigh + vSpare};
  // All residuals 0 (a curve the model meets exactly): an axis of its own all the same.
  if (!(largest > 0.0)) largest = 1e-9;
  plot.ranges.left = {-kSpare * largest, kSpare * largest};

  // The frame: room for the widest residual label on the left, a line of voltage labels below.
  const double residualLength = std::max(1, height - textHeight - 3 * kGap);
  double step = 0.0;
  std::vector<double> residualValues = AxisSteps(
      plot.ranges.left, residualLength, [&](const std::string&) { return textHeight; }, step);
  int labelsWidth = 0;
  std::vector<std::string> residualTexts;
  for (double v : residualValues) {
    residualTexts.push_back(ResidualLabelText(v, step));
    labelsWidth =
        std::max(labelsWidth, static_cast<int>(std::ceil(textWidth(residualTexts.back()))));
  }
  plot.frame = {labelsWidth + 2 * kGap, kGap, std::max(labelsWidth + 2 * kGap + 1, width - kGap),
                std::max(kGap + 1, height - textHeight - 2 * kGap)};

  const AxisScale horizontal = HorizontalScale(plot.ranges.bottom, plot.frame);
  const AxisScale vertical = VerticalScale(plot.ranges.left, plot.frame);
  plot.zeroY = static_cast<int>(std::lround(ToPixel(vertical, 0.0)));
  for (std::size_t i = 0; i < residualValues.size(); ++i)
    plot.residualLabels.push_back(
        {static_cast<int>(std::lround(ToPixel(vertical, residualValues[i]))), residualTexts[i]});
  double vStep = 0.0;
  const std::vector<double> voltageValues =
      AxisSteps(plot.ranges.bottom, plot.frame.Width(), textWidth, vStep);
  for (double v : voltageValues)
    plot.voltageLabels.push_back(
        {static_cast<int>(std::lround(ToPixel(horizontal, v))), ResidualLabelText(v, vStep)});
  // One marker per pixel, file and kind: a million points paint as the few thousand places
  // they cover.
  std::unordered_set<std::uint64_t> taken;
  for (const FitResidual& r : residuals) {
    if (!r.residual || !std::isfinite(*r.residual) || !std::isfinite(r.V)) continue;
    const double y = std::clamp(ToPixel(vertical, *r.residual * 1e3), double(plot.frame.top),
                                double(plot.frame.bottom));
    const PixelPoint at{static_cast<int>(std::lround(ToPixel(horizontal, r.V))),
                        static_cast<int>(std::lround(y))};
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint16_t>(at.x)) << 48) |
                              (static_cast<std::uint64_t>(static_cast<std::uint16_t>(at.y)) << 32) |
                              (static_cast<std::uint64_t>(r.curve & 0x7fffffff) << 1) | r.outlier;
    if (taken.insert(key).second) plot.markers.push_back({at, r.outlier, r.curve});
  }
  return plot;
}

}  // namespace velkid::plot
