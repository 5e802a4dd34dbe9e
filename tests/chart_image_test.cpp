// The chart as a picture: the PNG holds exactly the widget's own pixels at the same size and
// zoom, the SVG keeps its texts as text and draws the same curve, and saving keeps an old file
// when it fails.
#include "output/chart_image.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWidget>
#include <string>

#include "file_support.h"
#include "output/chart.h"
#include "output/messages.h"
#include "output/window_texts.h"
#include "row_name.h"
#include "session/session.h"

namespace velkid {
namespace {

// Fills the chart with the curve of START for the seven parameter texts.
void PlotRun(TChart& chart, const std::array<const char*, 7>& parameters) {
  ParameterTexts texts;
  for (std::size_t i = 0; i < parameters.size(); ++i) texts[i] = parameters[i];
  Session session;
  for (const RunPoint& point : session.Start(texts).points) chart.AddXY(point.V, point.plotmA);
}

QImage WidgetPixels(TChart& chart) {
  return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct PictureCase {
  std::string label;
  QSize size;
  bool curve;
  bool zoom;
  friend void PrintTo(const PictureCase& row, std::ostream* out) { *out << row.label; }
};

class ChartPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(ChartPicture, PngHoldsTheWidgetsOwnPixels) {
  const PictureCase& row = GetParam();
  TChart chart;
  chart.resize(row.size);
  if (row.curve) PlotRun(chart, kStartTexts);
  if (row.zoom) {
    const QRect plot = chart.PlotRectangle();
    chart.Drag(Qt::LeftButton, plot.topLeft() + QPoint(90, 20), plot.center() + QPoint(60, 40));
    chart.FinishZoomAnimation();
    ASSERT_TRUE(chart.IsZoomedOrScrolled());
  }
  const QImage shown = WidgetPixels(chart);
  ASSERT_EQ(shown.size(), row.size);

  EXPECT_EQ(RenderChartImage(chart.Scene(), chart.size()), shown);
  const QByteArray png = ChartImageBytes(chart.Scene(), chart.size(), ChartImageFormat::kPng);
  QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(decoded, shown);
}

INSTANTIATE_TEST_SUITE_P(
    Charts, ChartPicture,
    testing::Values(PictureCase{"empty chart at design size", QSize(345, 321), false, false},
                    PictureCase{"default curve at design size", QSize(345, 321), true, false},
                    PictureCase{"default curve zoomed", QSize(345, 321), true, true},
                    PictureCase{"default curve enlarged", QSize(800, 600), true, false}),
    RowName());

// The pixels the widget paints in the series' pure red.
bool IsSeriesRed(QRgb pixel) {
  return qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

TEST(ChartSvg, KeepsTextsAsTextAndDrawsTheSameCurve) {
  TChart chart;
  chart.resize(345, 321);
  PlotRun(chart, kStartTexts);
  const QByteArray svg = ChartImageBytes(chart.Scene(), chart.size(), ChartImageFormat::kSvg);
  const QString text = QString::fromUtf8(svg);
  EXPECT_TRUE(text.contains(QStringLiteral("viewBox=\"0 0 345 321\"")))
      << text.left(400).toStdString();
  // Texts are <text> elements, not outlines: the title's words and the axis words are there.
  for (const char* words : {"太陽電池", "電流[", "mA]", "電圧[", ">-14<", ">1.6<"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
  EXPECT_TRUE(text.contains(QStringLiteral("<text")));
  EXPECT_TRUE(text.contains(QStringLiteral("font-family=\"") + chart.Scene().axisFont.family()));

  // Drawn again from the SVG, every red pixel of the widget's curve has red ink at most one
  // pixel away.
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  QImage drawn(chart.size(), QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QPainter painter(&drawn);
  renderer.render(&painter);
  painter.end();
  const QImage shown = WidgetPixels(chart);
  auto reddish = [&](int x, int y) {
    if (!drawn.rect().contains(x, y)) return false;
    const QRgb pixel = drawn.pixel(x, y);
    return qRed(pixel) > 150 && qGreen(pixel) < 150 && qBlue(pixel) < 150;
  };
  int redPixels = 0, unmatched = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (!IsSeriesRed(shown.pixel(x, y))) continue;
      ++redPixels;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = reddish(x + dx, y + dy);
      if (!near) ++unmatched;
    }
  }
  EXPECT_GT(redPixels, 200);
  EXPECT_EQ(unmatched, 0);
}

// velkid-cli --plot draws in its own drawing program, from the points it hands over: the file
// holds the very bytes of the window's chart of the same START at that size.
struct CliPlotRow {
  std::string label;
  std::array<const char*, 7> parameters;
  QSize size;
  ChartImageFormat format;
  int exitCode;  // 1 where START shows an error; the chart is drawn all the same
  friend void PrintTo(const CliPlotRow& row, std::ostream* out) { *out << row.label; }
};

class CliPlot : public testing::TestWithParam<CliPlotRow> {};

TEST_P(CliPlot, FileHoldsTheChartsOwnPicture) {
  const CliPlotRow& row = GetParam();
  TChart chart;
  chart.resize(row.size);
  PlotRun(chart, row.parameters);
  const QByteArray expected = ChartImageBytes(chart.Scene(), row.size, row.format);

  QTemporaryDir folder;
  const QString file = folder.filePath(row.format == ChartImageFormat::kSvg ? "iv.svg" : "iv.png");
  QStringList arguments{"--plot", file, "--size",
                        QStringLiteral("%1x%2").arg(row.size.width()).arg(row.size.height())};
  for (const char* parameter : row.parameters) arguments << parameter;
  QProcess cli;
  cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  cli.start(QStringLiteral(VELKID_CLI), arguments);
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(cli.exitCode(), row.exitCode);
  const std::string written = ReadBytes(file.toStdString());
  EXPECT_EQ(written.size(), static_cast<std::size_t>(expected.size()));
  EXPECT_TRUE(written == std::string(expected.constData(), expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Runs, CliPlot,
                         testing::Values(CliPlotRow{"default PNG at design size", kStartTexts,
                                                    QSize(345, 321), ChartImageFormat::kPng, 0},
                                         CliPlotRow{"default SVG enlarged", kStartTexts,
                                                    QSize(640, 480), ChartImageFormat::kSvg, 0},
                                         CliPlotRow{
                                             "wafer with an error",
                                             {"243", "0.04", "0.005", "50", "1e-13", "1", "300"},
                                             QSize(1024, 700),
                                             ChartImageFormat::kPng,
                                             1}),
                         RowName());

TEST(ChartImageFormat, ComesFromTheExtensionInAnyCase) {
  EXPECT_EQ(ChartImageFormatOf("iv.png"), ChartImageFormat::kPng);
  EXPECT_EQ(ChartImageFormatOf("/tmp/IV.PNG"), ChartImageFormat::kPng);
  EXPECT_EQ(ChartImageFormatOf("iv.Svg"), ChartImageFormat::kSvg);
  EXPECT_EQ(ChartImageFormatOf("iv.jpg"), std::nullopt);
  EXPECT_EQ(ChartImageFormatOf("png"), std::nullopt);
  EXPECT_EQ(ChartImageFormatOf(".svg.txt"), std::nullopt);
}

std::string SaveMessage(const std::string& fileName, const ChartScene& scene) {
  try {
    SaveChartImage(fileName, scene, QSize(345, 321), ChartImageFormat::kPng);
  } catch (const Error& error) {
    return error.message();
  }
  return "";
}

TEST(ChartImageSave, WritesThePictureAndReplacesAnOldFile) {
  QTemporaryDir folder;
  const std::string file = folder.filePath("iv.png").toStdString();
  WriteBytesForTest(file, "old content");
  TChart chart;
  chart.resize(345, 321);
  PlotRun(chart, kStartTexts);
  EXPECT_EQ(SaveMessage(file, chart.Scene()), "");
  EXPECT_EQ(QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32),
            WidgetPixels(chart));
}

// A full disk, made by a file size limit (with SIGXFSZ ignored a write past it fails): the old
// file keeps its content. A folder in the way is never replaced.
TEST(ChartImageSave, FailureKeepsTheOldFile) {
  QTemporaryDir folder;
  const std::string file = folder.filePath("iv.png").toStdString();
  WriteBytesForTest(file, "old content");
  const ChartScene scene = DesignChartScene();

  std::string message;
  ASSERT_TRUE(UnderFileSizeLimit(100, [&] { message = SaveMessage(file, scene); }));
  EXPECT_EQ(message, kMsgWriteError);
  EXPECT_EQ(ReadBytes(file), "old content");

  const std::string directory = folder.filePath("sub").toStdString();
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(directory)));
  EXPECT_EQ(SaveMessage(directory, scene), FormatMessage(kMsgCannotCreate, directory));
  EXPECT_EQ(SaveMessage(folder.filePath("missing/iv.png").toStdString(), scene),
            FormatMessage(kMsgCannotCreate, folder.filePath("missing/iv.png").toStdString()));
}

}  // namespace
}  // namespace velkid
