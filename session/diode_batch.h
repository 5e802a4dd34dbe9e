// The single-diode model over many parameter sets at once, in the ecosystem's terms (SI units,
// the generator sign: the current is positive at short circuit; the thermal voltage given whole
// as nNsVth; one cell of area 1): the seven characteristic points of each set, and the current
// at a voltage or the voltage at a current. Each set is solved alone by the exact solver, spread
// over threads in small chunks taken as they come, so the answer does not depend on the thread
// count. A cancel flag, read between small runs of sets, ends the work early; what was not
// solved is left as it was.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

#include "output/parameter_units.h"

namespace velkid {

// What an argument must be where it is not NaN (NaN stands for a missing value).
enum class DiodeDomain { kFinite, kFiniteNonNegative, kPositive, kFinitePositive };

struct DiodeArgument {
  const char* name;
  const char* unit;
  DiodeDomain domain;
  const char* domainText;  // the domain in words (output/parameter_units.h), as an error states it
};

// The five parameters, in the order every function takes them.
inline constexpr std::size_t kDiodeParameterCount = 5;
static_assert(kDiodeParameterCount == kSiParameterCount);
inline constexpr std::array<DiodeArgument, kDiodeParameterCount> kDiodeParameters = {{
    {kSiParameterUnits[0].name, kSiParameterUnits[0].unit, DiodeDomain::kFiniteNonNegative,
     kSiParameterUnits[0].domain},
    {kSiParameterUnits[1].name, kSiParameterUnits[1].unit, DiodeDomain::kFiniteNonNegative,
     kSiParameterUnits[1].domain},
    {kSiParameterUnits[2].name, kSiParameterUnits[2].unit, DiodeDomain::kFiniteNonNegative,
     kSiParameterUnits[2].domain},
    {kSiParameterUnits[3].name, kSiParameterUnits[3].unit, DiodeDomain::kPositive,
     kSiParameterUnits[3].domain},
    {kSiParameterUnits[4].name, kSiParameterUnits[4].unit, DiodeDomain::kFinitePositive,
     kSiParameterUnits[4].domain},
}};
inline constexpr DiodeArgument kVoltageArgument = {kSiVoltage.name, kSiVoltage.unit,
                                                   DiodeDomain::kFinite, kSiVoltage.domain};
inline constexpr DiodeArgument kCurrentArgument = {kSiCurrent.name, kSiCurrent.unit,
                                                   DiodeDomain::kFinite, kSiCurrent.domain};

// The seven characteristic points, in this order.
struct DiodeOutput {
  const char* name;
  const char* unit;
};
inline constexpr std::size_t kDiodeOutputCount = 7;
inline constexpr std::array<DiodeOutput, kDiodeOutputCount> kDiodeOutputs = {{
    {"i_sc", "A"},
    {"v_oc", "V"},
    {"i_mp", "A"},
    {"v_mp", "V"},
    {"p_mp", "W"},
    {"i_x", "A"},   // at v_oc / 2
    {"i_xx", "A"},  // at (v_oc + v_mp) / 2
}};

bool InDiodeDomain(double value, DiodeDomain domain);

// The first value outside its domain, in the sets' order then the arguments' order.
struct DomainViolation {
  std::size_t index;     // of the set
  std::size_t argument;  // of the argument
};

// One argument's values over the sets: an array of one value per set (step 1), or one value
// for every set (step 0), as numpy broadcasts a scalar.
struct DiodeColumn {
  const double* data = nullptr;
  std::size_t step = 1;
  double operator[](std::size_t i) const { return data[i * step]; }
};

using DiodeParameterArrays = std::array<DiodeColumn, kDiodeParameterCount>;

std::optional<DomainViolation> FirstOutOfDomain(const DiodeParameterArrays& parameters,
                                                std::size_t count);
// The same with the curve's voltages or currents as argument 0, the parameters after it.
std::optional<DomainViolation> FirstOutOfDomain(DiodeColumn x, const DiodeArgument& xArgument,
                                                const DiodeParameterArrays& parameters,
                                                std::size_t count);

// The seven points of `count` sets (the arguments checked in their domains): NaN where an
// argument is NaN or the solver cannot resolve a figure. With no light and Voc = 0 the curve
// passes through the origin, where the most power, 0, is drawn. Returns false when cancelled.
bool SolveSingleDiode(const DiodeParameterArrays& parameters, std::size_t count,
                      const std::array<double*, kDiodeOutputCount>& out, int threads,
                      const std::atomic<bool>* cancel = nullptr);

// The current (generator sign) at each voltage, or (toVoltage) the voltage at each current.
bool SolveCurve(DiodeColumn x, const DiodeParameterArrays& parameters, std::size_t count,
                double* out, bool toVoltage, int threads,
                const std::atomic<bool>* cancel = nullptr);

// The threads a call uses by default: the processors this process may run on.
int DefaultDiodeThreads();
// More threads than this never pay.
inline constexpr int kMaxDiodeThreads = 1024;

}  // namespace velkid
