/*
 * Words a SiFitProblem by its kind, naming the held parameter only where the kind is about one.
 */
#include "output/si_fit_problem.h"

#include "output/parameter_units.h"

namespace velkid {

std::string SiFitProblemText(const SiFitProblem& problem) {
  // An index past the table gives an empty name instead of reading beyond its end.
  const char* name =
      problem.parameter < kSiParameterCount ? kSiParameterUnits[problem.parameter].name : "";
  switch (problem.kind) {
    case SiFitProblemKind::kEveryParameterHeld:
      return "every parameter is held";
    case SiFitProblemKind::kHeldNegative:
      return std::string("fixed: ") + name + " must be finite and >= 0";
    case SiFitProblemKind::kHeldNotPositive:
      return std::string("fixed: ") + name + " must be finite and > 0";
    case SiFitProblemKind::kCellsWithoutTemperature:
      return "cells_in_series and temperature go together: give both or neither";
    case SiFitProblemKind::kCellsNotWhole:
      return "cells_in_series must be a whole number >= 1";
    case SiFitProblemKind::kTemperatureNotPositive:
      return "temperature must be finite and > 0 (K)";
  }
  // Each listed kind returns above, so only a value outside the enumerators gets this empty text.
  return std::string();
}

}  // namespace velkid
