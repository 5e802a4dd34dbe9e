// The nine result boxes Edit8..Edit16, named by the figure each shows, and the scale from
// amperes and watts to the mA and mW the window shows.
#pragma once

#include <array>
#include <cstddef>

#include "model/fp_environment.h"
#include "model/units.h"

namespace velkid {

// A box keeps the number of its edit: ResultBox::Voc is Edit8, ResultBox::Rsc is Edit16.
enum class ResultBox { Voc = 8, Isc, Pmax, Vmax, Imax, FF, Eta, Roc, Rsc };

inline constexpr std::size_t kResultBoxCount = 9;
inline constexpr std::array<ResultBox, kResultBoxCount> kResultBoxes = {
    ResultBox::Voc, ResultBox::Isc, ResultBox::Pmax, ResultBox::Vmax, ResultBox::Imax,
    ResultBox::FF,  ResultBox::Eta, ResultBox::Roc,  ResultBox::Rsc};

// Place of a box among the nine, top to bottom: Voc 0 .. Rsc 8.
constexpr std::size_t ResultIndex(ResultBox box) {
  return static_cast<std::size_t>(box) - static_cast<std::size_t>(ResultBox::Voc);
}
// The number of the box's edit: Voc 8 .. Rsc 16.
constexpr int EditNumber(ResultBox box) { return static_cast<int>(box); }

// The figures' names by box, as programs read them.
inline constexpr std::array<const char*, kResultBoxCount> kFigureNames = {
    "Voc", "Isc", "Pmax", "Vmax", "Imax", "FF", "Eta", "Roc", "Rsc"};

// Currents and powers are shown in mA and mW: the value times 1000 at extended precision,
// rounded to double where it is stored.
inline constexpr ext kMilli = kMilliScale;

}  // namespace velkid
