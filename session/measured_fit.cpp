#include "session/measured_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/error.h"
#include "model/parameters/str_to_float.h"
#include "output/number_text.h"

namespace velkid {

namespace {

// One of START's texts read as START reads it; none when it does not read, overflows a double
// (the store traps) or is not above 0. No text reads as infinity or NaN.
std::optional<double> PositiveValue(const std::string& text) {
  try {
    const double value = Store(StrToFloat(text));
    if (value > 0.0) return value;
  } catch (const NotANumber&) {
  } catch (const FpError&) {
    InstallFpEnvironment();
  }
  return std::nullopt;
}

}  // namespace

FitConditionsRead ReadFitConditions(const ParameterTexts& texts) {
  InstallFpEnvironment();
  FitConditionsRead read;
  FitConditions conditions;
  for (const auto& [parameter, target] :
       {std::pair{Parameter::S, &FitConditions::S}, std::pair{Parameter::T, &FitConditions::T}}) {
    const std::string& text = texts[static_cast<std::size_t>(parameter)];
    const std::optional<double> value = PositiveValue(text);
    if (!value) {
      read.refusal = FitConditionsRefusal{parameter, text};
      return read;
    }
    conditions.*target = *value;
  }
  read.conditions = conditions;
  return read;
}

std::optional<double> ReadHeldValue(FitParameter parameter, const std::string& text) {
  InstallFpEnvironment();
  try {
    const double value = Store(StrToFloat(text));
    if (HeldValueInRange(parameter, value)) return value;
  } catch (const NotANumber&) {
  } catch (const FpError&) {
    InstallFpEnvironment();
  }
  return std::nullopt;
}

MeasuredOpenResult OpenMeasuredFile(const std::string& path, double areaCm2,
                                    const std::atomic<bool>* cancel,
                                    std::optional<CurrentConvention> convention) {
  MeasuredOpenResult opened;
  opened.file = path;
  MeasuredReadOptions options;
  options.areaCm2 = areaCm2;
  // The window fits all five: a file with no more points than that is a fault of the file, told
  // with its name as velkid-cli fit tells it.
  options.minimumPoints = kFitParameterCount + 1;
  options.cancel = cancel;
  options.convention = convention;
  // Only a regular file: a named pipe or a device could hold the reading up for good, and the
  // window's thread would wait for it when the window closes.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    MeasuredProblem problem;
    problem.kind = MeasuredProblemKind::kNotRegularFile;
    problem.source = path;
    opened.problem = problem;
    return opened;
  }
  try {
    opened.curve = ReadMeasuredCurveFile(path, options);
  } catch (const MeasuredDataError& error) {
    opened.problem = error.problem();
  }
  return opened;
}

std::vector<plot::SeriesPoint> MeasuredPlotPoints(const MeasuredCurve& curve) {
  std::vector<plot::SeriesPoint> points;
  points.reserve(curve.points.size());
  for (const MeasuredPoint& p : curve.points) points.push_back({p.V, p.I * 1000.0});
  return points;
}

namespace {

// A request of the conditions, its curves not yet given.
FitRequest RequestOf(const FitConditions& conditions, const std::atomic<bool>* cancel) {
  FitRequest request;
  request.S = conditions.S;
  request.T = conditions.T;
  request.fixed = conditions.fixed;
  request.cancel = cancel;
  return request;
}

}  // namespace

FitResult FitMeasuredCurve(const MeasuredCurve& curve, const FitConditions& conditions,
                           const std::atomic<bool>* cancel) {
  FitRequest request = RequestOf(conditions, cancel);
  request.curve = curve;
  return FitCurve(request);
}

MeasuredFit FitMeasuredCurves(const std::vector<MeasuredCurve>& curves,
                              const FitConditions& conditions, FitRequest::Joint joint,
                              const std::atomic<bool>* cancel) {
  FitRequest request = RequestOf(conditions, cancel);
  request.joint = joint;
  if (!curves.empty()) {
    request.curve = curves.front();
    request.moreCurves.assign(curves.begin() + 1, curves.end());
  }
  MeasuredFit fit;
  fit.result = FitCurve(request);
  fit.residuals = FitResiduals(request, fit.result);
  return fit;
}

ParameterTexts FittedParameterTexts(const FitResult& result, int digits) {
  digits = std::clamp(digits, 1, 15);
  ParameterTexts texts;
  const auto values = result.cell.Values();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    double value = values[i];
    // The five fitted ones (not S and T, given as they are) rounded to the digits asked for; the
    // listing's 15 digits then write the rounded value without trailing zeros.
    if (digits < 15 && i != 0 && i + 1 != texts.size() && std::isfinite(value)) {
      char rounded[40];
      std::snprintf(rounded, sizeof rounded, "%.*e", digits - 1, value);
      value = std::strtod(rounded, nullptr);
    }
    texts[i] = FloatToStr(value);
  }
  return texts;
}

}  // namespace velkid
