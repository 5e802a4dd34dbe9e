/*
 * Does the chart's arithmetic between pixels and values: the plot rectangle, the axis scales,
 * labels and ticks, the effect of a mouse drag, and the ranges that suit the data. The rectangle
 * from PlotRectFor goes into HorizontalScale and VerticalScale, whose AxisScale ToPixel and
 * ToValue then use. DecideDrag classifies a drag, and ZoomedRanges or ScrolledRanges turn its
 * result into new ranges. On the logarithmic axis a value is log10 of |I|, so currents pass
 * through LogCurrentPoints or LogCurrentPieces before they can be placed on it. The functions keep
 * no state between calls.
 */
#include "output/plot_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/arithmetic/fp_environment.h"
#include "output/number_text.h"

namespace velkid::plot {

namespace {

// percent % of length, rounded half up to whole pixels (length >= 0).
int PercentOf(int percent, int length) { return (percent * std::max(length, 0) + 50) / 100; }

// Tolerance for "is a multiple of the step", in steps: k * step rounds, so an end label that is
// a multiple in decimal may land a few ulps outside the range.
constexpr double kMultipleTolerance = 1e-9;

}  // namespace

PixelRect PlotRectFor(int widgetWidth, int widgetHeight, int titleHeight, int axisTextHeight) {
  PixelRect plot;
  const int sideMargin = PercentOf(kSideMarginPercent, widgetWidth);
  const int bottomMargin = PercentOf(kBottomMarginPercent, widgetHeight);
  // In a narrow widget the percentage alone could be less than a line of axis text with a gap on
  // either side, so the larger of the two is taken.
  const int leftMargin = std::max(sideMargin, std::max(axisTextHeight, 0) + 2 * kLabelGap);
  plot.left = kBorderWidth + leftMargin;
  // The edges are pixels that belong to the plot, and the widget's last column is widgetWidth - 1;
  // hence the extra 1 here and for the bottom.
  plot.right = widgetWidth - 1 - kBorderWidth - sideMargin;
  plot.top = kTitleTop + std::max(titleHeight, 0) + kTitleGapBelow;
  plot.bottom = widgetHeight - 1 - kBorderWidth - bottomMargin;
  // A control too small for its margins still gets a (degenerate) rectangle, never an inverted
  // one.
  plot.right = std::max(plot.right, plot.left);
  plot.bottom = std::max(plot.bottom, plot.top);
  return plot;
}

// A title wider than the widget gets a negative start and overhangs both ends alike: 140 pixels in
// 100 start at -20.
int TitleLeft(int widgetWidth, int titleWidth) { return (widgetWidth - titleWidth) / 2; }

AxisScale HorizontalScale(const AxisRange& range, const PixelRect& plot) {
  return AxisScale{range, static_cast<double>(plot.left), static_cast<double>(plot.right)};
}

// Pixel rows count downwards, so the scale starts at the bottom edge and its end is the smaller
// number. ToPixel and ToValue need no case of their own for the vertical axis.
AxisScale VerticalScale(const AxisRange& range, const PixelRect& plot) {
  return AxisScale{range, static_cast<double>(plot.bottom), static_cast<double>(plot.top)};
}

// Linear and not clamped: a value outside the range gives a pixel outside the plot. With the range
// 0 to 2 on pixels 100 to 300, 0.5 lands on 150; on a vertical scale from 300 to 100 it lands on
// 250. An empty range puts every value at the start instead of dividing by zero.
double ToPixel(const AxisScale& scale, double value) {
  const double span = scale.range.Span();
  if (span == 0.0) return scale.start;
  return scale.start + (value - scale.range.minimum) * (scale.end - scale.start) / span;
}

// The inverse of ToPixel, likewise not clamped. A degenerate rectangle from PlotRectFor has no
// pixels to divide by and gives the range's minimum.
double ToValue(const AxisScale& scale, double pixel) {
  const double pixels = scale.end - scale.start;
  if (pixels == 0.0) return scale.range.minimum;
  return scale.range.minimum + (pixel - scale.start) * scale.range.Span() / pixels;
}

int VerticalAxisLineX(const PixelRect& plot) {
  return plot.left + PercentOf(kLeftAxisPositionPercent, plot.Width());
}

int HorizontalAxisLineY(const PixelRect& plot) {
  return plot.bottom - PercentOf(kBottomAxisPositionPercent, plot.Height());
}

int ZeroPixelWithin(const AxisScale& scale, int low, int high) {
  // The limits are compared as doubles, before the cast: when zero lies far outside the view its
  // pixel can exceed what an int holds.
  const double pixel = std::round(ToPixel(scale, 0.0));
  if (!(pixel >= low)) return low;  // NaN (an empty range) too
  if (pixel > high) return high;
  return static_cast<int>(pixel);
}

// Centres a label on its tick, then moves it off the axis line that covers lineFirst to lineLast,
// to the side its centre is on. With a line on 100 to 101, a centre of 100 goes before it and 101
// goes after it.
int LabelStart(int centre, int extent, int low, int high, int lineFirst, int lineLast) {
  int start = centre - extent / 2;
  if (start + extent - 1 >= lineFirst - kLabelGap && start <= lineLast + kLabelGap) {
    start = 2 * centre >= lineFirst + lineLast ? lineLast + 1 + kLabelGap
                                               : lineFirst - kLabelGap - extent;
  }
  // The limits are applied after the move off the line and so take precedence over it. The low one
  // comes last and wins when the label is too long for both.
  start = std::min(start, high - kLabelGap - extent);
  start = std::max(start, low + 1 + kLabelGap);
  return start;
}

// Edges count as part of the rectangle, and at least one empty row or column must separate two
// labels: with b.right at 50, a.left at 51 collides and 52 does not.
bool LabelsCollide(const PixelRect& a, const PixelRect& b) {
  return a.left <= b.right + 1 && b.left <= a.right + 1 && a.top <= b.bottom + 1 &&
         b.top <= a.bottom + 1;
}

// The title ends a gap to the left of the labels or of the plot's edge, whichever is further left.
int LeftAxisTitleRight(const PixelRect& plot, int labelsLeft) {
  return std::min(labelsLeft, plot.left) - 1 - kLabelGap;
}

// Climbs the series 1, 2, 5, 10 in any decade: 0.3 gives 0.5, 2 gives 5 and 5 gives 10. A step
// that is not positive and finite gives 1.
double NextLargerStep(double step) {
  if (!(step > 0.0) || !std::isfinite(step)) return 1.0;
  // The decade of step; the small nudge keeps an exact power of ten in its own decade when
  // log10 comes out a hair below the integer.
  const double decade = std::pow(10.0, std::floor(std::log10(step) + kMultipleTolerance));
  for (const double factor : {1.0, 2.0, 5.0, 10.0, 20.0}) {
    const double candidate = factor * decade;
    // The margin keeps a candidate that differs from step only by rounding from being returned.
    // The label loops end only because the step really grows each time.
    if (candidate > step * (1.0 + kMultipleTolerance)) return candidate;
  }
  return 50.0 * decade;  // not reached: 20 decades exceed any step of this decade
}

std::vector<double> LabelValues(const AxisRange& range, double step) {
  std::vector<double> values;
  if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(range.minimum) ||
      !std::isfinite(range.maximum))
    return values;
  // The labels are the multiples k * step with k from first to last. For -0.05 to 0.72 in steps of
  // 0.2 that is k = 0 to 3. Without the tolerance a range ending at 0.3 would lose that label at
  // step 0.1, as 0.3 / 0.1 comes out just below 3.
  const double first = std::ceil(range.minimum / step - kMultipleTolerance);
  const double last = std::floor(range.maximum / step + kMultipleTolerance);
  if (!(last >= first)) return values;
  // Counted with an integer: far from zero, k + 1 can round back to k.
  const double count = std::min(last - first + 1.0, static_cast<double>(kMaxLabelValues));
  for (long i = 0; i < static_cast<long>(count); ++i) {
    // Each value is multiplied out from k rather than added to the one before, so rounding errors
    // do not pile up along the axis.
    const double k = first + static_cast<double>(i);
    // 0 * step is written as +0, so a "-0" label cannot appear.
    values.push_back(k == 0.0 ? 0.0 : k * step);
  }
  return values;
}

std::string LabelText(double value) { return FormatFloat("#,##0.###", static_cast<ext>(value)); }

// Starts with the wanted increment and raises it until neighbouring labels have room, measuring
// the formatted texts through extent. An empty or non-finite range, or an axis without length,
// returns the step with no labels.
AxisLabels ChooseAxisLabels(const AxisRange& range, double lengthPx, double increment,
                            const TextExtent& extent) {
  AxisLabels labels;
  labels.step = increment > 0.0 && std::isfinite(increment) ? increment : 1.0;
  const double span = range.Span();
  if (!(span > 0.0) || !std::isfinite(span) || !(lengthPx > 0.0)) return labels;

  for (;;) {
    const double stepPx = labels.step / span * lengthPx;
    // More labels than pixels never fit; skip formatting them.
    const bool countable = span / labels.step <= lengthPx;
    if (countable) {
      labels.values = LabelValues(range, labels.step);
      labels.texts.clear();
      double largestExtent = 0.0;
      for (const double value : labels.values) {
        labels.texts.push_back(LabelText(value));
        largestExtent = std::max(largestExtent, extent(labels.texts.back()));
      }
      // One label has no neighbour to crowd, and a step beyond the span cannot be improved by
      // growing, so the loop ends here even when the text is longer than the axis.
      if (labels.values.size() <= 1 || labels.step > span ||
          stepPx >= kLabelSpacingFactor * largestExtent)
        return labels;
    }
    labels.step = NextLargerStep(labels.step);
  }
}

// Splits each gap between two labels into equal parts. The stretches outside the first and last
// label get no ticks, and a single label gives none at all.
std::vector<double> MinorTickValues(const AxisLabels& labels) {
  std::vector<double> ticks;
  for (std::size_t i = 1; i < labels.values.size(); ++i) {
    const double from = labels.values[i - 1];
    const double to = labels.values[i];
    for (int j = 1; j <= kMinorTicksBetweenLabels; ++j)
      ticks.push_back(from + (to - from) * j / (kMinorTicksBetweenLabels + 1));
  }
  return ticks;
}

DragDecision DecideDrag(DragButton button, PixelPoint start, PixelPoint end,
                        const PixelRect& plot) {
  DragDecision decision;
  // Only the start has to lie in the plot; the drag may end anywhere.
  if (!plot.Contains(start)) return decision;
  const int dx = end.x - start.x;
  const int dy = end.y - start.y;

  if (button == DragButton::kRight) {
    if (dx != 0 || dy != 0) {
      decision.action = DragAction::kScroll;
      decision.dx = dx;
      decision.dy = dy;
    }
    return decision;
  }

  // Down and to the right zooms. The other diagonals undo, and they too must pass the threshold
  // both ways, so a click with a shaky hand or a nearly straight drag does nothing.
  if (dx > kZoomThresholdPx && dy > kZoomThresholdPx) {
    // The start is inside the plot and is the top left corner here, so only the right and bottom
    // sides need cutting to the plot.
    const PixelRect zoom{start.x, start.y, std::min(end.x, plot.right),
                         std::min(end.y, plot.bottom)};
    // A drag that starts on the right or bottom frame line leaves no area to zoom into.
    if (zoom.Width() > 0 && zoom.Height() > 0) {
      decision.action = DragAction::kZoom;
      decision.zoomRect = zoom;
    }
  } else if (std::abs(dx) > kZoomThresholdPx && std::abs(dy) > kZoomThresholdPx) {
    decision.action = DragAction::kUndo;
  }
  return decision;
}

// Both rectangles are in the same pixels, and current must be the ranges drawn in plot. With 0 to
// 1 on pixels 100 to 500, a zoom from 200 to 300 gives 0.25 to 0.5. The zoom's bottom edge
// supplies the vertical minimum.
PlotRanges ZoomedRanges(const PlotRanges& current, const PixelRect& plot,
                        const PixelRect& zoomRect) {
  const AxisScale horizontal = HorizontalScale(current.bottom, plot);
  const AxisScale vertical = VerticalScale(current.left, plot);
  return PlotRanges{{ToValue(horizontal, zoomRect.left), ToValue(horizontal, zoomRect.right)},
                    {ToValue(vertical, zoomRect.bottom), ToValue(vertical, zoomRect.top)}};
}

// The curve follows the mouse. Dragging 50 pixels right in a plot 400 wide showing 0 to 0.8 shifts
// by 0.1, to -0.1 to 0.7. The vertical sign is the opposite because pixel rows count downwards. A
// side without length keeps its range.
PlotRanges ScrolledRanges(const PlotRanges& current, const PixelRect& plot, int dx, int dy) {
  PlotRanges scrolled = current;
  if (plot.Width() > 0) {
    const double shift = dx * current.bottom.Span() / plot.Width();
    scrolled.bottom = {current.bottom.minimum - shift, current.bottom.maximum - shift};
  }
  if (plot.Height() > 0) {
    const double shift = dy * current.left.Span() / plot.Height();
    scrolled.left = {current.left.minimum + shift, current.left.maximum + shift};
  }
  return scrolled;
}

PlotRanges AnimationFrameRanges(const PlotRanges& from, const PlotRanges& to, int frame) {
  // The end ranges are returned as given, not interpolated, so the animation stops exactly on them
  // without a rounding error.
  if (frame >= kZoomAnimationSteps) return to;
  if (frame <= 0) return from;
  const double share = static_cast<double>(frame) / kZoomAnimationSteps;
  auto between = [share](double a, double b) { return a + (b - a) * share; };
  auto range = [&](const AxisRange& a, const AxisRange& b) {
    return AxisRange{between(a.minimum, b.minimum), between(a.maximum, b.maximum)};
  };
  return PlotRanges{range(from.bottom, to.bottom), range(from.left, to.left)};
}

// The points must already be sorted by x. An equal x goes after those present: 0.1 into 0, 0.1,
// 0.1, 0.2 gets index 3. A NaN goes to the end.
std::size_t SeriesInsertionIndex(std::span<const SeriesPoint> points, double x) {
  // The sweep appends in rising x, so the common case is the end.
  if (points.empty() || !(x < points.back().x)) return points.size();
  const auto after =
      std::upper_bound(points.begin(), points.end(), x,
                       [](double value, const SeriesPoint& p) { return value < p.x; });
  return static_cast<std::size_t>(after - points.begin());
}

std::optional<ValueSegment> ClipSegment(SeriesPoint a, SeriesPoint b, const PlotRanges& ranges) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
    return std::nullopt;
  // Liang-Barsky; extended precision so that differences of huge values cannot overflow.
  const ext x0 = a.x, y0 = a.y;
  const ext dx = static_cast<ext>(b.x) - x0;
  const ext dy = static_cast<ext>(b.y) - y0;
  // The point at share t of the way from a to b is inside an edge while p * t <= q, for the left,
  // right, bottom and top edge in turn. From x = -1 to 1 with the range 0 to 0.5, the left edge
  // gives t = -1 / -2 = 0.5 and the right one 1.5 / 2 = 0.75.
  const ext p[4] = {-dx, dx, -dy, dy};
  const ext q[4] = {x0 - ranges.bottom.minimum, ranges.bottom.maximum - x0,
                    y0 - ranges.left.minimum, ranges.left.maximum - y0};
  ext enter = 0.0, leave = 1.0;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return std::nullopt;  // parallel to this edge and outside it
      continue;
    }
    const ext r = q[i] / p[i];
    // A negative p means the segment comes in across this edge, a positive one that it goes out.
    // Coming in after going out means it misses the rectangle.
    if (p[i] < 0.0) {
      if (r > leave) return std::nullopt;
      enter = std::max(enter, r);
    } else {
      if (r < enter) return std::nullopt;
      leave = std::min(leave, r);
    }
  }
  auto at = [&](ext t, SeriesPoint end) {
    if (t == 0.0) return a;
    if (t == 1.0) return end;
    // Rounding may put a cut point a hair outside; keep it on the frame.
    const double x = static_cast<double>(x0 + t * dx);
    const double y = static_cast<double>(y0 + t * dy);
    return SeriesPoint{std::clamp(x, ranges.bottom.minimum, ranges.bottom.maximum),
                       std::clamp(y, ranges.left.minimum, ranges.left.maximum)};
  };
  return ValueSegment{at(enter, a), at(leave, b)};
}

// ---- The view fitted to the data ------------------------------------------------------------

namespace {

// [low, high] widened by a twentieth and rounded out to the step (a smaller power of ten for a
// small span); a single value gets a span of one step around it.
AxisRange RoundedOut(double low, double high, double increment) {
  double span = high - low;
  // For a single value its own size stands in for the span, and 1e-12 for a value at 0, so that
  // the logarithm below gets a positive width.
  if (!(span > 0.0)) span = std::max(std::abs(low), 1e-12);
  low -= span / 20.0;
  high += span / 20.0;
  double step = increment;
  // Leaves 10 to 100 steps in the width. With an increment of 0.1, data from 0 to 0.03 widen to
  // -0.0015 to 0.0315, the step is 0.001, and the result is -0.002 to 0.032.
  if (high - low < 4.0 * increment) step = std::pow(10.0, std::floor(std::log10(high - low)) - 1.0);
  return {std::floor(low / step) * step, std::ceil(high / step) * step};
}

// Calls take(p) for every finite marker, then for every finite curve point within the markers'
// voltages (every one when there are no finite markers).
template <typename Take>
void ForEachDataPoint(std::span<const SeriesPoint> markers,
                      std::span<const std::span<const SeriesPoint>> curves, Take take) {
  // The limits start crossed, so low <= high holds only once a finite marker has been seen.
  double markersLow = std::numeric_limits<double>::infinity(), markersHigh = -markersLow;
  for (const SeriesPoint& p : markers) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    markersLow = std::min(markersLow, p.x), markersHigh = std::max(markersHigh, p.x);
    take(p);
  }
  const bool haveMarkers = markersLow <= markersHigh;
  // Curves are held to the markers' voltages so that a curve running far beyond the measurement
  // does not stretch the view.
  for (const auto& curve : curves)
    for (const SeriesPoint& p : curve)
      if (std::isfinite(p.x) && std::isfinite(p.y) &&
          (!haveMarkers || (p.x >= markersLow && p.x <= markersHigh)))
        take(p);
}

}  // namespace

PlotRanges DataRanges(std::span<const SeriesPoint> markers,
                      std::span<const std::span<const SeriesPoint>> curves) {
  double xLow = std::numeric_limits<double>::infinity(), xHigh = -xLow;
  double yLow = xLow, yHigh = -xLow;
  ForEachDataPoint(markers, curves, [&](const SeriesPoint& p) {
    xLow = std::min(xLow, p.x), xHigh = std::max(xHigh, p.x);
    yLow = std::min(yLow, p.y), yHigh = std::max(yHigh, p.y);
  });
  // x and y are updated together, so testing x alone shows whether there was a point.
  if (!(xLow <= xHigh)) return kDesignRanges;
  return {RoundedOut(xLow, xHigh, kBottomAxisIncrement),
          RoundedOut(yLow, yHigh, kLeftAxisIncrement)};
}

// Points on the border count; a NaN coordinate fails the comparisons and does not.
std::size_t PointsInRanges(std::span<const SeriesPoint> points, const PlotRanges& ranges) {
  return static_cast<std::size_t>(
      std::count_if(points.begin(), points.end(), [&](const SeriesPoint& p) {
        return p.x >= ranges.bottom.minimum && p.x <= ranges.bottom.maximum &&
               p.y >= ranges.left.minimum && p.y <= ranges.left.maximum;
      }));
}

// ---- The logarithmic current axis -------------------------------------------------------------

double LogCurrent(double current) { return std::log10(std::abs(current)); }

// Keeps one output per input, so indices still match. A current of 0 becomes minus infinity, which
// ClipSegment later rejects.
std::vector<SeriesPoint> LogCurrentPoints(std::span<const SeriesPoint> points) {
  std::vector<SeriesPoint> logarithmic;
  logarithmic.reserve(points.size());
  for (const SeriesPoint& p : points) logarithmic.push_back({p.x, LogCurrent(p.y)});
  return logarithmic;
}

// Takes the currents themselves, while ranges.left is already in decades.
std::size_t LogCurrentPointsInRanges(std::span<const SeriesPoint> points,
                                     const PlotRanges& ranges) {
  return static_cast<std::size_t>(
      std::count_if(points.begin(), points.end(), [&](const SeriesPoint& p) {
        const double y = LogCurrent(p.y);
        return p.x >= ranges.bottom.minimum && p.x <= ranges.bottom.maximum &&
               y >= ranges.left.minimum && y <= ranges.left.maximum;
      }));
}

std::vector<std::vector<SeriesPoint>> LogCurrentPieces(std::span<const SeriesPoint> curve) {
  std::vector<std::vector<SeriesPoint>> pieces;
  std::vector<SeriesPoint> piece;
  const auto endPiece = [&] {
    // A piece of one point draws no line and is dropped. The clear also makes the moved-from
    // vector ready for use again.
    if (piece.size() >= 2) pieces.push_back(std::move(piece));
    piece.clear();
  };
  std::optional<SeriesPoint> previous;
  for (const SeriesPoint& p : curve) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      endPiece();
      previous.reset();
      continue;
    }
    if (previous && previous->y != 0.0 && p.y != 0.0 && (previous->y < 0.0) != (p.y < 0.0)) {
      // The current changes sign between the two points: |I| reaches zero on the way.
      const double share = previous->y / (previous->y - p.y);
      piece.push_back({previous->x + (p.x - previous->x) * share, kLogCurrentBottom});
    }
    piece.push_back({p.x, p.y == 0.0 ? kLogCurrentBottom : LogCurrent(p.y)});
    previous = p;
  }
  endPiece();
  return pieces;
}

AxisRange LogCurrentRange(std::span<const SeriesPoint> markers,
                          std::span<const std::span<const SeriesPoint>> curves) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  ForEachDataPoint(markers, curves, [&](const SeriesPoint& p) {
    // Zero has no logarithm and would drag the lower limit to minus infinity.
    if (p.y == 0.0) return;
    const double decades = LogCurrent(p.y);
    low = std::min(low, decades), high = std::max(high, decades);
  });
  if (!(low <= high)) return kLogCurrentDefaultRange;
  // The voltage axis runs along the bottom with its labels below it, in the lowest part of the
  // range: a whole decade below the smallest current keeps every marker above the axis line.
  AxisRange range{std::floor(low) - 1.0, std::ceil(high + kLogCurrentSpare)};
  // The cut is made from the bottom, so the largest currents stay in view and the tiny ones near a
  // zero crossing drop out.
  range.minimum = std::max(range.minimum, range.maximum - kLogCurrentMostDecades);
  return range;
}

// Three decimals are what LabelText can show, so 2 at decade -3 is still "0.002"; at decade 4 it
// becomes "2E4".
std::string LogLabelText(int mantissa, int decade) {
  if (decade >= -3 && decade <= 3) return LabelText(mantissa * std::pow(10.0, decade));
  return std::to_string(mantissa) + "E" + std::to_string(decade);
}

namespace {

// Beyond this many decades from 1 mA no label is written (no view goes there).
constexpr double kFarthestLabelDecade = 1e6;

// The bound also keeps decades within an int and lets the loops that add 1.0 advance; on a huge
// double the addition would change nothing.
bool WithinLabelledDecades(const AxisRange& range) {
  return std::abs(range.minimum) <= kFarthestLabelDecade &&
         std::abs(range.maximum) <= kFarthestLabelDecade;
}

}  // namespace

// The step in the result tells LogMinorTickValues which kind of labels it has: the decades from
// one label to the next, or 0 for labels at mantissas.
AxisLabels ChooseLogAxisLabels(const AxisRange& range, double lengthPx, const TextExtent& extent) {
  AxisLabels labels;
  labels.step = 1.0;
  const double span = range.Span();
  if (!(span > 0.0) || !std::isfinite(span) || !(lengthPx > 0.0) || !WithinLabelledDecades(range))
    return labels;

  // At least two powers of ten must lie in the range for decade labels: -2.3 to 0.4 holds -2, -1
  // and 0, while -0.5 to 0.8 holds only 0.
  const double firstDecade = std::ceil(range.minimum - kMultipleTolerance);
  const double lastDecade = std::floor(range.maximum + kMultipleTolerance);
  if (lastDecade - firstDecade >= 1.0) {
    // Whole decades, as ChooseAxisLabels raises its step.
    for (;;) {
      const double stepPx = labels.step / span * lengthPx;
      if (span / labels.step <= lengthPx) {
        labels.values = LabelValues(range, labels.step);
        labels.texts.clear();
        double largestExtent = 0.0;
        for (const double value : labels.values) {
          labels.texts.push_back(LogLabelText(1, static_cast<int>(value)));
          largestExtent = std::max(largestExtent, extent(labels.texts.back()));
        }
        if (labels.values.size() <= 1 || labels.step > span ||
            stepPx >= kLabelSpacingFactor * largestExtent)
          return labels;
      }
      labels.step = NextLargerStep(labels.step);
    }
  }

  // Less than two decades: labels at mantissas of each power of ten.
  labels.step = 0.0;
  static constexpr int kCoarse[] = {1, 2, 5};
  static constexpr int kFine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The nine mantissas are tried only when 1, 2 and 5 give fewer than two labels. From 0.5 to 0.8,
  // about 3.2 to 6.3, the first set finds just 5 and the second 4, 5 and 6.
  for (const std::span<const int> mantissas :
       {std::span<const int>(kCoarse), std::span<const int>(kFine)}) {
    labels.values.clear();
    labels.texts.clear();
    // Starts a decade early, at the floor, because mantissas of the power of ten below the minimum
    // can lie in the range.
    for (double decade = std::floor(range.minimum); decade <= range.maximum; decade += 1.0)
      for (const int mantissa : mantissas) {
        const double value = decade + std::log10(static_cast<double>(mantissa));
        if (value >= range.minimum - kMultipleTolerance &&
            value <= range.maximum + kMultipleTolerance) {
          labels.values.push_back(value);
          labels.texts.push_back(LogLabelText(mantissa, static_cast<int>(decade)));
        }
      }
    if (labels.values.size() >= 2) break;
  }
  return labels;
}

// Expects the labels chosen for this same range. Labels on every decade get ticks at 2 to 9 times
// each power of ten; labels 2 to 10 decades apart get one at each decade skipped; other steps get
// none.
std::vector<double> LogMinorTickValues(const AxisLabels& labels, const AxisRange& range) {
  std::vector<double> ticks;
  if (labels.values.empty() || !(range.Span() > 0.0) || !WithinLabelledDecades(range)) return ticks;
  const auto inRange = [&](double value) {
    return value >= range.minimum && value <= range.maximum;
  };
  if (labels.step == 1.0) {
    for (double decade = std::floor(range.minimum); decade <= range.maximum; decade += 1.0)
      for (int mantissa = 2; mantissa <= 9; ++mantissa) {
        const double value = decade + std::log10(static_cast<double>(mantissa));
        if (inRange(value)) ticks.push_back(value);
      }
  } else if (labels.step >= 2.0 && labels.step <= 10.0) {
    for (double decade = std::ceil(range.minimum); decade <= range.maximum; decade += 1.0)
      if (std::fmod(decade, labels.step) != 0.0) ticks.push_back(decade);
  }
  return ticks;
}

}  // namespace velkid::plot
