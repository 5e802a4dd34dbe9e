// The chart as an SVG document, drawn by DrawChart onto a canvas that writes each mark as one
// element: a curve is one <path>, the grid one dashed <path>, the ticks one <path>, every text
// one <text> (a title mixing kanji, kana and Latin letters too), in the pixel units of the chart
// control (viewBox 0 0 width height). Each text names its font family and, after it, other
// Mincho faces and the generic family, so that a viewer without the face still draws a serif.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QSize>
#include <QString>

#include "chart/chart_painting.h"

namespace velkid {

QByteArray ChartSvg(const ChartScene& scene, QSize size);

// The font-family value of a chart text: its family, other Mincho faces, then the generic
// family ("IPAPMincho" -> "IPAPMincho, IPAMincho, 'MS PMincho', 'Noto Serif CJK JP', serif").
QString SvgFontFamilies(const QFont& font);

}  // namespace velkid
