#include "app/app_icon.h"

#include <QPainter>
#include <QPolygon>

namespace velkid {
namespace {

// Colours of the 16-colour palette that the picture uses.
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);

void DrawSun(QPainter& p) {
  p.setPen(kOlive);
  p.setBrush(kYellow);
  p.drawEllipse(QRect(21, 1, 9, 9));
  p.setPen(kYellow);
  p.drawLine(16, 5, 19, 5);    // rays: left,
  p.drawLine(25, 11, 25, 14);  // down,
  p.drawLine(29, 10, 31, 12);  // and down to the right
  p.drawLine(18, 0, 20, 2);    // and up to the left
}

// A cell of 3 × 3 blue squares between silver contact fingers, in a black frame.
void DrawCell(QPainter& p) {
  const QRect cell(1, 8, 22, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(kNavy);
  p.drawRect(cell);
  p.setBrush(kBlue);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) p.drawRect(3 + col * 7, 10 + row * 7, 5, 5);
  p.setPen(kSilver);
  for (int x : {2, 9, 16, 23}) p.drawLine(x, 9, x, 29);
  p.setPen(kGrey);
  for (int y : {9, 16, 23}) p.drawLine(2, y, 23, y);
  p.setPen(kBlack);
  p.setBrush(Qt::NoBrush);
  p.drawRect(cell.adjusted(0, 0, 1, 1));
}

// The curve in the cell's fourth quadrant sense: flat current, a knee, then a steep fall.
void DrawCurve(QPainter& p) {
  p.setPen(kWhite);
  p.drawLine(4, 26, 29, 26);  // voltage axis
  p.drawLine(4, 12, 4, 29);   // current axis
  const QPolygon curve({QPoint(4, 15), QPoint(12, 15), QPoint(16, 16), QPoint(19, 17),
                        QPoint(21, 19), QPoint(23, 22), QPoint(24, 25), QPoint(25, 29)});
  QPen pen(kRed);
  pen.setWidth(2);
  p.setPen(pen);
  p.drawPolyline(curve);
}

}  // namespace

QImage ApplicationIconImage() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  DrawSun(p);
  DrawCell(p);
  DrawCurve(p);
  p.end();
  return image;
}

}  // namespace velkid
