// The names and units of the parameters, one table for every face: the seven cell parameters,
// whose units the window and its dialogs write as `unit` (Ω) and velkid-cli, its JSON and the
// Python module as the plain `ascii` (Ohm), n having none (the names are model/scan/run.h's
// kParameterNames); and the five parameters of the single-diode equation in SI terms, as the SI
// fit (session/single_diode_fit.h) and the batch solver (session/diode_batch.h) name them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "fit/fit.h"
#include "model/scan/run.h"

namespace velkid {

struct ParameterUnit {
  const char* unit;     // as the window writes it: "cm^2", "A/cm^2", "Ω", "", "K"
  const char* ascii;    // as velkid-cli, JSON and Python write it: "Ohm" for "Ω"
  const char* caption;  // the window's caption right of the parameter's box ("" for n)
};
inline constexpr std::array<ParameterUnit, kParameterCount> kParameterUnitTable = {{
    {"cm^2", "cm^2", "[cm^2]"},
    {"A/cm^2", "A/cm^2", "[A/cm^2]"},
    {"Ω", "Ohm", "[Ω]"},
    {"Ω", "Ohm", "[Ω]"},
    {"A/cm^2", "A/cm^2", "[A/cm^2]"},
    {"", "", ""},
    {"K", "K", "[K]"},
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

// A fitted parameter's unit in a table of units: the plain unit, "1" for the dimensionless n
// (the Python module's fit_parameters).
constexpr const char* FitUnitColumn(std::size_t k) {
  return *FitUnitOf(k).ascii != '\0' ? FitUnitOf(k).ascii : "1";
}

// The five parameters in SI terms, in the order every function takes them: IL, I0, Rs, Rsh and
// the modified ideality factor nNsVth.
struct SiParameterUnit {
  const char* name;
  const char* unit;
  const char* domain;  // what a value must be, in the words of an error ("finite and >= 0")
};
inline constexpr std::size_t kSiParameterCount = 5;
inline constexpr std::array<SiParameterUnit, kSiParameterCount> kSiParameterUnits = {{
    {"photocurrent", "A", "finite and >= 0"},
    {"saturation_current", "A", "finite and >= 0"},
    {"resistance_series", UnitOf(Parameter::Rs).ascii, "finite and >= 0"},
    {"resistance_shunt", UnitOf(Parameter::Rsh).ascii, "> 0 (inf for no shunt)"},
    {"nNsVth", "V", "finite and > 0"},
}};
// The point a current or a voltage is asked at.
inline constexpr SiParameterUnit kSiVoltage = {"voltage", "V",
                                               "finite (or NaN for a missing value)"};
inline constexpr SiParameterUnit kSiCurrent = {"current", "A",
                                               "finite (or NaN for a missing value)"};

}  // namespace velkid
