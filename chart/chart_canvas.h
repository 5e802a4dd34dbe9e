// What the chart is drawn with: the few kinds of mark PaintChart makes, each in pixels of the
// chart control (integer columns and rows, a one-pixel line covering the pixels it names). The
// screen and raster pictures draw them with QPainter (PainterCanvas, pixel for pixel as the
// widget shows them); the SVG picture writes each as one element (chart_svg.h).
#pragma once

#include <QColor>
#include <QFont>
#include <QLine>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

namespace velkid {

class ChartCanvas {
 public:
  virtual ~ChartCanvas() = default;

  // The rectangle's pixels in one colour.
  virtual void FillRect(const QRect& rect, const QColor& color) = 0;
  // A one-pixel black outline as QPainter strokes a rectangle: columns x and x + width, rows y
  // and y + height.
  virtual void FrameRect(const QRect& rect) = 0;
  // Single pixels, every second one, down each column and along each row of the area, from its
  // top and its left end.
  virtual void DottedGrid(const QRect& area, const QList<int>& columns, const QList<int>& rows,
                          const QColor& color) = 0;
  // One-pixel lines, each covering both its end pixels.
  virtual void Lines(const QList<QLine>& lines, const QColor& color) = 0;
  // A text on its baseline from `origin`, reading to the right or, upward, turned a quarter to
  // the left about `origin` and starting `along` pixels along its baseline. Leading blanks are
  // part of the text: they only push its visible words on.
  virtual void Text(QPoint origin, const QString& text, const QFont& font, const QColor& color) = 0;
  virtual void UpwardText(QPoint origin, int along, const QString& text, const QFont& font,
                          const QColor& color) = 0;
  // A thin line through segments in x order (a segment that starts where the last one ended
  // continues it), cut at the clip rectangle; dashed with the on/off lengths in pixels when
  // `dashes` holds any, the pattern running on across the joints.
  virtual void Curve(const QRect& clip, const QList<QLineF>& segments, const QColor& color,
                     const QVector<qreal>& dashes) = 0;
  // Open circles of a thin line around the centres, cut at the clip rectangle.
  virtual void Markers(const QRect& clip, const QList<QPointF>& centres, qreal radius,
                       const QColor& color) = 0;
};

// The canvas of a QPainter: the marks as the chart widget paints them.
class PainterCanvas : public ChartCanvas {
 public:
  explicit PainterCanvas(QPainter& painter) : painter_(painter) {}

  void FillRect(const QRect& rect, const QColor& color) override;
  void FrameRect(const QRect& rect) override;
  void DottedGrid(const QRect& area, const QList<int>& columns, const QList<int>& rows,
                  const QColor& color) override;
  void Lines(const QList<QLine>& lines, const QColor& color) override;
  void Text(QPoint origin, const QString& text, const QFont& font, const QColor& color) override;
  void UpwardText(QPoint origin, int along, const QString& text, const QFont& font,
                  const QColor& color) override;
  void Curve(const QRect& clip, const QList<QLineF>& segments, const QColor& color,
             const QVector<qreal>& dashes) override;
  void Markers(const QRect& clip, const QList<QPointF>& centres, qreal radius,
               const QColor& color) override;

 private:
  QPainter& painter_;
};

}  // namespace velkid
