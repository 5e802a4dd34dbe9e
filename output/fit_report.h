// The fit's report as velkid-cli writes it: a JSON object and a table for people. No Qt here.
//
// JSON members: "fit", "stderr", "ci95" (Jph Rs Rsh Jo n as numbers in the window's units,
// the intervals as [low, high]), "correlation" (five rows of five, in that order), "rms" (A),
// "points", "iterations", "convention" ("load" or "generator"), "measured" and "model" (the
// figures by the names of velkid-cli --json, in the window's units, null where there is none),
// and "error" in place of the estimates when the fit failed (docs/velkid-cli-fit.schema.json).
#pragma once

#include <string>

#include "fit/fit.h"
#include "output/json.h"

namespace velkid {

JsonValue FitJson(const FitResult& result);

// The human table: the five parameters with their standard errors and intervals, the
// correlation, the RMS residual, and the measured and model figures side by side; for a failed
// fit the error alone.
std::string FitTable(const FitResult& result);

// The tables' number and column forms: FitNumberText(0.0300000494, 6) -> "0.03",
// FitNumberText(1e-12, 6) -> "1e-12"; PaddedLeft("ab", 4) -> "  ab".
std::string FitNumberText(double value, int digits = 6);
std::string PaddedLeft(std::string text, std::size_t width);

}  // namespace velkid
