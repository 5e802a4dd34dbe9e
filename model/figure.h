// The nine characteristic figures of a START, in the order the window lists them, and the unit
// in which currents and powers are shown.
#pragma once

#include <array>
#include <cstddef>

#include "model/arithmetic/extended.h"
#include "model/units.h"

namespace velkid {

enum class Figure { Voc, Isc, Pmax, Vmax, Imax, FF, Eta, Roc, Rsc };

inline constexpr std::size_t kFigureCount = 9;
inline constexpr std::array<Figure, kFigureCount> kFigures = {
    Figure::Voc, Figure::Isc, Figure::Pmax, Figure::Vmax, Figure::Imax,
    Figure::FF,  Figure::Eta, Figure::Roc,  Figure::Rsc};

// Place of a figure among the nine: Voc 0 .. Rsc 8.
constexpr std::size_t FigureIndex(Figure figure) { return static_cast<std::size_t>(figure); }

// The figures' unit: currents and powers are shown in mA and mW, the value times 1000 at
// extended precision, rounded to double where it is stored.
inline constexpr Extended kMilli = kMilliScale;

}  // namespace velkid
