// The reader's problems with a measured file (data/measured_curve.h) in English, as velkid-cli
// and the Python module say them. No Qt here.
#pragma once

#include <string>

#include "data/measured_curve.h"

namespace velkid {

// The reason alone: "not a number in field 2: \"abc\"", "cannot be opened: No such file or
// directory".
std::string MeasuredProblemReason(const MeasuredProblem& problem);

// With the file and the line: "iv.csv:3: not a number in field 2: \"abc\"", "iv.csv: 2 points
// where at least 6 are needed".
std::string MeasuredProblemText(const MeasuredProblem& problem);

}  // namespace velkid
