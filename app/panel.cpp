/*
 * Paints the bevels and the centred caption itself; the setters only store values and schedule a
 * repaint.
 */
#include "app/panel.h"

#include <qdrawutil.h>

#include <QPainter>

namespace velkid {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  // Qt fills the background before paintEvent, which draws only edges and text.
  setAutoFillBackground(true);
}

void TPanel::SetBevels(Bevel outer, Bevel inner) {
  outer_ = outer;
  inner_ = inner;
  update();
}

void TPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QRect edge = rect();
  for (Bevel bevel : {outer_, inner_}) {
    if (bevel == Bevel::None) continue;
    // qDrawShadePanel lights the top-left edge of a raised panel and darkens it when sunken.
    qDrawShadePanel(&painter, edge, palette(), bevel == Bevel::Lowered, 1);
    // A drawn bevel takes one pixel per side: with two, a 281 × 161 panel leaves 277 × 157 for the
    // caption.
    edge.adjust(1, 1, -1, -1);
  }
  if (!caption_.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(edge, Qt::AlignCenter, caption_);
  }
}

}  // namespace velkid
