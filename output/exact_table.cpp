/*
 * Turns the scan's record and the exact solution into the texts of a comparison table.
 * CompareWithScan makes the rows: it words the scan cell from the figure's outcome, then SetExact
 * adds the exact value and, where the two can be compared, the differences. ComparisonText lays
 * finished rows out in columns, and the summary, refusal, error and chord texts stand beside the
 * table. Sentences go through Say, which picks the language; the error report is the exception and
 * does not follow the table's language.
 */
#include "output/exact_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/parameters/str_to_float.h"
#include "output/figure_text.h"
#include "output/listing.h"
#include "output/messages.h"
#include "output/utf8.h"
#include "output/wording.h"

namespace velkid {
namespace {

// The general format drops trailing zeros and turns to an exponent for very large or very small
// values. The callers ask for at most 15 digits, which fit the buffer with sign, point and
// exponent, so the error code of the result is not read.
std::string Chars(double value, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return std::string(buffer, result.ptr);
}

// Only the plus sign is added here, as a negative number brings its own minus: 0.00125 gives
// "+0.00125". Zero of either sign has none.
std::string Signed(double value, int precision) {
  if (value == 0.0) return "0";
  // Appended, not joined with operator+: GCC 12 at -O3 warns of a memcpy overlap (-Wrestrict)
  // in the inlined insert of the literal, which cannot happen.
  std::string text(value > 0.0 ? 1 : 0, '+');
  text += Chars(value, precision);
  return text;
}

// Terminal columns of a UTF-8 text: East Asian characters take two.
std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = 0;
    if (length == 1) code = lead;
    // Joins the payload bits of the three bytes: E8 A8 88 gives 0x8000 + 0xA00 + 0x08 = U+8A08. A
    // sequence cut off by the end of the text keeps code 0 and counts one column, and the step
    // past the end then stops the loop.
    if (length == 3 && i + 2 < text.size())
      code = ((lead & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
    // Four-byte characters count two columns without being decoded; two-byte ones such as Ω or η
    // count one.
    width += (length >= 3 && code >= 0x1100) || length == 4 ? 2 : 1;
    i += length;
  }
  return width;
}

}  // namespace

double InWindowUnits(std::size_t figure, double si) { return si * kExactFigureUnits[figure].scale; }

std::string ExactNumberText(double value) {
  if (value == 0.0) return "0";
  return Chars(value, 15);
}

namespace {

// A text of the table's context in the table's language.
std::string Say(TableLanguage language, const char* source) {
  return language == TableLanguage::English ? English(kExactTableContext, source)
                                            : Word(kExactTableContext, source);
}

}  // namespace

std::string ExactGapText(ExactGap gap, TableLanguage language) {
  switch (gap) {
    case ExactGap::None:
      return std::string();
    case ExactGap::Refused:
      return Say(language, VELKID_TEXT("ExactTable", "計算できないパラメータ"));
    case ExactGap::NoForwardDiode:
      return Say(language,
                 VELKID_TEXT("ExactTable", "n ≦ 0 または Jo < 0 (ダイオードが順方向に流れない)"));
    case ExactGap::NoPower:
      return Say(language, VELKID_TEXT("ExactTable", "Jph·S ≦ 0 (発電する領域がない)"));
    case ExactGap::OutOfRange:
      return Say(language, VELKID_TEXT("ExactTable", "倍精度の範囲外"));
    case ExactGap::BeyondPrecision:
      return Say(language, VELKID_TEXT("ExactTable", "8192 ビットの精度でも定まらない"));
    case ExactGap::NoConvergence:
      return Say(language, VELKID_TEXT("ExactTable", "反復が収束しない"));
  }
  return std::string();
}

namespace {

constexpr std::size_t kQuotedCharacters = 40;

// At most kQuotedCharacters characters of a typed text, well-formed UTF-8 (a broken byte shows
// as U+FFFD), and "..." when it was longer.
std::string Quoted(const std::string& text) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    // Counts characters, not bytes, so the cut never splits a sequence. The test runs only while
    // text remains: 40 characters come back whole, 41 come back as the first 40 and "...".
    if (characters == kQuotedCharacters) return out + "...";
    const std::size_t length = Utf8SequenceLength(text.data() + i, text.size() - i);
    // Length 0 means that no well-formed sequence starts here. Just this one byte is replaced and
    // passed over, so the loop moves on and the byte after it is judged afresh.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// The names of the figures an earlier START left, "Voc, Isc".
std::string FigureNamesText(const std::vector<Figure>& figures) {
  std::string names;
  for (Figure figure : figures)
    names += (names.empty() ? "" : ", ") + std::string(FigureName(figure));
  return names;
}

// What stands in the scan cell of a figure.
std::string ScanCellText(const ScanColumn& column, const ScanFigure& figure,
                         TableLanguage language) {
  if (column.Empty()) return std::string();
  // SetExact takes its number from figure.text and not from this cell, so words can be added to
  // the cell without disturbing the difference.
  std::string cell;
  switch (figure.outcome) {
    case ScanOutcome::kComputed:
      return figure.text;
    case ScanOutcome::kFromEarlier:
      return Filled(Say(language, VELKID_TEXT("ExactTable", "%1 (前回のSTARTの %2 から計算)")),
                    {figure.text, FigureNamesText(figure.earlierInputs)});
    case ScanOutcome::kNotFound:
      cell = Say(language, VELKID_TEXT("ExactTable", "見つからない"));
      break;
    case ScanOutcome::kError:
      cell = Filled(Say(language, VELKID_TEXT("ExactTable", "エラー: %1")),
                    {column.error ? ErrorReportOf(*column.error) : std::string()});
      break;
    case ScanOutcome::kNotReached:
      cell = Say(language, VELKID_TEXT("ExactTable", "未計算 (START がエラーで終了)"));
      break;
  }
  // Only outcomes without a value of this START get here, the others having returned above. A text
  // still standing in the box is named beside the outcome, with where it came from, so that it is
  // not taken for this START's result.
  if (!figure.text.empty())
    cell = Filled(figure.fromEarlierStart
                      ? Say(language, VELKID_TEXT("ExactTable", "%1 / 欄の %2 は前回のSTARTの値"))
                      : Say(language, VELKID_TEXT("ExactTable", "%1 / 欄の %2 はエラー前の値")),
                  {cell, figure.text});
  return cell;
}

// A point's voltage as its listing line writes it, so that the line can be found.
std::string ListedVoltage(const ChordPoint& point) {
  const std::string line = PointLine(point.V, point.I);
  // The voltage is the part before the first blank. Without a blank, find gives npos and the whole
  // line is returned.
  return line.substr(0, line.find(' '));
}

// Fills the exact cell and, for a figure this START computed, the differences.
void SetExact(ExactComparisonRow& row, std::size_t figure, const ExactValue& value,
              const ScanFigure* scan, TableLanguage language) {
  // A count and a character: the literal draws the same false -Wrestrict warning at -O3.
  row.difference.assign(1, '-');
  row.relative.assign(1, '-');
  // Both difference cells already hold "-", and each early return from here on leaves them so.
  if (!value.exists()) {
    row.exact = Filled(Say(language, VELKID_TEXT("ExactTable", "なし: %1")),
                       {ExactGapText(value.gap, language)});
    return;
  }
  const double exactValue = InWindowUnits(figure, value.value);
  row.exact = ExactNumberText(exactValue);
  // A difference needs a value that this START computed itself, so a text built on an earlier
  // START's figures is passed over as well. A null scan stands for a slope row or an empty scan
  // column. The finite test is on the scaled value, since the change of unit can carry a very
  // large figure beyond the range of double.
  if (scan == nullptr || scan->outcome != ScanOutcome::kComputed || scan->text.empty() ||
      !std::isfinite(exactValue))
    return;
  try {
    // Compares with the text as the box shows it, so the rounding to three decimals is part of the
    // difference: "0.656" against 0.654961561655695 gives "+0.00103844" and "+0.1585 %".
    const double scanValue = static_cast<double>(StrToFloat(scan->text));
    const double difference = scanValue - exactValue;
    if (std::isfinite(difference)) {
      row.difference = Signed(difference, 6);
      // An exact value of zero has a difference but no relative one. Dividing by the absolute
      // value keeps the sign of the difference for negative figures: a scan of -1 against an exact
      // -2 gives "+1" and "+50 %".
      if (exactValue != 0.0)
        row.relative = Signed(difference / std::fabs(exactValue) * kPercentScale, 4) + " %";
    }
  } catch (const Error&) {
    // A text that is not a number (never written by the figure rules) has no difference.
  }
}

}  // namespace

std::string ScanSummaryText(const ScanColumn& scan, TableLanguage language) {
  // The first case that holds is the only one told: a refusal comes before CLEAR, and after CLEAR
  // the error of the cleared run is no longer reported.
  if (scan.refusal)
    return Filled(Say(language, VELKID_TEXT("ExactTable", "START は計算しませんでした: %1")),
                  {RefusalReasonText(*scan.refusal, language)});
  if (scan.cleared)
    return Say(language, VELKID_TEXT("ExactTable", "CLEAR で結果が消去されました。"));
  if (scan.error)
    return Filled(Say(language, VELKID_TEXT("ExactTable", "START はエラーで終了: %1 (%2)")),
                  {ErrorReportOf(*scan.error), ErrorPlaceText(*scan.error, language)});
  return std::string();
}

std::string RefusalReasonText(const Refusal& refusal, TableLanguage language) {
  // The parameter's enum value is the index into the names, so the two must keep the same order. A
  // refusal without a parameter gets an empty name.
  const std::string name =
      refusal.parameter ? kParameterNames[static_cast<int>(*refusal.parameter)] : "";
  switch (refusal.kind) {
    case RefusalKind::kNotANumber:
      return Filled(Say(language, VELKID_TEXT("ExactTable", "%1: '%2' は数値ではありません")),
                    {name, Quoted(refusal.text)});
    case RefusalKind::kBeyondDouble:
      return Filled(
          Say(language, VELKID_TEXT("ExactTable",
                                    "%1: '%2' は倍精度の範囲外 (浮動小数点数のオーバーフロー)")),
          {name, Quoted(refusal.text)});
    case RefusalKind::kOutOfRange:
      // Rs may be exactly 0, unlike the parameters of the general text below, so its limit is
      // worded separately.
      if (refusal.parameter == Parameter::Rs)
        return Say(language, VELKID_TEXT("ExactTable", "Rs < 0: Rs は 0 以上でなければなりません"));
      return Filled(
          Say(language, VELKID_TEXT("ExactTable", "%1 ≦ 0: %1 は 0 より大きくなければなりません")),
          {name});
    case RefusalKind::kUndecidable:
      return Say(language,
                 VELKID_TEXT("ExactTable",
                             "スキャンが最初の電流から進めないか、掃引がステップ数の上限を超える"));
  }
  return std::string();
}

std::string ErrorPlaceText(const ComputationError& error, TableLanguage language) {
  switch (error.site) {
    case ErrorSite::kSaturationCurrent:
      return Say(language, VELKID_TEXT("ExactTable", "I0 = Jo·S の計算で"));
    case ErrorSite::kScanStart:
      return Say(language, VELKID_TEXT("ExactTable", "最初のスキャン電流 Istart の計算で"));
    // A scan step, like a figure error that does not name its figure, leaves the switch and is
    // placed by its voltage below, or simply in the scan when no voltage is known.
    case ErrorSite::kScanStep:
      break;
    case ErrorSite::kFigure:
      if (error.figure)
        return Filled(Say(language, VELKID_TEXT("ExactTable", "%1 の計算で")),
                      {FigureName(*error.figure)});
      break;
  }
  if (!error.voltage) return Say(language, VELKID_TEXT("ExactTable", "スキャンで"));
  return Filled(Say(language, VELKID_TEXT("ExactTable", "スキャン V = %1 V で")),
                {ExactNumberText(*error.voltage)});
}

std::string ErrorReportOf(const ComputationError& error) { return FpErrorReport(error.kind); }

std::vector<ExactComparisonRow> CompareWithScan(const ScanColumn& scan, const ExactFigures& exact,
                                                const ExactChords& chords, TableLanguage language) {
  std::vector<ExactComparisonRow> rows;
  // The slopes come with scanned false. Their box holds the scan's chord, which is no counterpart
  // of a slope, so SetExact gets no scan figure and makes no difference. When the scan column is
  // empty their scan cell stays empty too.
  auto add = [&](Figure figure, std::string name, const ExactValue& value, bool scanned) {
    const std::size_t i = FigureIndex(figure);
    ExactComparisonRow row;
    row.figure = std::move(name);
    row.unit = kExactFigureUnits[i].unit;
    const ScanFigure& box = scan.figures[i];
    if (scanned)
      row.scan = ScanCellText(scan, box, language);
    else if (!scan.Empty())
      row.scan = Say(language, VELKID_TEXT("ExactTable", "(スキャンにない)"));
    SetExact(row, i, value, scanned && !scan.Empty() ? &box : nullptr, language);
    rows.push_back(std::move(row));
  };
  // Rows are added in the order of ComparisonRow: the figures before Roc, then chord and slope for
  // Roc and for Rsc. A row added or moved here needs the same change in that enum and in
  // kComparisonRowCount.
  for (std::size_t i = 0; i < FigureIndex(Figure::Roc); ++i) {
    const Figure figure = kFigures[i];
    add(figure,
        figure == Figure::Eta ? Say(language, VELKID_TEXT("ExactTable", "η")) : kFigureNames[i],
        exact.values[i], true);
  }
  // Fills the argument of a row whose chord the scan did not draw; the exact and difference cells
  // made from it are overwritten below.
  const ExactValue noChord{0.0, ExactGap::None};
  for (Figure figure : {Figure::Roc, Figure::Rsc}) {
    const std::size_t i = FigureIndex(figure);
    const std::optional<ExactValue>& chord = figure == Figure::Roc ? chords.Roc : chords.Rsc;
    const std::string name = kFigureNames[i];
    add(figure, Filled(Say(language, VELKID_TEXT("ExactTable", "%1 弦")), {name}),
        chord.value_or(noChord), true);
    // Rewrites the row just added, so it has to come before the slope row becomes the last one.
    // With an empty scan column a bare "-" is enough, because the summary tells why there is
    // nothing to compare.
    if (!chord) {
      if (scan.Empty())
        rows.back().exact.assign(1, '-');
      else
        rows.back().exact =
            Say(language, VELKID_TEXT("ExactTable", "なし: スキャンが弦を引いていない"));
      rows.back().difference.assign(1, '-');
      rows.back().relative.assign(1, '-');
    }
    add(figure, Filled(Say(language, VELKID_TEXT("ExactTable", "%1 傾き")), {name}),
        exact.values[i], false);
  }
  return rows;
}

std::string ChordPointsText(const ChordPairs& chords, TableLanguage language) {
  std::string pairs;
  auto pair = [&](const char* name, const ChordPoint& before, const ChordPoint& after) {
    // A chord needs both its points, so a pair with one missing is left out whole. The separator
    // is written only once an earlier pair is there.
    if (!before.held || !after.held) return;
    if (!pairs.empty()) pairs += Say(language, VELKID_TEXT("ExactTable", "、"));
    pairs += Filled(Say(language, VELKID_TEXT("ExactTable", "%1 V = %2 と %3 V")),
                    {name, ListedVoltage(before), ListedVoltage(after)});
  };
  pair("Roc", chords.RocBefore, chords.RocAfter);
  pair("Rsc", chords.RscBefore, chords.RscAfter);
  if (pairs.empty()) return pairs;
  return Filled(Say(language, VELKID_TEXT("ExactTable", "弦はリストの 2 点を通る: %1")), {pairs});
}

std::array<std::string, 6> ComparisonHeaders(TableLanguage language) {
  return {Say(language, VELKID_TEXT("ExactTable", "特性値")),
          Say(language, VELKID_TEXT("ExactTable", "単位")),
          Say(language, VELKID_TEXT("ExactTable", "スキャン")),
          Say(language, VELKID_TEXT("ExactTable", "厳密解")),
          Say(language, VELKID_TEXT("ExactTable", "差 (スキャン − 厳密解)")),
          Say(language, VELKID_TEXT("ExactTable", "相対差"))};
}

std::string ComparisonText(const std::vector<ExactComparisonRow>& rows, TableLanguage language) {
  const auto headers = ComparisonHeaders(language);
  std::vector<std::array<std::string, 6>> cells;
  cells.push_back({headers[0], headers[1], headers[2], headers[3], headers[4], headers[5]});
  for (const ExactComparisonRow& r : rows)
    cells.push_back({r.figure, r.unit, r.scan, r.exact, r.difference, r.relative});
  // Widths are counted in terminal columns over the titles and all rows, so the whole table must
  // be known before the first line is written.
  std::array<std::size_t, 6> widths{};
  for (const auto& line : cells)
    for (std::size_t c = 0; c < 6; ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
  std::string out;
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t c = 0; c < 6; ++c) {
      text += line[c];
      // Pads with counted blanks because bytes and columns differ: "Ω" is two bytes but one
      // column. The width is the column's maximum, so the subtraction cannot wrap below zero, and
      // the 2 keeps a gap after the widest cell.
      if (c + 1 < 6) text += std::string(widths[c] - DisplayWidth(line[c]) + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + '\n';
  }
  return out;
}

}  // namespace velkid
