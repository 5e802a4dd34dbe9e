// The chart as painted with QPainter: what it shows (ChartScene) and PaintChart, which paints
// the whole chart control from it. The chart widget (chart.h), the saved picture
// (chart_image.h) and velkid-cli's drawing program all paint through PaintChart, so the three
// agree pixel for pixel. Needs Qt Gui only, no widget.
//
// What it draws: a white control with a single-line border, the blue title "太陽電池のI-V特性"
// centred on top, the plot rectangle with a dotted grey grid at every value label, the voltage
// axis (bottom, V) and the current axis (left, mA) standing inside the plot at 11 % of its width
// and 74 % of its height, their labels, ticks and titles, and Series1 as a thin red line cut at
// the plot frame; the geometry of all this is in plot_geometry.h. A measured curve, when one is
// open, is drawn as green markers over everything, with a note naming its file.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <span>
#include <vector>

#include "chart/chart_canvas.h"
#include "output/plot_geometry.h"

namespace velkid {

// What the chart shows, apart from the rubber band of a mouse drag: Series1's points in x order
// (V, mA), the axis ranges and the two fonts.
struct ChartScene {
  std::vector<plot::SeriesPoint> points;
  // The model's exact curve when it is shown: pieces of points in x order, else empty.
  std::vector<std::vector<plot::SeriesPoint>> exactPieces;
  // The measured points (V, mA) as markers, in any order, and the note naming their file; empty
  // when no measured curve is open.
  std::vector<plot::SeriesPoint> measuredPoints;
  QString measuredNote;
  // Several measured files shown at once (a joint fit): where each file's markers end in
  // measuredPoints, and the files' names, listed under the note in their markers' colours
  // (MeasuredCurveColor). Empty: one file, every marker in the first colour, no list.
  std::vector<std::size_t> measuredCurveEnds;
  QStringList measuredCurveNames;
  plot::PlotRanges ranges = plot::kDesignRanges;
  // The view fitted to the data: each axis line stands at the other quantity's zero (the voltage
  // axis at I = 0), not at the designed place, whose zero only the designed ranges put there.
  bool axesAtZero = false;
  // The current axis is logarithmic: |I| is drawn, ranges.left holds decades of mA (see
  // plot::LogCurrent), and the voltage axis runs along the bottom of the plot.
  bool logCurrent = false;
  QFont titleFont;
  QFont axisFont;
};

// The colour of the markers of the measured file of this number (from 0, repeating after six):
// the chart's markers and the fit result's residual plot both colour each file so.
QColor MeasuredCurveColor(std::size_t curve);

// The font of every chart text: 9 points of a Mincho face, unsmoothed.
QFont ChartFont();

// The scene of an empty chart at the design ranges, with the chart's fonts.
ChartScene DesignChartScene();

// Series1's rule: stores a point (x in V, y in mA) after the last point whose x is at most x.
void AddSeriesPoint(std::vector<plot::SeriesPoint>& points, double x, double y);

// The plot rectangle (frame lines included) of a chart control of the given size and fonts.
plot::PixelRect ScenePlotRect(QSize size, const QFont& titleFont, const QFont& axisFont);

// How many of the measured markers (V, mA) a chart of the given size with the scene's axes
// (its ranges, fonts and kind of current axis; its points are not read) draws: those within the
// ranges and, on the logarithmic current axis, above the voltage axis line (under it lie its
// labels: a marker there is not drawn).
std::size_t MeasuredMarkersShown(QSize size, const ChartScene& axes,
                                 std::span<const plot::SeriesPoint> measured);

// Paints the whole chart control of the given size onto the painter, from (0, 0): background,
// border, title, grid, axes with their labels and titles, and the series cut at the plot frame.
void PaintChart(QPainter& painter, QSize size, const ChartScene& scene);
// The same marks on any canvas (PaintChart draws them through a PainterCanvas).
void DrawChart(ChartCanvas& canvas, QSize size, const ChartScene& scene);

}  // namespace velkid
