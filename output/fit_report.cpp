#include "output/fit_report.h"

#include <cmath>
#include <cstdio>

#include "output/exact_table.h"
#include "output/figure_text.h"

namespace velkid {

namespace {

JsonValue ParameterObject(const FitResult& result, double FitEstimate::*member) {
  JsonValue object = JsonValue::Object();
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    object.Set(kFitParameterNames[k], result.estimates[k].*member);
  return object;
}

JsonValue MeasuredJson(const MeasuredFigures& figures) {
  JsonValue object = JsonValue::Object();
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    object.Set(kFigureNames[i], figures[i] ? JsonValue(InWindowUnits(i, *figures[i])) : nullptr);
  return object;
}

// Standard errors in the window's units (a unit's scale may be negative; an error is not).
JsonValue MeasuredErrorJson(const MeasuredFigures& errors) {
  JsonValue object = JsonValue::Object();
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    object.Set(kFigureNames[i],
               errors[i] ? JsonValue(std::abs(InWindowUnits(i, *errors[i]))) : nullptr);
  return object;
}

JsonValue ModelJson(const ExactFigures& figures) {
  JsonValue object = JsonValue::Object();
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    object.Set(kFigureNames[i], figures.values[i].exists()
                                    ? JsonValue(InWindowUnits(i, figures.values[i].value))
                                    : nullptr);
  return object;
}

std::string Number(double value, int digits = 6) { return FitNumberText(value, digits); }

std::string Padded(std::string text, std::size_t width) {
  return PaddedLeft(std::move(text), width);
}

}  // namespace

std::string FitNumberText(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string PaddedLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

JsonValue FitJson(const FitResult& result) {
  JsonValue report = JsonValue::Object();
  if (!result.Fitted()) {
    report.Set("error", result.error);
    report.Set("points", static_cast<double>(result.points));
    report.Set("convention", ConventionName(result.convention));
    return report;
  }
  report.Set("fit", ParameterObject(result, &FitEstimate::value));
  report.Set("stderr", ParameterObject(result, &FitEstimate::standardError));
  JsonValue ci = JsonValue::Object();
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    JsonValue pair = JsonValue::MakeArray();
    pair.Append(result.estimates[k].low);
    pair.Append(result.estimates[k].high);
    ci.Set(kFitParameterNames[k], std::move(pair));
  }
  report.Set("ci95", std::move(ci));
  JsonValue correlation = JsonValue::MakeArray();
  for (const auto& row : result.correlation) {
    JsonValue values = JsonValue::MakeArray();
    for (double c : row) values.Append(c);
    correlation.Append(std::move(values));
  }
  report.Set("correlation", std::move(correlation));
  report.Set("rms", result.rmsA);
  report.Set("points", static_cast<double>(result.points));
  report.Set("iterations", result.iterations);
  report.Set("convention", ConventionName(result.convention));
  report.Set("measured", MeasuredJson(result.measured));
  report.Set("measured_stderr", MeasuredErrorJson(result.measuredError));
  report.Set("model", ModelJson(result.model));
  return report;
}

std::string FitTable(const FitResult& result) {
  std::string out;
  if (!result.Fitted()) return "fit failed: " + result.error + '\n';
  static constexpr std::array<const char*, kFitParameterCount> kUnits = {"A/cm^2", "Ohm", "Ohm",
                                                                         "A/cm^2", ""};
  out += "parameter        value    std. error            95 % interval  unit\n";
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const FitEstimate& e = result.estimates[k];
    out += Padded(kFitParameterNames[k], 9) + Padded(Number(e.value), 13);
    if (e.fixed) {
      out += "         (held)" + std::string(26, ' ');
    } else {
      out += Padded(Number(e.standardError, 3), 14) + "  [" + Padded(Number(e.low), 12) + ", " +
             Padded(Number(e.high), 12) + "]" + (e.profiled ? "p" : " ");
    }
    out += std::string("  ") + kUnits[k] + '\n';
  }
  out += "(p: profile-likelihood interval)\n\ncorrelation\n        ";
  for (const char* name : kFitParameterNames) out += Padded(name, 8);
  out += '\n';
  for (std::size_t a = 0; a < kFitParameterCount; ++a) {
    out += Padded(kFitParameterNames[a], 8);
    for (std::size_t b = 0; b < kFitParameterCount; ++b) {
      char cell[16];
      std::snprintf(cell, sizeof cell, "%8.4f", result.correlation[a][b]);
      out += cell;
    }
    out += '\n';
  }
  out += "\nrms residual " + Number(result.rmsA, 4) + " A, " + std::to_string(result.points) +
         " points, " + std::to_string(result.iterations) + " iterations, " +
         ConventionName(result.convention) + " convention in the file\n\n";
  out += "figure       measured   std. error        model\n";
  for (std::size_t i = 0; i < kExactFigureCount; ++i) {
    const auto& measured = result.measured[i];
    const auto& error = result.measuredError[i];
    const ExactValue& model = result.model.values[i];
    out += Padded(kFigureNames[i], 6) +
           Padded(measured ? Number(InWindowUnits(i, *measured)) : "-", 13) +
           Padded(error ? Number(std::abs(InWindowUnits(i, *error)), 3) : "-", 13) +
           Padded(model.exists() ? Number(InWindowUnits(i, model.value)) : "-", 13) + "  " +
           kExactFigureUnits[i].unit + '\n';
  }
  return out;
}

}  // namespace velkid
