// The window's own texts that more than one place shows: the title, the caption, the version,
// the start texts of the parameter boxes and the labels of the result boxes. UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "model/figure.h"
#include "model/parameters/separators.h"
#include "output/parameter_units.h"
#include "output/version.h"
#include "output/wording.h"

namespace velkid {

// The title: the large label of the window, the chart's title, the title of an SVG picture.
inline constexpr char kWindowContext[] = "Window";
inline constexpr char kWindowTitle[] = VELKID_TEXT("Window", "太陽電池のI-V特性");

// Two texts joined at compile time, as one null-terminated array.
template <std::size_t N, std::size_t M>
constexpr std::array<char, N + M - 1> JoinTexts(const char (&first)[N], const char (&second)[M]) {
  std::array<char, N + M - 1> joined{};
  for (std::size_t i = 0; i + 1 < N; ++i) joined[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) joined[N - 1 + i] = second[i];
  return joined;
}

// The window's caption and the product name of the version box: the title and its maker,
// "太陽電池のI-V特性 (Darnesh)".
inline constexpr char kMakerSuffix[] = " (Darnesh)";
inline constexpr auto kWindowCaptionText = JoinTexts(kWindowTitle, kMakerSuffix);
inline constexpr const char* kWindowCaption = kWindowCaptionText.data();
// The caption in the language of the window.
inline std::string WordedWindowCaption() {
  return Word(kWindowContext, kWindowTitle) + kMakerSuffix;
}
// The menu item of the version box and the box's caption.
inline constexpr char kAboutTitle[] = VELKID_TEXT("Window", "バージョン情報");
// The version line of the version box: "Version " and the package version.
inline constexpr auto kVersionTextChars = JoinTexts("Version ", kVersion);
inline constexpr const char* kVersionText = kVersionTextChars.data();

// The texts of Edit1..Edit7 (S, Jph, Rs, Rsh, Jo, n, T) when the window opens.
inline constexpr std::array<const char*, 7> kStartTexts = {"0.5",   "0.01", "10", "50000",
                                                           "1e-13", "1",    "300"};
// A start text as the window shows it: with the decimal symbol of the user's region (0,5 where
// the region writes a comma), so that START reads it back.
inline std::string StartTextInRegion(std::size_t k) {
  std::string text = kStartTexts[k];
  if (const std::size_t at = text.find('.'); at != std::string::npos)
    text.replace(at, 1, CurrentSeparators().decimal);
  return text;
}

// The label left of a result box and the unit right of it ("" where the window shows none).
struct ResultLabel {
  const char* label;
  const char* unit;
};
inline constexpr std::array<ResultLabel, kFigureCount> kResultLabels = {{
    {"Voc =", "[V]"},
    {"Isc  =", "[mA]"},
    {"Pmax=", "[mW]"},
    {"Vmax=", "[V]"},
    {"Imax =", "[mA]"},
    {"FF =", ""},
    {"η =", "[%]"},
    {"Roc =", UnitOf(Parameter::Rs).caption},
    {"Rsc =", UnitOf(Parameter::Rs).caption},
}};
constexpr const ResultLabel& ResultLabelOf(Figure box) { return kResultLabels[FigureIndex(box)]; }

}  // namespace velkid
