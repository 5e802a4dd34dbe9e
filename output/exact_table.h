// The comparison of START's nine result texts with the model's exact figures, as the texts of a
// table: per figure its name, window unit, the scan's text, the exact value to 15 significant
// digits and the difference (scan − exact), absolute and relative. velkid-cli prints it in
// English, the comparison window shows it in Japanese.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/exact_solution.h"
#include "model/figure.h"
#include "model/units.h"

namespace velkid {

enum class TableLanguage { English, Japanese };

// The exact figures come in the order of the result boxes; kFigureNames names both.
static_assert(kExactFigureCount == kFigureCount);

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

struct ExactComparisonRow {
  std::string figure;      // "Voc", ... ("η" in Japanese)
  std::string unit;        // window unit
  std::string scan;        // the result box's text; when empty, the run's error or "(empty)"
  std::string exact;       // 15 significant digits, or "none: <why>"
  std::string difference;  // scan − exact in the window's unit, or "-"
  std::string relative;    // (scan − exact) / |exact| in per cent, or "-"
};

// scanTexts: Edit8..Edit16 after START; scanError: the message START ended with ("" if none).
std::vector<ExactComparisonRow> CompareWithScan(const std::array<std::string, 9>& scanTexts,
                                                const std::string& scanError,
                                                const ExactFigures& exact, TableLanguage language);

// The column titles of the table.
std::array<const char*, 6> ComparisonHeaders(TableLanguage language);

// The table as aligned plain text, one line per figure after a title line (velkid-cli).
std::string ComparisonText(const std::vector<ExactComparisonRow>& rows, TableLanguage language);

}  // namespace velkid
