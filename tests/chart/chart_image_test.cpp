// The chart as a picture: the PNG holds exactly the widget's own pixels at the same size and
// zoom, the SVG keeps its texts as text and draws the same curve, and saving keeps an old file
// when it fails.
#include "chart/chart_image.h"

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
#include <algorithm>
#include <optional>
#include <string>

#include "chart/chart.h"
#include "chart/chart_svg.h"
#include "output/messages.h"
#include "output/plot_request.h"
#include "output/window_texts.h"
#include "session/session.h"
#include "tests/support/file_support.h"
#include "tests/support/row_name.h"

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

// The SVG drawn again by Qt's renderer on white, at the chart's size.
QImage RenderedSvg(const QByteArray& svg, QSize size) {
  QSvgRenderer renderer(svg);
  QImage drawn(size, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  if (!renderer.isValid()) return drawn;
  QPainter painter(&drawn);
  renderer.render(&painter);
  return drawn;
}

struct InkMatch {
  int inkPixels = 0;  // the widget's pixels of the ink
  int unmatched = 0;  // those without such ink in the drawing at most one pixel away
};

// Every pixel of the widget's picture that isWidgetInk takes, against the drawing: is there ink
// (isDrawnInk, the renderer's smoothed edges allowed for) at most one pixel away?
template <typename WidgetInk, typename DrawnInk>
InkMatch MatchInk(const QImage& shown, const QImage& drawn, WidgetInk isWidgetInk,
                  DrawnInk isDrawnInk) {
  InkMatch match;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (!isWidgetInk(x, y, shown.pixel(x, y))) continue;
      ++match.inkPixels;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near = drawn.rect().contains(x + dx, y + dy) && isDrawnInk(drawn.pixel(x + dx, y + dy));
      if (!near) ++match.unmatched;
    }
  return match;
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
  ASSERT_TRUE(QSvgRenderer(svg).isValid());
  const InkMatch red = MatchInk(
      WidgetPixels(chart), RenderedSvg(svg, chart.size()),
      [](int, int, QRgb pixel) { return IsSeriesRed(pixel); },
      [](QRgb pixel) { return qRed(pixel) > 150 && qGreen(pixel) < 150 && qBlue(pixel) < 150; });
  EXPECT_GT(red.inkPixels, 200);
  EXPECT_EQ(red.unmatched, 0);
}

// The measured markers in the SVG: one path of circles in the markers' green, clipped to the
// plot, a point outside the ranges left out, and the note as text; drawn again, green ink stands
// at each marker pixel the widget shows (the note's glyphs are the renderer's own font).
TEST(ChartSvg, DrawsTheMeasuredMarkersAsOnePathOfCircles) {
  TChart chart;
  chart.resize(345, 321);
  chart.SetMeasuredPoints({{0.1, -5.0}, {0.5, -4.0}, {0.7, 2.0}, {3.0, 0.0}},
                          QStringLiteral("測定: a.csv (4 点)"));
  const QByteArray svg = ChartImageBytes(chart.Scene(), chart.size(), ChartImageFormat::kSvg);
  const QString text = QString::fromUtf8(svg);
  const qsizetype at = text.indexOf(QStringLiteral("stroke=\"#008000\""));
  ASSERT_GE(at, 0) << text.left(400).toStdString();
  const qsizetype start = text.lastIndexOf(QStringLiteral("<path d=\""), at);
  const QString path = text.mid(start, at - start);
  EXPECT_EQ(path.count(u'M'), 3) << path.toStdString();  // the point at 3 V is beyond the axis
  EXPECT_EQ(path.count(QStringLiteral("a2.5 2.5 0 1 0")), 6) << path.toStdString();  // two halves
  EXPECT_TRUE(text.mid(at, 200).contains(QStringLiteral("clip-path=")));
  EXPECT_EQ(text.count(QStringLiteral("stroke=\"#008000\"")), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("測定: a.csv (4 点)")));

  ASSERT_TRUE(QSvgRenderer(svg).isValid());
  const QImage shown = WidgetPixels(chart);
  const QRect noteCorner(chart.PlotRectangle().center().x(), 0, shown.width(),
                         chart.PlotRectangle().top() + 20);
  // The renderer smooths its edges: green ink is a pixel clearly greener than it is red or blue.
  const InkMatch green = MatchInk(
      shown, RenderedSvg(svg, chart.size()),
      [&](int x, int y, QRgb pixel) {
        return pixel == qRgb(0, 128, 0) && !noteCorner.contains(x, y);
      },
      [](QRgb pixel) {
        return qGreen(pixel) - qRed(pixel) > 30 && qGreen(pixel) - qBlue(pixel) > 30;
      });
  EXPECT_GT(green.inkPixels, 30);
  EXPECT_EQ(green.unmatched, 0);
}

// Counts the elements whose start tag holds every one of the given attribute texts.
int CountElements(const QString& svg, const QString& tag, const QStringList& attributes) {
  int count = 0;
  for (qsizetype at = svg.indexOf(u'<' + tag + u' '); at >= 0;
       at = svg.indexOf(u'<' + tag + u' ', at + 1)) {
    const QString element = svg.mid(at, svg.indexOf(u'>', at) - at);
    if (std::all_of(attributes.begin(), attributes.end(),
                    [&](const QString& a) { return element.contains(a); }))
      ++count;
  }
  return count;
}

// The drawing stays small: each series is one path, the grid and the ticks one path each, every
// text one element (the title, mixing kanji, kana and Latin letters, included), and each text
// names its face, then other Mincho faces, then the generic serif.
TEST(ChartSvg, DrawsEachSeriesAsOnePathAndEachTextAsOneElement) {
  TChart chart;
  chart.resize(345, 321);
  PlotRun(chart, kStartTexts);
  ChartScene scene = chart.Scene();
  scene.exactPieces = {{{0.0, -5.0}, {0.3, -5.0}}, {{0.5, -4.0}, {0.7, 5.0}}};
  const QByteArray svg = ChartImageBytes(scene, chart.size(), ChartImageFormat::kSvg);
  const QString text = QString::fromUtf8(svg);
  EXPECT_LT(svg.size(), 40000);
  EXPECT_EQ(CountElements(text, "path", {"stroke=\"#ff0000\""}), 1);
  EXPECT_EQ(CountElements(text, "path", {"stroke=\"#0000ff\"", "stroke-dasharray=\"4 3\""}), 1);
  EXPECT_EQ(CountElements(text, "path", {"stroke=\"#808080\"", "stroke-dasharray=\"1 1\""}), 1);
  EXPECT_EQ(CountElements(text, "path", {}), 4);  // the two curves, the grid, the ticks
  // The exact curve's two pieces: one path, a new subpath where it jumps.
  const qsizetype blue = text.indexOf(QStringLiteral("stroke=\"#0000ff\""));
  const qsizetype blueStart = text.lastIndexOf(QStringLiteral("<path"), blue);
  EXPECT_EQ(text.mid(blueStart, blue - blueStart).count(u'M'), 2);
  EXPECT_EQ(CountElements(text, "text", {}), text.count(QStringLiteral("</text>")));
  const QString title = QString::fromUtf8(kWindowTitle);
  EXPECT_EQ(CountElements(text, "text", {"fill=\"#0000ff\""}), 1);
  EXPECT_TRUE(text.contains(u'>' + title + QStringLiteral("</text>")));
  const QString families = QStringLiteral("font-family=\"") + SvgFontFamilies(scene.titleFont);
  EXPECT_EQ(CountElements(text, "text", {families}), CountElements(text, "text", {}));
  EXPECT_TRUE(SvgFontFamilies(scene.titleFont).startsWith(scene.titleFont.family()));
  EXPECT_TRUE(SvgFontFamilies(scene.titleFont).endsWith(QStringLiteral(", serif")));
  // Axis titles start at their words, their leading blanks left out.
  EXPECT_TRUE(text.contains(QStringLiteral(">電流[mA]</text>")));
  EXPECT_TRUE(text.contains(QStringLiteral(">電圧[V]</text>")));
}

struct FamilyRow {
  std::string label;
  QString family;
  QString families;
  friend void PrintTo(const FamilyRow& row, std::ostream* out) { *out << row.label; }
};

class SvgFamilies : public testing::TestWithParam<FamilyRow> {};

TEST_P(SvgFamilies, NameTheFaceThenMinchoFacesThenSerif) {
  QFont font;
  font.setFamily(GetParam().family);
  EXPECT_EQ(SvgFontFamilies(font), GetParam().families);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, SvgFamilies,
    testing::Values(FamilyRow{"IPA proportional Mincho", "IPAPMincho",
                              "IPAPMincho, IPAMincho, 'MS PMincho', 'Noto Serif CJK JP', serif"},
                    FamilyRow{
                        "a face with blanks and kanji", QString::fromUtf8("ＭＳ Ｐ明朝"),
                        QString::fromUtf8("'ＭＳ Ｐ明朝', IPAPMincho, IPAMincho, 'MS PMincho', "
                                          "'Noto Serif CJK JP', serif")},
                    FamilyRow{"the generic family itself", "serif",
                              "IPAPMincho, IPAMincho, 'MS PMincho', 'Noto Serif CJK JP', serif"},
                    FamilyRow{"a quote in the name", "Bob's Mincho",
                              "'Bob\\'s Mincho', IPAPMincho, IPAMincho, 'MS PMincho', "
                              "'Noto Serif CJK JP', serif"}),
    RowName());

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

struct FormatNameRow {
  std::string label;
  std::string fileName;
  std::optional<std::string> format;
  friend void PrintTo(const FormatNameRow& row, std::ostream* out) { *out << row.label; }
};

class ChartImageFormatOfName : public testing::TestWithParam<FormatNameRow> {};

TEST_P(ChartImageFormatOfName, ComesFromTheExtensionInAnyCase) {
  const FormatNameRow& row = GetParam();
  const std::optional<ChartImageFormat> format = ChartImageFormatOf(row.fileName);
  ASSERT_EQ(format.has_value(), row.format.has_value());
  if (format) {
    EXPECT_EQ(format->Name(), *row.format);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ChartImageFormatOfName,
    testing::Values(FormatNameRow{"png", "iv.png", "png"},
                    FormatNameRow{"capitals in a path", "/tmp/IV.PNG", "png"},
                    FormatNameRow{"svg mixed case", "iv.Svg", "svg"},
                    FormatNameRow{"jpg", "pic.jpg", "jpg"},
                    FormatNameRow{"JPEG", "pic.JPEG", "jpeg"},
                    FormatNameRow{"last extension counts", ".svg.txt", "txt"},
                    FormatNameRow{"no extension", "png", std::nullopt},
                    FormatNameRow{"hidden file", "/tmp/.png", std::nullopt},
                    FormatNameRow{"dot in the folder only", "a.d/iv", std::nullopt},
                    FormatNameRow{"empty extension", "iv.", std::nullopt},
                    FormatNameRow{"not letters and digits", "iv.p-g", std::nullopt},
                    FormatNameRow{"16 letters", "iv.abcdefghijklmnop", std::nullopt}),
    RowName());

struct RasterRow {
  std::string label;
  std::string format;
  QByteArray start;  // the file's first bytes
  friend void PrintTo(const RasterRow& row, std::ostream* out) { *out << row.label; }
};

class ChartRaster : public testing::TestWithParam<RasterRow> {};

// A raster format Qt writes holds the chart's pixels (exactly, but for JPEG's loss).
TEST_P(ChartRaster, WritesTheFormatItsNameSays) {
  const RasterRow& row = GetParam();
  TChart chart;
  chart.resize(345, 321);
  PlotRun(chart, kStartTexts);
  const ChartImageFormat format = *ChartImageFormat::Named(row.format);
  ASSERT_TRUE(IsWritableChartFormat(format));
  const QByteArray bytes = ChartImageBytes(chart.Scene(), chart.size(), format);
  EXPECT_TRUE(bytes.startsWith(row.start)) << bytes.left(8).toHex().toStdString();
  const QImage decoded = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(decoded.size(), QSize(345, 321));
  const QImage shown = WidgetPixels(chart);
  if (row.format == "jpg") {
    // Lossy: each pixel near its colour.
    int far = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (qGray(shown.pixel(x, y)) - qGray(decoded.pixel(x, y)) > 128) ++far;
    EXPECT_LT(far, 50);
  } else {
    EXPECT_EQ(decoded, shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ChartRaster,
                         testing::Values(RasterRow{"png", "png", QByteArray("\x89PNG")},
                                         RasterRow{"jpg", "jpg", QByteArray("\xff\xd8\xff")},
                                         RasterRow{"bmp", "bmp", QByteArray("BM")},
                                         RasterRow{"ppm", "ppm", QByteArray("P6")}),
                         RowName());

TEST(ChartRaster, UnknownFormatIsAWriteError) {
  const ChartImageFormat format = *ChartImageFormat::Named("xyz");
  EXPECT_FALSE(IsWritableChartFormat(format));
  EXPECT_FALSE(WritableChartFormatNames().contains(QStringLiteral("xyz")));
  EXPECT_TRUE(WritableChartFormatNames().contains(QStringLiteral("svg")));
  EXPECT_TRUE(WritableChartFormatNames().contains(QStringLiteral("jpg")));
  try {
    ChartImageBytes(DesignChartScene(), QSize(345, 321), format);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.message(), kMsgWriteError);
  }
}

// What velkid-cli takes from its drawing program: every format Qt writes here, at the smallest
// and the largest size, passes the picture check and fits the size limit (the largest, BMP and
// PPM at 4096x4096, is a third of it; at least twice as much is allowed).
TEST(ChartRaster, EveryWritableFormatPassesVelkidCliChecks) {
  ChartScene scene = DesignChartScene();
  for (int i = 0; i <= 100; ++i) AddSeriesPoint(scene.points, -0.2 + 0.01 * i, 5.0 - 0.05 * i);
  for (const QString& name : WritableChartFormatNames()) {
    const ChartImageFormat format = *ChartImageFormat::Named(name.toStdString());
    for (const int side : {kMinPlotSide, kMaxPlotSide}) {
      PlotRequest request;
      request.format = format;
      request.width = side;
      request.height = side;
      const QByteArray bytes = ChartImageBytes(scene, QSize(side, side), format);
      const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      EXPECT_EQ(CheckPictureBytes(format, view), PictureCheck::kIsTheFormat)
          << name.toStdString() << " at " << side;
      EXPECT_LE(2 * view.size(), MaxPlotPictureBytes(request))
          << name.toStdString() << " at " << side;
    }
  }
}

// The columns from the leftmost to the rightmost pixel of the title's blue.
int BlueWidth(const QImage& image) {
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qBlue(pixel) > 200 && qRed(pixel) < 100 && qGreen(pixel) < 100) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  return right - left + 1;
}

// At a device pixel ratio of 2 the picture has the screen's pixels: twice as many each way, the
// texts drawn at twice the size (the window's own pixels at that scale are the window tests').
TEST(ChartRaster, DevicePixelRatioScalesThePixels) {
  TChart chart;
  chart.resize(345, 321);
  PlotRun(chart, kStartTexts);
  const QImage single = RenderChartImage(chart.Scene(), chart.size());
  const QImage twice = RenderChartImage(chart.Scene(), chart.size(), 2.0);
  ASSERT_EQ(single.size(), QSize(345, 321));
  ASSERT_EQ(twice.size(), QSize(690, 642));
  EXPECT_GT(BlueWidth(single), 80);
  EXPECT_NEAR(BlueWidth(twice), 2 * BlueWidth(single), 4);
  const QByteArray png = ChartImageBytes(chart.Scene(), chart.size(), ChartImageFormat::kPng, 2.0);
  EXPECT_EQ(QImage::fromData(png).size(), QSize(690, 642));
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
