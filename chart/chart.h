// Chart1: the I-V plot, painted with QPainter. It holds one line series (Series1) whose points
// stay in ascending x order; Clear and AddXY only mark the chart for repainting.
//
// The painting itself is PaintChart (chart_painting.h). The mouse zooms (left drag down-right,
// animated), undoes the zoom (left drag any other way) and scrolls (right drag); the geometry of
// all this is in plot_geometry.h.
#pragma once

#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "chart/chart_painting.h"
#include "output/plot_geometry.h"

namespace velkid {

class TChart : public QWidget {
  Q_OBJECT
 public:
  explicit TChart(QWidget* parent = nullptr);

  // Series1: remove every point.
  void Clear();
  // Series1: store a point (x in V, y in mA) after the last point whose x is at most x.
  void AddXY(double x, double y);
  int PointCount() const;

  // A second, optional line: the model's exact curve (pieces of points in x order, x in V, y in
  // mA), drawn thin and dashed in blue over Series1. Empty, as at creation: nothing is drawn.
  void SetExactCurve(std::vector<std::vector<plot::SeriesPoint>> pieces);
  bool HasExactCurve() const { return !exactPieces_.empty(); }
  // The measured curve's points (x in V, y in mA) as markers of their own, with a note naming the
  // file; START's Clear leaves them. No points: nothing is drawn, as at creation. New points end
  // a zoom or scroll, so that they are never out of view from the start.
  void SetMeasuredPoints(std::vector<plot::SeriesPoint> points, QString note);
  // Several files' markers (a joint fit): where each file's markers end in the measured points,
  // and the files' names, listed under the note; each file's markers and name in its colour
  // (MeasuredCurveColor). SetMeasuredPoints forgets them: one file, in the first colour.
  void SetMeasuredCurves(std::vector<std::size_t> ends, QStringList names);
  const std::vector<std::size_t>& MeasuredCurveEnds() const { return measuredCurveEnds_; }
  const std::vector<plot::SeriesPoint>& MeasuredPoints() const { return measuredPoints_; }
  const QString& MeasuredNote() const { return measuredNote_; }
  // Series1's point at a position of its x order (0 .. PointCount() - 1).
  QPointF Point(int index) const;

  // The axis ranges shown now (during a zoom animation: those of the current frame).
  plot::AxisRange BottomAxisRange() const { return ranges_.bottom; }
  plot::AxisRange LeftAxisRange() const { return ranges_.left; }
  // True while zoomed or scrolled, that is until a zoom is undone.
  bool IsZoomedOrScrolled() const { return savedRanges_.has_value(); }
  // The axes shown when nothing is zoomed or scrolled, the ones an undone zoom returns to: the
  // designed axes at first, or a view fitted to the data. Setting them ends a zoom or scroll.
  void SetBaseRanges(const plot::PlotRanges& ranges);
  const plot::PlotRanges& BaseRanges() const { return baseRanges_; }
  // The logarithmic current axis (|I|, the current range in decades of mA: plot::LogCurrent)
  // or the linear one, with the base ranges in its units; ends a zoom or scroll.
  void SetLogCurrent(bool logCurrent, const plot::PlotRanges& baseRanges);
  bool LogCurrent() const { return logCurrent_; }
  // The measured markers within the axis ranges shown now (on the logarithmic axis a marker of
  // zero current is never within them).
  std::size_t MeasuredPointsInView() const;
  // Series1's points and the exact curve's pieces, for the view fitted to the data.
  const std::vector<plot::SeriesPoint>& Points() const { return points_; }
  const std::vector<std::vector<plot::SeriesPoint>>& ExactPieces() const { return exactPieces_; }
  void SetMeasuredNote(QString note);

 signals:
  // The axis ranges shown have changed (a zoom's frame, a scroll, an undo, new base ranges).
  void RangesChanged();

 public:
  // The plot rectangle in widget coordinates (frame lines included) at the current size.
  QRect PlotRectangle() const;

  // The animated zoom: whether frames are still to come, and a jump to its last frame (the
  // zoom target, exactly).
  bool IsZoomAnimating() const { return animation_.isActive(); }
  void FinishZoomAnimation();

  // A whole mouse drag with the button (left or right) from one widget position to another,
  // handled exactly as pressing, moving and releasing the mouse would be.
  void Drag(Qt::MouseButton button, QPoint from, QPoint to);

  // What the chart shows now, to be painted elsewhere at any size (a saved picture).
  ChartScene Scene() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  plot::PixelRect PlotRect() const;
  bool AxesAtZero() const;
  void PressMouse(Qt::MouseButton button, QPoint position);
  void MoveMouse(QPoint position);
  void ReleaseMouse(Qt::MouseButton button, QPoint position);
  void StartZoom(const plot::PlotRanges& target);
  void UndoZoom();
  void StepAnimation();
  void SaveRangesOnce();
  void SetRanges(const plot::PlotRanges& ranges);

  std::vector<plot::SeriesPoint> points_;
  std::vector<std::vector<plot::SeriesPoint>> exactPieces_;
  std::vector<plot::SeriesPoint> measuredPoints_;
  QString measuredNote_;
  std::vector<std::size_t> measuredCurveEnds_;
  QStringList measuredCurveNames_;
  bool logCurrent_ = false;
  plot::PlotRanges ranges_ = plot::kDesignRanges;
  plot::PlotRanges baseRanges_ = plot::kDesignRanges;
  // The ranges before the first zoom or scroll; restored by undo.
  std::optional<plot::PlotRanges> savedRanges_;

  QTimer animation_;
  plot::PlotRanges animationFrom_;
  plot::PlotRanges animationTo_;
  int animationFrame_ = 0;

  // The drag in progress: the button (Qt::NoButton when none), where it started, where the
  // mouse is now.
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPoint dragStart_;
  QPoint dragLast_;
  // The ranges when a right drag began; the scroll offsets them by the whole movement.
  plot::PlotRanges scrollBase_;

  QFont titleFont_;
  QFont axisFont_;
};

}  // namespace velkid
