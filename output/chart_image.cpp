#include "output/chart_image.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>
#include <cctype>

#include "output/atomic_file.h"
#include "output/messages.h"
#include "output/window_texts.h"

namespace velkid {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  text.remove_prefix(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != end[i]) return false;
  return true;
}

}  // namespace

std::optional<ChartImageFormat> ChartImageFormatOf(std::string_view fileName) {
  if (EndsWithNoCase(fileName, ".png")) return ChartImageFormat::kPng;
  if (EndsWithNoCase(fileName, ".svg")) return ChartImageFormat::kSvg;
  return std::nullopt;
}

QImage RenderChartImage(const ChartScene& scene, QSize size) {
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
  painter.end();
  return bytes;
}

void SaveChartImage(const std::string& fileName, const ChartScene& scene, QSize size,
                    ChartImageFormat format) {
  const QByteArray bytes = ChartImageBytes(scene, size, format);
  WriteFileAtomically(fileName,
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace velkid
