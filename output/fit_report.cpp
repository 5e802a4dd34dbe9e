/*
 * Turns a finished fit into what programs and people read: a JSON tree, CSV text and a plain-text
 * table, with the short names and English sentences these share. FitJson, FitParameterCsv and
 * FitTable ask Fitted() first and leave early on a refused fit, so estimates are read only after a
 * success. An absent optional value becomes null in JSON, an empty field in CSV, and a dash or
 * words in the table. Loops pair values with names and units by index alone, so those arrays must
 * keep one common order. The functions hold no state between calls and can be called in any order.
 */
#include "output/fit_report.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "output/exact_table.h"
#include "output/figure_text.h"
#include "output/parameter_units.h"

namespace velkid {

namespace {

// JSON has no spelling for NaN or infinity, so such a value becomes the empty JsonValue, the same
// one Optional gives for an absent value. A reader therefore can't tell an infinite standard error
// from a missing one.
JsonValue Finite(double value) { return std::isfinite(value) ? JsonValue(value) : JsonValue(); }

JsonValue Optional(const std::optional<double>& value) {
  return value ? Finite(*value) : JsonValue();
}

// The pair has two places whatever is known, so the position alone tells low from high: a lower
// end of 1000 with no upper end gives [1000, null], not [1000].
JsonValue Interval(const FitEstimate& e) {
  JsonValue pair = JsonValue::MakeArray();
  pair.Append(Optional(e.low));
  pair.Append(Optional(e.high));
  return pair;
}

// The member pointer picks which field of the estimates is written, so "fit" and "stderr" come
// from this one loop and have the same keys in the same order.
JsonValue ParameterObject(const FitResult& result, double FitEstimate::*member) {
  JsonValue object = JsonValue::Object();
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    object.Set(kFitParameterNames[k], Finite(result.estimates[k].*member));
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

// A figure that wasn't measured keeps its key with null, so the set of keys doesn't depend on the
// data. Here the sign that the unit's scale gives is kept, unlike in the errors above.
JsonValue MeasuredJson(const MeasuredFigures& figures) {
  JsonValue object = JsonValue::Object();
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    object.Set(kFigureNames[i], figures[i] ? JsonValue(InWindowUnits(i, *figures[i])) : nullptr);
  return object;
}

// The model's figures aren't optionals: exists() must be asked before value is used, and a figure
// that doesn't exist becomes null under its usual key.
JsonValue ModelJson(const ExactFigures& figures) {
  JsonValue object = JsonValue::Object();
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    object.Set(kFigureNames[i], figures.values[i].exists()
                                    ? JsonValue(InWindowUnits(i, figures.values[i].value))
                                    : nullptr);
  return object;
}

// The case with both causes has to be tested first; after either single test it would never be
// reached, and the report would name one cause only.
const char* SpreadName(const FitNoise& noise) {
  if (noise.spreadGrowsWithCurrent && noise.voltageError) return "grows_with_current_and_slope";
  if (noise.spreadGrowsWithCurrent) return "grows_with_current";
  if (noise.voltageError) return "grows_with_slope";
  return "constant";
}

JsonValue NoiseJson(const FitNoise& noise) {
  JsonValue object = JsonValue::Object();
  object.Set("correlated", noise.correlated);
  object.Set("lag_one_correlation", noise.lagOneCorrelation);
  object.Set("lag_one_statistic", noise.lagOneStatistic);
  object.Set("ar1", noise.ar1);
  object.Set("drift_share", noise.driftShare);
  object.Set("spread", SpreadName(noise));
  object.Set("spread_statistic", noise.spreadStatistic);
  object.Set("spread_ratio", noise.spreadRatio);
  JsonValue lines = JsonValue::MakeArray();
  // Line numbers are written as stored, while the curve indices below count from 0 and get 1
  // added, so that index 0 reads as curve 1, as in the residuals and the "Jph[1]" rows.
  for (std::size_t line : noise.outlierLines) lines.Append(static_cast<double>(line));
  object.Set("outlier_lines", std::move(lines));
  JsonValue curves = JsonValue::MakeArray();
  for (std::size_t curve : noise.outlierCurves) curves.Append(static_cast<double>(curve + 1));
  object.Set("outlier_curves", std::move(curves));
  object.Set("interval_method", FitIntervalMethodName(noise.method));
  return object;
}

// The table's short form of FitNumberText, with six significant digits unless the caller asks for
// fewer, as the errors do with 3.
std::string Number(double value, int digits = 6) { return FitNumberText(value, digits); }

std::string Padded(std::string text, std::size_t width) {
  return PaddedLeft(std::move(text), width);
}

// The interval as the table writes it, 28 columns: "[low, high]", "≥ low", "≤ high".
std::string IntervalText(const FitEstimate& e) {
  // Two known ends fill the 28 columns exactly: a bracket, 12 for the low end, a comma and a
  // space, 12 for the high end, a bracket (1 + 12 + 2 + 12 + 1). An end longer than 12 characters
  // would push the rest of the row to the right, since padding never cuts.
  if (e.low && e.high)
    return "[" + Padded(Number(*e.low), 12) + ", " + Padded(Number(*e.high), 12) + "]";
  // "≥" and "≤" are three bytes and one column each.
  if (e.low) return "  " + Padded("\u2265 " + Number(*e.low), 28);
  // Padding counts bytes, so 28 bytes that include one such sign show as 26 columns, and the two
  // spaces in front make up the difference. For example "≤ 1000" is 8 bytes, gets 20 spaces, and
  // with the two in front takes 20 + 2 + 6 = 28 columns. An edit that pads to 30 bytes gives the
  // same width; dropping the two spaces doesn't.
  if (e.high) return "  " + Padded("\u2264 " + Number(*e.high), 28);
  return Padded("not determined", 28);
}

// Used for the shared estimates and for the per-curve Jph values alike, which is why the name and
// the unit come from the caller.
std::string ParameterRow(const std::string& name, const FitEstimate& e, const char* unit) {
  std::string out = Padded(name, 9) + Padded(Number(e.value), 13);
  // A held parameter was given and not estimated, so neither its error nor its interval is read;
  // the row shows the value and the mark alone.
  if (e.fixed) {
    out += "         (held)" + std::string(26, ' ');
  } else {
    // An error that isn't finite shows as a dash instead of "inf" or "nan". The last character is
    // "p" for a profile interval and otherwise a space, which keeps the unit in the same column in
    // both cases.
    out += Padded(std::isfinite(e.standardError) ? Number(e.standardError, 3) : "-", 14) + "  " +
           IntervalText(e) + (e.profiled ? "p" : " ");
  }
  return out + "  " + unit + '\n';
}

}  // namespace

// These names are what a program compares, so changing one changes the JSON "reason". The switch
// has no default label, which lets a compiler warn when a new kind lacks a case; the return after
// it serves a value outside the enumerators.
const char* FitRefusalName(FitRefusalKind kind) {
  switch (kind) {
    case FitRefusalKind::kNone:
      return "none";
    case FitRefusalKind::kAreaNotPositive:
      return "area_not_positive";
    case FitRefusalKind::kTemperatureNotPositive:
      return "temperature_not_positive";
    case FitRefusalKind::kHeldOutOfRange:
      return "held_out_of_range";
    case FitRefusalKind::kEveryParameterHeld:
      return "every_parameter_held";
    case FitRefusalKind::kAllVoltagesEqual:
      return "all_voltages_equal";
    case FitRefusalKind::kTooFewPoints:
      return "too_few_points";
    case FitRefusalKind::kEveryCurrentZero:
      return "every_current_zero";
    case FitRefusalKind::kNoDiode:
      return "no_diode";
    case FitRefusalKind::kNoConvergence:
      return "no_convergence";
    case FitRefusalKind::kNoCurveAtOptimum:
      return "no_curve_at_optimum";
    case FitRefusalKind::kCancelled:
      return "cancelled";
  }
  return "unknown";
}

std::string FitRefusalText(const FitRefusal& refusal) {
  switch (refusal.kind) {
    case FitRefusalKind::kNone:
      return std::string();
    case FitRefusalKind::kAreaNotPositive:
      return "the area S must be a positive number";
    case FitRefusalKind::kTemperatureNotPositive:
      return "the temperature T must be a positive number";
    case FitRefusalKind::kHeldOutOfRange: {
      // The parameter is optional in the refusal; if it's absent the sentence speaks of Jph. The
      // three endings follow the ranges: Jph may have either sign, Rs may be 0, and the remaining
      // parameters must be above 0.
      const FitParameter p = refusal.parameter.value_or(FitParameter::Jph);
      return std::string("the held value of ") + kFitParameterNames[FitIndex(p)] +
             (p == FitParameter::Jph  ? " must be a number"
              : p == FitParameter::Rs ? " must be 0 or more"
                                      : " must be more than 0");
    }
    case FitRefusalKind::kEveryParameterHeld:
      return "every parameter is held";
    case FitRefusalKind::kAllVoltagesEqual:
      return "all voltages are equal";
    case FitRefusalKind::kTooFewPoints:
      // needed is one more than the number of parameters the sentence names, so whoever fills a
      // FitRefusal must keep to that: with needed 4 the text says 3 parameters and at least 4
      // points.
      return std::to_string(refusal.points) + " points for " + std::to_string(refusal.needed - 1) +
             " parameters: a fit needs at least " + std::to_string(refusal.needed);
    case FitRefusalKind::kEveryCurrentZero:
      return "every measured current is 0";
    case FitRefusalKind::kNoDiode:
      return "the points show no diode (no diode current above the noise): measure up to open "
             "circuit or hold Jo and n";
    case FitRefusalKind::kNoConvergence:
      return "the least squares did not converge: hold a parameter you know (n, or Rsh for a "
             "good cell) or measure over a wider range";
    case FitRefusalKind::kNoCurveAtOptimum:
      return "the model has no curve at the solver's end: hold a parameter you know";
    case FitRefusalKind::kCancelled:
      return "the fit was cancelled";
  }
  return "unknown reason";
}

const char* FitDeterminationName(FitDetermination determination) {
  switch (determination) {
    case FitDetermination::kTwoSided:
      return "two_sided";
    case FitDetermination::kBoundedBelow:
      return "bounded_below";
    case FitDetermination::kBoundedAbove:
      return "bounded_above";
    case FitDetermination::kOnBound:
      return "on_bound";
    case FitDetermination::kUndetermined:
      return "undetermined";
  }
  return "unknown";
}

// A two-sided interval needs no explanation and gives an empty string, so a caller that prints the
// result after a name should test OneSided() first, as FitJson and FitTable do.
std::string FitDeterminationWhy(FitParameter parameter, FitDetermination determination) {
  const std::string name = kFitParameterNames[FitIndex(parameter)];
  switch (determination) {
    case FitDetermination::kTwoSided:
      return std::string();
    case FitDetermination::kBoundedBelow:
      // The remark on the shunt is added for Rsh alone; for another parameter bounded from below
      // the sentence ends at "as well".
      return "the data bound " + name + " from below only: any larger value fits them as well" +
             (parameter == FitParameter::Rsh ? " (a good cell's high shunt)" : "");
    case FitDetermination::kBoundedAbove:
      return "the data bound " + name + " from above only: any smaller value fits them as well";
    case FitDetermination::kOnBound:
      // The sentence has the bound 0 written into it, so this kind fits only a parameter whose
      // physical bound is 0.
      return "the best fit lies on the physical bound " + name +
             " = 0; the data bound it from above";
    case FitDetermination::kUndetermined:
      return "the data do not tell " + name +
             " apart from the other parameters (see the correlation): measure over a wider "
             "range or hold it";
  }
  return std::string();
}

const char* FitIntervalMethodName(FitIntervalMethod method) {
  switch (method) {
    case FitIntervalMethod::kPlain:
      return "plain";
    case FitIntervalMethod::kWeighted:
      return "weighted";
    case FitIntervalMethod::kAr1Gls:
      return "ar1_gls";
    case FitIntervalMethod::kWeightedAr1Gls:
      return "weighted_ar1_gls";
  }
  return "unknown";
}

std::string FitNoiseText(const FitNoise& noise) {
  std::string text = "noise: ";
  text += noise.correlated
              ? "correlated along the sweep (lag-one correlation " +
                    Number(noise.lagOneCorrelation, 3) + ", AR(1) coefficient " +
                    Number(noise.ar1, 3) + ")"
              : "independent (lag-one correlation " + Number(noise.lagOneCorrelation, 3) + ")";
  // One ratio is printed whichever cause applies. For a spreadRatio of 5 with only the voltage
  // error set, the text reads "spread growing with the slope (a voltage error) (5 to 1)".
  if (noise.spreadGrowsWithCurrent || noise.voltageError) {
    text += ", spread growing with ";
    text += noise.spreadGrowsWithCurrent && noise.voltageError
                ? "the current and the slope (a voltage error)"
            : noise.spreadGrowsWithCurrent ? "the current"
                                           : "the slope (a voltage error)";
    text += " (" + Number(noise.spreadRatio, 3) + " to 1)";
  } else {
    text += ", constant spread";
  }
  if (!noise.outlierLines.empty())
    text += ", " + std::to_string(noise.outlierLines.size()) + " outlier" +
            (noise.outlierLines.size() > 1 ? "s" : "") + " left out";
  // Indexed by the enumerator's numeric value, so the entries must stand in the order of
  // FitIntervalMethod, and a new method needs its text here as well as a case in
  // FitIntervalMethodName. Unlike that switch, the array has no fallback.
  static constexpr const char* kMethods[] = {
      "ordinary least squares", "weighted least squares (effective variance)",
      "generalised least squares (AR(1) drift plus independent noise)",
      "weighted generalised least squares (AR(1) drift plus independent noise)"};
  return text + "; intervals by " + kMethods[static_cast<int>(noise.method)];
}

namespace {

// One object per point, in the order given. A point without a model current keeps its "model" and
// "residual" keys with null, so the members are the same from point to point.
JsonValue ResidualsJson(const std::vector<FitResidual>& residuals) {
  JsonValue list = JsonValue::MakeArray();
  for (const FitResidual& r : residuals) {
    JsonValue point = JsonValue::Object();
    point.Set("curve", static_cast<double>(r.curve + 1));
    point.Set("line", static_cast<double>(r.line));
    point.Set("V", Finite(r.V));
    point.Set("I", Finite(r.I));
    point.Set("model", Optional(r.model));
    point.Set("residual", Optional(r.residual));
    point.Set("outlier", r.outlier);
    list.Append(std::move(point));
  }
  return list;
}

}  // namespace

JsonValue FitJson(const FitResult& result, const std::vector<FitResidual>* residuals) {
  JsonValue report = JsonValue::Object();
  // A refused fit gets a short object of its own and returns here, so a reader can tell the two
  // forms apart by the presence of "error".
  if (!result.Fitted()) {
    report.Set("error", FitRefusalText(result.refusal));
    report.Set("reason", FitRefusalName(result.refusal.kind));
    report.Set("points", static_cast<double>(result.points));
    report.Set("convention", ConventionName(result.convention));
    return report;
  }
  report.Set("fit", ParameterObject(result, &FitEstimate::value));
  report.Set("stderr", ParameterObject(result, &FitEstimate::standardError));
  JsonValue ci = JsonValue::Object();
  JsonValue oneSided = JsonValue::Object();
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const FitEstimate& e = result.estimates[k];
    ci.Set(kFitParameterNames[k], Interval(e));
    // Only one-sided or open intervals get an entry, so "one_sided" is an empty object, not a
    // missing member, when there are none. "ci95" was set before this test and holds the whole set
    // of parameters.
    if (!e.OneSided()) continue;
    JsonValue why = JsonValue::Object();
    why.Set("kind", FitDeterminationName(e.determination));
    // The loop index is cast straight to FitParameter, so the enumerators must run from 0 in the
    // order of kFitParameterNames and of the estimates.
    why.Set("why", FitDeterminationWhy(static_cast<FitParameter>(k), e.determination));
    oneSided.Set(kFitParameterNames[k], std::move(why));
  }
  report.Set("ci95", std::move(ci));
  report.Set("one_sided", std::move(oneSided));
  report.Set("noise", NoiseJson(result.noise));
  JsonValue correlation = JsonValue::MakeArray();
  for (const auto& row : result.correlation) {
    JsonValue values = JsonValue::MakeArray();
    for (double c : row) values.Append(c);
    correlation.Append(std::move(values));
  }
  report.Set("correlation", std::move(correlation));
  report.Set("rms", result.rmsA);
  report.Set("points", static_cast<double>(result.points));
  report.Set("curves", static_cast<double>(result.curves));
  // Without per-curve values the member is left out altogether, not written as an empty list.
  if (!result.curveJph.empty()) {
    JsonValue perCurve = JsonValue::MakeArray();
    for (const FitEstimate& e : result.curveJph) {
      JsonValue one = JsonValue::Object();
      one.Set("fit", e.value);
      one.Set("stderr", Finite(e.standardError));
      one.Set("ci95", Interval(e));
      perCurve.Append(std::move(one));
    }
    report.Set("jph_per_curve", std::move(perCurve));
  }
  report.Set("iterations", result.iterations);
  report.Set("convention", ConventionName(result.convention));
  report.Set("measured", MeasuredJson(result.measured));
  report.Set("measured_stderr", MeasuredErrorJson(result.measuredError));
  report.Set("model", ModelJson(result.model));
  // A null pointer means the residuals weren't asked for and leaves the member out; a pointer to
  // an empty vector still gives "residuals" as an empty list.
  if (residuals != nullptr) report.Set("residuals", ResidualsJson(*residuals));
  return report;
}

std::string FitResidualCsv(const std::vector<FitResidual>& residuals) {
  std::string csv = "curve,line,V,I,model,residual,outlier\n";
  // Taking an optional lets one function serve both the plain doubles V and I, which convert to
  // it, and the optional model and residual. An absent or non-finite value leaves the field empty,
  // but its comma stays, so the columns don't shift.
  const auto number = [](const std::optional<double>& value) {
    return value && std::isfinite(*value) ? JsonNumber(*value) : std::string();
  };
  for (const FitResidual& r : residuals)
    csv += std::to_string(r.curve + 1) + ',' + std::to_string(r.line) + ',' + number(r.V) + ',' +
           number(r.I) + ',' + number(r.model) + ',' + number(r.residual) + ',' +
           (r.outlier ? '1' : '0') + '\n';
  return csv;
}

std::string FitParameterCsv(const FitResult& result) {
  std::string csv = "parameter,value,stderr,ci95_low,ci95_high,interval,unit\n";
  if (!result.Fitted()) return csv;
  const auto number = [](const std::optional<double>& value) {
    return value && std::isfinite(*value) ? JsonNumber(*value) : std::string();
  };
  // A held parameter is marked "held" whatever its determination says, because fixed is tested
  // before the kind's name is looked up.
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const FitEstimate& e = result.estimates[k];
    csv += std::string(kFitParameterNames[k]) + ',' + number(e.value) + ',' +
           number(e.standardError) + ',' + number(e.low) + ',' + number(e.high) + ',' +
           (e.fixed ? "held" : FitDeterminationName(e.determination)) + ',' + FitUnitOf(k).ascii +
           '\n';
  }
  return csv;
}

std::string FitTable(const FitResult& result) {
  std::string out;
  if (!result.Fitted()) return "fit failed: " + FitRefusalText(result.refusal) + '\n';
  auto unit = [](std::size_t k) { return FitUnitOf(k).ascii; };
  out += "parameter        value    std. error            95 % interval  unit\n";
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    // When the curves have a Jph each, their rows "Jph[1]", "Jph[2]" and so on take the place of
    // the single Jph row, and the continue keeps the shared estimate from being printed as well.
    if (k == FitIndex(FitParameter::Jph) && !result.curveJph.empty()) {
      for (std::size_t c = 0; c < result.curveJph.size(); ++c)
        out += ParameterRow("Jph[" + std::to_string(c + 1) + "]", result.curveJph[c], unit(k));
      continue;
    }
    out += ParameterRow(kFitParameterNames[k], result.estimates[k], unit(k));
  }
  out += "(p: profile interval; \u2265 / \u2264: one-sided, the other end open)\n";
  // The reasons come after the table as whole sentences, since they are too long for a row. They
  // are taken from the shared estimates, not from the per-curve ones.
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    if (result.estimates[k].OneSided())
      out += std::string(kFitParameterNames[k]) + ": " +
             FitDeterminationWhy(static_cast<FitParameter>(k), result.estimates[k].determination) +
             '\n';
  out += FitNoiseText(result.noise) + '\n';
  out += "\ncorrelation\n        ";
  for (const char* name : kFitParameterNames) out += Padded(name, 8);
  out += '\n';
  for (std::size_t a = 0; a < kFitParameterCount; ++a) {
    out += Padded(kFitParameterNames[a], 8);
    for (std::size_t b = 0; b < kFitParameterCount; ++b) {
      // A correlation lies between -1 and 1, so "%8.4f" gives 8 characters (" -1.0000"), which
      // matches the 8 columns of the names above and leaves room in the 16 bytes. snprintf would
      // cut a longer text, not write beyond the buffer.
      char cell[16];
      std::snprintf(cell, sizeof cell, "%8.4f", result.correlation[a][b]);
      out += cell;
    }
    out += '\n';
  }
  out += "\nrms residual " + Number(result.rmsA, 4) + " A, " + std::to_string(result.points) +
         " points" +
         (result.curves > 1 ? " in " + std::to_string(result.curves) + " curves" : std::string()) +
         ", " + std::to_string(result.iterations) + " iterations, " +
         ConventionName(result.convention) + " convention in the file\n\n";
  out += std::string("figure       measured   std. error        model") +
         (result.curves > 1 ? "  (the first curve)" : "") + "\n";
  for (std::size_t i = 0; i < kExactFigureCount; ++i) {
    const auto& measured = result.measured[i];
    const auto& error = result.measuredError[i];
    const ExactValue& model = result.model.values[i];
    // The absolute value is for the error alone: with a scale of -1000 an error of 2e-05 becomes
    // -0.02 and is shown as 0.02, while the measured and model figures keep their sign.
    out += Padded(kFigureNames[i], 6) +
           Padded(measured ? Number(InWindowUnits(i, *measured)) : "-", 13) +
           Padded(error ? Number(std::abs(InWindowUnits(i, *error)), 3) : "-", 13) +
           Padded(model.exists() ? Number(InWindowUnits(i, model.value)) : "-", 13) + "  " +
           kExactFigureUnits[i].unit + '\n';
  }
  return out;
}

// "%g" drops trailing zeros and changes to an exponent for very small or large values. Even 17
// digits need at most 24 characters, so 40 bytes are enough for the counts used here. The decimal
// symbol follows the C locale, so this text is for people; the CSV numbers go through JsonNumber.
std::string FitNumberText(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string PaddedLeft(std::string text, std::size_t width) {
  // The test must come before the subtraction, because both sizes are unsigned and a text longer
  // than width would wrap to a huge count. Such a text is returned whole. The width is in bytes,
  // which equals columns only for ASCII.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace velkid
