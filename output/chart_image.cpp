/*
 * Turns a chart scene into picture bytes in memory, then hands them to the atomic file writer. PNG
 * goes through a raster image and any other format through the SVG generator, both drawn by the
 * same paint routine. Failures to encode or to start painting are thrown as the write error.
 */
#include "output/chart_image.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "output/atomic_file.h"
#include "output/messages.h"
#include "output/window_texts.h"

namespace velkid {

QImage RenderChartImage(const ChartScene& scene, QSize size) {
  // An empty size gives a null image, whose save later fails and so throws in ChartImageBytes.
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintChart(painter, size, scene);
  painter.end();
  return image;
}

QByteArray ChartImageBytes(const ChartScene& scene, QSize size, ChartImageFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (format == ChartImageFormat::kPng) {
    if (!RenderChartImage(scene, size).save(&buffer, "PNG")) throw Error(kMsgWriteError);
    return bytes;
  }
  // One SVG user unit per pixel: the fonts' pixel sizes and the line positions carry over as
  // they are, and every drawText becomes a <text> element.
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setResolution(96);
  svg.setTitle(QString::fromUtf8(kWindowTitle));
  QPainter painter;
  if (!painter.begin(&svg)) throw Error(kMsgWriteError);
  PaintChart(painter, size, scene);
  // The generator writes its document to the buffer only here, so bytes must not be read earlier.
  painter.end();
  return bytes;
}

void SaveChartImage(const std::string& fileName, const ChartScene& scene, QSize size,
                    ChartImageFormat format) {
  // Built completely before the target is touched; bytes must outlive the view passed below.
  const QByteArray bytes = ChartImageBytes(scene, size, format);
  WriteFileAtomically(fileName,
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace velkid
