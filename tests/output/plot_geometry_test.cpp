// The plot geometry as pure numbers: plot rectangle and axis lines, value <-> pixel, value
// labels, mouse drag decisions, zoom / scroll / animation ranges, series order and clipping.
#include "output/plot_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/parameters/separators.h"

namespace velkid::plot {
namespace {

// A plot rectangle of 322 x 287 pixels for the mapping, drag and range cases.
constexpr PixelRect kPlot{11, 22, 333, 309};

// ---- Plot rectangle and axis lines ------------------------------------------------------------

struct PlotRectCase {
  const char* name;
  int widgetWidth;
  int widgetHeight;
  // The heights of the text lines are passed in as numbers, so the geometry can be tested without
  // a font or a window.
  int titleHeight;
  int axisTextHeight;
  // Left, top, right and bottom, in widget pixels with y growing downwards.
  PixelRect plot;
  int axisX;
  int axisY;
};

class PlotRectTest : public testing::TestWithParam<PlotRectCase> {};

TEST_P(PlotRectTest, PlotRectangleAndAxisLinesFollowTheControlSize) {
  const PlotRectCase& c = GetParam();
  // The axis lines are worked out from the returned rectangle, not from the control size, so a
  // wrong rectangle fails the checks after it as well.
  const PixelRect plot =
      PlotRectFor(c.widgetWidth, c.widgetHeight, c.titleHeight, c.axisTextHeight);
  EXPECT_EQ(plot, c.plot);
  EXPECT_EQ(VerticalAxisLineX(plot), c.axisX);
  EXPECT_EQ(HorizontalAxisLineY(plot), c.axisY);
}

// The percentages become positions by counting from an edge. In the design row the vertical axis
// line is at 19 + 35 = 54 and the horizontal one at 309 - 211 = 98; in the large row they are at
// 19 + 62 = 81 and 386 - 268 = 118. In the tiny row the rectangle has no size, so both lines fall
// on its corner.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PlotRectTest,
    testing::Values(
        // The designed control with 14-pixel text lines: the left margin holds the 14-pixel
        // current title and two gaps; 11 % of 314 = 34.54 -> 35; 74 % of 285 = 210.9 -> 211.
        PlotRectCase{"Design", 345, 321, 14, 14, {19, 24, 333, 309}, 54, 98},
        // A taller title line pushes only the top edge down: 74 % of 279 = 206.46 -> 206.
        PlotRectCase{"TallTitle", 345, 321, 20, 14, {19, 30, 333, 309}, 54, 103},
        // Small axis texts: the 3 % side margin (10 pixels) is the wider one; 11 % of 322 =
        // 35.42 -> 35.
        PlotRectCase{"SmallAxisText", 345, 321, 14, 6, {11, 24, 333, 309}, 46, 98},
        // Margins of 3 % of 600 = 18 and of 400 = 12: 11 % of 561 = 61.71 -> 62,
        // 74 % of 362 = 267.88 -> 268.
        PlotRectCase{"Large", 600, 400, 14, 14, {19, 24, 580, 386}, 81, 118},
        // Smaller than its margins: the rectangle collapses instead of turning inside out.
        PlotRectCase{"Tiny", 10, 10, 12, 12, {17, 22, 17, 22}, 17, 22}),
    [](const auto& info) { return std::string(info.param.name); });

struct AxisRoundingCase {
  const char* name;
  PixelRect plot;
  int axisX;
  int axisY;
};

class AxisRoundingTest : public testing::TestWithParam<AxisRoundingCase> {};

// Takes the rectangle directly, so that exact halves can be tested, which the margins of a whole
// control would make hard to reach.
TEST_P(AxisRoundingTest, AxisLinesRoundHalfUpFromTheirEdges) {
  const AxisRoundingCase& c = GetParam();
  EXPECT_EQ(VerticalAxisLineX(c.plot), c.axisX);
  EXPECT_EQ(HorizontalAxisLineY(c.plot), c.axisY);
}

// The distance from the bottom is rounded, not the row itself. With a height of 25 the distance
// 18.5 becomes 19 and the row 25 - 19 = 6, whereas rounding the row 6.5 would give 7. With the
// offset rectangle the lines are at 100 + 11 = 111 and 300 - 74 = 226.
INSTANTIATE_TEST_SUITE_P(
    Halves, AxisRoundingTest,
    testing::Values(
        // 11 % of 50 = 5.5 -> 6; 74 % of 25 = 18.5 -> 19 above the bottom edge.
        AxisRoundingCase{"ExactHalves", {0, 0, 50, 25}, 6, 6},
        // Offsets count from the left and the bottom edge, not from 0: 11 % of 100 = 11,
        // 74 % of 100 = 74.
        AxisRoundingCase{"Offset", {100, 200, 200, 300}, 111, 226},
        // 11 % of 4 = 0.44 -> 0; 74 % of 2 = 1.48 -> 1.
        AxisRoundingCase{"BelowHalf", {0, 0, 4, 2}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Value <-> pixel --------------------------------------------------------------------------

struct MappingCase {
  const char* name;
  // Chooses the axis: true for voltage across the columns, false for current up the rows.
  bool horizontal;
  double value;
  // A fraction of a pixel is kept, because the mapping itself does not round.
  double pixel;
};

class MappingTest : public testing::TestWithParam<MappingCase> {};

TEST_P(MappingTest, ValueAndPixelMapBothWays) {
  const MappingCase& c = GetParam();
  // The two scales differ in direction: the horizontal one runs from the left edge to the right,
  // the vertical one from the bottom edge to the top, so a larger current has a smaller row.
  const AxisScale scale = c.horizontal ? HorizontalScale(kDesignRanges.bottom, kPlot)
                                       : VerticalScale(kDesignRanges.left, kPlot);
  EXPECT_NEAR(ToPixel(scale, c.value), c.pixel, 1e-9);
  // The mapping is tried as a round trip from both sides, so an error in ToValue cannot hide
  // behind ToPixel. The tolerances differ because one result is in axis units and the other in
  // pixels.
  EXPECT_NEAR(ToValue(scale, ToPixel(scale, c.value)), c.value, 1e-12);
  EXPECT_NEAR(ToPixel(scale, ToValue(scale, c.pixel)), c.pixel, 1e-9);
}

// Zero volt is 0.2 / 1.8 = 1/9 of the way, at column 46.78, and zero current is 15 / 20 = 0.75 of
// the way up, at row 93.75. Values outside the range are not held at the frame: 2.5 V maps to
// column 494 and -25 mA to row 452.5, so code that draws them has to clip.
INSTANTIATE_TEST_SUITE_P(
    DesignAxes, MappingTest,
    testing::Values(
        // Voltage: -0.2 .. 1.6 over columns 11 .. 333 (322 pixels).
        MappingCase{"VoltageMinimumAtLeftEdge", true, -0.2, 11.0},
        MappingCase{"VoltageMaximumAtRightEdge", true, 1.6, 333.0},
        MappingCase{"ZeroVolt", true, 0.0, 11.0 + 322.0 / 9.0},
        MappingCase{"HalfwayVoltage", true, 0.7, 172.0},
        MappingCase{"VoltageBeyondRange", true, 2.5, 11.0 + 322.0 * 2.7 / 1.8},
        // Current: -15 .. 5 over rows 309 (bottom) .. 22 (top), rising upwards.
        MappingCase{"CurrentMinimumAtBottom", false, -15.0, 309.0},
        MappingCase{"CurrentMaximumAtTop", false, 5.0, 22.0},
        MappingCase{"ZeroCurrent", false, 0.0, 309.0 - 287.0 * 0.75},
        MappingCase{"CurrentBelowRange", false, -25.0, 309.0 + 287.0 * 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Value labels -----------------------------------------------------------------------------

struct StepCase {
  double step;
  double next;
};

class NextStepTest : public testing::TestWithParam<StepCase> {};

// The step returned is strictly larger than the one given, which lets a search that raises the
// step come to an end.
TEST_P(NextStepTest, StepsRiseAlongOneTwoFive) {
  EXPECT_DOUBLE_EQ(NextLargerStep(GetParam().step), GetParam().next);
}

// A step that is already 1, 2 or 5 times a power of ten moves to the next of these. One between
// them moves up to the nearest, so 3 gives 5, 0.25 gives 0.5 and 7 gives 10.
INSTANTIATE_TEST_SUITE_P(Sequence, NextStepTest,
                         testing::Values(StepCase{0.1, 0.2}, StepCase{0.2, 0.5}, StepCase{0.5, 1.0},
                                         StepCase{1.0, 2.0}, StepCase{2.0, 5.0},
                                         StepCase{5.0, 10.0}, StepCase{10.0, 20.0},
                                         StepCase{50.0, 100.0}, StepCase{0.001, 0.002},
                                         StepCase{3.0, 5.0}, StepCase{0.25, 0.5},
                                         StepCase{7.0, 10.0}));

// A font whose every character is `pixelsPerCharacter` wide.
TextExtent MonospaceWidth(double pixelsPerCharacter) {
  // The width is captured by value, because the returned function is called after this one has
  // ended. The size counts bytes, which equals characters for the ASCII label texts used here.
  return [pixelsPerCharacter](const std::string& text) {
    return pixelsPerCharacter * static_cast<double>(text.size());
  };
}
// For the vertical axis, where labels stand above each other and only the height of a line
// matters, whatever the text is.
TextExtent FixedHeight(double pixels) {
  return [pixels](const std::string&) { return pixels; };
}

struct LabelCase {
  const char* name;
  AxisRange range;
  double lengthPx;
  // The smallest step allowed and the one tried first; it is raised only when the labels do not
  // fit.
  double increment;
  // The size of a label along the axis in pixels: its width on the voltage axis, its height on the
  // current axis.
  TextExtent extent;
  double step;
  std::vector<std::string> texts;
};

class AxisLabelTest : public testing::TestWithParam<LabelCase> {
 protected:
  // ChooseAxisLabels takes no separators as an argument and writes with the current ones, so they
  // are set before each case. The row with 1,000 and the decimal labels depend on this.
  void SetUp() override { SetCurrentSeparators(Separators{".", ","}); }
};

TEST_P(AxisLabelTest, LabelsAreTheFittingMultiplesOfTheStep) {
  const LabelCase& c = GetParam();
  const AxisLabels labels = ChooseAxisLabels(c.range, c.lengthPx, c.increment, c.extent);
  EXPECT_DOUBLE_EQ(labels.step, c.step);
  EXPECT_EQ(labels.texts, c.texts);
  // The loop and the callers pair values with texts by index, so the two lists must have the same
  // length.
  ASSERT_EQ(labels.values.size(), labels.texts.size());
  for (const double value : labels.values) {
    // A multiple of the step can miss the end of the range by a rounding error and still be its
    // label, hence a tolerance of a billionth of a step.
    EXPECT_GE(value, c.range.minimum - 1e-9 * c.step);
    EXPECT_LE(value, c.range.maximum + 1e-9 * c.step);
  }
}

// A step fits when its length in pixels is at least about 1.1 label sizes. On the short axis a
// label needs 13 x 1.1 = 14.3 pixels: 2 mA has 10, the next step of 5 mA has 25. Labels are
// multiples of the step and do not start at the minimum, so -15 .. 5 by 2 runs from -14 to 4. In
// the last row the step rises through 0.2, 0.5 and 1 to 2, which is larger than the span of 1.8,
// and only 0 is left.
INSTANTIATE_TEST_SUITE_P(
    Axes, AxisLabelTest,
    testing::Values(
        // The designed control's plot is 314 x 285 pixels. 0.1 V is 314 / 18 = 17.4 pixels;
        // "-0.1" in 4-pixel characters needs 16 * 1.1 = 17.6, in 3.5-pixel ones 15.4.
        LabelCase{"VoltageNarrowFontEveryTenth",
                  kDesignRanges.bottom,
                  314,
                  kBottomAxisIncrement,
                  MonospaceWidth(3.5),
                  0.1,
                  {"-0.2", "-0.1", "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8",
                   "0.9", "1", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6"}},
        LabelCase{"VoltageJustTooWideEveryFifth",
                  kDesignRanges.bottom,
                  314,
                  kBottomAxisIncrement,
                  MonospaceWidth(4),
                  0.2,
                  {"-0.2", "0", "0.2", "0.4", "0.6", "0.8", "1", "1.2", "1.4", "1.6"}},
        // 6-pixel characters need 26.4 pixels; 0.2 V is 34.9.
        LabelCase{"VoltageWideFontEveryFifth",
                  kDesignRanges.bottom,
                  314,
                  kBottomAxisIncrement,
                  MonospaceWidth(6),
                  0.2,
                  {"-0.2", "0", "0.2", "0.4", "0.6", "0.8", "1", "1.2", "1.4", "1.6"}},
        // 2 mA is 285 / 10 = 28.5 pixels, more than 1.1 label heights of 14 pixels.
        LabelCase{"CurrentDesignSize",
                  kDesignRanges.left,
                  285,
                  kLeftAxisIncrement,
                  FixedHeight(14),
                  2.0,
                  {"-14", "-12", "-10", "-8", "-6", "-4", "-2", "0", "2", "4"}},
        // On 100 pixels 2 mA is 10 pixels, too close: the step becomes 5 (not 4).
        LabelCase{"CurrentShortAxis",
                  kDesignRanges.left,
                  100,
                  kLeftAxisIncrement,
                  FixedHeight(13),
                  5.0,
                  {"-15", "-10", "-5", "0", "5"}},
        // Zoomed in: the increment is the smallest step, even with room for more labels.
        LabelCase{"ZoomedVoltage",
                  {0.3, 0.5},
                  322,
                  kBottomAxisIncrement,
                  MonospaceWidth(6),
                  0.1,
                  {"0.3", "0.4", "0.5"}},
        // Zoomed between two multiples: no label at all.
        LabelCase{"ZoomedBetweenLabels",
                  {0.31, 0.39},
                  322,
                  kBottomAxisIncrement,
                  MonospaceWidth(6),
                  0.1,
                  {}},
        // Scrolled to large values: "#,##0.###" groups thousands. 500 is 30 pixels, less than
        // 1.1 * 30 for "5,000"; 1000 is 60.
        LabelCase{"ThousandsGrouped",
                  {0.0, 5000.0},
                  300,
                  kLeftAxisIncrement,
                  MonospaceWidth(6),
                  1000.0,
                  {"0", "1,000", "2,000", "3,000", "4,000", "5,000"}},
        // Labels that can never fit: raising stops at a step larger than the range.
        LabelCase{
            "NothingFits", {-0.2, 1.6}, 20, kBottomAxisIncrement, MonospaceWidth(50), 2.0, {"0"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ValuesCase {
  const char* name;
  AxisRange range;
  double step;
  // Compared first, since first and last have no meaning when the count is 0.
  std::size_t count;
  double first;
  double last;
};

class LabelValuesTest : public testing::TestWithParam<ValuesCase> {};

TEST_P(LabelValuesTest, MultiplesOfTheStepInsideTheRange) {
  const ValuesCase& c = GetParam();
  const std::vector<double> values = LabelValues(c.range, c.step);
  ASSERT_EQ(values.size(), c.count);
  // Calling front or back on an empty vector is undefined, so the rows without values end here.
  if (values.empty()) return;
  EXPECT_DOUBLE_EQ(values.front(), c.first);
  EXPECT_DOUBLE_EQ(values.back(), c.last);
  // Neighbours may be equal but must not fall. Near 10^18 doubles lie 128 apart, so many of the
  // 513 multiples of 1 round to the same value, and a strict comparison would fail.
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i - 1], values[i]) << i;
}

// Division can put an end just outside: 0.7 / 0.1 is 6.999999999999999 in doubles, and rounding
// that down without a tolerance would lose the label 0.7. The design voltage runs from multiple -2
// to 16, which makes 19 values, and the current from -7 to 2, which makes 10. The capped row would
// have a million and one values and stops at kMaxLabelValues, counted from 0. A step of zero would
// mean a division by zero, so it gives no values.
INSTANTIATE_TEST_SUITE_P(
    Ranges, LabelValuesTest,
    testing::Values(
        // 1.6 / 0.1 = 16.000000000000004 and -0.2 / 0.1 = -2: both ends are labels.
        ValuesCase{"DesignVoltageByTenths", kDesignRanges.bottom, 0.1, 19, -0.2, 1.6},
        ValuesCase{"DesignCurrentByTwo", kDesignRanges.left, 2.0, 10, -14.0, 4.0},
        ValuesCase{"EndsJustInsideByRounding", {0.3, 0.7}, 0.1, 5, 0.3, 0.7},
        ValuesCase{"NoMultipleInside", {0.31, 0.39}, 0.1, 0, 0.0, 0.0},
        // Beyond 2^53 an added 1 can vanish; the count still ends.
        ValuesCase{"FarFromZero", {1e18, 1e18 + 512}, 1.0, 513, 1e18, 1e18 + 512},
        ValuesCase{"CappedCount", {0.0, 1e6}, 1.0, kMaxLabelValues, 0.0, kMaxLabelValues - 1.0},
        ValuesCase{"ZeroStepGivesNone", {0.0, 1.0}, 0.0, 0, 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MinorTickTest, ThreeEvenTicksBetweenNeighbouringLabels) {
  AxisLabels labels;
  labels.step = 0.2;
  labels.values = {-0.2, 0.0, 0.2};
  // Three ticks cut each gap into quarters of 0.2 / 4 = 0.05. The labels' own places -0.2, 0 and
  // 0.2 are left out, since they have their ticks already.
  const std::vector<double> expected = {-0.15, -0.1, -0.05, 0.05, 0.1, 0.15};
  const std::vector<double> ticks = MinorTickValues(labels);
  ASSERT_EQ(ticks.size(), expected.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], expected[i], 1e-15) << i;

  // A single label has no neighbour, so there is no gap to divide and the list is empty.
  labels.values = {4.0};
  EXPECT_TRUE(MinorTickValues(labels).empty());
}

struct LabelBoxCase {
  const char* name;
  // The pixel of the tick that the label belongs to.
  int centre;
  int extent;
  // The first pixel of the label box; the box covers start to start + extent - 1.
  int start;
};

class LabelBoxTest : public testing::TestWithParam<LabelBoxCase> {};

// Along an axis with frame lines at 19 and 333 and the crossing axis line on 53 .. 54.
TEST_P(LabelBoxTest, LabelsKeepClearOfTheFrameAndTheCrossingAxis) {
  const LabelBoxCase& c = GetParam();
  // The arguments after the extent are the two frame lines and then the first and last pixel of
  // the crossing axis line.
  const int start = LabelStart(c.centre, c.extent, 19, 333, 53, 54);
  EXPECT_EQ(start, c.start);
  // Whatever the case, the box keeps the gap to the frame lines and the axis line.
  EXPECT_GE(start, 19 + 1 + kLabelGap);
  EXPECT_LE(start + c.extent - 1, 333 - 1 - kLabelGap);
  // The whole box must lie on one side of the axis line. Checking its two ends separately would
  // let a label through that spans the line.
  EXPECT_TRUE(start + c.extent - 1 < 53 - kLabelGap || start > 54 + kLabelGap);
}

// A label is first centred, 200 - 20 / 2 = 190, and moved only if it is in the way. With its
// centre on 54 a box of 6 would cover 51 to 56, so it moves right and starts at 57, leaving 55 and
// 56 blank. With its centre on 53 it goes left and covers 45 to 50, leaving 51 and 52 blank. At
// the frame the box is pushed inwards: its start is at least 22, and its last pixel at most 330.
INSTANTIATE_TEST_SUITE_P(
    Boxes, LabelBoxTest,
    testing::Values(LabelBoxCase{"CentredOnItsTick", 200, 20, 190},
                    // The zero label sits on the crossing axis: it moves to the side of its tick.
                    LabelBoxCase{"ZeroRightOfTheLine", 54, 6, 57},
                    LabelBoxCase{"ZeroLeftOfTheLine", 53, 6, 45},
                    LabelBoxCase{"JustClearOfTheLine", 60, 6, 57},
                    LabelBoxCase{"TouchingGapMovesAway", 59, 6, 57},
                    LabelBoxCase{"KeptInsideTheLeftFrame", 19, 20, 22},
                    LabelBoxCase{"KeptInsideTheRightFrame", 333, 20, 311}),
    [](const auto& info) { return std::string(info.param.name); });

struct CollisionCase {
  const char* name;
  PixelRect other;
  bool collide;
};

class LabelCollisionTest : public testing::TestWithParam<CollisionCase> {};

TEST_P(LabelCollisionTest, LabelsNeedABlankPixelBetweenThem) {
  // The box covers columns 20 to 39 and rows 100 to 108, both ends included.
  constexpr PixelRect label{20, 100, 39, 108};
  EXPECT_EQ(LabelsCollide(label, GetParam().other), GetParam().collide);
  // The order of the two boxes must not matter, so each pair is tried both ways.
  EXPECT_EQ(LabelsCollide(GetParam().other, label), GetParam().collide);
}

// One blank column or one blank row is enough to keep two labels apart. A box starting at column
// 40 touches this one, while one starting at 41 leaves column 40 free. The diagonal neighbour at
// 40, 109 has no blank pixel in either direction and counts as a collision although no pixel is
// shared.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, LabelCollisionTest,
    testing::Values(CollisionCase{"Overlapping", {35, 105, 45, 115}, true},
                    CollisionCase{"TouchingSideBySide", {40, 100, 50, 108}, true},
                    CollisionCase{"OneBlankColumnBetween", {41, 100, 50, 108}, false},
                    CollisionCase{"TouchingAbove", {20, 90, 39, 99}, true},
                    CollisionCase{"OneBlankRowBelow", {30, 110, 45, 120}, false},
                    CollisionCase{"DiagonalCornerTouch", {40, 109, 50, 115}, true},
                    CollisionCase{"FarApart", {200, 200, 210, 210}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeftAxisTitleTest, TitleStandsLeftOfItsLabelsAndOutsideTheFrame) {
  constexpr PixelRect plot{19, 24, 333, 309};
  // The second argument is the left edge of the labels. The title ends 3 pixels left of whichever
  // lies further left: 19 - 3 = 16 for the frame, or 12 - 3 = 9 for the labels.
  EXPECT_EQ(LeftAxisTitleRight(plot, 30), 16);  // labels inside the frame
  EXPECT_EQ(LeftAxisTitleRight(plot, 12), 9);   // labels reaching past the frame
}

// ---- Mouse drags ------------------------------------------------------------------------------

struct DragCase {
  const char* name;
  DragButton button;
  PixelPoint start;
  PixelPoint end;
  // For a zoom only the rectangle counts and for a scroll only dx and dy; the test does not look
  // at the other members.
  DragDecision expected;
};

class DragTest : public testing::TestWithParam<DragCase> {};

TEST_P(DragTest, DragDecidesZoomUndoOrScroll) {
  const DragCase& c = GetParam();
  const DragDecision decision = DecideDrag(c.button, c.start, c.end, kPlot);
  EXPECT_EQ(decision.action, c.expected.action);
  // The rectangle is compared only for a zoom, so DecideDrag is free in what it leaves there for
  // other actions.
  if (c.expected.action == DragAction::kZoom) {
    EXPECT_EQ(decision.zoomRect, c.expected.zoomRect);
  }
  if (c.expected.action == DragAction::kScroll) {
    EXPECT_EQ(decision.dx, c.expected.dx);
    EXPECT_EQ(decision.dy, c.expected.dy);
  }
}

// These helpers fill the members a case does not use with empty values, so each row shows only
// what matters for its action.
DragDecision Zoom(PixelRect rect) { return {DragAction::kZoom, rect, 0, 0}; }
DragDecision Scroll(int dx, int dy) { return {DragAction::kScroll, {}, dx, dy}; }
const DragDecision kUndo{DragAction::kUndo, {}, 0, 0};
const DragDecision kNothing{DragAction::kNothing, {}, 0, 0};

constexpr DragButton kL = DragButton::kLeft;
constexpr DragButton kR = DragButton::kRight;
constexpr PixelPoint kStart{100, 100};

// A left drag must go more than 16 pixels in both directions: 17 across and 17 down zooms, 16 in
// either does nothing. Down and to the right zooms, the other three diagonals undo. The start must
// lie in the plot, while the end may leave it and is cut at the frame. A start on the right frame
// line at 333 would then give a rectangle without width, so nothing happens. A right drag has no
// threshold: a single pixel scrolls, by end minus start.
INSTANTIATE_TEST_SUITE_P(
    Directions, DragTest,
    testing::Values(
        DragCase{"DownRightZooms", kL, kStart, {200, 150}, Zoom({100, 100, 200, 150})},
        DragCase{
            "DownRightJustOverThresholdZooms", kL, kStart, {117, 117}, Zoom({100, 100, 117, 117})},
        DragCase{"DownRightAtThresholdAcrossDoesNothing", kL, kStart, {116, 150}, kNothing},
        DragCase{"DownRightAtThresholdDownDoesNothing", kL, kStart, {150, 116}, kNothing},
        DragCase{"UpLeftUndoes", kL, kStart, {50, 50}, kUndo},
        DragCase{"UpLeftJustOverThresholdUndoes", kL, kStart, {83, 83}, kUndo},
        DragCase{"UpLeftAtThresholdDoesNothing", kL, kStart, {84, 50}, kNothing},
        DragCase{"UpRightUndoes", kL, kStart, {200, 50}, kUndo},
        DragCase{"UpRightAtThresholdDoesNothing", kL, kStart, {200, 84}, kNothing},
        DragCase{"DownLeftUndoes", kL, kStart, {50, 200}, kUndo},
        DragCase{"DownLeftAtThresholdDoesNothing", kL, kStart, {84, 200}, kNothing},
        DragCase{"StraightAcrossDoesNothing", kL, kStart, {300, 100}, kNothing},
        DragCase{
            "ZoomRectangleIsCutAtThePlotFrame", kL, kStart, {400, 400}, Zoom({100, 100, 333, 309})},
        DragCase{"StartOutsideThePlotDoesNothing", kL, {5, 5}, {200, 200}, kNothing},
        DragCase{"StartOnTheRightFrameLeavesNoArea", kL, {333, 100}, {400, 200}, kNothing},
        DragCase{"RightDragScrolls", kR, kStart, {130, 90}, Scroll(30, -10)},
        DragCase{"ShortRightDragScrolls", kR, kStart, {101, 100}, Scroll(1, 0)},
        DragCase{"RightClickWithoutMovingDoesNothing", kR, kStart, kStart, kNothing},
        DragCase{"RightDragOutsideThePlotDoesNothing", kR, {5, 5}, {50, 50}, kNothing}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Ranges after zoom, scroll and animation --------------------------------------------------

void ExpectRangesNear(const PlotRanges& actual, const PlotRanges& expected) {
  // Compares with a tolerance, because the expected ends are written as decimals or worked out in
  // another order than the computed ones.
  EXPECT_NEAR(actual.bottom.minimum, expected.bottom.minimum, 1e-12);
  EXPECT_NEAR(actual.bottom.maximum, expected.bottom.maximum, 1e-12);
  EXPECT_NEAR(actual.left.minimum, expected.left.minimum, 1e-12);
  EXPECT_NEAR(actual.left.maximum, expected.left.maximum, 1e-12);
}

struct ZoomCase {
  const char* name;
  // In pixels of the plot before the zoom; its left and right columns become the ends of the
  // voltage, its bottom and top rows those of the current.
  PixelRect zoomRect;
  PlotRanges ranges;
};

class ZoomTest : public testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomTest, ZoomRectangleBecomesTheWholePlot) {
  ExpectRangesNear(ZoomedRanges(kDesignRanges, kPlot, GetParam().zoomRect), GetParam().ranges);
}

// The lower part shows the turn of the vertical axis: the bottom row 237 is 72 pixels up and gives
// -15 + 72 x 20 / 287 = -9.98 mA as the new minimum, and the top row 94 gives about -0.02 mA as
// the new maximum. Zooming to the whole plot must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, ZoomTest,
    testing::Values(ZoomCase{"WholePlotKeepsRanges", kPlot, kDesignRanges},
                    // Column 172 is 0.7 V (half of 322 pixels); rows 237 and 94 lie 72 and 215 of
                    // the 287 pixels above the bottom row 309.
                    ZoomCase{"LeftHalf", {11, 22, 172, 309}, {{-0.2, 0.7}, {-15.0, 5.0}}},
                    ZoomCase{"RightHalf", {172, 22, 333, 309}, {{0.7, 1.6}, {-15.0, 5.0}}},
                    ZoomCase{"LowerPart",
                             {11, 94, 333, 237},
                             {{-0.2, 1.6}, {-15.0 + 72 * 20.0 / 287, -15.0 + 215 * 20.0 / 287}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScrollCase {
  const char* name;
  // The movement of the mouse in pixels, positive to the right and, for dy, downwards.
  int dx;
  int dy;
  PlotRanges ranges;
};

class ScrollTest : public testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollTest, ContentFollowsTheMouseAndSpansStay) {
  const ScrollCase& c = GetParam();
  const PlotRanges scrolled = ScrolledRanges(kDesignRanges, kPlot, c.dx, c.dy);
  ExpectRangesNear(scrolled, c.ranges);
  // Scrolling moves both ends of an axis by the same amount. The spans are checked on their own
  // because a change of scale is the error that would build up over many small movements.
  EXPECT_NEAR(scrolled.bottom.Span(), 1.8, 1e-12);
  EXPECT_NEAR(scrolled.left.Span(), 20.0, 1e-12);
}

// Half the width, 161 of 322 pixels, is 0.9 V. Moving the content right brings smaller voltages
// into view, so 0.9 is subtracted: -0.2 - 0.9 = -1.1. Moving it down by the full height of 287
// pixels adds the whole span of 20 mA instead, since currents rise against the pixel rows: -15 +
// 20 = 5.
INSTANTIATE_TEST_SUITE_P(
    Movements, ScrollTest,
    testing::Values(ScrollCase{"RightShowsSmallerVoltages", 161, 0, {{-1.1, 0.7}, {-15.0, 5.0}}},
                    ScrollCase{"LeftShowsLargerVoltages", -161, 0, {{0.7, 2.5}, {-15.0, 5.0}}},
                    ScrollCase{"DownShowsLargerCurrents", 0, 287, {{-0.2, 1.6}, {5.0, 25.0}}},
                    ScrollCase{"UpShowsSmallerCurrents", 0, -287, {{-0.2, 1.6}, {-35.0, -15.0}}},
                    ScrollCase{"NoMovementKeepsRanges", 0, 0, kDesignRanges}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnimationCase {
  const char* name;
  PlotRanges from;
  PlotRanges to;
};

class AnimationTest : public testing::TestWithParam<AnimationCase> {};

TEST_P(AnimationTest, EightFramesEndExactlyOnTheTarget) {
  const AnimationCase& c = GetParam();
  // Frame 0 must give the start exactly, so the first picture of an animation does not jump.
  EXPECT_EQ(AnimationFrameRanges(c.from, c.to, 0), c.from);
  // Exactly, not nearly: from + (to - from) * 1 can miss the target by an ulp.
  EXPECT_EQ(AnimationFrameRanges(c.from, c.to, kZoomAnimationSteps), c.to);
  // A frame number past the last one stays on the target and does not run beyond it.
  EXPECT_EQ(AnimationFrameRanges(c.from, c.to, kZoomAnimationSteps + 1), c.to);

  // Every end moves one eighth of its way per frame.
  for (int frame = 1; frame < kZoomAnimationSteps; ++frame) {
    // The divisor is written as 8 here and not taken from the constant, so a change in the number
    // of steps makes this loop fail.
    const double share = frame / 8.0;
    const PlotRanges ranges = AnimationFrameRanges(c.from, c.to, frame);
    // The plain interpolation is good enough as a reference for the frames between, which are
    // compared with a tolerance; only the two ends have to be exact.
    auto expected = [share](double a, double b) { return a + (b - a) * share; };
    EXPECT_NEAR(ranges.bottom.minimum, expected(c.from.bottom.minimum, c.to.bottom.minimum), 1e-12)
        << frame;
    EXPECT_NEAR(ranges.bottom.maximum, expected(c.from.bottom.maximum, c.to.bottom.maximum), 1e-12)
        << frame;
    EXPECT_NEAR(ranges.left.minimum, expected(c.from.left.minimum, c.to.left.minimum), 1e-12)
        << frame;
    EXPECT_NEAR(ranges.left.maximum, expected(c.from.left.maximum, c.to.left.maximum), 1e-12)
        << frame;
  }
}

// The second row starts from a range that is already zoomed, so the start is not tied to the
// design ranges. With equal ranges the movement is zero, and each frame must show the same
// picture.
INSTANTIATE_TEST_SUITE_P(
    Zooms, AnimationTest,
    testing::Values(
        // -0.2 + (0.1 - -0.2) = 0.10000000000000003 and 1.6 + (0.35 - 1.6) =
        // 0.3500000000000001: plain interpolation would miss these targets.
        AnimationCase{"InexactByInterpolation", kDesignRanges, {{0.1, 0.35}, {-3.3, 0.987}}},
        AnimationCase{"FromAZoomedRange", {{0.1, 0.35}, {-3.3, 0.987}}, {{0.2, 0.3}, {-2.0, 0.5}}},
        AnimationCase{"SameRanges", kDesignRanges, kDesignRanges}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Series order and clipping ----------------------------------------------------------------

struct InsertionCase {
  const char* name;
  double x;
  // The position to insert at, so 0 puts the new point first and the size of the series appends
  // it.
  std::size_t index;
};

class InsertionTest : public testing::TestWithParam<InsertionCase> {};

TEST_P(InsertionTest, NewPointGoesAfterTheLastPointWithXAtMostItsOwn) {
  // The points must already be sorted by x. Two of them share x = 1, which shows where a new point
  // goes among its equals.
  const std::vector<SeriesPoint> points = {{0.0, 10.0}, {1.0, 11.0}, {1.0, 12.0}, {2.0, 13.0}};
  EXPECT_EQ(SeriesInsertionIndex(points, GetParam().x), GetParam().index);
}

// A new point with x = 1 gets index 3, behind both points at 1, so points with the same voltage
// stay in the order in which they came. Taking the place before its equals would give 1 and turn
// that order round.
INSTANTIATE_TEST_SUITE_P(Xs, InsertionTest,
                         testing::Values(InsertionCase{"LargerXAppends", 3.0, 4},
                                         InsertionCase{"EqualToLastAppends", 2.0, 4},
                                         InsertionCase{"EqualXGoesAfterItsEquals", 1.0, 3},
                                         InsertionCase{"BetweenPoints", 0.5, 1},
                                         InsertionCase{"EqualToFirstGoesAfterIt", 0.0, 1},
                                         InsertionCase{"SmallestGoesFirst", -1.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsertionTest, FirstPointOfAnEmptySeriesGoesAtZero) {
  EXPECT_EQ(SeriesInsertionIndex({}, 0.5), 0u);
}

struct ClipCase {
  const char* name;
  SeriesPoint a;
  SeriesPoint b;
  // Empty when no part of the segment lies in the plot.
  std::optional<ValueSegment> visible;
};

class ClipTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, SegmentIsCutAtThePlotFrame) {
  const ClipCase& c = GetParam();
  const auto clipped = ClipSegment(c.a, c.b, kDesignRanges);
  // Reading either optional without a value would be undefined, so the test stops if only one of
  // them has a segment. The next line leaves when both are empty.
  ASSERT_EQ(clipped.has_value(), c.visible.has_value());
  if (!clipped) return;
  // The ends are compared in order, so the clipped segment must still run from a to b.
  EXPECT_NEAR(clipped->from.x, c.visible->from.x, 1e-12);
  EXPECT_NEAR(clipped->from.y, c.visible->from.y, 1e-12);
  EXPECT_NEAR(clipped->to.x, c.visible->to.x, 1e-12);
  EXPECT_NEAR(clipped->to.y, c.visible->to.y, 1e-12);
}

// Currents from 0 to 10 mA reach the top at 5 mA halfway, so the cut is at 0.75 V. The segment
// from -2 to 3.4 V has both ends outside and is cut at both sides; it runs along -15 mA, so the
// frame itself counts as visible. The segment by the corner stays above 5 mA over its whole length
// and is hidden. With an end at 1e300 the share of the way is tiny, yet the cut must still land on
// 5.
INSTANTIATE_TEST_SUITE_P(
    Segments, ClipTest,
    testing::Values(
        ClipCase{
            "InsideUnchanged", {0.0, -5.0}, {0.5, -4.0}, ValueSegment{{0.0, -5.0}, {0.5, -4.0}}},
        // The curve leaving through the top (5 mA) between 0.7 V (0 mA) and 0.8 V (10 mA).
        ClipCase{
            "LeavesThroughTheTop", {0.7, 0.0}, {0.8, 10.0}, ValueSegment{{0.7, 0.0}, {0.75, 5.0}}},
        ClipCase{"EntersFromTheLeft",
                 {-0.4, -5.0},
                 {0.0, -5.0},
                 ValueSegment{{-0.2, -5.0}, {0.0, -5.0}}},
        ClipCase{"CrossesWholePlot",
                 {-2.0, -15.0},
                 {3.4, -15.0},
                 ValueSegment{{-0.2, -15.0}, {1.6, -15.0}}},
        ClipCase{"AboveTheTop", {0.8, 10.0}, {0.9, 30.0}, std::nullopt},
        ClipCase{"PassesTheCornerOutside", {1.5, 6.0}, {1.7, 5.5}, std::nullopt},
        ClipCase{
            "HugeValuesStillCut", {0.7, 0.0}, {0.7, 1e300}, ValueSegment{{0.7, 0.0}, {0.7, 5.0}}},
        ClipCase{"NotANumberHidden", {0.7, 0.0}, {0.8, std::nan("")}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Where an axis line stands in the view fitted to the data: at the zero's pixel, or at the
// nearer end of the room its labels leave.
TEST(ZeroPixelWithin, IsTheZeroOrTheNearerEnd) {
  const PixelRect plot{10, 20, 209, 219};
  // Zero lies 35 / 80 of the way up the 199 pixels, which is row 219 - 87.06 = 131.94. Rounded to
  // 132 it is inside the room from 21 to 180 and is used as it is.
  const AxisScale inside = VerticalScale({-35.0, 45.0}, plot);
  EXPECT_EQ(ZeroPixelWithin(inside, 21, 180), static_cast<int>(std::round(ToPixel(inside, 0.0))));
  // The two numbers are the smallest and largest pixel allowed. On the vertical axis a zero below
  // the range has too large a row and is held at 180; one above the range is held at 21.
  EXPECT_EQ(ZeroPixelWithin(VerticalScale({10.0, 50.0}, plot), 21, 180), 180);   // zero below
  EXPECT_EQ(ZeroPixelWithin(VerticalScale({-50.0, -10.0}, plot), 21, 180), 21);  // zero above
  const AxisScale voltage = HorizontalScale({0.2, 0.8}, plot);
  EXPECT_EQ(ZeroPixelWithin(voltage, 60, 209), 60);  // zero left of the range
  // Zero is inside this range, at column 10 + 199 / 9 = 32.1, but the labels need the room up to
  // 60, so it is moved there all the same.
  EXPECT_EQ(ZeroPixelWithin(HorizontalScale({-0.1, 0.8}, plot), 60, 209), 60);  // left of room
  // An empty range has no span to divide by, so the zero's place cannot be worked out and the
  // start of the axis, the bottom, stands in for it.
  EXPECT_EQ(ZeroPixelWithin(VerticalScale({0.0, 0.0}, plot), 21, 180), 180);    // empty: its start
}

// ---- The logarithmic current axis -------------------------------------------------------------

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LogCurrentTest, ZeroHasNoPlaceAndTheSignIsDropped) {
  // Minus infinity marks a current with no place on the axis. It compares below every finite
  // range, so it drops out of a count without a special case.
  EXPECT_EQ(LogCurrent(0.0), -kInf);
  EXPECT_EQ(LogCurrent(-0.0), -kInf);
  EXPECT_DOUBLE_EQ(LogCurrent(-100.0), 2.0);
  EXPECT_DOUBLE_EQ(LogCurrent(1e-3), -3.0);
  EXPECT_TRUE(std::isnan(LogCurrent(std::nan(""))));
  // Their logarithms are 1, minus infinity, -5 and -30, which the three counts below rely on.
  const std::vector<SeriesPoint> points{{0.1, -10.0}, {0.0, 0.0}, {0.5, 1e-5}, {0.6, 1e-30}};
  const std::vector<SeriesPoint> logarithmic = LogCurrentPoints(points);
  // The zero is kept as a point and not dropped, so that the indexes still match those of the
  // input.
  ASSERT_EQ(logarithmic.size(), 4u);
  EXPECT_EQ(logarithmic[1].y, -kInf);
  // A zero current and one far below the view are counted out; the sign does not matter.
  EXPECT_EQ(LogCurrentPointsInRanges(points, {{-0.2, 1.6}, {-6.0, 2.0}}), 2u);
  // Lowering the bottom to -40 lets the point at -30 in and makes three. The zero stays out
  // however far the range goes down.
  EXPECT_EQ(LogCurrentPointsInRanges(points, {{-0.2, 1.6}, {-40.0, 2.0}}), 3u);
  EXPECT_EQ(LogCurrentPointsInRanges(points, {{0.2, 1.6}, {-6.0, 2.0}}), 1u);  // by voltage too
}

struct LogRangeCase {
  const char* name;
  // The measured points; when there are any, their voltages limit which part of the curve is used.
  std::vector<SeriesPoint> markers;
  std::vector<SeriesPoint> curve;
  // The ends are powers of ten and whole numbers in these rows: -5 to 2 means 10^-5 to 10^2 mA.
  AxisRange decades;
};

class LogRangeTest : public testing::TestWithParam<LogRangeCase> {};

TEST_P(LogRangeTest, DecadesHoldTheCurrentsWithoutTheirZeros) {
  const LogRangeCase& c = GetParam();
  // LogCurrentRange takes a list of curves, so the one curve is wrapped in an array. The span only
  // refers to the points, which belong to the test parameter and outlive the call.
  const std::span<const SeriesPoint> curves[] = {c.curve};
  EXPECT_EQ(LogCurrentRange(c.markers, curves), c.decades);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, LogRangeTest,
    testing::Values(
        // 4e-4 .. 12 mA: log10 from -3.4 to 1.08; the top a little above, the bottom a whole
        // decade below the decade of the smallest.
        LogRangeCase{"DarkCurveWithAZero",
                     {{-0.2, -4e-3}, {0.0, 0.0}, {0.02, 4e-4}, {0.8, 12.0}},
                     {},
                     {-5.0, 2.0}},
        // Just below a decade the bottom goes a decade further than on the decade itself.
        LogRangeCase{"MarkerJustBelowADecade", {{0.3, 0.95e-3}, {0.6, 5.0}}, {}, {-5.0, 1.0}},
        LogRangeCase{"MarkerOnADecade", {{0.3, 1e-3}, {0.6, 5.0}}, {}, {-4.0, 1.0}},
        LogRangeCase{"OnlyZeros", {{0.0, 0.0}, {0.1, -0.0}}, {}, kLogCurrentDefaultRange},
        LogRangeCase{"Nothing", {}, {}, kLogCurrentDefaultRange},
        LogRangeCase{"OneCurrent", {{0.3, 5.0}}, {}, {-1.0, 1.0}},
        LogRangeCase{"OneExactDecade", {{0.3, 10.0}}, {}, {0.0, 2.0}},
        // Noise of 1e-15 mA about a zero: the range keeps to eight decades below the top.
        LogRangeCase{"NoiseFarBelow", {{0.0, 1e-15}, {0.5, 0.5}, {0.8, 90.0}}, {}, {-6.0, 2.0}},
        // The curve counts within the markers' voltages only, or wholly without markers.
        LogRangeCase{"CurveBeyondMarkersLeftOut",
                     {{0.2, 0.05}, {0.6, 0.5}},
                     {{0.4, 0.1}, {1.5, 1e6}},
                     {-3.0, 0.0}},
        LogRangeCase{"CurveAlone", {}, {{0.0, 0.0}, {0.4, 2e-3}, {0.7, 3.0}}, {-4.0, 1.0}},
        LogRangeCase{"NotFiniteLeftOut",
                     {{0.1, std::nan("")}, {0.2, kInf}, {0.3, 0.2}, {0.4, 3.0}},
                     {},
                     {-2.0, 1.0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LogPiecesCase {
  const char* name;
  std::vector<SeriesPoint> curve;
  // Each inner list is one unbroken line, with y already the logarithm of the current.
  std::vector<std::vector<SeriesPoint>> pieces;
};

class LogPiecesTest : public testing::TestWithParam<LogPiecesCase> {};

TEST_P(LogPiecesTest, LineDipsToTheBottomAtEachZeroOfTheCurrent) {
  const LogPiecesCase& c = GetParam();
  const auto pieces = LogCurrentPieces(c.curve);
  // The sizes are checked with ASSERT at both levels, because the loops use the same indexes on
  // the expected lists and would otherwise read past their ends.
  ASSERT_EQ(pieces.size(), c.pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(pieces[i].size(), c.pieces[i].size()) << i;
    for (std::size_t j = 0; j < pieces[i].size(); ++j) {
      EXPECT_DOUBLE_EQ(pieces[i][j].x, c.pieces[i][j].x) << i << " " << j;
      EXPECT_DOUBLE_EQ(pieces[i][j].y, c.pieces[i][j].y) << i << " " << j;
    }
  }
}

constexpr double kBottom = kLogCurrentBottom;

// Where the sign changes, the crossing is found on the straight line between the two currents: 1 /
// (1 + 3) of 0.4 V is 0.1 V, and a point at the bottom is put in there. Without it the line would
// join the two magnitudes and hide the zero. A point that is itself zero gets the finite bottom
// value, not minus infinity, so it can be drawn. In the split row the point at 0.3 V stands alone
// between two points that are not finite and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Pieces, LogPiecesTest,
    testing::Values(
        LogPiecesCase{"AllPositive", {{0.0, 1.0}, {0.5, 10.0}}, {{{0.0, 0.0}, {0.5, 1.0}}}},
        // -1 mA at 0 V to 3 mA at 0.4 V: zero a quarter of the way, at 0.1 V.
        LogPiecesCase{"SignChange",
                      {{0.0, -1.0}, {0.4, 3.0}},
                      {{{0.0, 0.0}, {0.1, kBottom}, {0.4, std::log10(3.0)}}}},
        LogPiecesCase{"ZeroPoint",
                      {{-0.1, -0.01}, {0.0, 0.0}, {0.1, 0.01}},
                      {{{-0.1, -2.0}, {0.0, kBottom}, {0.1, -2.0}}}},
        LogPiecesCase{"NegativeOnlyIsItsMagnitude",
                      {{0.0, -100.0}, {0.1, -0.1}},
                      {{{0.0, 2.0}, {0.1, -1.0}}}},
        // A point that is not finite ends the piece; a piece of one point is no line.
        LogPiecesCase{"NotFiniteSplits",
                      {{0.0, 1.0},
                       {0.1, 10.0},
                       {0.2, std::nan("")},
                       {0.3, 1.0},
                       {0.4, kInf},
                       {0.5, 1.0},
                       {0.6, 100.0}},
                      {{{0.0, 0.0}, {0.1, 1.0}}, {{0.5, 0.0}, {0.6, 2.0}}}},
        LogPiecesCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LogLabelTextCase {
  // The label stands for the mantissa times ten to the power of the decade, so 5 and -3 mean
  // 0.005.
  int mantissa;
  int decade;
  const char* text;
};

TEST(LogLabelTextTest, PlainFromAThousandthToThousandsElseWithAnExponent) {
  // The rows stand on both sides of each change: decade -3 is plain and -4 has an exponent, decade
  // 3 is plain and grouped as 9,000 and 4 has an exponent.
  for (const LogLabelTextCase& c :
       {LogLabelTextCase{1, 0, "1"}, LogLabelTextCase{1, -3, "0.001"},
        LogLabelTextCase{5, -3, "0.005"}, LogLabelTextCase{2, 1, "20"},
        LogLabelTextCase{9, 3, "9,000"}, LogLabelTextCase{1, -4, "1E-4"},
        LogLabelTextCase{2, 4, "2E4"}, LogLabelTextCase{1, -300, "1E-300"}}) {
    // The cases share one test, so the trace names the text that failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LogLabelText(c.mantissa, c.decade), c.text);
  }
}

struct LogLabelCase {
  const char* name;
  AxisRange range;
  double lengthPx;
  // Decades from one label to the next, or 0 when the labels are mantissas within the decades and
  // have no even step.
  double step;
  std::vector<std::string> texts;
  // Written as a sum or product in the rows, to show which decades the ticks come from.
  std::size_t minorTicks;
};

class LogLabelTest : public testing::TestWithParam<LogLabelCase> {};

TEST_P(LogLabelTest, DecadesOrMantissasThatFit) {
  const LogLabelCase& c = GetParam();
  // Each label is given 12 pixels whatever its text, so the choice depends only on the length and
  // the range.
  const AxisLabels labels =
      ChooseLogAxisLabels(c.range, c.lengthPx, [](const std::string&) { return 12.0; });
  EXPECT_EQ(labels.step, c.step);
  EXPECT_EQ(labels.texts, c.texts);
  ASSERT_EQ(labels.values.size(), labels.texts.size());
  for (const double value : labels.values) {
    EXPECT_GE(value, c.range.minimum - 1e-9);
    EXPECT_LE(value, c.range.maximum + 1e-9);
  }
  // The ticks need both the labels and the range: the labels tell which places are taken, and the
  // range how far the ticks go beyond the first and last label.
  const std::vector<double> ticks = LogMinorTickValues(labels, c.range);
  EXPECT_EQ(ticks.size(), c.minorTicks);
  for (const double tick : ticks) {
    // Labels get a small tolerance at the ends of the range, ticks get none, so a tick is never
    // drawn outside the frame.
    EXPECT_GE(tick, c.range.minimum);
    EXPECT_LE(tick, c.range.maximum);
  }
}

// From -1.5 to 1.5 the values run from 0.032 to 31.6: six ticks from 0.04 to 0.09, sixteen between
// 0.1 and 10, then 20 and 30 make 24. In the crowded row five decades would have 12.5 pixels, too
// close for texts of 12, so ten are taken; 41 decade places less 4 labels leave 37 ticks. From
// -0.5 to 0.9 the values are 0.32 to 7.9, which holds 0.5, 1, 2 and 5. A range that is empty, not
// finite or far out gives no labels, and neither does an axis without length.
INSTANTIATE_TEST_SUITE_P(
    Labels, LogLabelTest,
    testing::Values(
        // Six decades over 250 px: every one, and 2 .. 9 times each between.
        LogLabelCase{"Decades",
                     {-4.0, 2.0},
                     250.0,
                     1.0,
                     {"1E-4", "0.001", "0.01", "0.1", "1", "10", "100"},
                     6 * 8},
        // The partial decades at both ends get their ticks inside the range.
        LogLabelCase{"PartialDecades", {-1.5, 1.5}, 250.0, 1.0, {"0.1", "1", "10"}, 2 * 8 + 4 + 4},
        // Forty decades over 100 px: 2.5 px a decade, raised to ten decades a label (25 px), with
        // a tick at each decade between.
        LogLabelCase{
            "Crowded", {-38.0, 2.0}, 100.0, 10.0, {"1E-30", "1E-20", "1E-10", "1"}, 40 - 3},
        // Under two decades: 1, 2 and 5 times the powers of ten, no ticks.
        LogLabelCase{"LessThanTwoDecades", {-0.5, 0.9}, 250.0, 0.0, {"0.5", "1", "2", "5"}, 0},
        // A quarter decade: 1 to 9 times.
        LogLabelCase{"QuarterDecade", {0.3, 0.55}, 250.0, 0.0, {"2", "3"}, 0},
        LogLabelCase{"EmptyRange", {1.0, 1.0}, 250.0, 1.0, {}, 0},
        LogLabelCase{"NoLength", {-4.0, 2.0}, 0.0, 1.0, {}, 0},
        LogLabelCase{"FarBeyondAnyView", {1e7, 1e7 + 10.0}, 250.0, 1.0, {}, 0},
        LogLabelCase{"NotFinite", {-kInf, 2.0}, 250.0, 1.0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkid::plot
