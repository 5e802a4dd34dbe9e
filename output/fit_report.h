// The fit's report as velkid-cli writes it: a JSON object and a table for people. No Qt here.
//
// JSON members: "fit", "stderr", "ci95" (Jph Rs Rsh Jo n as numbers in the window's units,
// the intervals as [low, high], an open end null), "one_sided" (each parameter whose interval is
// one-sided or open: its kind and why), "noise" (what the residuals showed and the interval
// method), "correlation" (five rows of five, in that order), "rms" (A), "points", "curves",
// "jph_per_curve" (a joint fit with a Jph for each curve), "iterations", "convention" ("load"
// or "generator"), "measured" and "model" (the figures by the names of velkid-cli --json, in the
// window's units, null where there is none), and "error" and "reason" in place of the estimates
// when the fit failed (docs/velkid-cli-fit.schema.json). With residuals given (velkid-cli fit
// --residuals, and the window's saved report), a last member "residuals": one object per point,
// {"curve", "line", "V", "I", "model", "residual", "outlier"}, V in volts and the currents in
// amperes as "rms", the residual measured minus model.
#pragma once

#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit/fit_residuals.h"
#include "output/json.h"

namespace velkid {

JsonValue FitJson(const FitResult& result, const std::vector<FitResidual>* residuals = nullptr);

// The residuals as CSV, a header and one row per point (the window saves them beside the
// report's CSV, a table of their own):
//   curve,line,V,I,model,residual,outlier
//   1,2,0,-0.0149999,-0.015,1e-07,0
// curve counted from 1, the currents in A, an absent model current empty, outlier 1 or 0.
std::string FitResidualCsv(const std::vector<FitResidual>& residuals);

// Why a fit gave no result, in English, with what to do where there is something to do:
//   {kTooFewPoints, points 4, needed 6} -> "4 points for 5 parameters: a fit needs at least 6"
std::string FitRefusalText(const FitRefusal& refusal);
// The reason's kind as JSON and Python name it ("no_diode", "held_out_of_range", ...).
const char* FitRefusalName(FitRefusalKind kind);
// A one-sided or open interval's kind ("bounded_below", "bounded_above", "on_bound",
// "undetermined"; "two_sided") and why, in English.
const char* FitDeterminationName(FitDetermination determination);
std::string FitDeterminationWhy(FitParameter parameter, FitDetermination determination);
// The interval method's name ("plain", "weighted", "ar1_gls", "weighted_ar1_gls").
const char* FitIntervalMethodName(FitIntervalMethod method);
// The noise the fit found and the interval method, in one English sentence.
std::string FitNoiseText(const FitNoise& noise);

// The estimates as CSV, a header and one row per parameter in the order Jph Rs Rsh Jo n:
//   parameter,value,stderr,ci95_low,ci95_high,interval,unit
//   Jph,0.0300000494,1.2e-08,0.0299999,0.0300001,two_sided,A/cm^2
// the numbers as JSON writes them, an open end or an undetermined error empty, "interval" the
// kind as in "one_sided" ("held" for a held parameter); for a failed fit the header alone.
std::string FitParameterCsv(const FitResult& result);

// The human table: the five parameters with their standard errors and intervals, the
// correlation, the RMS residual, and the measured and model figures side by side; for a failed
// fit the error alone.
std::string FitTable(const FitResult& result);

// The tables' number and column forms: FitNumberText(0.0300000494, 6) -> "0.03",
// FitNumberText(1e-12, 6) -> "1e-12"; PaddedLeft("ab", 4) -> "  ab".
std::string FitNumberText(double value, int digits = 6);
std::string PaddedLeft(std::string text, std::size_t width);

}  // namespace velkid
