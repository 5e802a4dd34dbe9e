// The chart widget itself: Series1 keeps its order, Clear and AddXY only mark the chart for
// repainting, the painted line stays inside the plot frame, and mouse zoom / undo / scroll
// change the axis ranges (which Clear and new points leave alone).
#include "chart/chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QTest>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace velkid {
namespace {

// Widgets need an application object; without a screen the offscreen platform serves.
class QtApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[32] = "velkid_plot_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

using Points = std::vector<std::pair<double, double>>;

// ---- Series order -----------------------------------------------------------------------------

struct OrderCase {
  const char* name;
  Points arrivals;
  Points stored;
};

class SeriesOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(SeriesOrderTest, PointsStayInAscendingXWithEqualXInArrivalOrder) {
  TChart chart;
  for (const auto& [x, y] : GetParam().arrivals) chart.AddXY(x, y);
  ASSERT_EQ(chart.PointCount(), static_cast<int>(GetParam().stored.size()));
  for (int i = 0; i < chart.PointCount(); ++i) {
    EXPECT_EQ(chart.Point(i), QPointF(GetParam().stored[i].first, GetParam().stored[i].second))
        << i;
  }
  chart.Clear();
  EXPECT_EQ(chart.PointCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, SeriesOrderTest,
    testing::Values(OrderCase{"RisingSweepAppends",
                              {{-0.2, -5.0}, {-0.199, -4.9}, {-0.198, -4.8}},
                              {{-0.2, -5.0}, {-0.199, -4.9}, {-0.198, -4.8}}},
                    OrderCase{
                        "SmallerXGoesAfterItsEquals",
                        {{0.0, 1.0}, {1.0, 2.0}, {0.5, 3.0}, {1.0, 4.0}, {0.5, 5.0}, {-1.0, 6.0}},
                        {{-1.0, 6.0}, {0.0, 1.0}, {0.5, 3.0}, {0.5, 5.0}, {1.0, 2.0}, {1.0, 4.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Repainting -------------------------------------------------------------------------------

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(ChartRepaintTest, ClearAndAddXYOnlyMarkTheChartForRepainting) {
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  QCoreApplication::processEvents();
  PaintCounter counter;
  chart.installEventFilter(&counter);

  chart.Clear();
  for (int i = 0; i < 100; ++i) chart.AddXY(-0.2 + 0.01 * i, -5.0 + 0.1 * i);
  EXPECT_EQ(counter.paints, 0) << "painted inside the command";
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000))
      << "never painted after the command";
  chart.removeEventFilter(&counter);
}

// ---- Painting ---------------------------------------------------------------------------------

QImage Render(TChart& chart) {
  QImage image(chart.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  chart.render(&image);
  return image;
}

struct RedPixels {
  int inside = 0;
  int outside = 0;
};

RedPixels CountRed(const QImage& image, const QRect& plotRect) {
  RedPixels count;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != qRgb(255, 0, 0)) continue;
      (plotRect.contains(x, y) ? count.inside : count.outside)++;
    }
  }
  return count;
}

// A cell-like curve sampled like the sweep: -5 mA at -0.2 V rising to +10 mA at 0.783 V, half of
// it beyond the top of the plot.
Points DiodeCurve() {
  Points points;
  const double scale = std::exp(0.783 / 0.0259) - 1.0;
  for (int k = 0; k <= 983; ++k) {
    const double V = -0.2 + 0.001 * k;
    points.emplace_back(V, -5.0 + 15.0 * (std::exp(V / 0.0259) - 1.0) / scale);
  }
  return points;
}

struct PaintCase {
  const char* name;
  Points points;
  bool lineVisible;
};

class ChartPaintTest : public testing::TestWithParam<PaintCase> {};

TEST_P(ChartPaintTest, RedLineStaysInsideThePlotFrame) {
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  for (const auto& [x, y] : GetParam().points) chart.AddXY(x, y);
  const RedPixels red = CountRed(Render(chart), chart.PlotRectangle());
  EXPECT_EQ(red.outside, 0);
  if (GetParam().lineVisible)
    EXPECT_GT(red.inside, 20);
  else
    EXPECT_EQ(red.inside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, ChartPaintTest,
    testing::Values(PaintCase{"EmptyPlotHasNoLine", {}, false},
                    PaintCase{"DiodeCurveCutAtTheTop", DiodeCurve(), true},
                    PaintCase{"LineThroughAndBeyondEveryEdge",
                              {{-1.0, -30.0}, {0.5, 0.0}, {3.0, 40.0}, {4.0, -100.0}},
                              true},
                    PaintCase{"PointsOutsideTheRangesOnly",
                              {{-1.0, 100.0}, {0.5, 100.0}, {3.0, -100.0}, {4.0, -100.0}},
                              false},
                    PaintCase{"SinglePointDrawsNoLine", {{0.5, 0.0}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Measured markers -------------------------------------------------------------------------

struct MarkerCase {
  const char* name;
  Points markers;
  const char* note;
  int nearMarker;  // green pixels expected within a few pixels of the first marker: > 0 or none
  bool noteShown;
};

class MeasuredMarkerTest : public testing::TestWithParam<MarkerCase> {};

// The markers are green circles at their points, cut at the axis ranges; the note stands at the
// plot's top right; Series1's Clear leaves both.
TEST_P(MeasuredMarkerTest, MarkersAtTheirPointsNoteTopRight) {
  const MarkerCase& c = GetParam();
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  std::vector<plot::SeriesPoint> points;
  for (const auto& [x, y] : c.markers) points.push_back({x, y});
  chart.SetMeasuredPoints(points, QString::fromUtf8(c.note));
  chart.AddXY(0.0, 0.0);
  chart.Clear();
  const QImage image = Render(chart);
  const QRect plotRect = chart.PlotRectangle();
  const plot::PixelRect plot{plotRect.left(), plotRect.top(), plotRect.right(), plotRect.bottom()};
  QPoint marker(-100, -100);
  if (!c.markers.empty())
    marker = QPoint(qRound(plot::ToPixel(plot::HorizontalScale(plot::kDesignRanges.bottom, plot),
                                         c.markers[0].first)),
                    qRound(plot::ToPixel(plot::VerticalScale(plot::kDesignRanges.left, plot),
                                         c.markers[0].second)));
  int nearMarker = 0, inNoteCorner = 0, elsewhere = 0, outsidePlot = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != qRgb(0, 128, 0)) continue;
      if (!plotRect.contains(x, y))
        ++outsidePlot;
      else if (std::abs(x - marker.x()) <= 4 && std::abs(y - marker.y()) <= 4)
        ++nearMarker;
      else if (x > plotRect.center().x() && y < plotRect.top() + 20)
        ++inNoteCorner;
      else
        ++elsewhere;
    }
  EXPECT_EQ(outsidePlot, 0);
  EXPECT_EQ(elsewhere, 0);
  if (c.nearMarker > 0)
    EXPECT_GE(nearMarker, c.nearMarker);
  else
    EXPECT_EQ(nearMarker, 0);
  EXPECT_EQ(inNoteCorner > 10, c.noteShown) << inNoteCorner;
}

INSTANTIATE_TEST_SUITE_P(
    Markers, MeasuredMarkerTest,
    testing::Values(MarkerCase{"NoMarkersNoNote", {}, "測定: a.csv (2 点)", 0, false},
                    MarkerCase{"MarkerInsideThePlot", {{0.5, -5.0}}, "", 8, false},
                    MarkerCase{"MarkerBeyondTheRangesIsCut", {{3.0, -5.0}}, "", 0, false},
                    // Less than a marker's radius beyond the frame: left out, not half drawn.
                    MarkerCase{"MarkerJustBeyondTheRangeIsLeftOut", {{1.605, -5.0}}, "", 0, false},
                    // Beyond the range by a quarter of a pixel, on the frame's own column.
                    MarkerCase{
                        "MarkerOnTheFrameBeyondTheRangeIsLeftOut", {{1.6015, -5.0}}, "", 0, false},
                    MarkerCase{"NoteNamesTheFile", {{0.5, -5.0}}, "測定: a.csv (1 点)", 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartPaintTest, DesignSizePaintsTitleAxesAndGrid) {
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  const QImage image = Render(chart);
  const QRect plotRect = chart.PlotRectangle();
  // White background, black single-line border.
  EXPECT_EQ(image.pixel(plotRect.center()), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(0, plotRect.center().y()), qRgb(0, 0, 0));
  // Blue title pixels only above the plot.
  int blueAbove = 0, blueElsewhere = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(0, 0, 255)) (y < plotRect.top() ? blueAbove : blueElsewhere)++;
  EXPECT_GT(blueAbove, 20);
  EXPECT_EQ(blueElsewhere, 0);
  // Two-pixel axis lines at 11 % and 74 %, crossing the whole plot.
  const plot::PixelRect plot{plotRect.left(), plotRect.top(), plotRect.right(), plotRect.bottom()};
  const int axisX = plot::VerticalAxisLineX(plot);
  const int axisY = plot::HorizontalAxisLineY(plot);
  for (const int y : {plotRect.top() + 3, plotRect.bottom() - 3}) {
    EXPECT_EQ(image.pixel(axisX - 1, y), qRgb(0, 0, 0)) << y;
    EXPECT_EQ(image.pixel(axisX, y), qRgb(0, 0, 0)) << y;
  }
  for (const int x : {plotRect.left() + 3, plotRect.right() - 3}) {
    EXPECT_EQ(image.pixel(x, axisY - 1), qRgb(0, 0, 0)) << x;
    EXPECT_EQ(image.pixel(x, axisY), qRgb(0, 0, 0)) << x;
  }
  // Grey grid dots on the row of the 4 mA label, alternating along the row.
  const plot::AxisScale vertical = plot::VerticalScale(plot::kDesignRanges.left, plot);
  const int gridY = qRound(plot::ToPixel(vertical, 4.0));
  int gray = 0;
  for (int x = axisX + 10; x < plotRect.right() - 10; ++x)
    if (image.pixel(x, gridY) == qRgb(128, 128, 128)) ++gray;
  EXPECT_GT(gray, (plotRect.width() - 60) / 3);
  EXPECT_LT(gray, plotRect.width() * 2 / 3);
}

// In the view fitted to the data the voltage axis marks I = 0 and the current axis V = 0 (at the
// designed places, the designed ranges' zeros lie elsewhere); a zero beyond a range puts its line
// where the labels still fit inside the frame.
TEST(ChartPaintTest, FittedViewPutsTheAxisLinesAtTheZeros) {
  struct Case {
    const char* name;
    plot::PlotRanges ranges;
    bool zeroRowInside;
  };
  for (const Case& c : {Case{"bright_cell", {{-0.3, 0.8}, {-35.0, 45.0}}, true},
                        Case{"currents_all_above_zero", {{0.2, 0.8}, {10.0, 50.0}}, false}}) {
    SCOPED_TRACE(c.name);
    TChart chart;
    chart.resize(plot::kDesignWidth, plot::kDesignHeight);
    chart.SetBaseRanges(c.ranges);
    const QImage image = Render(chart);
    const QRect plotRect = chart.PlotRectangle();
    const plot::PixelRect plot{plotRect.left(), plotRect.top(), plotRect.right(),
                               plotRect.bottom()};
    // The rows that are black across the plot, away from the frame (a grey tick may cross one).
    std::vector<int> blackRows;
    for (int y = plotRect.top() + 2; y < plotRect.bottom() - 1; ++y) {
      int black = 0, all = 0;
      for (int x = plotRect.left() + 3; x < plotRect.right() - 3; ++x, ++all)
        if (image.pixel(x, y) == qRgb(0, 0, 0)) ++black;
      if (black * 10 >= all * 9) blackRows.push_back(y);
    }
    ASSERT_EQ(blackRows.size(), 2u) << (blackRows.empty() ? -1 : blackRows[0]);
    const plot::AxisScale vertical = plot::VerticalScale(c.ranges.left, plot);
    const int zeroRow = qRound(plot::ToPixel(vertical, 0.0));
    if (c.zeroRowInside) {
      EXPECT_EQ(blackRows[1], zeroRow);
    } else {
      EXPECT_LT(blackRows[1], plotRect.bottom() - 20) << "room for the labels and the title";
      EXPECT_LT(blackRows[1], zeroRow);
    }
    EXPECT_NE(blackRows[1], plot::HorizontalAxisLineY(plot));
    // The current axis at V = 0 (inside both ranges' voltages only for the bright cell).
    const plot::AxisScale horizontal = plot::HorizontalScale(c.ranges.bottom, plot);
    if (c.zeroRowInside) {
      const int zeroColumn = qRound(plot::ToPixel(horizontal, 0.0));
      EXPECT_EQ(image.pixel(zeroColumn, plotRect.top() + 3), qRgb(0, 0, 0));
      EXPECT_EQ(image.pixel(zeroColumn - 1, plotRect.bottom() - 3), qRgb(0, 0, 0));
    }
  }
  // Back on the designed ranges, the designed places.
  TChart chart;
  chart.resize(plot::kDesignWidth, plot::kDesignHeight);
  chart.SetBaseRanges({{-0.1, 0.8}, {-35.0, 45.0}});
  chart.SetBaseRanges(plot::kDesignRanges);
  const QImage image = Render(chart);
  const QRect plotRect = chart.PlotRectangle();
  const plot::PixelRect plot{plotRect.left(), plotRect.top(), plotRect.right(), plotRect.bottom()};
  EXPECT_EQ(image.pixel(plotRect.left() + 3, plot::HorizontalAxisLineY(plot)), qRgb(0, 0, 0));
}

// ---- Mouse zoom, undo and scroll --------------------------------------------------------------

class ChartMouseTest : public testing::Test {
 protected:
  void SetUp() override {
    chart_.resize(plot::kDesignWidth, plot::kDesignHeight);
    const QRect plotRect = chart_.PlotRectangle();
    plot_ = plot::PixelRect{plotRect.left(), plotRect.top(), plotRect.right(), plotRect.bottom()};
  }
  plot::PlotRanges Ranges() const { return {chart_.BottomAxisRange(), chart_.LeftAxisRange()}; }
  plot::PlotRanges ZoomTarget(QPoint from, QPoint to) const {
    return plot::ZoomedRanges(Ranges(), plot_, plot::PixelRect{from.x(), from.y(), to.x(), to.y()});
  }

  TChart chart_;
  plot::PixelRect plot_;
};

TEST_F(ChartMouseTest, LeftDragDownRightZoomsInEightAnimatedFrames) {
  chart_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart_));
  const QPoint from(100, 60), to(220, 160);
  const plot::PlotRanges target = ZoomTarget(from, to);

  QTest::mousePress(&chart_, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(&chart_, to);
  QTest::mouseRelease(&chart_, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_TRUE(chart_.IsZoomAnimating());
  EXPECT_EQ(Ranges(), plot::kDesignRanges) << "the zoom jumped without animating";

  std::vector<plot::PlotRanges> frames;
  const bool finished = QTest::qWaitFor(
      [&] {
        if (frames.empty() || !(frames.back() == Ranges())) frames.push_back(Ranges());
        return !chart_.IsZoomAnimating();
      },
      5000);
  ASSERT_TRUE(finished);
  EXPECT_EQ(Ranges(), target);
  EXPECT_TRUE(chart_.IsZoomedOrScrolled());
  // The design ranges plus at most eight frames were seen, each closer to the target.
  EXPECT_LE(frames.size(), 1u + plot::kZoomAnimationSteps);
  for (std::size_t i = 1; i < frames.size(); ++i)
    EXPECT_LT(frames[i - 1].bottom.minimum, frames[i].bottom.minimum) << i;
}

TEST_F(ChartMouseTest, RubberBandShowsWhileLeftDragging) {
  // A region of the plot with grid dots only: no black there until the band is drawn.
  const QPoint from(200, 40), to(300, 80);
  auto blackOnRow = [&](const QImage& image) {
    int black = 0;
    for (int x = from.x(); x <= to.x(); ++x)
      if (image.pixel(x, from.y()) == qRgb(0, 0, 0)) ++black;
    return black;
  };
  EXPECT_EQ(blackOnRow(Render(chart_)), 0);
  QTest::mousePress(&chart_, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(&chart_, to);
  EXPECT_GT(blackOnRow(Render(chart_)), 20);
  QTest::mouseRelease(&chart_, Qt::LeftButton, Qt::NoModifier, to);
  chart_.FinishZoomAnimation();
  EXPECT_EQ(blackOnRow(Render(chart_)), 0) << "the band stayed after the release";
}

TEST_F(ChartMouseTest, ZoomLastsThroughClearAndNewPointsUntilUndone) {
  const QPoint from(60, 40), to(200, 150);
  const plot::PlotRanges target = ZoomTarget(from, to);
  chart_.Drag(Qt::LeftButton, from, to);
  chart_.FinishZoomAnimation();
  EXPECT_FALSE(chart_.IsZoomAnimating());
  EXPECT_EQ(Ranges(), target);

  chart_.Clear();
  chart_.AddXY(0.5, 0.0);
  chart_.AddXY(0.6, 1.0);
  EXPECT_EQ(Ranges(), target);

  // Undo in each of the three other directions brings the designed axes back exactly.
  for (const QPoint end : {QPoint(100, 100), QPoint(260, 100), QPoint(100, 260)}) {
    const QPoint start(180, 180);
    chart_.Drag(Qt::LeftButton, from, to);
    chart_.FinishZoomAnimation();
    ASSERT_NE(Ranges(), plot::kDesignRanges);
    chart_.Drag(Qt::LeftButton, start, end);
    EXPECT_EQ(Ranges(), plot::kDesignRanges) << end.x() << "," << end.y();
    EXPECT_FALSE(chart_.IsZoomedOrScrolled());
  }
}

TEST_F(ChartMouseTest, UndoRestoresTheRangesFromBeforeTheFirstZoomOrScroll) {
  // Scroll right and down, then zoom twice: undo goes back past all of them.
  chart_.Drag(Qt::RightButton, QPoint(150, 150), QPoint(180, 170));
  const plot::PlotRanges scrolled = Ranges();
  EXPECT_NEAR(scrolled.bottom.minimum, -0.2 - 30 * 1.8 / plot_.Width(), 1e-12);
  EXPECT_NEAR(scrolled.left.minimum, -15.0 + 20 * 20.0 / plot_.Height(), 1e-12);
  EXPECT_NEAR(scrolled.bottom.Span(), 1.8, 1e-12);

  // The second drag comes while the first zoom is still animating.
  chart_.Drag(Qt::LeftButton, QPoint(60, 40), QPoint(250, 200));
  chart_.Drag(Qt::LeftButton, QPoint(60, 40), QPoint(250, 200));
  chart_.FinishZoomAnimation();
  EXPECT_LT(Ranges().bottom.Span(), scrolled.bottom.Span());

  chart_.Drag(Qt::LeftButton, QPoint(250, 200), QPoint(60, 40));
  EXPECT_EQ(Ranges(), plot::kDesignRanges);
}

TEST_F(ChartMouseTest, ShortOrOutsideDragsChangeNothing) {
  chart_.Drag(Qt::LeftButton, QPoint(100, 100), QPoint(116, 200));
  chart_.Drag(Qt::LeftButton, QPoint(3, 3), QPoint(200, 200));
  chart_.Drag(Qt::RightButton, QPoint(3, 3), QPoint(200, 200));
  chart_.Drag(Qt::MiddleButton, QPoint(100, 100), QPoint(200, 200));
  EXPECT_FALSE(chart_.IsZoomAnimating());
  EXPECT_EQ(Ranges(), plot::kDesignRanges);
  EXPECT_FALSE(chart_.IsZoomedOrScrolled());
}

}  // namespace
}  // namespace velkid
