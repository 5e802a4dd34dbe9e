/*
 * Picks a Gothic and a Mincho family from what is installed and builds pixel-sized fonts from
 * them. The search runs once per face, on the first call, and its answer is kept in a static, so a
 * QGuiApplication must exist by then and fonts added later are not picked up.
 */
#include "app/japanese_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace velkid {
namespace {

// The first family of `preferred` that is installed, else the first Japanese family whose name
// holds one of `hints`, else any Japanese family, else the application's default family.
QString PickFamily(const QStringList& preferred, const QStringList& hints) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : preferred)
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  // Families are the outer loop, so their order decides, not that of the hints: if "Noto Sans CJK
  // JP" comes before "TakaoPGothic", it wins through "Sans" although "PGothic" is the first hint.
  for (const QString& family : japanese)
    for (const QString& hint : hints)
      if (family.contains(hint, Qt::CaseInsensitive)) return family;
  if (!japanese.isEmpty()) return japanese.first();
  return QFont().family();
}

}  // namespace

QString GothicFamily() {
  static const QString family =
      PickFamily({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                  QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")},
                 {QStringLiteral("PGothic"), QStringLiteral("Pゴシック"), QStringLiteral("Gothic"),
                  QStringLiteral("ゴシック"), QStringLiteral("Sans")});
  return family;
}

QString MinchoFamily() {
  static const QString family =
      PickFamily({QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("MS PMincho"),
                  QStringLiteral("IPAPMincho"), QStringLiteral("IPA P明朝")},
                 {QStringLiteral("PMincho"), QStringLiteral("P明朝"), QStringLiteral("Mincho"),
                  QStringLiteral("明朝"), QStringLiteral("Serif")});
  return family;
}

QFont PixelFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
  // Pixels, unlike points, do not scale with the screen's DPI.
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(false);
  return font;
}

QFont WindowFont() { return PixelFont(GothicFamily(), 12); }

}  // namespace velkid
