/*
 * Turns a chart scene into the bytes of an SVG document. ChartSvg hands a canvas to DrawChart,
 * whose drawing calls append elements to one growing string, so later marks lie over earlier ones.
 * Calls that must be cut at a rectangle register it on the way and refer to it by id. Document is
 * called last: only then are the clip rectangles known that it writes ahead of the marks. Integer
 * pixel positions gain half a pixel where a one-pixel stroke must fill whole pixels.
 */
#include "chart/chart_svg.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <map>
#include <utility>

#include "output/window_texts.h"

namespace velkid {
namespace {

// A number of the document: pixels with at most two decimals, without trailing zeros.
QString Number(double value) {
  // Zeros are cut only as far as the decimal point, so 100 goes "100.00", "100.", "100" and keeps
  // its own zeros; 12.5 goes "12.50", "12.5".
  QString text = QString::number(value, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  // A small negative value such as -0.001 is rounded to "-0.00" and cut down to "-0".
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

// Works character by character, so the & of an inserted entity is not escaped again. Apostrophes
// pass through unchanged: an attribute holding the result must stand in double quotes.
QString Escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Gives #rrggbb; an alpha value in the colour is dropped.
QString ColorText(const QColor& color) { return color.name(QColor::HexRgb); }

// The first pixel centre of a one-pixel line at integer column or row p.
QString Centre(int p) { return Number(p + 0.5); }

class SvgCanvas : public ChartCanvas {
 public:
  explicit SvgCanvas(QSize size) : size_(size) {}

  // A fill covers whole pixels, so its corner stays on integers, without the half pixel that
  // strokes need.
  void FillRect(const QRect& rect, const QColor& color) override {
    if (rect.isEmpty()) return;
    body_ += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                 .arg(rect.x())
                 .arg(rect.y())
                 .arg(rect.width())
                 .arg(rect.height())
                 .arg(ColorText(color));
  }

  // The stroke runs around the rectangle's edge, so it covers one column and one row more than the
  // width and height: x 10 and width 20 put the side lines at 10.5 and 30.5, in columns 10 and 30.
  void FrameRect(const QRect& rect) override {
    body_ += QStringLiteral(
                 "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"none\" "
                 "stroke=\"#000000\" stroke-width=\"1\"/>\n")
                 .arg(Centre(rect.x()), Centre(rect.y()))
                 .arg(rect.width())
                 .arg(rect.height());
  }

  void DottedGrid(const QRect& area, const QList<int>& columns, const QList<int>& rows,
                  const QColor& color) override {
    if (columns.isEmpty() && rows.isEmpty()) return;
    QString d;
    // QRect's bottom() and right() name the last pixel inside, hence the + 1 to reach its far
    // edge: top 10 and height 20 give bottom 29 and a line from 10 to 30.
    for (const int x : columns)
      d += QStringLiteral("M%1 %2V%3").arg(Centre(x)).arg(area.top()).arg(area.bottom() + 1);
    for (const int y : rows)
      d += QStringLiteral("M%1 %2H%3").arg(area.left()).arg(Centre(y)).arg(area.right() + 1);
    body_ += QStringLiteral(
                 "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"1\" "
                 "stroke-dasharray=\"1 1\" clip-path=\"url(#%3)\"/>\n")
                 .arg(d, ColorText(color), ClipId(area));
  }

  void Lines(const QList<QLine>& lines, const QColor& color) override {
    if (lines.isEmpty()) return;
    QString d;
    // A line from column 10 to 14 is written from 10.5 to 14.5; the caps stretch it to 10 and 15,
    // five pixels.
    for (const QLine& line : lines)
      d += QStringLiteral("M%1 %2L%3 %4")
               .arg(Centre(line.x1()), Centre(line.y1()), Centre(line.x2()), Centre(line.y2()));
    // Square ends: the line covers both end pixels, as QPainter's one-pixel line does.
    body_ += QStringLiteral(
                 "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"1\" "
                 "stroke-linecap=\"square\"/>\n")
                 .arg(d, ColorText(color));
  }

  void Text(QPoint origin, const QString& text, const QFont& font, const QColor& color) override {
    WriteText(origin, 0, text, font, color, QString());
  }

  void UpwardText(QPoint origin, int along, const QString& text, const QFont& font,
                  const QColor& color) override {
    // The rotation turns about the origin, so the distance added to x inside the rotated frame
    // moves the text up the page: origin (20, 200) with along 30 starts at (20, 170).
    WriteText(origin, along, text, font, color,
              QStringLiteral(" transform=\"rotate(-90 %1 %2)\"").arg(origin.x()).arg(origin.y()));
  }

  void Curve(const QRect& clip, const QList<QLineF>& segments, const QColor& color,
             const QVector<qreal>& dashes) override {
    if (segments.isEmpty()) return;
    QString d;
    QPointF last;
    for (qsizetype i = 0; i < segments.size(); ++i) {
      const QLineF& line = segments[i];
      // A segment starting where the last one ended continues the same subpath, which gives round
      // joins; a gap starts a new one. (0,0)-(1,1), (1,1)-(2,0), (5,0)-(6,1) become M0 0L1 1L2 0M5
      // 0L6 1. The test for i == 0 is needed because last begins as (0, 0), where a curve may
      // start.
      if (i == 0 || line.p1() != last)
        d += QStringLiteral("M%1 %2").arg(Number(line.x1()), Number(line.y1()));
      d += QStringLiteral("L%1 %2").arg(Number(line.x2()), Number(line.y2()));
      last = line.p2();
    }
    QString dash;
    // With no dash lengths the attribute is left out and the line is solid.
    if (!dashes.isEmpty()) {
      QStringList lengths;
      for (const qreal length : dashes) lengths << Number(length);
      dash = QStringLiteral(" stroke-dasharray=\"%1\"").arg(lengths.join(QLatin1Char(' ')));
    }
    body_ += QStringLiteral(
                 "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"1\" "
                 "stroke-linejoin=\"round\"%3 clip-path=\"url(#%4)\"/>\n")
                 .arg(d, ColorText(color), dash, ClipId(clip));
  }

  // All markers one path of circles, each drawn as two half arcs.
  void Markers(const QRect& clip, const QList<QPointF>& centres, qreal radius,
               const QColor& color) override {
    if (centres.isEmpty()) return;
    QString d;
    const QString r = Number(radius);
    // Starts at the circle's leftmost point, goes to the rightmost and back: centre (50, 40) with
    // radius 3 gives M47 40, then arcs by 6 and -6. One full arc would end where it starts, and
    // SVG draws nothing for that.
    for (const QPointF& c : centres)
      d += QStringLiteral("M%1 %2a%3 %3 0 1 0 %4 0a%3 %3 0 1 0 %5 0")
               .arg(Number(c.x() - radius), Number(c.y()), r, Number(2 * radius),
                    Number(-2 * radius));
    body_ += QStringLiteral(
                 "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"1\" "
                 "clip-path=\"url(#%3)\"/>\n")
                 .arg(d, ColorText(color), ClipId(clip));
  }

  QByteArray Document() const {
    QString svg = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%1\" "
                      "height=\"%2\" viewBox=\"0 0 %1 %2\">\n"
                      "<title>%3</title>\n")
                      .arg(size_.width())
                      .arg(size_.height())
                      .arg(Escaped(QCoreApplication::translate(kWindowContext, kWindowTitle)));
    if (!clips_.empty()) {
      svg += QLatin1String("<defs>\n");
      for (const auto& [rect, id] : clips_)
        svg += QStringLiteral(
                   "<clipPath id=\"%1\"><rect x=\"%2\" y=\"%3\" width=\"%4\" "
                   "height=\"%5\"/></clipPath>\n")
                   .arg(id)
                   .arg(rect.first.first)
                   .arg(rect.first.second)
                   .arg(rect.second.first)
                   .arg(rect.second.second);
      svg += QLatin1String("</defs>\n");
    }
    // The encoding must stay the one declared in the XML header.
    return (svg + body_ + QLatin1String("</svg>\n")).toUtf8();
  }

 private:
  using RectKey = std::pair<std::pair<int, int>, std::pair<int, int>>;

  // The clip rectangle covers whole pixels: the columns x .. x + width - 1 of the rectangle.
  QString ClipId(const QRect& rect) {
    // Nested pairs bring the ordering that std::map needs and QRect lacks.
    const RectKey key{{rect.x(), rect.y()}, {rect.width(), rect.height()}};
    auto found = clips_.find(key);
    // Equal rectangles share one clipPath. Ids count up from clip1 in order of first use and are
    // stored, so the map's own order does not matter to the references.
    if (found == clips_.end())
      found = clips_.emplace(key, QStringLiteral("clip%1").arg(clips_.size() + 1)).first;
    return found->second;
  }

  // Leading blanks only push the words on: the element starts at the first word, so that the
  // viewer's own blank width cannot move it.
  void WriteText(QPoint origin, int along, const QString& text, const QFont& font,
                 const QColor& color, const QString& transform) {
    qsizetype blanks = 0;
    while (blanks < text.size() && text[blanks] == QLatin1Char(' ')) ++blanks;
    // Text of blanks alone, or none, writes no element.
    if (blanks == text.size()) return;
    const QFontMetrics metrics(font);
    // The skipped blanks are measured with the chart's own font: two blanks of 4 pixels move a
    // text from x 100 to 108.
    const int x = origin.x() + along + metrics.horizontalAdvance(text.left(blanks));
    // pixelSize() is -1 for a font set in points, as ChartFont is; QFontInfo then gives the size
    // in pixels. The words go in with the last arg call, so a "%1" among them is not taken for a
    // placeholder.
    body_ += QStringLiteral(
                 "<text x=\"%1\" y=\"%2\" font-family=\"%3\" font-size=\"%4\" fill=\"%5\"%6>"
                 "%7</text>\n")
                 .arg(x)
                 .arg(origin.y())
                 .arg(Escaped(SvgFontFamilies(font)))
                 .arg(font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize())
                 .arg(ColorText(color), transform, Escaped(text.mid(blanks)));
  }

  QSize size_;
  // The elements so far, in painting order.
  QString body_;
  std::map<RectKey, QString> clips_;
};

}  // namespace

QString SvgFontFamilies(const QFont& font) {
  QStringList families;
  // Skips a family already listed, so a chart font that is itself one of the fallbacks appears
  // once, in front. "serif" is skipped because the generic name is appended, unquoted, at the end.
  auto add = [&](const QString& family) {
    if (family.isEmpty() || families.contains(family) ||
        family.compare(QLatin1String("serif"), Qt::CaseInsensitive) == 0)
      return;
    families << family;
  };
  add(font.family());
  for (const char* mincho : {"IPAPMincho", "IPAMincho", "MS PMincho", "Noto Serif CJK JP"})
    add(QString::fromUtf8(mincho));
  QStringList quoted;
  for (const QString& family : families) {
    // Names of ASCII letters and digits alone go unquoted; a space is enough to need quotes, as in
    // 'MS PMincho'.
    const bool plain = std::all_of(family.begin(), family.end(), [](QChar c) {
      return c.isLetterOrNumber() && c.unicode() < 0x80;
    });
    QString name = family;
    // An apostrophe would otherwise end the quoted name early.
    name.replace(QLatin1Char('\''), QLatin1String("\\'"));
    quoted << (plain ? name : QLatin1Char('\'') + name + QLatin1Char('\''));
  }
  return quoted.join(QStringLiteral(", ")) + QStringLiteral(", serif");
}

QByteArray ChartSvg(const ChartScene& scene, QSize size) {
  SvgCanvas canvas(size);
  // The same size goes to the canvas and to the drawing, so the viewBox fits the marks.
  DrawChart(canvas, size, scene);
  return canvas.Document();
}

}  // namespace velkid
