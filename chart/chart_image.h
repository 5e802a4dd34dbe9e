// The chart as a picture file: raster pixels exactly as the widget paints them (PNG, JPEG, any
// format Qt's image writer knows), or SVG with its texts kept as text (chart_svg.h). All are
// drawn by DrawChart.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <string>
#include <string_view>

#include "chart/chart_painting.h"
#include "output/chart_image_format.h"

namespace velkid {

// The chart painted on a white picture of the given size in the chart's own pixels, pixel for
// pixel as the widget shows it on a screen of that device pixel ratio: at a ratio of 2 the
// picture has twice the pixels each way, as the screen does.
// A resolution in dots per inch above 0 is recorded in the picture (its dots per metre).
QImage RenderChartImage(const ChartScene& scene, QSize size, qreal devicePixelRatio = 1.0,
                        int dotsPerInch = 0);

// Whether the format can be written: SVG, or a format Qt's image writer knows.
bool IsWritableChartFormat(const ChartImageFormat& format);
// An image format Qt reads but cannot write (gif): a name with its extension is no picture
// the chart can be saved as.
bool IsReadOnlyImageFormat(const ChartImageFormat& format);
// The names of the writable formats, sorted ("bmp", "jpeg", "jpg", "png", ..., "svg").
QStringList WritableChartFormatNames();

// The bytes of the picture file. Throws Error(kMsgWriteError) for a format that cannot be
// written.
QByteArray ChartImageBytes(const ChartScene& scene, QSize size, const ChartImageFormat& format,
                           qreal devicePixelRatio = 1.0, int dotsPerInch = 0);

// Writes the picture atomically, as Save As writes the listing (WriteFileAtomically: the same
// two errors, an existing file survives a failed save).
void SaveChartImage(const std::string& fileName, const ChartScene& scene, QSize size,
                    const ChartImageFormat& format, qreal devicePixelRatio = 1.0,
                    int dotsPerInch = 0);

}  // namespace velkid
