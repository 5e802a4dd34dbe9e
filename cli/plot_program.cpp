// velkid-plot: the drawing program of velkid-cli --plot. All of velkid-cli's Qt is here, so that
// velkid-cli itself starts without Qt's graphics libraries and loads them, in this process, only
// when a picture is drawn.
//
//   velkid-plot < REQUEST > PICTURE
//
// REQUEST is a PlotRequest (output/plot_request.h); the picture file's bytes go to standard
// output, painted by PaintChart off screen, so they depend neither on a display nor on the
// desktop's settings. Exit status: 0 drawn; 1 the picture could not be made (velkid-cli reports
// the write error a failed save reports); 2 a bad request, with the reason on standard error;
// 4 a format Qt's image writer does not know, with the formats it knows on standard output
// instead of a picture, on one line ("bmp jpeg jpg png ... svg").
#include <QByteArray>
#include <QGuiApplication>
#include <QSize>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <span>
#include <string>

#include "chart/chart_image.h"
#include "chart/chart_painting.h"
#include "output/messages.h"
#include "output/plot_request.h"

namespace {

constexpr int kNotDrawn = 1;
constexpr int kBadRequest = 2;
constexpr int kUnknownFormat = 4;

// Standard input up to one byte beyond the longest request, so that ReadPlotRequest refuses a
// longer one without this program holding more; false when reading failed.
bool ReadRequestText(std::string& text) {
  char buffer[1 << 16];
  while (text.size() <= velkid::kMaxPlotRequestBytes) {
    const std::size_t wanted =
        std::min(sizeof buffer, velkid::kMaxPlotRequestBytes + 1 - text.size());
    const std::size_t got = std::fread(buffer, 1, wanted, stdin);
    text.append(buffer, got);
    if (got < wanted) return !std::ferror(stdin);
  }
  return true;
}

bool WriteStdout(const QByteArray& bytes) {
  const auto size = static_cast<std::size_t>(bytes.size());
  return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0 &&
         std::fclose(stdout) == 0;
}

// Qt's notes about a missing runtime folder or what the offscreen platform cannot do say
// nothing about the picture; other warnings still reach standard error.
void ReportQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && (message.startsWith(QLatin1String("QStandardPaths:")) ||
                               message.startsWith(QLatin1String("This plugin does not"))))
    return;
  if (type != QtDebugMsg && type != QtInfoMsg)
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1) {
    std::cerr << "usage: velkid-plot < REQUEST > PICTURE  (velkid-cli --plot runs it)\n";
    return kBadRequest;
  }
  std::string text;
  if (!ReadRequestText(text)) {
    std::cerr << "velkid-plot: cannot read the request: " << std::strerror(errno) << '\n';
    return kBadRequest;
  }
  const velkid::PlotRequestReading reading = velkid::ReadPlotRequest(text);
  if (!reading.request) {
    std::cerr << "velkid-plot: bad request: " << reading.problem << '\n';
    return kBadRequest;
  }
  const velkid::PlotRequest& request = *reading.request;

  // Offscreen, whatever the environment names: the drawing program never shows a window. Qt takes
  // the platform from the arguments before the environment.
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  char* arguments[] = {argv[0], platformOption, platform, nullptr};
  int count = 3;
  qInstallMessageHandler(ReportQtMessage);
  QGuiApplication application(count, arguments);
  if (!velkid::IsWritableChartFormat(request.format)) {
    WriteStdout(velkid::WritableChartFormatNames().join(QLatin1Char(' ')).toUtf8());
    return kUnknownFormat;
  }
  velkid::ChartScene scene = velkid::DesignChartScene();
  for (const auto& [x, y] : request.points) velkid::AddSeriesPoint(scene.points, x, y);
  if (request.logCurrent) {
    // As the window's 電流の対数軸 shows the curve alone: the designed voltages, the decades of
    // its currents.
    const std::span<const velkid::plot::SeriesPoint> curves[] = {scene.points};
    scene.logCurrent = true;
    scene.axesAtZero = true;
    scene.ranges.left = velkid::plot::LogCurrentRange({}, curves);
  }
  try {
    const QByteArray bytes =
        velkid::ChartImageBytes(scene, QSize(request.width, request.height), request.format);
    return WriteStdout(bytes) ? 0 : kNotDrawn;
  } catch (const velkid::Error&) {
    return kNotDrawn;
  }
}
