// What is wrong with a request of the fit in SI terms (session/single_diode_fit.h) that no curve
// changes, as a value, and its words: the Python module raises them as they are.
#pragma once

#include <cstddef>
#include <string>

namespace velkid {

enum class SiFitProblemKind {
  kEveryParameterHeld,       // nothing left to fit
  kHeldNegative,             // a held IL or Rs below 0, or not finite
  kHeldNotPositive,          // a held I0, Rsh or nNsVth not above 0, or not finite
  kCellsWithoutTemperature,  // the cells in series without the temperature, or the other way
  kCellsNotWhole,            // the cells in series not a whole number from 1
  kTemperatureNotPositive,   // the temperature not above 0 K, or not finite
};

struct SiFitProblem {
  SiFitProblemKind kind;
  std::size_t parameter = 0;  // the held one, by output/parameter_units.h's kSiParameterUnits
};

// "every parameter is held", "fixed: photocurrent must be finite and >= 0", ...
std::string SiFitProblemText(const SiFitProblem& problem);

}  // namespace velkid
