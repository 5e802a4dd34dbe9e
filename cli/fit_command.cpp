#include "cli/fit_command.h"

#include <iostream>
#include <optional>

#include "data/decimal_number.h"
#include "data/measured_curve.h"
#include "fit/fit.h"
#include "output/fit_report.h"
#include "output/measured_problem_text.h"

namespace velkid {

const char kFitUsage[] =
    "usage: velkid-cli fit [--area S] [--temperature T] [--fix NAME=VALUE]...\n"
    "                      [--convention load|generator] [--json] FILE|-\n"
    "       velkid-cli fit --joint|--joint-light [OPTIONS] FILE FILE...\n"
    "\n"
    "Fits the single-diode model to a measured I-V curve: Jph, Rs, Rsh, Jo and n by least\n"
    "squares on the current, with standard errors, 95 % intervals and their correlation, and the\n"
    "curve's own figures beside the fitted model's. The residuals are looked at first: outliers\n"
    "are left out, and a spread that grows with the current or the slope, or a correlation along\n"
    "the sweep, is accounted for in the intervals. An interval the data close on one side only\n"
    "is one-sided (>= or <=). FILE holds CSV, TSV or blank-separated columns\n"
    "with a header (V or Voltage [V|mV], I or Current [A|mA|uA], or J [A/cm2|mA/cm2]) or, without\n"
    "one, volts and amperes; Velkid's saved listing is read as it is. '-' reads standard input.\n"
    "\n"
    "  --area S          the cell area in cm^2 (default 0.5)\n"
    "  --temperature T   the temperature in K (default 300)\n"
    "  --fix NAME=VALUE  hold Jph, Rs, Rsh, Jo or n at VALUE (window units; Rs >= 0, Rsh, Jo\n"
    "                    and n > 0); a dark curve:\n"
    "                      velkid-cli fit --fix Jph=0 dark.csv\n"
    "  --joint           fit every FILE as one data set: repeated sweeps of one device, the\n"
    "                    same five parameters\n"
    "  --joint-light     fit every FILE together with Rs, Rsh, Jo and n shared and a Jph of\n"
    "                    its own for each (several light levels, dark curves among them)\n"
    "  --convention C    the file's sign convention, load (current negative under light, as\n"
    "                    Velkid) or generator (positive at short circuit); detected by default\n"
    "  --json            print one JSON object: fit, stderr, ci95 (an open end null), one_sided,\n"
    "                    noise, correlation, rms, points, curves, jph_per_curve, iterations,\n"
    "                    convention, measured, model (or error and reason)\n"
    "                      velkid-cli fit --json --area 1 iv.csv\n"
    "\n"
    "Exit status: 0 fitted, 1 the fit failed (no convergence, parameters not identifiable),\n"
    "2 bad arguments, 3 unreadable data.\n";

namespace {

// A number as a measured file's field reads (data/decimal_number.h): "+-1" is no number.
bool ReadDouble(const std::string& text, double& value) {
  return ReadDecimal(text, value) == DecimalRead::kNumber;
}

int Usage(const std::string& problem) {
  std::cerr << "velkid-cli fit: " << problem << "\n\n" << kFitUsage;
  return 2;
}

}  // namespace

int RunFitCommand(const std::vector<std::string>& args) {
  FitRequest request;
  MeasuredReadOptions read;
  bool json = false;
  std::optional<FitRequest::Joint> joint;
  std::vector<const std::string*> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue =
        arg == "--area" || arg == "--temperature" || arg == "--fix" || arg == "--convention";
    if (takesValue && i + 1 == args.size()) return Usage(arg + " needs a value");
    if (arg == "--help" || arg == "-h") {
      std::cout << kFitUsage;
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--joint" || arg == "--joint-light") {
      joint = arg == "--joint" ? FitRequest::Joint::kSameParameters : FitRequest::Joint::kOwnJph;
    } else if (arg == "--area" || arg == "--temperature") {
      double& target = arg == "--area" ? request.S : request.T;
      if (!ReadDouble(args[++i], target) || !(target > 0.0))
        return Usage(arg + " takes a positive number, not \"" + args[i] + "\"");
    } else if (arg == "--fix") {
      const std::string& assignment = args[++i];
      const std::size_t eq = assignment.find('=');
      const auto parameter =
          eq == std::string::npos ? std::nullopt : FitParameterFromName(assignment.substr(0, eq));
      double value = 0.0;
      if (!parameter) return Usage("--fix takes NAME=VALUE with NAME one of Jph Rs Rsh Jo n");
      if (!ReadDouble(assignment.substr(eq + 1), value))
        return Usage("--fix " + assignment + ": the value is not a finite number");
      if (!HeldValueInRange(*parameter, value))
        return Usage("--fix " + assignment + ": " +
                     FitRefusalText({FitRefusalKind::kHeldOutOfRange, parameter, 0, 0}));
      request.fixed[FitIndex(*parameter)] = value;
    } else if (arg == "--convention") {
      read.convention = ConventionFromName(args[++i]);
      if (!read.convention) return Usage("--convention is load or generator");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      files.push_back(&arg);
    }
  }
  if (files.empty()) return Usage("give the data file (or - for standard input)");
  if (!joint && files.size() > 1) return Usage("one data file only (or --joint FILE FILE...)");
  if (joint && files.size() < 2) return Usage("--joint and --joint-light fit two files or more");
  if (const FitRefusal refusal = RequestRefusal(request.S, request.T, request.fixed);
      refusal.kind != FitRefusalKind::kNone)
    return Usage(FitRefusalText(refusal));
  request.joint = joint.value_or(FitRequest::Joint::kSameParameters);
  read.areaCm2 = request.S;
  // Fewer points than the fit needs is a fault of the file, told with its name like the others.
  read.minimumPoints = 1;
  for (const std::optional<double>& held : request.fixed) read.minimumPoints += !held.has_value();

  // A joint fit needs the parameters' count of points in all its files together.
  if (joint) read.minimumPoints = 2;
  try {
    for (std::size_t f = 0; f < files.size(); ++f) {
      MeasuredCurve curve = ReadMeasuredCurveFile(*files[f], read);
      if (f == 0)
        request.curve = std::move(curve);
      else
        request.moreCurves.push_back(std::move(curve));
    }
  } catch (const MeasuredDataError& error) {
    const std::string text = MeasuredProblemText(error.problem());
    std::cerr << "velkid-cli fit: " << text << '\n';
    if (json) {
      JsonValue report = JsonValue::Object();
      report.Set("error", text);
      std::cout << report.Text() << '\n';
    }
    return 3;
  }
  const FitResult result = FitCurve(request);
  if (!result.Fitted())
    std::cerr << "velkid-cli fit: " << *files[0] << (files.size() > 1 ? " ..." : "") << ": "
              << FitRefusalText(result.refusal) << '\n';
  std::cout << (json ? FitJson(result).Text() + '\n' : FitTable(result));
  return result.Fitted() ? 0 : 1;
}

}  // namespace velkid
