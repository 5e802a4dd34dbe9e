#include "output/exact_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/parameters/str_to_float.h"
#include "output/figure_text.h"
#include "output/listing.h"
#include "output/messages.h"

namespace velkid {
namespace {

std::string Chars(double value, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return std::string(buffer, result.ptr);
}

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
    if (length == 3 && i + 2 < text.size())
      code = ((lead & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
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

const char* ExactGapText(ExactGap gap, TableLanguage language) {
  const bool ja = language == TableLanguage::Japanese;
  switch (gap) {
    case ExactGap::None:
      return "";
    case ExactGap::Refused:
      return ja ? "計算できないパラメータ" : "START refuses these parameters";
    case ExactGap::NoForwardDiode:
      return ja ? "n ≦ 0 または Jo < 0 (ダイオードが順方向に流れない)"
                : "n <= 0 or Jo < 0: the diode does not conduct forward";
    case ExactGap::NoPower:
      return ja ? "Jph·S ≦ 0 (発電する領域がない)" : "Jph*S <= 0: no power quadrant";
    case ExactGap::OutOfRange:
      return ja ? "倍精度の範囲外" : "beyond the double range";
    case ExactGap::BeyondPrecision:
      return ja ? "8192 ビットの精度でも定まらない" : "not resolved even at 8,192 bits";
    case ExactGap::NoConvergence:
      return ja ? "反復が収束しない" : "the iteration did not converge";
  }
  return "";
}

namespace {

// What stands in the scan cell of a figure.
std::string ScanCellText(const ScanColumn& column, const ScanFigure& figure, bool ja) {
  if (column.empty) return std::string();
  std::string cell;
  switch (figure.outcome) {
    case ScanOutcome::kComputed:
      return figure.text;
    case ScanOutcome::kFromEarlier:
      return figure.text + (ja ? " (前回のSTARTの " + figure.earlierInputs + " から計算)"
                               : " (from the " + figure.earlierInputs + " of an earlier START)");
    case ScanOutcome::kNotFound:
      cell = ja ? "見つからない" : "not found";
      break;
    case ScanOutcome::kError:
      cell = (ja ? "エラー: " : "error: ") + column.error;
      break;
    case ScanOutcome::kNotReached:
      cell = ja ? "未計算 (START がエラーで終了)" : "not reached (START ended with the error)";
      break;
  }
  if (!figure.text.empty()) {
    if (figure.fromEarlierStart)
      cell += (ja ? " / 欄の " : "; the box's ") + figure.text +
              (ja ? " は前回のSTARTの値" : " is left from an earlier START");
    else
      cell += (ja ? " / 欄の " : "; the box's ") + figure.text +
              (ja ? " はエラー前の値" : " is from before the error");
  }
  return cell;
}

// A point's voltage as its listing line writes it, so that the line can be found.
std::string ListedVoltage(const ChordPoint& point) {
  const std::string line = PointLine(point.V, point.I);
  return line.substr(0, line.find(' '));
}

// Fills the exact cell and, for a figure this START computed, the differences.
void SetExact(ExactComparisonRow& row, std::size_t figure, const ExactValue& value,
              const ScanFigure* scan, TableLanguage language) {
  const bool ja = language == TableLanguage::Japanese;
  // A count and a character: the literal draws the same false -Wrestrict warning at -O3.
  row.difference.assign(1, '-');
  row.relative.assign(1, '-');
  if (!value.exists()) {
    row.exact = std::string(ja ? "なし: " : "none: ") + ExactGapText(value.gap, language);
    return;
  }
  const double exactValue = InWindowUnits(figure, value.value);
  row.exact = ExactNumberText(exactValue);
  if (scan == nullptr || scan->outcome != ScanOutcome::kComputed || scan->text.empty() ||
      !std::isfinite(exactValue))
    return;
  try {
    const double scanValue = static_cast<double>(StrToFloat(scan->text));
    const double difference = scanValue - exactValue;
    if (std::isfinite(difference)) {
      row.difference = Signed(difference, 6);
      if (exactValue != 0.0)
        row.relative = Signed(difference / std::fabs(exactValue) * kPercentScale, 4) + " %";
    }
  } catch (const Error&) {
    // A text that is not a number (never written by the figure rules) has no difference.
  }
}

}  // namespace

std::vector<ExactComparisonRow> CompareWithScan(const ScanColumn& scan, const ExactFigures& exact,
                                                const ExactChords& chords, TableLanguage language) {
  const bool ja = language == TableLanguage::Japanese;
  std::vector<ExactComparisonRow> rows;
  auto add = [&](Figure figure, std::string name, const ExactValue& value, bool scanned) {
    const std::size_t i = FigureIndex(figure);
    ExactComparisonRow row;
    row.figure = std::move(name);
    row.unit = kExactFigureUnits[i].unit;
    const ScanFigure& box = scan.figures[i];
    if (scanned)
      row.scan = ScanCellText(scan, box, ja);
    else if (!scan.empty)
      row.scan = ja ? "(スキャンにない)" : "(not scanned)";
    SetExact(row, i, value, scanned && !scan.empty ? &box : nullptr, language);
    rows.push_back(std::move(row));
  };
  for (std::size_t i = 0; i < FigureIndex(Figure::Roc); ++i) {
    const Figure figure = kFigures[i];
    add(figure, ja && figure == Figure::Eta ? "η" : kFigureNames[i], exact.values[i], true);
  }
  const ExactValue noChord{0.0, ExactGap::None};
  for (Figure figure : {Figure::Roc, Figure::Rsc}) {
    const std::size_t i = FigureIndex(figure);
    const std::optional<ExactValue>& chord = figure == Figure::Roc ? chords.Roc : chords.Rsc;
    const std::string name = kFigureNames[i];
    add(figure, name + (ja ? " 弦" : " chord"), chord.value_or(noChord), true);
    if (!chord) {
      if (scan.empty)
        rows.back().exact.assign(1, '-');
      else
        rows.back().exact =
            ja ? "なし: スキャンが弦を引いていない" : "none: the scan drew no chord";
      rows.back().difference.assign(1, '-');
      rows.back().relative.assign(1, '-');
    }
    add(figure, name + (ja ? " 傾き" : " slope"), exact.values[i], false);
  }
  return rows;
}

std::string ChordPointsText(const ChordPairs& chords, TableLanguage language) {
  const bool ja = language == TableLanguage::Japanese;
  std::string text;
  auto pair = [&](const char* name, const ChordPoint& before, const ChordPoint& after) {
    if (!before.held || !after.held) return;
    text += text.empty() ? (ja ? "弦はリストの 2 点を通る: " : "chords through the listed points: ")
                         : (ja ? "、" : ", ");
    text += std::string(name) + " V = " + ListedVoltage(before) + (ja ? " と " : " and ") +
            ListedVoltage(after) + " V";
  };
  pair("Roc", chords.RocBefore, chords.RocAfter);
  pair("Rsc", chords.RscBefore, chords.RscAfter);
  return text;
}

std::array<const char*, 6> ComparisonHeaders(TableLanguage language) {
  if (language == TableLanguage::Japanese)
    return {"特性値", "単位", "スキャン", "厳密解", "差 (スキャン − 厳密解)", "相対差"};
  return {"figure", "unit", "scan", "exact", "scan - exact", "relative"};
}

std::string ComparisonText(const std::vector<ExactComparisonRow>& rows, TableLanguage language) {
  const auto headers = ComparisonHeaders(language);
  std::vector<std::array<std::string, 6>> cells;
  cells.push_back({headers[0], headers[1], headers[2], headers[3], headers[4], headers[5]});
  for (const ExactComparisonRow& r : rows)
    cells.push_back({r.figure, r.unit, r.scan, r.exact, r.difference, r.relative});
  std::array<std::size_t, 6> widths{};
  for (const auto& line : cells)
    for (std::size_t c = 0; c < 6; ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
  std::string out;
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t c = 0; c < 6; ++c) {
      text += line[c];
      if (c + 1 < 6) text += std::string(widths[c] - DisplayWidth(line[c]) + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + '\n';
  }
  return out;
}

}  // namespace velkid
