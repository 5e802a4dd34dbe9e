// The reader's problems with a measured file (data/measured_curve.h) in the window's language,
// through the translation catalogue (context "MeasuredProblem").
#pragma once

#include <QString>

#include "data/measured_curve.h"

namespace velkid {

// The reason alone, without the file and the line (the message names them).
QString MeasuredProblemReasonText(const MeasuredProblem& problem);

}  // namespace velkid
