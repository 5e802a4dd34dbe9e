#include "output/chart.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineF>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QStringList>
#include <string>

namespace velkid {

namespace {

const QString kTitle = QStringLiteral("太陽電池のI-V特性");
// The axis titles carry leading blanks and are centred on their axis, so the visible words sit
// toward the far end: the current title near the top, the voltage title near the right.
constexpr int kLeftAxisTitleBlanks = 49;
constexpr int kBottomAxisTitleBlanks = 58;
const QString kLeftAxisTitle = QString(kLeftAxisTitleBlanks, u' ') + QStringLiteral("電流[mA]");
const QString kBottomAxisTitle = QString(kBottomAxisTitleBlanks, u' ') + QStringLiteral("電圧[V]");

// 9 points at 96 pixels per inch.
constexpr int kChartFontPixels = 12;
constexpr int kAnimationIntervalMs = 20;

const QColor kGray(128, 128, 128);

// The Mincho face of every chart text: the proportional MS Mincho where installed, else the
// IPA proportional Mincho, else any installed Mincho face, else whatever serif face the system
// offers.
QString ChartFontFamily() {
  const QStringList families = QFontDatabase::families();
  for (const QString& wanted :
       {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"), QStringLiteral("IPA P明朝")}) {
    if (families.contains(wanted)) return wanted;
  }
  for (const QString& family : families) {
    if (family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) ||
        family.contains(QStringLiteral("明朝")))
      return family;
  }
  return QString();
}

QFont ChartFont() {
  static const QString family = ChartFontFamily();
  QFont font;
  font.setStyleHint(QFont::Serif);
  font.setFamily(family.isEmpty() ? QStringLiteral("serif") : family);
  font.setPixelSize(kChartFontPixels);
  // Crisp one-colour glyphs, as on the classic desktop: the thin Mincho strokes turn pale grey
  // when smoothed at this size.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

plot::PixelPoint ToPixelPoint(QPoint p) { return plot::PixelPoint{p.x(), p.y()}; }

}  // namespace

ChartScene DesignChartScene() {
  ChartScene scene;
  scene.titleFont = ChartFont();
  scene.axisFont = ChartFont();
  return scene;
}

void AddSeriesPoint(std::vector<plot::SeriesPoint>& points, double x, double y) {
  const std::size_t index = plot::SeriesInsertionIndex(points, x);
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(index), plot::SeriesPoint{x, y});
}

TChart::TChart(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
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

int TChart::PointCount() const { return static_cast<int>(points_.size()); }

QPointF TChart::Point(int index) const {
  const plot::SeriesPoint& p = points_.at(static_cast<std::size_t>(index));
  return QPointF(p.x, p.y);
}

ChartScene TChart::Scene() const { return ChartScene{points_, exactPieces_, ranges_, titleFont_, axisFont_}; }

namespace {

plot::PixelRect ScenePlotRect(QSize size, const QFont& titleFont, const QFont& axisFont) {
  return plot::PlotRectFor(size.width(), size.height(), QFontMetrics(titleFont).height(),
                           QFontMetrics(axisFont).height());
}

}  // namespace

plot::PixelRect TChart::PlotRect() const { return ScenePlotRect(size(), titleFont_, axisFont_); }

QRect TChart::PlotRectangle() const {
  const plot::PixelRect plot = PlotRect();
  return QRect(QPoint(plot.left, plot.top), QPoint(plot.right, plot.bottom));
}

// ---- Painting ---------------------------------------------------------------------------------

void PaintChart(QPainter& painter, QSize size, const ChartScene& scene) {
  const QRect rect(QPoint(0, 0), size);
  const int width = size.width();
  const plot::PlotRanges& ranges = scene.ranges;
  const std::vector<plot::SeriesPoint>& points = scene.points;
  const QFont& titleFont = scene.titleFont;
  const QFont& axisFont = scene.axisFont;
  painter.fillRect(rect, Qt::white);

  const plot::PixelRect plot = ScenePlotRect(size, titleFont, axisFont);
  const QRect plotRect(QPoint(plot.left, plot.top), QPoint(plot.right, plot.bottom));
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics axisMetrics(axisFont);
  const plot::AxisScale horizontal = plot::HorizontalScale(ranges.bottom, plot);
  const plot::AxisScale vertical = plot::VerticalScale(ranges.left, plot);
  const int axisX = plot::VerticalAxisLineX(plot);
  const int axisY = plot::HorizontalAxisLineY(plot);
  auto pixelX = [&](double value) { return qRound(plot::ToPixel(horizontal, value)); };
  auto pixelY = [&](double value) { return qRound(plot::ToPixel(vertical, value)); };

  const plot::AxisLabels bottomLabels = plot::ChooseAxisLabels(
      ranges.bottom, plot.Width(), plot::kBottomAxisIncrement, [&](const std::string& text) {
        return static_cast<double>(axisMetrics.horizontalAdvance(QString::fromStdString(text)));
      });
  const plot::AxisLabels leftLabels = plot::ChooseAxisLabels(
      ranges.left, plot.Height(), plot::kLeftAxisIncrement,
      [&](const std::string&) { return static_cast<double>(axisMetrics.height()); });

  // The control's single-line border.
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));

  // Title, centred above the plot.
  painter.setFont(titleFont);
  painter.setPen(Qt::blue);
  painter.drawText(plot::TitleLeft(width, titleMetrics.horizontalAdvance(kTitle)),
                   plot::kTitleTop + titleMetrics.ascent(), kTitle);

  // The grid stays inside the plot frame.
  painter.save();
  painter.setClipRect(plotRect);
  // Dotted grid at every label: single pixels on and off, from the top and the left end. The
  // dots are drawn one by one as pixel squares, which scale with the screen (QT_SCALE_FACTOR
  // 1.5 or 2); a dashed pen of the same pattern comes out solid there.
  for (const double value : bottomLabels.values)
    for (int y = plot.top; y <= plot.bottom; y += 2)
      painter.fillRect(pixelX(value), y, 1, 1, kGray);
  for (const double value : leftLabels.values)
    for (int x = plot.left; x <= plot.right; x += 2)
      painter.fillRect(x, pixelY(value), 1, 1, kGray);
  painter.restore();

  // Texts on the plot blank out the grid dots behind them so that they stay readable.
  painter.setFont(axisFont);
  painter.setPen(Qt::black);
  auto drawText = [&](int left, int top, const QString& text, int blankedFrom) {
    const int textWidth = axisMetrics.horizontalAdvance(text);
    painter.fillRect(QRect(left + blankedFrom, top, textWidth - blankedFrom, axisMetrics.height()),
                     Qt::white);
    painter.drawText(left, top + axisMetrics.ascent(), text);
  };

  // Value labels, those of the current axis first. A label whose glyphs would touch a label
  // already drawn is left out: an end label pushed inside the frame may meet its neighbour, and
  // after a scroll the two axes' labels may meet left of the current axis.
  std::vector<plot::PixelRect> drawnLabels;
  auto drawLabel = [&](int left, int top, const QString& text) {
    const QRect ink =
        axisMetrics.tightBoundingRect(text).translated(left, top + axisMetrics.ascent());
    const plot::PixelRect box{ink.left(), ink.top(), ink.right(), ink.bottom()};
    for (const plot::PixelRect& other : drawnLabels)
      if (plot::LabelsCollide(box, other)) return false;
    drawnLabels.push_back(box);
    drawText(left, top, text, 0);
    return true;
  };
  // Left of the current axis, right-aligned, centred on their ticks.
  const int leftLabelRight = axisX - 2 - plot::kMajorTickLength - plot::kLabelGap - 1;
  int leftLabelsLeft = leftLabelRight + 1;
  for (std::size_t i = 0; i < leftLabels.values.size(); ++i) {
    const QString text = QString::fromStdString(leftLabels.texts[i]);
    const int textWidth = axisMetrics.horizontalAdvance(text);
    const int top = plot::LabelStart(pixelY(leftLabels.values[i]), axisMetrics.height(), plot.top,
                                     plot.bottom, axisY - 1, axisY);
    if (drawLabel(leftLabelRight + 1 - textWidth, top, text))
      leftLabelsLeft = std::min(leftLabelsLeft, leftLabelRight + 1 - textWidth);
  }
  // Under the voltage axis, centred on their ticks.
  const int bottomLabelTop = axisY + 1 + plot::kMajorTickLength + plot::kLabelGap;
  for (std::size_t i = 0; i < bottomLabels.values.size(); ++i) {
    const QString text = QString::fromStdString(bottomLabels.texts[i]);
    const int left =
        plot::LabelStart(pixelX(bottomLabels.values[i]), axisMetrics.horizontalAdvance(text),
                         plot.left, plot.right, axisX - 1, axisX);
    drawLabel(left, bottomLabelTop, text);
  }

  // The voltage title, centred on the middle of its axis below the labels; its leading blanks
  // put the words toward the right end, and only the words blank out the grid.
  drawText((plot.left + plot.right) / 2 - axisMetrics.horizontalAdvance(kBottomAxisTitle) / 2,
           bottomLabelTop + axisMetrics.height() + plot::kLabelGap, kBottomAxisTitle,
           axisMetrics.horizontalAdvance(kBottomAxisTitle.left(kBottomAxisTitleBlanks)));

  // Axis lines, two pixels wide: columns axisX - 1 .. axisX and rows axisY - 1 .. axisY.
  painter.fillRect(QRect(axisX - 1, plot.top, plot::kAxisLineWidth, plot.Height() + 1), Qt::black);
  painter.fillRect(QRect(plot.left, axisY - 1, plot.Width() + 1, plot::kAxisLineWidth), Qt::black);

  // Ticks on the label side of each axis line.
  painter.setPen(QPen(kGray, 0));
  auto bottomTick = [&](double value, int length) {
    painter.drawLine(pixelX(value), axisY + 1, pixelX(value), axisY + length);
  };
  auto leftTick = [&](double value, int length) {
    painter.drawLine(axisX - 1 - length, pixelY(value), axisX - 2, pixelY(value));
  };
  for (const double value : bottomLabels.values) bottomTick(value, plot::kMajorTickLength);
  for (const double value : plot::MinorTickValues(bottomLabels))
    bottomTick(value, plot::kMinorTickLength);
  for (const double value : leftLabels.values) leftTick(value, plot::kMajorTickLength);
  for (const double value : plot::MinorTickValues(leftLabels))
    leftTick(value, plot::kMinorTickLength);

  // The plot frame.
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(plotRect);

  // The current title reads upwards, centred on the middle of its axis, left of its labels and
  // outside the frame: its baseline is a column with the glyphs to its left.
  painter.save();
  painter.setPen(Qt::black);
  painter.translate(plot::LeftAxisTitleRight(plot, leftLabelsLeft) - axisMetrics.descent() + 1,
                    (plot.top + plot.bottom) / 2);
  painter.rotate(-90.0);
  painter.drawText(-axisMetrics.horizontalAdvance(kLeftAxisTitle) / 2, 0, kLeftAxisTitle);
  painter.restore();

  // Series1: a thin red line through the points in x order, cut at the plot frame.
  auto appendSegments = [&](const std::vector<plot::SeriesPoint>& line, QList<QLineF>& segments) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      const auto clipped = plot::ClipSegment(line[i - 1], line[i], ranges);
      if (!clipped) continue;
      segments.append(QLineF(
          plot::ToPixel(horizontal, clipped->from.x), plot::ToPixel(vertical, clipped->from.y),
          plot::ToPixel(horizontal, clipped->to.x), plot::ToPixel(vertical, clipped->to.y)));
    }
  };
  QList<QLineF> segments;
  appendSegments(points, segments);
  painter.save();
  painter.setClipRect(plotRect);
  painter.setPen(QPen(Qt::red, 0, Qt::SolidLine));
  painter.drawLines(segments);
  // The exact curve, when shown: thin, dashed and blue, so that the scan's line shows through.
  if (!scene.exactPieces.empty()) {
    QList<QLineF> exactSegments;
    for (const auto& piece : scene.exactPieces) appendSegments(piece, exactSegments);
    QPen exactPen(QColor(0, 0, 255), 0, Qt::CustomDashLine);
    exactPen.setDashPattern({4.0, 3.0});
    painter.setPen(exactPen);
    QPainterPath path;
    for (const QLineF& line : exactSegments) {
      if (path.elementCount() == 0 || path.currentPosition() != line.p1()) path.moveTo(line.p1());
      path.lineTo(line.p2());
    }
    painter.drawPath(path);
  }
  painter.restore();
}

void TChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintChart(painter, size(), Scene());

  // The rubber band of a left drag that started on the plot.
  if (dragButton_ == Qt::LeftButton && PlotRectangle().contains(dragStart_)) {
    painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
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
      SaveRangesOnce();
      ranges_ = plot::ScrolledRanges(scrollBase_, plot, decision.dx, decision.dy);
    } else {
      ranges_ = scrollBase_;
    }
  }
  update();
}

void TChart::ReleaseMouse(Qt::MouseButton button, QPoint position) {
  if (button != dragButton_) return;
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
  if (!savedRanges_) savedRanges_ = ranges_;
}

void TChart::StartZoom(const plot::PlotRanges& target) {
  animationFrom_ = ranges_;
  animationTo_ = target;
  animationFrame_ = 0;
  animation_.start();
}

void TChart::StepAnimation() {
  ++animationFrame_;
  ranges_ = plot::AnimationFrameRanges(animationFrom_, animationTo_, animationFrame_);
  if (animationFrame_ >= plot::kZoomAnimationSteps) animation_.stop();
  update();
}

void TChart::FinishZoomAnimation() {
  if (!animation_.isActive()) return;
  animation_.stop();
  animationFrame_ = plot::kZoomAnimationSteps;
  ranges_ = animationTo_;
  update();
}

void TChart::UndoZoom() {
  animation_.stop();
  if (savedRanges_) {
    ranges_ = *savedRanges_;
    savedRanges_.reset();
  }
  update();
}

}  // namespace velkid
