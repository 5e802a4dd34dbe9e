// Opening a measured I-V curve and fitting the model to it, for the window's
// ファイル > 測定データを開く: the UI-free steps a face runs (in a thread of its own, if it likes)
// and their outcomes as values. Reading and fitting are those of velkid-cli fit
// (data/measured_curve.h, fit/fit.h). No Qt here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/measured_curve.h"
#include "fit/fit.h"
#include "fit/fit_residuals.h"
#include "output/plot_geometry.h"
#include "session/session.h"

namespace velkid {

// S and T of the fit, taken from START's texts as START reads them; the parameters held at a
// value (window units, fit/fit.h's order) and the file's sign convention, when the user chose
// them (none: detected from the data).
struct FitConditions {
  double S = kDefaultFitAreaCm2;       // cm^2
  double T = kDefaultFitTemperatureK;  // K
  std::array<std::optional<double>, kFitParameterCount> fixed;
  std::optional<CurrentConvention> convention;
};

// Why S or T cannot be used: the text does not read as a number, or its value is not a
// positive finite number.
struct FitConditionsRefusal {
  Parameter parameter;  // S or T
  std::string text;     // the text as given
};

struct FitConditionsRead {
  std::optional<FitConditions> conditions;
  std::optional<FitConditionsRefusal> refusal;
};

// Reads S (texts[0]) and T (texts[6]) with START's number reading; the other five texts are not
// looked at, since the fit finds them.
FitConditionsRead ReadFitConditions(const ParameterTexts& texts);

// A value to hold a fitted parameter at, read as START reads its texts; none when the text does
// not read as a number or the value is outside the parameter's range (HeldValueInRange).
std::optional<double> ReadHeldValue(FitParameter parameter, const std::string& text);

// A measured file read, or why it could not be.
struct MeasuredOpenResult {
  std::optional<MeasuredCurve> curve;
  std::string file;                        // the name as given
  std::optional<MeasuredProblem> problem;  // why it does not read (the face words it)
  bool Read() const { return curve.has_value(); }
};

// Reads the file (see data/measured_curve.h for formats and limits); a current-density column is
// multiplied by areaCm2; a file of no more points than the five fitted parameters, or anything
// but a regular file (a folder, a named pipe, a device), does not read. Never throws for bad
// data: the error comes back as a value. cancel (may be null) ends the read within a
// twentieth of a second, as a problem of kind kCancelled.
MeasuredOpenResult OpenMeasuredFile(const std::string& path, double areaCm2,
                                    const std::atomic<bool>* cancel = nullptr,
                                    std::optional<CurrentConvention> convention = std::nullopt);

// The measured points as the chart takes them: V in volts, the current in mA (load convention,
// negative under light, as START's curve), in the file's order.
std::vector<plot::SeriesPoint> MeasuredPlotPoints(const MeasuredCurve& curve);

// Fits Jph, Rs, Rsh, Jo and n with S and T and the conditions' held values held; cancel (may be
// null) is read before every iteration, from any thread.
FitResult FitMeasuredCurve(const MeasuredCurve& curve, const FitConditions& conditions,
                           const std::atomic<bool>* cancel);

// A fit of one measured curve or of several of one device together, with each point's residual
// (fit/fit_residuals.h), for the result dialog's plot and the saved report.
struct MeasuredFit {
  FitResult result;
  std::vector<FitResidual> residuals;  // empty when not fitted
};

// Fits the curves as one data set (the first is the request's curve): with one curve as
// FitMeasuredCurve, with several as velkid-cli fit --joint (kSameParameters) or --joint-light
// (kOwnJph). An empty list is a fit of too few points.
MeasuredFit FitMeasuredCurves(const std::vector<MeasuredCurve>& curves,
                              const FitConditions& conditions, FitRequest::Joint joint,
                              const std::atomic<bool>* cancel);

// The seven START texts of a fitted result (S, Jph, Rs, Rsh, Jo, n, T), written as the listing
// writes numbers (15 significant digits, the locale's separator), so START reads them back.
// With fewer digits (1 to 15) the five fitted values are rounded to that many significant digits
// first, for a box that shows no more; S and T stay as given.
ParameterTexts FittedParameterTexts(const FitResult& result, int digits = 15);

}  // namespace velkid
