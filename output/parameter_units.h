// The units of the seven cell parameters, one table for every face: the window and its dialogs
// write `unit` (Ω), velkid-cli, its JSON and the Python module the plain `ascii` (Ohm); n has
// none. The names are model/scan/run.h's kParameterNames.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "fit/fit.h"
#include "model/scan/run.h"

namespace velkid {

struct ParameterUnit {
  const char* unit;   // as the window writes it: "cm^2", "A/cm^2", "Ω", "", "K"
  const char* ascii;  // as velkid-cli, JSON and Python write it: "Ohm" for "Ω"
};
inline constexpr std::array<ParameterUnit, kParameterCount> kParameterUnitTable = {{
    {"cm^2", "cm^2"},
    {"A/cm^2", "A/cm^2"},
    {"Ω", "Ohm"},
    {"Ω", "Ohm"},
    {"A/cm^2", "A/cm^2"},
    {"", ""},
    {"K", "K"},
}};

constexpr const ParameterUnit& UnitOf(Parameter p) {
  return kParameterUnitTable[static_cast<std::size_t>(p)];
}

// The fitted parameters Jph .. n are the cell's parameters 1 .. 5.
constexpr const ParameterUnit& FitUnitOf(std::size_t k) { return kParameterUnitTable[k + 1]; }
constexpr bool FitNamesFollowTheCell() {
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    if (std::string_view(kFitParameterNames[k]) != kParameterNames[k + 1]) return false;
  return true;
}
static_assert(FitNamesFollowTheCell());

}  // namespace velkid
