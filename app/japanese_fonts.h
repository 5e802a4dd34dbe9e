// The two type faces of the windows: a proportional Gothic (the window font) and a proportional
// Mincho (the large title). The designed faces are "ＭＳ Ｐゴシック" and "ＭＳ Ｐ明朝"; where they
// are not installed the IPA proportional faces stand in, else the nearest Japanese face found.
#pragma once

#include <QFont>
#include <QString>

namespace velkid {

QString GothicFamily();
QString MinchoFamily();

// A regular face of the given family with characters `pixels` high (positions are designed in
// pixels, so sizes are too).
QFont PixelFont(const QString& family, int pixels, bool bold = false);

// The window font: the Gothic face, 12 pixels, regular.
QFont WindowFont();

}  // namespace velkid
