// The figures as texts: the names programs read them by, and the pattern of each result box.
#pragma once

#include <array>
#include <string>

#include "model/figure.h"
#include "output/number_text.h"

namespace velkid {

// The figures' names, in the order of model/figure.h.
inline constexpr std::array<const char*, kFigureCount> kFigureNames = {
    "Voc", "Isc", "Pmax", "Vmax", "Imax", "FF", "Eta", "Roc", "Rsc"};
constexpr const char* FigureName(Figure figure) { return kFigureNames[FigureIndex(figure)]; }

inline constexpr char kPatternFigure[] = "#0.###";
inline constexpr char kPatternWideFigure[] = "##0.###";

// The pattern of a figure's box: three decimals, with two integer places for FF, η and Rsc.
constexpr const char* FigurePattern(Figure figure) {
  return figure == Figure::FF || figure == Figure::Eta || figure == Figure::Rsc ? kPatternWideFigure
                                                                                : kPatternFigure;
}

// The text a result box shows for a figure's value in the figure's unit (mA, mW, %):
//   FigureText(Figure::Voc, 0.656) -> "0.656", FigureText(Figure::FF, 0.81234) -> "0.812".
inline std::string FigureText(Figure figure, ext shown) {
  return FormatFloat(FigurePattern(figure), shown);
}

}  // namespace velkid
