// The chart as a picture file: PNG pixels exactly as the widget paints them, or SVG with its
// texts kept as text. Both are painted by PaintChart.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string>
#include <string_view>

#include "output/chart_image_format.h"
#include "output/chart_painting.h"

namespace velkid {

// The chart painted on a white picture of the given size, pixel for pixel as the widget shows it.
QImage RenderChartImage(const ChartScene& scene, QSize size);

// The bytes of the picture file.
QByteArray ChartImageBytes(const ChartScene& scene, QSize size, ChartImageFormat format);

// Writes the picture atomically, as Save As writes the listing (WriteFileAtomically: the same
// two errors, an existing file survives a failed save).
void SaveChartImage(const std::string& fileName, const ChartScene& scene, QSize size,
                    ChartImageFormat format);

}  // namespace velkid
