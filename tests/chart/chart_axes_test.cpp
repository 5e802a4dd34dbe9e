// Where the chart puts its axes and labels in views other than the designed one: a scrolled or
// zoomed view has its axis lines at the zeros, or at the frame's edge when a zero is out of view,
// and every text inside the plot frame; the logarithmic current axis writes decades, keeps its
// labels above the voltage axis along the bottom, and draws |I| with the zero currents left out.
// The marks are read from a canvas that records them (the application object is that of
// chart_test.cpp, in the same program).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRegularExpression>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_canvas.h"
#include "chart/chart_painting.h"
#include "output/plot_geometry.h"
#include "session/session.h"

namespace velkid {
namespace {

struct TextMark {
  QPoint origin;
  QString text;
  QFont font;
  bool upward = false;
  QColor color;
};

class RecordingCanvas : public ChartCanvas {
 public:
  std::vector<TextMark> texts;
  std::vector<QRect> blackFills;
  QList<QPointF> markers;
  QList<QColor> markerColors;  // one for each marker

  void FillRect(const QRect& rect, const QColor& color) override {
    if (color == QColor(Qt::black)) blackFills.push_back(rect);
  }
  void FrameRect(const QRect&) override {}
  void DottedGrid(const QRect&, const QList<int>&, const QList<int>&, const QColor&) override {}
  void Lines(const QList<QLine>&, const QColor&) override {}
  void Text(QPoint origin, const QString& text, const QFont& font, const QColor& color) override {
    texts.push_back({origin, text, font, false, color});
  }
  void UpwardText(QPoint origin, int, const QString& text, const QFont& font,
                  const QColor& color) override {
    texts.push_back({origin, text, font, true, color});
  }
  void Curve(const QRect&, const QList<QLineF>&, const QColor&, const QVector<qreal>&) override {}
  void Markers(const QRect&, const QList<QPointF>& centres, qreal, const QColor& color) override {
    markers += centres;
    for (qsizetype i = 0; i < centres.size(); ++i) markerColors << color;
  }

  // The rows of the voltage axis line and the column of the current axis line (the lower and
  // the right pixel of their two), told from the two-pixel black fills.
  std::optional<int> AxisRow() const {
    for (const QRect& r : blackFills)
      if (r.height() == plot::kAxisLineWidth && r.width() > plot::kAxisLineWidth) return r.bottom();
    return std::nullopt;
  }
  std::optional<int> AxisColumn() const {
    for (const QRect& r : blackFills)
      if (r.width() == plot::kAxisLineWidth && r.height() > plot::kAxisLineWidth) return r.right();
    return std::nullopt;
  }
  // The ink of a text drawn to the right.
  static QRect Ink(const TextMark& mark) {
    return QFontMetrics(mark.font).tightBoundingRect(mark.text).translated(mark.origin);
  }
};

void PlotDefaultRun(TChart& chart) {
  ParameterTexts texts{"0.5", "0.01", "10", "50000", "1e-13", "1", "300"};
  Session session;
  for (const RunPoint& point : session.Start(texts).points) chart.AddXY(point.V, point.plotmA);
}

RecordingCanvas Draw(const TChart& chart) {
  RecordingCanvas canvas;
  DrawChart(canvas, chart.size(), chart.Scene());
  return canvas;
}

// Where an axis line stands: at its zero, or at the top / bottom (left / right) of the room
// the labels leave when the zero is beyond that side.
enum class Place { kDesigned, kAtZero, kLowEdge, kHighEdge };

struct ViewCase {
  const char* name;
  // A right drag by (dx, dy) from the plot's centre, then a left drag from the plot's top left
  // corner + zoomFrom to + zoomTo (none when zoomTo is (0, 0)).
  QPoint scroll;
  QPoint zoomFrom;
  QPoint zoomTo;
  Place voltageAxis;  // kLowEdge: at the top row, kHighEdge: at the lowest row with room
  Place currentAxis;  // kLowEdge: at the leftmost column with room, kHighEdge: at the right
};

class ChartViewTest : public testing::TestWithParam<ViewCase> {};

TEST_P(ChartViewTest, AxisLinesAtTheZerosAndEveryTextInsideTheFrame) {
  const ViewCase& c = GetParam();
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  PlotDefaultRun(chart);
  const QRect frame = chart.PlotRectangle();
  if (c.scroll != QPoint()) chart.Drag(Qt::RightButton, frame.center(), frame.center() + c.scroll);
  if (c.zoomTo != QPoint()) {
    chart.Drag(Qt::LeftButton, frame.topLeft() + c.zoomFrom, frame.topLeft() + c.zoomTo);
    chart.FinishZoomAnimation();
  }
  const plot::PlotRanges ranges{chart.BottomAxisRange(), chart.LeftAxisRange()};
  const plot::PixelRect plot{frame.left(), frame.top(), frame.right(), frame.bottom()};
  const RecordingCanvas canvas = Draw(chart);
  const std::optional<int> row = canvas.AxisRow();
  const std::optional<int> column = canvas.AxisColumn();
  ASSERT_TRUE(row && column);

  const int zeroRow = qRound(plot::ToPixel(plot::VerticalScale(ranges.left, plot), 0.0));
  const int zeroColumn = qRound(plot::ToPixel(plot::HorizontalScale(ranges.bottom, plot), 0.0));
  switch (c.voltageAxis) {
    case Place::kDesigned:
      EXPECT_EQ(*row, plot::HorizontalAxisLineY(plot));
      break;
    case Place::kAtZero:
      EXPECT_EQ(*row, zeroRow);
      break;
    case Place::kLowEdge:
      EXPECT_LT(zeroRow, frame.top());
      EXPECT_EQ(*row, frame.top() + 1);
      break;
    case Place::kHighEdge:
      EXPECT_GT(zeroRow, frame.bottom());
      EXPECT_GT(*row, frame.bottom() - 60);
      break;
  }
  switch (c.currentAxis) {
    case Place::kDesigned:
      EXPECT_EQ(*column, plot::VerticalAxisLineX(plot));
      break;
    case Place::kAtZero:
      EXPECT_EQ(*column, zeroColumn);
      break;
    case Place::kLowEdge:
      EXPECT_LT(zeroColumn, frame.left());
      EXPECT_LT(*column, frame.left() + 60);
      break;
    case Place::kHighEdge:
      EXPECT_GT(zeroColumn, frame.right());
      EXPECT_EQ(*column, frame.right());
      break;
  }

  // Every text but the title above the plot and the upright current title beside it: inside
  // the frame lines, with a pixel to spare.
  const QRect inside = frame.adjusted(1, 1, -1, -1);
  int labels = 0;
  for (const TextMark& mark : canvas.texts) {
    if (mark.upward || mark.origin.y() < frame.top()) continue;
    const QRect ink = RecordingCanvas::Ink(mark);
    EXPECT_TRUE(inside.contains(ink)) << mark.text.toStdString() << " at " << ink.left() << ","
                                      << ink.top() << " " << ink.width() << "x" << ink.height();
    ++labels;
  }
  EXPECT_GE(labels, 6) << "labels of both axes and the voltage title";
}

INSTANTIATE_TEST_SUITE_P(
    Views, ChartViewTest,
    testing::Values(
        ViewCase{"Designed", {}, {}, {}, Place::kDesigned, Place::kDesigned},
        ViewCase{"ScrolledALittle", {10, 8}, {}, {}, Place::kAtZero, Place::kAtZero},
        // Up by 200 pixels: -29 .. -9 mA, zero above the view.
        ViewCase{"ScrolledUpZeroAbove", {0, -200}, {}, {}, Place::kLowEdge, Place::kAtZero},
        // Down by 250 pixels: zero below the view.
        ViewCase{"ScrolledDownZeroBelow", {0, 250}, {}, {}, Place::kHighEdge, Place::kAtZero},
        // Left by 300 pixels: -1.92 .. -0.12 V, zero right of the view.
        ViewCase{"ScrolledLeftZeroRight", {300, 0}, {}, {}, Place::kAtZero, Place::kHighEdge},
        ViewCase{"ScrolledRightZeroLeft", {-200, 0}, {}, {}, Place::kAtZero, Place::kLowEdge},
        ViewCase{"ScrolledUpAndRight", {-120, -90}, {}, {}, Place::kLowEdge, Place::kLowEdge},
        // The lower right corner: 1.1 .. 1.5 V, -15 .. -8 mA.
        ViewCase{"ZoomedCornerWithoutZeros",
                 {},
                 {200, 200},
                 {300, 280},
                 Place::kLowEdge,
                 Place::kLowEdge},
        ViewCase{"ZoomedAboutTheZeros", {}, {20, 40}, {120, 120}, Place::kAtZero, Place::kAtZero},
        ViewCase{"ScrolledThenZoomed",
                 {-120, -90},
                 {150, 40},
                 {250, 200},
                 Place::kLowEdge,
                 Place::kLowEdge}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The logarithmic current axis -------------------------------------------------------------

// A dark curve: -4 uA .. 26 mA, exactly 0 at 0 V.
std::vector<plot::SeriesPoint> DarkPoints() {
  std::vector<plot::SeriesPoint> points;
  for (int k = 0; k <= 50; ++k) {
    const double V = -0.2 + 0.02 * k;
    const double I = k == 10 ? 0.0 : 0.02 * V + 1e-12 * (std::exp(V / 0.0259) - 1.0);
    points.push_back({k == 10 ? 0.0 : V, I});
  }
  return points;
}

TEST(ChartLogAxisTest, DecadesAboveTheVoltageAxisAndZeroCurrentsLeftOut) {
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  const std::vector<plot::SeriesPoint> points = DarkPoints();
  chart.SetMeasuredPoints(points, QStringLiteral("dark.csv"));
  const std::span<const plot::SeriesPoint> none[] = {std::span<const plot::SeriesPoint>()};
  const plot::PlotRanges ranges{plot::kDesignRanges.bottom, plot::LogCurrentRange(points, none)};
  chart.SetLogCurrent(true, ranges);
  ASSERT_TRUE(chart.LogCurrent());
  EXPECT_EQ(chart.LeftAxisRange(), ranges.left);
  // Every marker but the one of zero current is in view.
  EXPECT_EQ(chart.MeasuredPointsInView(), points.size() - 1);

  const QRect frame = chart.PlotRectangle();
  const plot::PixelRect plot{frame.left(), frame.top(), frame.right(), frame.bottom()};
  const RecordingCanvas canvas = Draw(chart);
  const std::optional<int> row = canvas.AxisRow();
  ASSERT_TRUE(row);
  EXPECT_GT(*row, frame.bottom() - 60);
  EXPECT_LT(*row, frame.bottom() - 20) << "room for the labels and the title below";

  // The current labels (right-aligned besideLine left of the current axis): decades, each above
  // the voltage axis; the title names |I|.
  const plot::AxisScale vertical = plot::VerticalScale(ranges.left, plot);
  const int column = *canvas.AxisColumn();
  QStringList decades;
  bool logTitle = false;
  for (const TextMark& mark : canvas.texts) {
    if (mark.upward) logTitle = mark.text.trimmed() == QStringLiteral("|電流|[mA]");
    if (mark.upward || mark.origin.x() + QFontMetrics(mark.font).horizontalAdvance(mark.text) !=
                           column - 1 - plot::kMajorTickLength - plot::kLabelGap - 1)
      continue;
    decades << mark.text;
    EXPECT_LT(RecordingCanvas::Ink(mark).bottom(), *row - 1) << mark.text.toStdString();
  }
  EXPECT_TRUE(logTitle);
  EXPECT_GE(decades.size(), 4);
  const QRegularExpression decade(QStringLiteral("^(1(0|,000)*|1E-?[0-9]+|0\\.0*1)$"));
  for (const QString& text : decades)
    EXPECT_TRUE(decade.match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(decades.contains(QStringLiteral("1")) && decades.contains(QStringLiteral("0.01")))
      << decades.join(QLatin1Char(' ')).toStdString();

  // The markers at |I| on the decades: one for each point of a current other than zero.
  ASSERT_EQ(canvas.markers.size(), static_cast<qsizetype>(points.size() - 1));
  const plot::AxisScale horizontal = plot::HorizontalScale(ranges.bottom, plot);
  QList<QPointF> expected;
  for (const plot::SeriesPoint& p : points)
    if (p.y != 0.0)
      expected << QPointF(qRound(plot::ToPixel(horizontal, p.x)),
                          qRound(plot::ToPixel(vertical, std::log10(std::abs(p.y)))));
  EXPECT_EQ(canvas.markers, expected);
  // Every marker stands above the voltage axis line, none among its labels: the two smallest
  // currents (4e-4 mA, under the 0.001 decade) too.
  for (const QPointF& centre : canvas.markers)
    EXPECT_LT(centre.y() + 2.5, *row - 1) << centre.x() << " " << centre.y();

  // Back on the linear axis: the designed places again, and every marker counted by its current.
  chart.SetLogCurrent(false, plot::kDesignRanges);
  const RecordingCanvas linear = Draw(chart);
  EXPECT_EQ(*linear.AxisRow(), plot::HorizontalAxisLineY(plot));
  EXPECT_EQ(chart.MeasuredPointsInView(), plot::PointsInRanges(points, plot::kDesignRanges));
}

// At the limit of eight decades a current can lie within the decades but under the voltage axis
// line, among its labels: its marker is not drawn, and the note's count leaves it out.
TEST(ChartLogAxisTest, MarkersUnderTheVoltageAxisNotDrawnAndCountedOut) {
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  const std::vector<plot::SeriesPoint> points{{0.1, 2e-6}, {0.3, 1e-3}, {0.8, 90.0}};
  const std::span<const plot::SeriesPoint> none[] = {std::span<const plot::SeriesPoint>()};
  const plot::PlotRanges ranges{plot::kDesignRanges.bottom, plot::LogCurrentRange(points, none)};
  ASSERT_EQ(ranges.left, (plot::AxisRange{-6.0, 2.0}));
  chart.SetMeasuredPoints(points, QStringLiteral("noise.csv"));
  chart.SetLogCurrent(true, ranges);

  const QRect frame = chart.PlotRectangle();
  const plot::PixelRect plot{frame.left(), frame.top(), frame.right(), frame.bottom()};
  const plot::AxisScale vertical = plot::VerticalScale(ranges.left, plot);
  const RecordingCanvas canvas = Draw(chart);
  const std::optional<int> row = canvas.AxisRow();
  ASSERT_TRUE(row);
  // 2e-6 mA is in the range, and its row at or under the axis line.
  ASSERT_GE(qRound(plot::ToPixel(vertical, std::log10(2e-6))), *row - 1);
  ASSERT_EQ(canvas.markers.size(), 2);
  for (const QPointF& centre : canvas.markers) EXPECT_LT(centre.y(), *row - 1);
  EXPECT_EQ(chart.MeasuredPointsInView(), 2u);
  EXPECT_EQ(MeasuredMarkersShown(chart.size(), chart.Scene(), points), 2u);
  // The linear axis draws and counts all three.
  chart.SetLogCurrent(false, plot::kDesignRanges);
  EXPECT_EQ(chart.MeasuredPointsInView(), plot::PointsInRanges(points, plot::kDesignRanges));
}

// ---- Several measured files ------------------------------------------------------------------

// A joint fit's files: each file's markers in its own colour (the residual plot's), the files
// named under the note in those colours; a single file's markers all in the first colour.
TEST(ChartMeasuredCurvesTest, EachFileInItsColourAndNamed) {
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  // Three files of 2, 3 and 1 points, apart on the plot.
  const std::vector<plot::SeriesPoint> points{{0.1, 1.0},  {0.2, 2.0},  {0.5, -5.0},
                                              {0.6, -6.0}, {0.7, -7.0}, {1.0, 3.0}};
  chart.SetMeasuredPoints(points, QStringLiteral("測定: a.csv ほか 2 ファイル (6 点)"));
  const RecordingCanvas single = Draw(chart);
  ASSERT_EQ(single.markerColors.size(), 6);
  for (const QColor& color : single.markerColors) EXPECT_EQ(color, MeasuredCurveColor(0));

  const QStringList names{QStringLiteral("a.csv"), QStringLiteral("b.csv"),
                          QStringLiteral("c.csv")};
  chart.SetMeasuredCurves({2, 5, 6}, names);
  const RecordingCanvas canvas = Draw(chart);
  const QList<QColor> expected{MeasuredCurveColor(0), MeasuredCurveColor(0), MeasuredCurveColor(1),
                               MeasuredCurveColor(1), MeasuredCurveColor(1), MeasuredCurveColor(2)};
  ASSERT_EQ(canvas.markers.size(), 6);
  EXPECT_EQ(canvas.markerColors, expected);
  EXPECT_NE(MeasuredCurveColor(0), MeasuredCurveColor(1));
  EXPECT_NE(MeasuredCurveColor(1), MeasuredCurveColor(2));
  // The note, then each name below the last, right-aligned, in its file's colour.
  std::vector<const TextMark*> listed;
  for (const TextMark& mark : canvas.texts)
    if (mark.text.startsWith(QStringLiteral("測定")) || mark.text.startsWith(QStringLiteral("○ ")))
      listed.push_back(&mark);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0]->color, MeasuredCurveColor(0));
  for (int i = 0; i < 3; ++i) {
    const TextMark& name = *listed[static_cast<std::size_t>(i) + 1];
    EXPECT_EQ(name.text, QStringLiteral("○ ") + names[i]);
    EXPECT_EQ(name.color, MeasuredCurveColor(static_cast<std::size_t>(i)));
    EXPECT_GT(name.origin.y(), listed[static_cast<std::size_t>(i)]->origin.y());
    EXPECT_EQ(RecordingCanvas::Ink(name).intersected(RecordingCanvas::Ink(*listed[i])), QRect());
  }

  // New points are one file again.
  chart.SetMeasuredPoints(points, QStringLiteral("a.csv"));
  EXPECT_TRUE(chart.MeasuredCurveEnds().empty());
  for (const QColor& color : Draw(chart).markerColors) EXPECT_EQ(color, MeasuredCurveColor(0));
}

}  // namespace
}  // namespace velkid
