/*
 * Turns a chart scene into the bytes of a picture and writes them to a file. SaveChartImage gets
 * the whole picture from ChartImageBytes, which takes SVG from ChartSvg and encodes other formats
 * with Qt's image writer from the raster that RenderChartImage paints. Qt is asked at run time
 * which raster formats it supports, so the answers follow the installed image plugins.
 */
#include "chart/chart_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include "chart/chart_svg.h"
#include "output/atomic_file.h"
#include "output/messages.h"
#include "output/picture_settings.h"

namespace velkid {

QImage RenderChartImage(const ChartScene& scene, QSize size, qreal devicePixelRatio,
                        int dotsPerInch) {
  // A size of 600 x 400 at a ratio of 1.5 gives 900 x 600 pixels; once the ratio is set on the
  // image, the painter still works in 600 x 400.
  QImage image(devicePixelRatio == 1.0 ? size : (QSizeF(size) * devicePixelRatio).toSize(),
               QImage::Format_RGB32);
  if (devicePixelRatio != 1.0) image.setDevicePixelRatio(devicePixelRatio);
  if (dotsPerInch > 0) {
    image.setDotsPerMeterX(DotsPerMeter(dotsPerInch));
    image.setDotsPerMeterY(DotsPerMeter(dotsPerInch));
  }
  // A new QImage starts with uninitialised pixels.
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintChart(painter, size, scene);
  painter.end();
  return image;
}

bool IsWritableChartFormat(const ChartImageFormat& format) {
  return format.IsSvg() ||
         QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(format.Name()));
}

bool IsReadOnlyImageFormat(const ChartImageFormat& format) {
  return !IsWritableChartFormat(format) &&
         QImageReader::supportedImageFormats().contains(QByteArray::fromStdString(format.Name()));
}

QStringList WritableChartFormatNames() {
  QStringList names{QStringLiteral("svg")};
  for (const QByteArray& name : QImageWriter::supportedImageFormats())
    names << QString::fromLatin1(name).toLower();
  names.sort();
  names.removeDuplicates();
  return names;
}

QByteArray ChartImageBytes(const ChartScene& scene, QSize size, const ChartImageFormat& format,
                           qreal devicePixelRatio, int dotsPerInch) {
  // The pixel ratio and the resolution have no effect on SVG.
  if (format.IsSvg()) return ChartSvg(scene, size);
  if (!IsWritableChartFormat(format)) throw Error(kMsgWriteError);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, QByteArray::fromStdString(format.Name()));
  if (!writer.write(RenderChartImage(scene, size, devicePixelRatio, dotsPerInch)))
    throw Error(kMsgWriteError);
  return bytes;
}

void SaveChartImage(const std::string& fileName, const ChartScene& scene, QSize size,
                    const ChartImageFormat& format, qreal devicePixelRatio, int dotsPerInch) {
  // The picture is encoded in memory first, so an encoding error is thrown before any file is
  // touched.
  const QByteArray bytes = ChartImageBytes(scene, size, format, devicePixelRatio, dotsPerInch);
  // The length is passed explicitly because picture data can contain zero bytes.
  WriteFileAtomically(fileName,
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace velkid
