/*
 * Turns each kind of chart mark into QPainter calls on a painter it only refers to, which must
 * outlive the canvas. Marks that stroke set their own pen, and those that clip or turn the
 * coordinates save the painter first and restore it after, so neither reaches the next mark. Pens
 * of width 0 are cosmetic: they stay one pixel wide whatever the painter's scale.
 */
#include "chart/chart_canvas.h"

#include <QPainterPath>
#include <QPen>

namespace velkid {

void PainterCanvas::FillRect(const QRect& rect, const QColor& color) {
  painter_.fillRect(rect, color);
}

void PainterCanvas::FrameRect(const QRect& rect) {
  painter_.setPen(QPen(Qt::black, 0));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(rect);
}

// The dots are drawn one by one as pixel squares, which scale with the screen (QT_SCALE_FACTOR
// 1.5 or 2); a dashed pen of the same pattern comes out solid there.
void PainterCanvas::DottedGrid(const QRect& area, const QList<int>& columns, const QList<int>& rows,
                               const QColor& color) {
  painter_.save();
  painter_.setClipRect(area);
  // Steps of 2 count from the area's own edge: rows 10 to 15 get dots at 10, 12 and 14.
  for (const int x : columns)
    for (int y = area.top(); y <= area.bottom(); y += 2) painter_.fillRect(x, y, 1, 1, color);
  for (const int y : rows)
    for (int x = area.left(); x <= area.right(); x += 2) painter_.fillRect(x, y, 1, 1, color);
  painter_.restore();
}

void PainterCanvas::Lines(const QList<QLine>& lines, const QColor& color) {
  painter_.setPen(QPen(color, 0));
  for (const QLine& line : lines) painter_.drawLine(line);
}

void PainterCanvas::Text(QPoint origin, const QString& text, const QFont& font,
                         const QColor& color) {
  painter_.setFont(font);
  painter_.setPen(color);
  painter_.drawText(origin, text);
}

void PainterCanvas::UpwardText(QPoint origin, int along, const QString& text, const QFont& font,
                               const QColor& color) {
  painter_.save();
  painter_.setFont(font);
  painter_.setPen(color);
  // Moving before turning makes origin the pivot. The text's x axis then points up the screen, so
  // an along of -40 starts 40 pixels below origin.
  painter_.translate(origin);
  painter_.rotate(-90.0);
  painter_.drawText(along, 0, text);
  painter_.restore();
}

void PainterCanvas::Curve(const QRect& clip, const QList<QLineF>& segments, const QColor& color,
                          const QVector<qreal>& dashes) {
  painter_.save();
  painter_.setClipRect(clip);
  if (dashes.isEmpty()) {
    painter_.setPen(QPen(color, 0, Qt::SolidLine));
    painter_.drawLines(segments);
  } else {
    QPen pen(color, 0, Qt::CustomDashLine);
    pen.setDashPattern(dashes);
    painter_.setPen(pen);
    // One path, so that the dash pattern runs on across the joints of a piece.
    QPainterPath path;
    for (const QLineF& line : segments) {
      // An empty path reports (0, 0) as its position, hence the count test. After a segment ending
      // at (9, 6), one starting at (20, 6) opens a new subpath and the gap stays open.
      if (path.elementCount() == 0 || path.currentPosition() != line.p1()) path.moveTo(line.p1());
      path.lineTo(line.p2());
    }
    // drawPath also fills with the painter's current brush, so the curve is a bare line only while
    // no brush is set.
    painter_.drawPath(path);
  }
  painter_.restore();
}

void PainterCanvas::Markers(const QRect& clip, const QList<QPointF>& centres, qreal radius,
                            const QColor& color) {
  painter_.save();
  painter_.setClipRect(clip);
  painter_.setPen(QPen(color, 0));
  painter_.setBrush(Qt::NoBrush);
  for (const QPointF& centre : centres) painter_.drawEllipse(centre, radius, radius);
  painter_.restore();
}

}  // namespace velkid
