/*
 * Keeps the chart's series and its visible ranges, paints them through one scene, and turns mouse
 * drags into new ranges. The data setters store their argument and request a repaint; range
 * changes go through SetRanges, which signals only real changes. A drag runs press, move, release:
 * the right button scrolls while moving, the left one zooms or undoes on release. A zoom is played
 * by a timer from the old ranges to the target. The view before the first zoom or scroll stays
 * saved until an undo or new base ranges drop it.
 */
#include "chart/chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace velkid {

namespace {

constexpr int kAnimationIntervalMs = 20;

plot::PixelPoint ToPixelPoint(QPoint p) { return plot::PixelPoint{p.x(), p.y()}; }

}  // namespace

TChart::TChart(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Qt then does not erase the background before a paint event, so painting has to cover the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  titleFont_ = ChartFont();
  axisFont_ = ChartFont();
  animation_.setInterval(kAnimationIntervalMs);
  connect(&animation_, &QTimer::timeout, this, &TChart::StepAnimation);
}

QSize TChart::sizeHint() const { return QSize(plot::kDesignWidth, plot::kDesignHeight); }

void TChart::Clear() {
  points_.clear();
  update();
}

void TChart::AddXY(double x, double y) {
  AddSeriesPoint(points_, x, y);
  update();
}

void TChart::SetExactCurve(std::vector<std::vector<plot::SeriesPoint>> pieces) {
  exactPieces_ = std::move(pieces);
  update();
}

// The curve ends and names described the previous points, so they are dropped here;
// SetMeasuredCurves has to follow this call, not precede it. The emptiness tests look at the new
// points, already moved in: an empty set loses its note and leaves the view as it is.
void TChart::SetMeasuredPoints(std::vector<plot::SeriesPoint> points, QString note) {
  measuredPoints_ = std::move(points);
  measuredNote_ = measuredPoints_.empty() ? QString() : std::move(note);
  measuredCurveEnds_.clear();
  measuredCurveNames_.clear();
  if (!measuredPoints_.empty() && (IsZoomedOrScrolled() || animation_.isActive())) UndoZoom();
  update();
}

void TChart::SetMeasuredCurves(std::vector<std::size_t> ends, QStringList names) {
  measuredCurveEnds_ = std::move(ends);
  measuredCurveNames_ = std::move(names);
  update();
}

void TChart::SetMeasuredNote(QString note) {
  measuredNote_ = measuredPoints_.empty() ? QString() : std::move(note);
  update();
}

std::size_t TChart::MeasuredPointsInView() const {
  if (logCurrent_) {
    // Counted as drawn: the markers under the voltage axis line are left out too. The axes are
    // laid out from the ranges and fonts alone.
    ChartScene axes;
    axes.ranges = ranges_;
    axes.axesAtZero = AxesAtZero();
    axes.logCurrent = true;
    axes.titleFont = titleFont_;
    axes.axisFont = axisFont_;
    return MeasuredMarkersShown(size(), axes, measuredPoints_);
  }
  return plot::PointsInRanges(measuredPoints_, ranges_);
}

// The flag is set before the ranges, so a receiver of RangesChanged already finds the new scale.
// The repaint comes even when the ranges stay equal.
void TChart::SetLogCurrent(bool logCurrent, const plot::PlotRanges& baseRanges) {
  logCurrent_ = logCurrent;
  SetBaseRanges(baseRanges);
}

void TChart::SetBaseRanges(const plot::PlotRanges& ranges) {
  // A timer left running would overwrite the new ranges with the next frame of the old zoom.
  animation_.stop();
  // Without this, an undo would go back to a view that belongs to the earlier base.
  savedRanges_.reset();
  baseRanges_ = ranges;
  SetRanges(ranges);
}

void TChart::SetRanges(const plot::PlotRanges& ranges) {
  const bool changed = !(ranges == ranges_);
  ranges_ = ranges;
  update();
  // Emitted after ranges_ is stored, so a receiver reads the new values.
  if (changed) emit RangesChanged();
}

int TChart::PointCount() const { return static_cast<int>(points_.size()); }

QPointF TChart::Point(int index) const {
  // at() throws for an index outside the series; a negative one becomes a huge unsigned value and
  // throws too.
  const plot::SeriesPoint& p = points_.at(static_cast<std::size_t>(index));
  return QPointF(p.x, p.y);
}

// Only the designed view has its zeros at the designed places: a view fitted to the data,
// zoomed or scrolled puts the axis lines at the zeros, and its labels stay inside the frame.
bool TChart::AxesAtZero() const { return !(ranges_ == plot::kDesignRanges); }

ChartScene TChart::Scene() const {
  return ChartScene{points_,       exactPieces_,       measuredPoints_,
                    measuredNote_, measuredCurveEnds_, measuredCurveNames_,
                    ranges_,       AxesAtZero(),       logCurrent_,
                    titleFont_,    axisFont_};
}

plot::PixelRect TChart::PlotRect() const { return ScenePlotRect(size(), titleFont_, axisFont_); }

QRect TChart::PlotRectangle() const {
  const plot::PixelRect plot = PlotRect();
  // Built from two corners, QRect includes both: left 10 and right 20 give a width of 11.
  return QRect(QPoint(plot.left, plot.top), QPoint(plot.right, plot.bottom));
}

// ---- Painting ---------------------------------------------------------------------------------

void TChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintChart(painter, size(), Scene());

  // The rubber band of a left drag that started on the plot.
  if (dragButton_ == Qt::LeftButton && PlotRectangle().contains(dragStart_)) {
    painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
    // A drag up or to the left gives a negative width or height; normalized() swaps the corners.
    painter.drawRect(QRect(dragStart_, dragLast_).normalized());
  }
}

// ---- Mouse ------------------------------------------------------------------------------------

void TChart::mousePressEvent(QMouseEvent* event) {
  PressMouse(event->button(), event->position().toPoint());
}

void TChart::mouseMoveEvent(QMouseEvent* event) { MoveMouse(event->position().toPoint()); }

void TChart::mouseReleaseEvent(QMouseEvent* event) {
  ReleaseMouse(event->button(), event->position().toPoint());
}

// Takes the same path as real mouse events, with a single move straight to the end.
void TChart::Drag(Qt::MouseButton button, QPoint from, QPoint to) {
  PressMouse(button, from);
  MoveMouse(to);
  ReleaseMouse(button, to);
}

void TChart::PressMouse(Qt::MouseButton button, QPoint position) {
  if (dragButton_ != Qt::NoButton) return;  // one drag at a time
  if (button != Qt::LeftButton && button != Qt::RightButton) return;
  dragButton_ = button;
  dragStart_ = position;
  dragLast_ = position;
  // A new drag works on settled ranges: a running zoom jumps to its end first.
  FinishZoomAnimation();
  // Taken after the running zoom has ended, so a scroll starts from its final ranges and not from
  // a frame in between.
  scrollBase_ = ranges_;
}

void TChart::MoveMouse(QPoint position) {
  if (dragButton_ == Qt::NoButton) return;
  dragLast_ = position;
  if (dragButton_ == Qt::RightButton) {
    // The ranges follow the whole movement since the press, so no rounding piles up.
    const plot::PixelRect plot = PlotRect();
    const plot::DragDecision decision = plot::DecideDrag(
        plot::DragButton::kRight, ToPixelPoint(dragStart_), ToPixelPoint(position), plot);
    if (decision.action == plot::DragAction::kScroll) {
      // Has to come before SetRanges, because it saves the ranges still in view.
      SaveRangesOnce();
      SetRanges(plot::ScrolledRanges(scrollBase_, plot, decision.dx, decision.dy));
    } else {
      // Moving back to where the drag no longer counts as a scroll restores the view at the press.
      SetRanges(scrollBase_);
    }
  }
  update();
}

void TChart::ReleaseMouse(Qt::MouseButton button, QPoint position) {
  if (button != dragButton_) return;
  // Applies the release position as a last move. The button is still set here; cleared earlier,
  // MoveMouse would return at once and a right drag would lose its final step.
  MoveMouse(position);
  if (button == Qt::LeftButton) {
    const plot::PixelRect plot = PlotRect();
    const plot::DragDecision decision = plot::DecideDrag(
        plot::DragButton::kLeft, ToPixelPoint(dragStart_), ToPixelPoint(position), plot);
    if (decision.action == plot::DragAction::kZoom) {
      SaveRangesOnce();
      StartZoom(plot::ZoomedRanges(ranges_, plot, decision.zoomRect));
    } else if (decision.action == plot::DragAction::kUndo) {
      UndoZoom();
    }
  }
  dragButton_ = Qt::NoButton;
  update();
}

// ---- Zoom -------------------------------------------------------------------------------------

void TChart::SaveRangesOnce() {
  // Later zooms and scrolls keep the first saved view: after zooming from A to B and then to C,
  // one undo returns to A.
  if (!savedRanges_) savedRanges_ = ranges_;
}

void TChart::StartZoom(const plot::PlotRanges& target) {
  animationFrom_ = ranges_;
  animationTo_ = target;
  // The ranges stay unchanged until the first timer tick, which shows frame 1.
  animationFrame_ = 0;
  animation_.start();
}

void TChart::StepAnimation() {
  ++animationFrame_;
  // Stopped before the last frame is set, so a receiver of that change finds the animation
  // finished.
  if (animationFrame_ >= plot::kZoomAnimationSteps) animation_.stop();
  SetRanges(plot::AnimationFrameRanges(animationFrom_, animationTo_, animationFrame_));
}

void TChart::FinishZoomAnimation() {
  if (!animation_.isActive()) return;
  animation_.stop();
  animationFrame_ = plot::kZoomAnimationSteps;
  SetRanges(animationTo_);
}

void TChart::UndoZoom() {
  animation_.stop();
  if (savedRanges_) {
    const plot::PlotRanges saved = *savedRanges_;
    // Cleared before SetRanges signals, so a receiver no longer finds a saved view. The undo jumps
    // back in one step, without animation.
    savedRanges_.reset();
    SetRanges(saved);
  }
  update();
}

}  // namespace velkid
