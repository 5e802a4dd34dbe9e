// Chart1: the I-V plot, painted with QPainter. It holds one line series (Series1) whose points
// stay in ascending x order; Clear and AddXY only mark the chart for repainting.
#pragma once

#include <QWidget>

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
};

}  // namespace velkid
