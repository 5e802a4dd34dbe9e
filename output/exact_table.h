// The comparison of START's nine result texts with the model's exact figures, as the texts of a
// table: per figure its name, window unit, the scan's text (or what START did instead), the exact
// value to 15 significant digits and the difference (scan − exact), absolute and relative.
// velkid-cli prints it in English, the comparison window shows it in Japanese.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/exact/exact_solution.h"
#include "model/figure.h"
#include "model/figures.h"
#include "model/units.h"

namespace velkid {

enum class TableLanguage { English, Japanese };

// The nine figures in the window's units: V, mA, mW, V, mA, fraction, %, Ω, Ω.
struct ExactFigureUnit {
  const char* unit;  // "V", "mA", "mW", "V", "mA", "", "%", "Ω", "Ω"
  double scale;      // from SI (V, A, W, fraction, Ω) to the window's unit
};
inline constexpr std::array<ExactFigureUnit, kExactFigureCount> kExactFigureUnits = {{
    {"V", 1.0},
    {"mA", kMilliScale},
    {"mW", kMilliScale},
    {"V", 1.0},
    {"mA", kMilliScale},
    {"", 1.0},
    {"%", kPercentScale},
    {"Ω", 1.0},
    {"Ω", 1.0},
}};

// The value of a figure in the window's unit (valid only when it exists).
double InWindowUnits(std::size_t figure, double si);

// A value to 15 significant digits, shortest form, locale-free, "-0" shown as "0":
// ExactNumberText(0.654962251394437) -> "0.654962251394437", ExactNumberText(1e30) -> "1e+30".
std::string ExactNumberText(double value);

// Why a figure has no value, in words.
const char* ExactGapText(ExactGap gap, TableLanguage language);

// How this START came to a figure's scan text.
enum class ScanOutcome {
  kComputed,     // this START wrote the box: the text is its value
  kFromEarlier,  // this START wrote the box, but from figures an earlier START left (FF from a
                 // Voc or Isc this START did not find): not this START's own value
  kNotFound,     // START went past the figure's rule without a point for it
  kError,        // the figure's own computation raised the error that ended START
  kNotReached,   // START ended with an error before the figure's rule ran to its end
};

// One figure of the scan column.
struct ScanFigure {
  ScanOutcome outcome = ScanOutcome::kNotFound;
  std::string text;               // what the box shows ("" when empty)
  bool fromEarlierStart = false;  // the text was left by an earlier START
  std::string earlierInputs;      // with kFromEarlier: the figures it took over, "Voc, Isc"
};

// The scan's side of the comparison: what this START computed, figure by figure, and why the
// column is empty when it computed nothing (a refusal, or CLEAR since).
struct ScanColumn {
  std::array<ScanFigure, kFigureCount> figures{};
  std::string error;    // the error report that ended START ("" if none)
  std::string summary;  // one line on how START ended ("" when it completed)
  bool empty = false;   // nothing to compare: every scan cell is empty, summary says why
};

// The exact chords through the scan's two chord points; none where the scan drew no chord.
struct ExactChords {
  std::optional<ExactValue> Roc, Rsc;
};

// The rows of the table: the seven figures, then Roc and Rsc each twice, the chord beside the
// scan's chord and the slope dV/dI on its own.
enum class ComparisonRow {
  Voc,
  Isc,
  Pmax,
  Vmax,
  Imax,
  FF,
  Eta,
  RocChord,
  RocSlope,
  RscChord,
  RscSlope
};
inline constexpr std::size_t kComparisonRowCount = 11;

struct ExactComparisonRow {
  std::string figure;      // "Voc", ..., "Roc chord", "Roc slope" ("η", "Roc 弦", "Roc 傾き")
  std::string unit;        // window unit
  std::string scan;        // the scan's text, or what happened instead (not found, the error)
  std::string exact;       // 15 significant digits, or "none: <why>"
  std::string difference;  // scan − exact in the window's unit, or "-"
  std::string relative;    // (scan − exact) / |exact| in per cent, or "-"
};

// Only a figure this START computed gets a difference; the chords are set against the exact
// chords, the slopes stand alone.
std::vector<ExactComparisonRow> CompareWithScan(const ScanColumn& scan, const ExactFigures& exact,
                                                const ExactChords& chords, TableLanguage language);

// Which listed points the chords ran through, e.g. "chords through the listed points: Roc
// V = 0.655 and 0.656 V, Rsc V = -0.001 and 0.001 V" ("" when the scan drew neither).
std::string ChordPointsText(const ChordPairs& chords, TableLanguage language);

// The column titles of the table.
std::array<const char*, 6> ComparisonHeaders(TableLanguage language);

// The table as aligned plain text, one line per figure after a title line (velkid-cli).
std::string ComparisonText(const std::vector<ExactComparisonRow>& rows, TableLanguage language);

}  // namespace velkid
