// The geometry of the I-V plot as plain functions of numbers: where the plot rectangle lies,
// how values map to pixels, where the two axis lines stand, which value labels fit, what a mouse
// drag does to the axis ranges, the frames of the animated zoom, and where a new series point
// goes. No widget and no font object is needed: font sizes come in as pixel counts and text
// widths through a callback, so every rule here can be checked without a screen.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkid::plot {

// ---- Fixed look of the chart ------------------------------------------------------------------

// Designed size of the chart control.
inline constexpr int kDesignWidth = 345;
inline constexpr int kDesignHeight = 321;

// The single-line border around the control.
inline constexpr int kBorderWidth = 1;
// Blank space above and below the chart title.
inline constexpr int kTitleGapAbove = 4;
inline constexpr int kTitleGapBelow = 5;
// Side and bottom margins between the border and the plot rectangle, in percent of the
// control's width (left and right) and height (bottom).
inline constexpr int kSideMarginPercent = 3;
inline constexpr int kBottomMarginPercent = 3;

// Axis line positions: the vertical (current) axis at 11 % of the plot width from its left
// edge, the horizontal (voltage) axis at 74 % of the plot height above its bottom edge.
inline constexpr int kLeftAxisPositionPercent = 11;
inline constexpr int kBottomAxisPositionPercent = 74;

inline constexpr int kAxisLineWidth = 2;
inline constexpr int kMajorTickLength = 4;
inline constexpr int kMinorTickLength = 2;
inline constexpr int kMinorTicksBetweenLabels = 3;
// Gap between a tick's end and its label, and between the labels and the axis title.
inline constexpr int kLabelGap = 2;
// Labels fit when the distance between neighbours is at least their extent plus 10 %.
inline constexpr double kLabelSpacingFactor = 1.1;

// A drag must exceed this many pixels in both directions to zoom or to undo a zoom.
inline constexpr int kZoomThresholdPx = 16;
// The animated zoom reaches its target in this many frames.
inline constexpr int kZoomAnimationSteps = 8;

// ---- Ranges and rectangles --------------------------------------------------------------------

struct AxisRange {
  double minimum = 0.0;
  double maximum = 0.0;

  double Span() const { return maximum - minimum; }
  friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// The ranges of both axes: bottom = voltage in V, left = current in mA.
struct PlotRanges {
  AxisRange bottom;
  AxisRange left;

  friend bool operator==(const PlotRanges&, const PlotRanges&) = default;
};

// The designed axes: -0.2 .. 1.6 V with increment 0.1, -15 .. 5 mA with increment 2.
inline constexpr PlotRanges kDesignRanges{{-0.2, 1.6}, {-15.0, 5.0}};
inline constexpr double kBottomAxisIncrement = 0.1;
inline constexpr double kLeftAxisIncrement = 2.0;

struct PixelPoint {
  int x = 0;
  int y = 0;

  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// A rectangle by its edge pixels: the frame lines lie on columns left and right and on rows top
// and bottom, all four inclusive. Width() and Height() are the distances between the edges,
// that is the pixel spans over which the axis ranges are spread.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(PixelPoint p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The plot rectangle inside a control of the given size whose title line is titleHeight pixels
// high and whose axis texts are axisTextHeight pixels high: below the border, the title and its
// gaps; the side and bottom margins inside the border. The left margin is wide enough for the
// upright current title, which stands outside the plot frame.
//   PlotRectFor(345, 321, 14, 14) -> {19, 24, 333, 309}
PixelRect PlotRectFor(int widgetWidth, int widgetHeight, int titleHeight, int axisTextHeight);

// Left edge of a title of the given width centred on the control (top row: border + gap).
int TitleLeft(int widgetWidth, int titleWidth);
inline constexpr int kTitleTop = kBorderWidth + kTitleGapAbove;

// ---- Value <-> pixel --------------------------------------------------------------------------

// One axis spread over a pixel span: range.minimum lies at pixel `start`, range.maximum at
// pixel `end` (for the vertical axis start is the bottom row, so pixels fall as values rise).
struct AxisScale {
  AxisRange range;
  double start = 0.0;
  double end = 0.0;
};

AxisScale HorizontalScale(const AxisRange& range, const PixelRect& plot);
AxisScale VerticalScale(const AxisRange& range, const PixelRect& plot);

// Unrounded pixel coordinate of a value, and the value at a pixel coordinate.
double ToPixel(const AxisScale& scale, double value);
double ToValue(const AxisScale& scale, double pixel);

// ---- Axis lines -------------------------------------------------------------------------------

// Column of the vertical axis line: left + 11 % of the width, rounded half up to a whole pixel.
// The line is kAxisLineWidth pixels wide: columns x - 1 and x.
//   {19, 24, 333, 309} -> 19 + round(34.54) = 54
int VerticalAxisLineX(const PixelRect& plot);
// Row of the horizontal axis line: bottom - 74 % of the height, rounded half up. The line covers
// rows y - 1 and y.
//   {19, 24, 333, 309} -> 309 - round(210.9) = 98
int HorizontalAxisLineY(const PixelRect& plot);

// The pixel of the value 0 on the scale, rounded, within [low, high]: where an axis line stands
// in the view fitted to the data. A zero beyond the range puts it at the nearer end.
int ZeroPixelWithin(const AxisScale& scale, int low, int high);

// ---- Label and title boxes --------------------------------------------------------------------

// First pixel (left column or top row) of a label box `extent` pixels long, centred on its tick
// at `centre` along the axis. A box that would touch the crossing axis line (pixels lineFirst ..
// lineLast, with kLabelGap to spare) moves off it to the side of its centre, so the zero label
// is not struck through; then the box is kept inside the frame lines low .. high, kLabelGap
// clear of them.
//   LabelStart(54, 6, 19, 333, 53, 54) -> 57   (the "0" of the voltage axis, right of the line)
//   LabelStart(19, 20, 19, 333, 53, 54) -> 22  ("-0.2" kept inside the left frame line)
int LabelStart(int centre, int extent, int low, int high, int lineFirst, int lineLast);

// Whether two label boxes (glyph extents) touch or overlap, that is have no blank pixel between
// them in one of the two directions.
bool LabelsCollide(const PixelRect& a, const PixelRect& b);

// Rightmost column of the upright current title: kLabelGap left of its labels (the leftmost
// label column labelsLeft) and never inside the plot frame.
int LeftAxisTitleRight(const PixelRect& plot, int labelsLeft);

// ---- Value labels -----------------------------------------------------------------------------

// The next label step after `step`: the smallest value of the series 1, 2, 5, 10, 20, 50 ...
// (1, 2 and 5 times a power of ten) that is larger than step.
//   0.1 -> 0.2 -> 0.5 -> 1 -> 2 -> 5 -> 10;  2 -> 5;  3 -> 5;  0.25 -> 0.5
double NextLargerStep(double step);

// The multiples of step that lie in the range (a value within a billionth of a step outside
// an end still counts, so that rounding of k * step loses no end label), ascending; at most
// kMaxLabelValues of them, the lowest (far more than any axis can show).
//   {-0.2, 1.6}, 0.2 -> -0.2, 0, 0.2, ..., 1.6 (as k * 0.2 for k = -1 .. 8)
inline constexpr int kMaxLabelValues = 100000;
std::vector<double> LabelValues(const AxisRange& range, double step);

// The text of a value label: FormatFloat("#,##0.###", value).
std::string LabelText(double value);

// Extent of a label text along its axis in pixels (its width on the horizontal axis, its
// height on the vertical one).
using TextExtent = std::function<double(const std::string& text)>;

struct AxisLabels {
  double step = 0.0;
  std::vector<double> values;
  std::vector<std::string> texts;
};

// The labels of an axis of lengthPx pixels: the step starts at the increment and is raised by
// NextLargerStep while neighbouring labels stand closer than kLabelSpacingFactor times the
// largest label extent. Raising stops once one step covers the whole range (at most one label
// is left then, which fits by itself).
AxisLabels ChooseAxisLabels(const AxisRange& range, double lengthPx, double increment,
                            const TextExtent& extent);

// The minor tick values: kMinorTicksBetweenLabels evenly spaced values between each pair of
// neighbouring labels.
std::vector<double> MinorTickValues(const AxisLabels& labels);

// ---- Mouse drags ------------------------------------------------------------------------------

enum class DragButton { kLeft, kRight };
enum class DragAction { kNothing, kZoom, kUndo, kScroll };

struct DragDecision {
  DragAction action = DragAction::kNothing;
  // kZoom: the dragged rectangle, cut to the plot rectangle.
  PixelRect zoomRect;
  // kScroll: the mouse movement in pixels.
  int dx = 0;
  int dy = 0;
};

// What a drag from start to end does. A drag that starts outside the plot rectangle does
// nothing. Left button: down and to the right by more than kZoomThresholdPx in both directions
// zooms to the dragged rectangle; by more than the threshold in both directions any other way
// undoes the zoom; anything shorter does nothing. Right button: any movement scrolls by it.
DragDecision DecideDrag(DragButton button, PixelPoint start, PixelPoint end, const PixelRect& plot);

// The ranges that make the zoom rectangle fill the plot rectangle.
PlotRanges ZoomedRanges(const PlotRanges& current, const PixelRect& plot,
                        const PixelRect& zoomRect);

// The ranges after the plot content has followed the mouse by (dx, dy) pixels: both spans stay,
// a drag to the right shows smaller voltages, a drag downwards larger currents.
PlotRanges ScrolledRanges(const PlotRanges& current, const PixelRect& plot, int dx, int dy);

// Frame `frame` (1 .. kZoomAnimationSteps) of the animation from `from` to `to`: each end
// moves frame/8 of its way. The last frame (and any later one) is `to` exactly.
PlotRanges AnimationFrameRanges(const PlotRanges& from, const PlotRanges& to, int frame);

// ---- The series -------------------------------------------------------------------------------

struct SeriesPoint {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};

// Where a new point with this x goes in points kept in ascending x: after the last point whose
// x is at most x, so points of equal x stay in arrival order.
//   x of points {0, 1, 1, 2}: x = 1 -> 3, x = 3 -> 4, x = -1 -> 0
std::size_t SeriesInsertionIndex(std::span<const SeriesPoint> points, double x);

// The part of the segment a-b inside the ranges (edges included), or none. Values that are not
// finite give none.
struct ValueSegment {
  SeriesPoint from;
  SeriesPoint to;
};
std::optional<ValueSegment> ClipSegment(SeriesPoint a, SeriesPoint b, const PlotRanges& ranges);

// ---- The view fitted to the data ------------------------------------------------------------

// Ranges that hold every finite point of the measured markers and of the curves (a curve's
// points only within the markers' voltages when there are markers), with a twentieth of each
// span to spare and the ends rounded out to the axis's increment (0.1 V, 2 mA) or, for a span
// under four increments, to a tenth of a power of ten. No finite point: the designed axes.
PlotRanges DataRanges(std::span<const SeriesPoint> markers,
                      std::span<const std::span<const SeriesPoint>> curves);

// How many markers lie within the ranges (edges included).
std::size_t PointsInRanges(std::span<const SeriesPoint> points, const PlotRanges& ranges);

}  // namespace velkid::plot

// ---- The logarithmic current axis -------------------------------------------------------------

namespace velkid::plot {

// On the logarithmic current axis the current range (PlotRanges::left) holds decades: the
// common logarithm of |I| in mA, so that zoom, scroll and the value <-> pixel mapping work on it
// unchanged. A current of 0 has no place on it: its logarithm is -inf, outside every range.
double LogCurrent(double current);
// The points with y replaced by LogCurrent(y).
std::vector<SeriesPoint> LogCurrentPoints(std::span<const SeriesPoint> points);

// How many of the points lie within the ranges on the logarithmic current axis, as
// PointsInRanges(LogCurrentPoints(points), ranges) counts them.
std::size_t LogCurrentPointsInRanges(std::span<const SeriesPoint> points, const PlotRanges& ranges);

// Beneath the logarithm of the smallest double (about -323.3): where a curve goes at a zero of
// its current, below any point it has.
inline constexpr double kLogCurrentBottom = -330.0;

// A line through points in x order, on the logarithmic axis: |I| has a zero wherever the
// current reaches or changes sign, so the line runs down to kLogCurrentBottom there (at the
// crossing's voltage, found linearly between the two points) and on from it; a point of zero
// current is such a crossing itself. Points that are not finite end a piece.
std::vector<std::vector<SeriesPoint>> LogCurrentPieces(std::span<const SeriesPoint> curve);

// The decades a fitted logarithmic axis spans at most: currents further below the largest
// (noise about a zero of the current) stay out of view and out of the count of markers shown.
inline constexpr double kLogCurrentMostDecades = 8.0;
// The decades shown when no current is above zero: 1 nA .. 100 mA.
inline constexpr AxisRange kLogCurrentDefaultRange{-6.0, 2.0};

// The decades that hold |I| of every marker and curve point as DataRanges takes them (a curve
// only within the markers' voltages when there are markers): the top kLogCurrentSpare above the
// largest, rounded up to a whole decade; the bottom a whole decade below the decade of the
// smallest (so the voltage axis and its labels, which take the lowest part of the plot, stand
// under every marker), at most kLogCurrentMostDecades below the top; zero currents are left out.
// No current above zero: kLogCurrentDefaultRange.
inline constexpr double kLogCurrentSpare = 0.02;  // decades: 5 % of the current
AxisRange LogCurrentRange(std::span<const SeriesPoint> markers,
                          std::span<const std::span<const SeriesPoint>> curves);

// The text of the label of 10^decade mA written with mantissa m (1 .. 9): as the linear axis
// writes it from 0.001 to 9,000, else "mEe" ("1E-6", "2E4").
std::string LogLabelText(int mantissa, int decade);

// The labels of a logarithmic axis of lengthPx pixels over the decades of range (values are
// decades, texts the currents): every decade when two or more lie in the range, the step raised
// along 1, 2, 5, 10 decades while neighbours stand closer than kLabelSpacingFactor times the
// largest extent; in a range that holds fewer than two, 1, 2 and 5 times each power of ten, or
// when that gives fewer than two as well, 1 to 9 times it.
AxisLabels ChooseLogAxisLabels(const AxisRange& range, double lengthPx, const TextExtent& extent);

// The minor ticks of a logarithmic axis, inside the range: 2 .. 9 times each power of ten when
// the labels are a decade apart, each decade between labels 2 to 10 decades apart, none else.
std::vector<double> LogMinorTickValues(const AxisLabels& labels, const AxisRange& range);

}  // namespace velkid::plot
