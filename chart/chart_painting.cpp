#include "chart/chart_painting.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineF>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "output/window_texts.h"

namespace velkid {

namespace {

// The chart's texts, in the window's language at each painting.
QString TitleText() { return QCoreApplication::translate(kWindowContext, kWindowTitle); }
// The axis titles carry leading blanks and are centred on their axis, so the visible words sit
// toward the far end: the current title near the top, the voltage title near the right.
constexpr int kLeftAxisTitleBlanks = 49;
constexpr int kBottomAxisTitleBlanks = 58;
QString LeftAxisTitle() {
  return QString(kLeftAxisTitleBlanks, u' ') + QCoreApplication::translate("Chart", "電流[mA]");
}
QString LogLeftAxisTitle() {
  return QString(kLeftAxisTitleBlanks, u' ') + QCoreApplication::translate("Chart", "|電流|[mA]");
}
QString LeftAxisTitle(bool logCurrent) { return logCurrent ? LogLeftAxisTitle() : LeftAxisTitle(); }
QString BottomAxisTitle() {
  return QString(kBottomAxisTitleBlanks, u' ') + QCoreApplication::translate("Chart", "電圧[V]");
}

// 9 points at 96 pixels per inch.
constexpr int kChartFontPixels = 12;

const QColor kGray(128, 128, 128);
constexpr double kMarkerRadius = 2.5;
constexpr int kNoteMargin = 3;

// The Mincho face of every chart text: the proportional MS Mincho where installed, else the
// IPA proportional Mincho, else any installed Mincho face, else whatever serif face the system
// offers.
QString ChartFontFamily() {
  const QStringList families = QFontDatabase::families();
  for (const QString& wanted :
       {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"), QStringLiteral("IPA P明朝")}) {
    if (families.contains(wanted)) return wanted;
  }
  for (const QString& family : families) {
    if (family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) ||
        family.contains(QStringLiteral("明朝")))
      return family;
  }
  return QString();
}

// Where everything of one painting goes: the plot rectangle, the value <-> pixel scales, the two
// axis lines and the value labels that fit.
struct ChartLayout {
  plot::PixelRect plot;
  QRect plotRect;
  plot::AxisScale horizontal;
  plot::AxisScale vertical;
  int axisX;  // the right column of the current axis line
  int axisY;  // the lower row of the voltage axis line
  plot::AxisLabels bottomLabels;
  plot::AxisLabels leftLabels;
  std::vector<double> leftMinorTicks;
  // The top of the value labels under the voltage axis.
  int bottomLabelTop;
  // The lowest row a marker's centre may take: the frame's bottom, or on the logarithmic axis
  // the row above the voltage axis line (below it lie the axis's labels).
  int lowestMarkerRow;

  int PixelX(double value) const { return qRound(plot::ToPixel(horizontal, value)); }
  int PixelY(double value) const { return qRound(plot::ToPixel(vertical, value)); }
};

ChartLayout LayOutChart(QSize size, const ChartScene& scene, const QFontMetrics& axisMetrics) {
  const plot::PlotRanges& ranges = scene.ranges;
  const plot::PixelRect plot = ScenePlotRect(size, scene.titleFont, scene.axisFont);
  ChartLayout layout{
      .plot = plot,
      .plotRect = QRect(QPoint(plot.left, plot.top), QPoint(plot.right, plot.bottom)),
      .horizontal = plot::HorizontalScale(ranges.bottom, plot),
      .vertical = plot::VerticalScale(ranges.left, plot),
      .axisX = plot::VerticalAxisLineX(plot),
      .axisY = plot::HorizontalAxisLineY(plot),
      .bottomLabels = plot::ChooseAxisLabels(
          ranges.bottom, plot.Width(), plot::kBottomAxisIncrement,
          [&](const std::string& text) {
            return static_cast<double>(axisMetrics.horizontalAdvance(QString::fromStdString(text)));
          }),
      .leftLabels =
          scene.logCurrent
              ? plot::ChooseLogAxisLabels(
                    ranges.left, plot.Height(),
                    [&](const std::string&) { return static_cast<double>(axisMetrics.height()); })
              : plot::ChooseAxisLabels(
                    ranges.left, plot.Height(), plot::kLeftAxisIncrement,
                    [&](const std::string&) { return static_cast<double>(axisMetrics.height()); }),
      .leftMinorTicks = {},
      .bottomLabelTop = 0,
      .lowestMarkerRow = plot.bottom,
  };
  layout.leftMinorTicks = scene.logCurrent
                              ? plot::LogMinorTickValues(layout.leftLabels, ranges.left)
                              : plot::MinorTickValues(layout.leftLabels);
  if (scene.axesAtZero || scene.logCurrent) {
    // Each line at the other quantity's zero, kept where its labels and title stay inside the
    // frame: below the voltage axis a row of labels and the title, left of the current axis the
    // widest label and the upright title.
    int widestLeftLabel = 0;
    for (const std::string& text : layout.leftLabels.texts)
      widestLeftLabel =
          std::max(widestLeftLabel, axisMetrics.horizontalAdvance(QString::fromStdString(text)));
    const int besideLine = 1 + plot::kMajorTickLength + plot::kLabelGap;
    // On the logarithmic axis no current is zero: the voltage axis stands at the bottom.
    const int lowestAxisY = plot.bottom - besideLine - 2 * axisMetrics.height() - plot::kLabelGap;
    layout.axisY = scene.logCurrent
                       ? std::max(lowestAxisY, plot.top + 1)
                       : plot::ZeroPixelWithin(layout.vertical, plot.top + 1, lowestAxisY);
    // The labels end besideLine left of the line and start kLabelGap right of the frame line
    // (the upright title stands outside the frame).
    layout.axisX = plot::ZeroPixelWithin(
        layout.horizontal, plot.left + 1 + besideLine + widestLeftLabel + plot::kLabelGap + 1,
        plot.right);
  }
  if (scene.logCurrent) {
    // Below the voltage axis lie its labels and title: the current's labels, grid rows and ticks
    // there are left out.
    plot::AxisLabels& left = layout.leftLabels;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < left.values.size(); ++i)
      if (layout.PixelY(left.values[i]) < layout.axisY - 1) {
        left.values[kept] = left.values[i];
        left.texts[kept] = left.texts[i];
        ++kept;
      }
    left.values.resize(kept);
    left.texts.resize(kept);
    std::erase_if(layout.leftMinorTicks,
                  [&](double value) { return layout.PixelY(value) >= layout.axisY - 1; });
  }
  layout.bottomLabelTop = layout.axisY + 1 + plot::kMajorTickLength + plot::kLabelGap;
  if (scene.logCurrent) layout.lowestMarkerRow = layout.axisY - 2;
  return layout;
}

// The control's single-line border and the title, centred above the plot.
void PaintBorderAndTitle(ChartCanvas& canvas, QSize size, const QFont& titleFont) {
  canvas.FrameRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  const QFontMetrics titleMetrics(titleFont);
  const QString title = TitleText();
  canvas.Text(QPoint(plot::TitleLeft(size.width(), titleMetrics.horizontalAdvance(title)),
                     plot::kTitleTop + titleMetrics.ascent()),
              title, titleFont, Qt::blue);
}

// Dotted grid at every label, inside the plot frame: single pixels on and off, from the top and
// the left end.
void PaintGrid(ChartCanvas& canvas, const ChartLayout& layout) {
  QList<int> columns, rows;
  for (const double value : layout.bottomLabels.values) columns.append(layout.PixelX(value));
  for (const double value : layout.leftLabels.values) rows.append(layout.PixelY(value));
  canvas.DottedGrid(layout.plotRect, columns, rows, kGray);
}

// A text on the plot in the axis font, from its top left corner. It blanks out the grid dots
// behind it, from blankedFrom pixels on, so that it stays readable.
void DrawBlankingText(ChartCanvas& canvas, const QFont& font, const QFontMetrics& metrics, int left,
                      int top, const QString& text, int blankedFrom) {
  const int textWidth = metrics.horizontalAdvance(text);
  canvas.FillRect(QRect(left + blankedFrom, top, textWidth - blankedFrom, metrics.height()),
                  Qt::white);
  canvas.Text(QPoint(left, top + metrics.ascent()), text, font, Qt::black);
}

// The value labels in the axis font, those of the current axis first. A label whose glyphs
// would touch a label already drawn is left out: an end label pushed inside the frame may meet
// its neighbour, and after a scroll the two axes' labels may meet left of the current axis.
// Returns the left end of the current axis's labels (the column after them when none fits).
int PaintValueLabels(ChartCanvas& canvas, const ChartLayout& layout, const QFont& axisFont,
                     const QFontMetrics& axisMetrics) {
  const plot::PixelRect& plot = layout.plot;
  std::vector<plot::PixelRect> drawnLabels;
  auto drawLabel = [&](int left, int top, const QString& text) {
    const QRect ink =
        axisMetrics.tightBoundingRect(text).translated(left, top + axisMetrics.ascent());
    const plot::PixelRect box{ink.left(), ink.top(), ink.right(), ink.bottom()};
    for (const plot::PixelRect& other : drawnLabels)
      if (plot::LabelsCollide(box, other)) return false;
    drawnLabels.push_back(box);
    DrawBlankingText(canvas, axisFont, axisMetrics, left, top, text, 0);
    return true;
  };
  // Left of the current axis, right-aligned, centred on their ticks.
  const int leftLabelRight = layout.axisX - 2 - plot::kMajorTickLength - plot::kLabelGap - 1;
  int leftLabelsLeft = leftLabelRight + 1;
  const plot::AxisLabels& left = layout.leftLabels;
  for (std::size_t i = 0; i < left.values.size(); ++i) {
    const QString text = QString::fromStdString(left.texts[i]);
    const int textWidth = axisMetrics.horizontalAdvance(text);
    const int top = plot::LabelStart(layout.PixelY(left.values[i]), axisMetrics.height(), plot.top,
                                     plot.bottom, layout.axisY - 1, layout.axisY);
    if (drawLabel(leftLabelRight + 1 - textWidth, top, text))
      leftLabelsLeft = std::min(leftLabelsLeft, leftLabelRight + 1 - textWidth);
  }
  // Under the voltage axis, centred on their ticks.
  const plot::AxisLabels& bottom = layout.bottomLabels;
  for (std::size_t i = 0; i < bottom.values.size(); ++i) {
    const QString text = QString::fromStdString(bottom.texts[i]);
    const int labelLeft =
        plot::LabelStart(layout.PixelX(bottom.values[i]), axisMetrics.horizontalAdvance(text),
                         plot.left, plot.right, layout.axisX - 1, layout.axisX);
    drawLabel(labelLeft, layout.bottomLabelTop, text);
  }
  return leftLabelsLeft;
}

// The voltage title, centred on the middle of its axis below the labels; its leading blanks put
// the words toward the right end, and only the words blank out the grid.
void PaintBottomAxisTitle(ChartCanvas& canvas, const ChartLayout& layout, const QFont& axisFont,
                          const QFontMetrics& axisMetrics) {
  const plot::PixelRect& plot = layout.plot;
  const QString title = BottomAxisTitle();
  DrawBlankingText(canvas, axisFont, axisMetrics,
                   (plot.left + plot.right) / 2 - axisMetrics.horizontalAdvance(title) / 2,
                   layout.bottomLabelTop + axisMetrics.height() + plot::kLabelGap, title,
                   axisMetrics.horizontalAdvance(title.left(kBottomAxisTitleBlanks)));
}

// The axis lines, two pixels wide (columns axisX - 1 .. axisX, rows axisY - 1 .. axisY), with
// their major and minor ticks on the label side.
void PaintAxisLinesAndTicks(ChartCanvas& canvas, const ChartLayout& layout) {
  const plot::PixelRect& plot = layout.plot;
  const int axisX = layout.axisX;
  const int axisY = layout.axisY;
  canvas.FillRect(QRect(axisX - 1, plot.top, plot::kAxisLineWidth, plot.Height() + 1), Qt::black);
  canvas.FillRect(QRect(plot.left, axisY - 1, plot.Width() + 1, plot::kAxisLineWidth), Qt::black);

  QList<QLine> ticks;
  auto bottomTick = [&](double value, int length) {
    ticks.append(QLine(layout.PixelX(value), axisY + 1, layout.PixelX(value), axisY + length));
  };
  auto leftTick = [&](double value, int length) {
    ticks.append(QLine(axisX - 1 - length, layout.PixelY(value), axisX - 2, layout.PixelY(value)));
  };
  for (const double value : layout.bottomLabels.values) bottomTick(value, plot::kMajorTickLength);
  for (const double value : plot::MinorTickValues(layout.bottomLabels))
    bottomTick(value, plot::kMinorTickLength);
  for (const double value : layout.leftLabels.values) leftTick(value, plot::kMajorTickLength);
  for (const double value : layout.leftMinorTicks) leftTick(value, plot::kMinorTickLength);
  canvas.Lines(ticks, kGray);
}

// The current title reads upwards, centred on the middle of its axis, left of its labels and
// outside the frame: its baseline is a column with the glyphs to its left.
void PaintLeftAxisTitle(ChartCanvas& canvas, const ChartLayout& layout, const QFont& axisFont,
                        const QFontMetrics& axisMetrics, int leftLabelsLeft, bool logCurrent) {
  const QString title = LeftAxisTitle(logCurrent);
  canvas.UpwardText(
      QPoint(plot::LeftAxisTitleRight(layout.plot, leftLabelsLeft) - axisMetrics.descent() + 1,
             (layout.plot.top + layout.plot.bottom) / 2),
      -axisMetrics.horizontalAdvance(title) / 2, title, axisFont, Qt::black);
}

// The lines and markers in the coordinates of the axes: the scene's own, or on the logarithmic
// current axis |I| in decades (kept here), each line broken into pieces that dip to the bottom
// wherever the current reaches zero.
struct PlottedData {
  std::vector<std::span<const plot::SeriesPoint>> series;
  std::vector<std::span<const plot::SeriesPoint>> exact;
  std::span<const plot::SeriesPoint> measured;

  std::vector<std::vector<plot::SeriesPoint>> logPieces;
  std::vector<plot::SeriesPoint> logMeasured;
};

void SetPlottedData(PlottedData& data, const ChartScene& scene) {
  if (!scene.logCurrent) {
    data.series = {scene.points};
    data.exact.assign(scene.exactPieces.begin(), scene.exactPieces.end());
    data.measured = scene.measuredPoints;
    return;
  }
  data.logPieces = plot::LogCurrentPieces(scene.points);
  const std::size_t seriesPieces = data.logPieces.size();
  for (const auto& piece : scene.exactPieces)
    for (auto& logPiece : plot::LogCurrentPieces(piece))
      data.logPieces.push_back(std::move(logPiece));
  for (std::size_t i = 0; i < data.logPieces.size(); ++i)
    (i < seriesPieces ? data.series : data.exact).emplace_back(data.logPieces[i]);
  data.logMeasured = plot::LogCurrentPoints(scene.measuredPoints);
  data.measured = data.logMeasured;
}

// The segments of a line through the points in x order, cut at the axis ranges, in pixels.
void AppendPixelSegments(std::span<const plot::SeriesPoint> line, const plot::PlotRanges& ranges,
                         const ChartLayout& layout, QList<QLineF>& segments) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    const auto clipped = plot::ClipSegment(line[i - 1], line[i], ranges);
    if (!clipped) continue;
    segments.append(QLineF(plot::ToPixel(layout.horizontal, clipped->from.x),
                           plot::ToPixel(layout.vertical, clipped->from.y),
                           plot::ToPixel(layout.horizontal, clipped->to.x),
                           plot::ToPixel(layout.vertical, clipped->to.y)));
  }
}

// Series1 as a thin red line, and the exact curve when shown: thin, dashed and blue, so that the
// scan's line shows through. Both stay inside the plot frame.
void PaintCurves(ChartCanvas& canvas, const ChartLayout& layout, const ChartScene& scene,
                 const PlottedData& data) {
  QList<QLineF> segments;
  for (const auto& piece : data.series) AppendPixelSegments(piece, scene.ranges, layout, segments);
  canvas.Curve(layout.plotRect, segments, Qt::red, {});
  if (data.exact.empty()) return;
  QList<QLineF> exactSegments;
  for (const auto& piece : data.exact)
    AppendPixelSegments(piece, scene.ranges, layout, exactSegments);
  canvas.Curve(layout.plotRect, exactSegments, QColor(0, 0, 255), {4.0, 3.0});
}

// One file's markers as small open circles in its colour, cut at the plot frame. One marker per
// pixel: a curve of a million points draws a few thousand markers, each centred on its pixel,
// and paints as fast as a short one.
// Where a marker's centre goes (p in the axes' coordinates), or none when it is not drawn: out
// of the ranges, or below the lowest row a marker may take.
std::optional<QPoint> MarkerCentre(const ChartLayout& layout, const plot::PlotRanges& ranges,
                                   const plot::SeriesPoint& p) {
  if (p.x < ranges.bottom.minimum || p.x > ranges.bottom.maximum || p.y < ranges.left.minimum ||
      p.y > ranges.left.maximum)
    return std::nullopt;
  const int x = layout.PixelX(p.x), y = layout.PixelY(p.y);
  const plot::PixelRect& frame = layout.plot;
  if (x < frame.left || x > frame.right || y < frame.top || y > layout.lowestMarkerRow)
    return std::nullopt;
  return QPoint(x, y);
}

void PaintMarkers(ChartCanvas& canvas, const ChartLayout& layout, const plot::PlotRanges& ranges,
                  std::span<const plot::SeriesPoint> measured, const QColor& color) {
  const plot::PixelRect& frame = layout.plot;
  std::vector<bool> drawn(static_cast<std::size_t>(frame.Width() + 1) *
                          static_cast<std::size_t>(frame.Height() + 1));
  QList<QPointF> centres;
  for (const plot::SeriesPoint& p : measured) {
    const std::optional<QPoint> centre = MarkerCentre(layout, ranges, p);
    if (!centre) continue;
    const int x = centre->x(), y = centre->y();
    const std::size_t cell =
        static_cast<std::size_t>(y - frame.top) * static_cast<std::size_t>(frame.Width() + 1) +
        static_cast<std::size_t>(x - frame.left);
    if (drawn[cell]) continue;
    drawn[cell] = true;
    centres.push_back(QPointF(x, y));
  }
  canvas.Markers(layout.plotRect, centres, kMarkerRadius, color);
}

// The measured points, each file's in its colour, and their note at the top right inside the
// plot, over the grid; with several files, their names below it, each in its markers' colour.
void PaintMeasured(ChartCanvas& canvas, const ChartLayout& layout, const ChartScene& scene,
                   std::span<const plot::SeriesPoint> measured, const QFont& axisFont,
                   const QFontMetrics& axisMetrics) {
  if (measured.empty()) return;
  // A single file: its markers end where the points do. Markers beyond the last end listed
  // (none when the ends are right) go with the last file.
  std::vector<std::size_t> ends = scene.measuredCurveEnds;
  if (ends.empty() || ends.back() < measured.size()) {
    if (ends.empty()) ends.push_back(measured.size());
    ends.back() = measured.size();
  }
  std::size_t begin = 0;
  for (std::size_t curve = 0; curve < ends.size(); ++curve) {
    const std::size_t end = std::clamp(ends[curve], begin, measured.size());
    if (end > begin)
      PaintMarkers(canvas, layout, scene.ranges, measured.subspan(begin, end - begin),
                   MeasuredCurveColor(curve));
    begin = end;
  }
  QStringList lines;
  if (!scene.measuredNote.isEmpty()) lines << scene.measuredNote;
  const bool listed = scene.measuredCurveNames.size() > 1;
  if (listed)
    for (const QString& name : scene.measuredCurveNames) lines << QStringLiteral("○ ") + name;
  int top = layout.plot.top + kNoteMargin;
  for (int i = 0; i < lines.size(); ++i) {
    // Each line in its colour (the note in the first file's), over a blank of its own size.
    const int curve = scene.measuredNote.isEmpty() || !listed ? i : std::max(0, i - 1);
    const QString line =
        axisMetrics.elidedText(lines[i], Qt::ElideMiddle, layout.plot.Width() - 2 * kNoteMargin);
    const int width = axisMetrics.horizontalAdvance(line);
    const QPoint topLeft(layout.plot.right - kNoteMargin - width, top);
    canvas.FillRect(QRect(topLeft, QSize(width, axisMetrics.height())), Qt::white);
    canvas.Text(topLeft + QPoint(0, axisMetrics.ascent()), line, axisFont,
                MeasuredCurveColor(static_cast<std::size_t>(curve)));
    top += axisMetrics.height();
  }
}

}  // namespace

QColor MeasuredCurveColor(std::size_t curve) {
  static const QColor kColors[] = {QColor(0, 128, 0),   QColor(0, 0, 170),   QColor(170, 85, 0),
                                   QColor(128, 0, 128), QColor(0, 128, 128), QColor(90, 90, 90)};
  return kColors[curve % std::size(kColors)];
}

QFont ChartFont() {
  static const QString family = ChartFontFamily();
  QFont font;
  font.setStyleHint(QFont::Serif);
  font.setFamily(family.isEmpty() ? QStringLiteral("serif") : family);
  font.setPixelSize(kChartFontPixels);
  // Crisp one-colour glyphs, as on the classic desktop: the thin Mincho strokes turn pale grey
  // when smoothed at this size.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

ChartScene DesignChartScene() {
  ChartScene scene;
  scene.titleFont = ChartFont();
  scene.axisFont = ChartFont();
  return scene;
}

void AddSeriesPoint(std::vector<plot::SeriesPoint>& points, double x, double y) {
  const std::size_t index = plot::SeriesInsertionIndex(points, x);
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(index), plot::SeriesPoint{x, y});
}

plot::PixelRect ScenePlotRect(QSize size, const QFont& titleFont, const QFont& axisFont) {
  return plot::PlotRectFor(size.width(), size.height(), QFontMetrics(titleFont).height(),
                           QFontMetrics(axisFont).height());
}

std::size_t MeasuredMarkersShown(QSize size, const ChartScene& axes,
                                 std::span<const plot::SeriesPoint> measured) {
  const ChartLayout layout = LayOutChart(size, axes, QFontMetrics(axes.axisFont));
  return static_cast<std::size_t>(
      std::count_if(measured.begin(), measured.end(), [&](const plot::SeriesPoint& p) {
        return MarkerCentre(layout, axes.ranges,
                            axes.logCurrent ? plot::SeriesPoint{p.x, plot::LogCurrent(p.y)} : p)
            .has_value();
      }));
}

void PaintChart(QPainter& painter, QSize size, const ChartScene& scene) {
  PainterCanvas canvas(painter);
  DrawChart(canvas, size, scene);
}

void DrawChart(ChartCanvas& canvas, QSize size, const ChartScene& scene) {
  canvas.FillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QFontMetrics axisMetrics(scene.axisFont);
  const ChartLayout layout = LayOutChart(size, scene, axisMetrics);

  PaintBorderAndTitle(canvas, size, scene.titleFont);
  PaintGrid(canvas, layout);
  const int leftLabelsLeft = PaintValueLabels(canvas, layout, scene.axisFont, axisMetrics);
  PaintBottomAxisTitle(canvas, layout, scene.axisFont, axisMetrics);
  PaintAxisLinesAndTicks(canvas, layout);
  canvas.FrameRect(layout.plotRect);  // the plot frame
  PaintLeftAxisTitle(canvas, layout, scene.axisFont, axisMetrics, leftLabelsLeft, scene.logCurrent);
  PlottedData data;
  SetPlottedData(data, scene);
  PaintCurves(canvas, layout, scene, data);
  PaintMeasured(canvas, layout, scene, data.measured, scene.axisFont, axisMetrics);
}

}  // namespace velkid
