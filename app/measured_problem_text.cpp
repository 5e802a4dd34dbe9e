/*
 * Turns a problem record of the reader into one sentence for the user. The kind picks a Japanese
 * pattern, the catalogue translates it, and only then are the record's values put in, so a
 * translation may place them in another order. Which members of the record are read, and what the
 * count means, depends on the kind: it can be a limit, a number of things found, a time or a line
 * number.
 */
#include "app/measured_problem_text.h"

#include <QCoreApplication>
#include <system_error>

namespace velkid {

namespace {

// The texts are marked where they stand (QT_TRANSLATE_NOOP), so that lupdate collects them.
QString Tr(const char* text) { return QCoreApplication::translate("MeasuredProblem", text); }

// The system's own words for an errno, as the C library gives them.
QString SystemReason(int errorNumber) {
  // These words do not come from the catalogue, so switching the window's language does not by
  // itself translate them.
  return QString::fromStdString(std::error_code(errorNumber, std::generic_category()).message());
}

}  // namespace

// The Japanese text is itself the key into the catalogue, under the context "MeasuredProblem".
// Changing a character here loses its translation until the catalogue has the new text, and the
// Japanese is then shown. A translation has to keep the same %1 and %2.
QString MeasuredProblemReasonText(const MeasuredProblem& p) {
  const QString field = QString::number(p.field);
  const QString text = QString::fromStdString(p.text);
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // without a text.
  switch (p.kind) {
    case MeasuredProblemKind::kCannotOpen:
      return QCoreApplication::translate("MeasuredProblem", "ファイルを開けません (%1)")
          .arg(SystemReason(p.errorNumber));
    case MeasuredProblemKind::kNotRegularFile:
      return Tr(QT_TRANSLATE_NOOP(
          "MeasuredProblem",
          "通常のファイルではありません (フォルダ、名前付きパイプ、デバイスは読めません)"));
    case MeasuredProblemKind::kCannotRead:
      return QCoreApplication::translate("MeasuredProblem", "ファイルを読めません (%1)")
          .arg(SystemReason(p.errorNumber));
    case MeasuredProblemKind::kStalled:
      // The count is the time waited, in milliseconds.
      return QCoreApplication::translate("MeasuredProblem",
                                         "%1 ミリ秒待ってもデータが来ません。最後まで読める"
                                         "ファイルではありません")
          .arg(p.count);
    case MeasuredProblemKind::kCancelled:
      return Tr(QT_TRANSLATE_NOOP("MeasuredProblem", "読み込みを中止しました"));
    case MeasuredProblemKind::kTooLarge:
      // The count is a limit in bytes, and shifting by 20 divides it by 1048576: 67108864 shows as
      // 64. A limit that is not a whole number of MiB is rounded down.
      return QCoreApplication::translate("MeasuredProblem",
                                         "%1 MiB を超えています。測定データはそこまでです")
          .arg(p.count >> 20);
    case MeasuredProblemKind::kNotText:
      return Tr(QT_TRANSLATE_NOOP(
          "MeasuredProblem",
          "0 のバイトを含んでいます。UTF-8 または UTF-16 のテキストではありません"));
    case MeasuredProblemKind::kBadUtf16:
      return Tr(QT_TRANSLATE_NOOP(
          "MeasuredProblem",
          "UTF-16 のテキストとして正しくありません (奇数の長さ、または対のないサロゲート)"));
    case MeasuredProblemKind::kLineTooLong:
      return QCoreApplication::translate("MeasuredProblem", "%1 バイトを超える行があります")
          .arg(p.count);
    case MeasuredProblemKind::kBatchAnswer:
      return Tr(QT_TRANSLATE_NOOP("MeasuredProblem",
                                  "velkid-cli batch の出力は点の数であって点ではありません。"
                                  "リストを保存して、それを読んでください"));
    case MeasuredProblemKind::kNotANumber:
      // Both values go in with a single arg call, which replaces the markers in one pass. A field
      // text that itself contains "%1" is therefore shown as it stands in the file.
      return QCoreApplication::translate("MeasuredProblem", "%1 列目の \"%2\" は数ではありません")
          .arg(field, text);
    case MeasuredProblemKind::kNotFinite:
      return QCoreApplication::translate("MeasuredProblem", "%1 列目の \"%2\" は NaN か無限大です")
          .arg(field, text);
    case MeasuredProblemKind::kOutOfRange:
      return QCoreApplication::translate("MeasuredProblem",
                                         "%1 列目の \"%2\" は倍精度の範囲を超えています")
          .arg(field, text);
    case MeasuredProblemKind::kScaledOutOfRange:
      return Tr(
          QT_TRANSLATE_NOOP("MeasuredProblem", "単位を換算すると倍精度の範囲を超える値があります"));
    case MeasuredProblemKind::kOneColumn:
      return Tr(QT_TRANSLATE_NOOP("MeasuredProblem",
                                  "列が 1 つしかありません。電圧と電流の 2 列が必要です"));
    case MeasuredProblemKind::kUnknownUnit:
      return QCoreApplication::translate("MeasuredProblem",
                                         "列 \"%1\" の単位がわかりません。使える単位は V, mV; A, "
                                         "mA, uA; A/cm2, mA/cm2 です (m はミリ、M はメガ)")
          .arg(text);
    case MeasuredProblemKind::kNoVoltageColumn:
      return Tr(
          QT_TRANSLATE_NOOP("MeasuredProblem", "見出しに電圧の列 (V または Voltage) がありません"));
    case MeasuredProblemKind::kNoCurrentColumn:
      return Tr(QT_TRANSLATE_NOOP("MeasuredProblem",
                                  "見出しに電流の列 (I, Current または J) がありません"));
    case MeasuredProblemKind::kTooFewFields:
      // The needed number comes first here: needed 2 and count 1 say that 2 columns are required
      // and only 1 is there. Chained arg calls fill the lowest marker left each time, so their
      // order must follow the numbering.
      return QCoreApplication::translate("MeasuredProblem", "%1 列必要なところ %2 列しかありません")
          .arg(p.needed)
          .arg(p.count);
    case MeasuredProblemKind::kAmbiguousListing:
      // Here the count is the number of the line that looked like a Velkid listing, not an amount.
      return QCoreApplication::translate("MeasuredProblem",
                                         "%1 行目は Velkid のリストの形 (電流は mA) ですが、"
                                         "この行は違います。mA か A かわかりません。"
                                         "単位を書いた見出し (例: V [V],I [mA]) を付けてください")
          .arg(p.count);
    case MeasuredProblemKind::kTooManyPoints:
      return QCoreApplication::translate("MeasuredProblem", "点が %1 を超えています").arg(p.count);
    case MeasuredProblemKind::kTooFewPoints:
      // The other way round from kTooFewFields: the number found fills %1 and the number needed
      // fills %2.
      return QCoreApplication::translate("MeasuredProblem",
                                         "点が %1 個です。少なくとも %2 個必要です")
          .arg(p.count)
          .arg(p.needed);
    case MeasuredProblemKind::kEqualVoltages:
      return Tr(
          QT_TRANSLATE_NOOP("MeasuredProblem", "すべての電圧が同じです。2 つ以上の電圧が必要です"));
    case MeasuredProblemKind::kNotFiniteValue:
      return Tr(QT_TRANSLATE_NOOP("MeasuredProblem", "有限の数でない値があります"));
  }
  // Reached only when no case took the kind; the text is that of kCannotRead without a system
  // reason.
  return Tr(QT_TRANSLATE_NOOP("MeasuredProblem", "ファイルを読めません"));
}

}  // namespace velkid
