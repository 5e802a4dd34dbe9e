// The comparison of START's nine result texts with the model's exact figures, as the texts of a
// table: per figure its name, window unit, the scan's text (or what START did instead), the exact
// value to 15 significant digits and the difference (scan − exact), absolute and relative. The
// session builds the comparison as a value (ExactComparison, session/exact_comparison.h); the
// faces render these texts: velkid-cli in English, the comparison window in its own language.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/exact/exact_solution.h"
#include "model/figure.h"
#include "model/figures.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/run_outcome.h"
#include "model/units.h"

namespace velkid {

// The language of the table's texts, all of them in the catalogue (output/wording.h, context
// "ExactTable"): English from the catalogue built into this layer, whatever the face installed
// (velkid-cli), or the face's own through Word() (the window, through Qt's translator; the
// Japanese source where none is installed).
enum class TableLanguage { English, Installed };
inline constexpr char kExactTableContext[] = "ExactTable";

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
std::string ExactGapText(ExactGap gap, TableLanguage language);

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
  std::string text;                   // what the box shows ("" when empty)
  bool fromEarlierStart = false;      // the text was left by an earlier START
  std::vector<Figure> earlierInputs;  // with kFromEarlier: the figures it took over (Voc, Isc)
};

// The scan's side of the comparison: what this START computed, figure by figure, and, when it
// computed nothing, why (a refusal, or CLEAR since).
struct ScanColumn {
  std::array<ScanFigure, kFigureCount> figures{};
  std::optional<Refusal> refusal;         // START refused its parameters
  std::optional<ComputationError> error;  // the error that ended START
  bool cleared = false;                   // CLEAR emptied the result boxes since
  // Nothing to compare: every scan cell is empty, the summary says why.
  bool Empty() const { return refusal.has_value() || cleared; }
};

// The exact chords through the scan's two chord points; none where the scan drew no chord.
struct ExactChords {
  std::optional<ExactValue> Roc, Rsc;
};

// The comparison of one START with the model's exact solution: the scan's side, and the exact
// figures and chords of the parameters START read.
struct ExactComparison {
  ScanColumn scan;
  std::optional<CellParameters> cell;  // the parameters, when START read all seven texts
  ExactFigures exact;                  // theirs; every figure ExactGap::Refused without them
  ExactChords chords;                  // the exact chords through the scan's chord points
  ChordPairs chordPoints;              // those points (none held after CLEAR)
};

// One line on how START ended, "" when it completed: "START computed nothing: S <= 0: S must be
// above 0", "START ended with an error: <report> (at FF)", "CLEAR emptied the results.".
std::string ScanSummaryText(const ScanColumn& scan, TableLanguage language);

// Why START refused, naming the parameter: "S <= 0: S must be above 0",
// "Jph: 'x' is not a number" (a long text is cut to its first 40 characters and "...").
std::string RefusalReasonText(const Refusal& refusal, TableLanguage language);

// Where the error arose: "at FF", "in the scan at V = 0.123 V", "at I0 = Jo*S".
std::string ErrorPlaceText(const ComputationError& error, TableLanguage language);

// The error report that ended START, as the face's message box shows it (whatever the table's
// language: velkid-cli's table quotes the window's Japanese report).
std::string ErrorReportOf(const ComputationError& error);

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
  std::string figure;  // "Voc", ..., "Eta", "Roc chord", "Roc slope" ("η", "Roc 弦", "Roc 傾き")
  std::string unit;    // window unit
  std::string scan;    // the scan's text, or what happened instead (not found, the error)
  std::string exact;   // 15 significant digits, or "none: <why>"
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
std::array<std::string, 6> ComparisonHeaders(TableLanguage language);

// The table as aligned plain text, one line per figure after a title line (velkid-cli).
std::string ComparisonText(const std::vector<ExactComparisonRow>& rows, TableLanguage language);

}  // namespace velkid
