/*
 * Turns the arguments of the fit command into one request and runs it in one of two ways. A single
 * file or a joint fit is read here into one request, fitted once and printed whole. Several files,
 * or a run with --csv, go to a group of worker threads that fit each file on its own, while the
 * calling thread alone writes the rows. The workers and the writer share a list of outcomes behind
 * one mutex. The argument checks come before the first file is read, so a bad argument ends with
 * status 2 whatever the files hold.
 */
#include "cli/fit_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "data/decimal_number.h"
#include "data/measured_curve.h"
#include "fit/fit.h"
#include "model/arithmetic/thread_caches.h"
#include "output/fit_batch_report.h"
#include "output/fit_report.h"
#include "output/measured_problem_text.h"

namespace velkid {

const char kFitUsage[] =
    "usage: velkid-cli fit [--area S] [--temperature T] [--fix NAME=VALUE]...\n"
    "                      [--convention load|generator] [--json [--residuals] | --csv]\n"
    "                      FILE|-...\n"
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
    "The measured figures (local fits near V = 0, I = 0 and the maximum power point) come with\n"
    "their standard errors. Several files without --joint are fitted each on its own, on all\n"
    "cores, one row per file (a table, --csv, or --json one object a line with its \"file\"); a\n"
    "file that fails gets its reason in its row and the others go on; a progress line goes to\n"
    "standard error after a second.\n"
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
    "                    convention, measured, measured_stderr, model (or error and reason)\n"
    "                      velkid-cli fit --json --area 1 iv.csv\n"
    "  --residuals       with --json: a last member residuals, one object per point: curve,\n"
    "                    line, V, I (measured, A), model (A), residual (I - model, A), outlier\n"
    "  --csv             one CSV row per file: file, status, the values, their standard errors,\n"
    "                    rms, points, error\n"
    "                      velkid-cli fit --csv --area 1 curves/*.csv > fits.csv\n"
    "\n"
    "Exit status: 0 fitted, 1 the fit failed (no convergence, parameters not identifiable),\n"
    "2 bad arguments, 3 unreadable data; with several files fitted each on its own, the largest\n"
    "of the files' statuses.\n";

namespace {

// A number as a measured file's field reads (data/decimal_number.h): "+-1" is no number.
bool ReadDouble(const std::string& text, double& value) {
  return ReadDecimal(text, value) == DecimalRead::kNumber;
}

// Prints the problem and then the whole help to standard error, so standard output stays empty,
// and returns the status 2 for the caller to return in turn.
int Usage(const std::string& problem) {
  std::cerr << "velkid-cli fit: " << problem << "\n\n" << kFitUsage;
  return 2;
}

}  // namespace

namespace {

enum class BatchFormat { kTable, kJson, kCsv };

// One file read and fitted: never throws for bad data.
FitFileOutcome FitFile(const std::string& file, const FitRequest& request,
                       const MeasuredReadOptions& read) {
  FitFileOutcome outcome;
  outcome.file = file;
  // Each file gets its own copy of the request, because FitFiles passes the same one to all its
  // workers and the curve read here must not land in another file's fit.
  FitRequest own = request;
  try {
    own.curve = ReadMeasuredCurveFile(file, read);
  } catch (const MeasuredDataError& error) {
    // The problem is kept in the outcome and not thrown on: this runs in a worker thread, where an
    // exception leaving the thread's function would end the program.
    outcome.problem = error.problem();
    return outcome;
  }
  outcome.result = FitCurve(own);
  return outcome;
}

// Several files, each on its own, on every core; the rows come out in the files' order as soon
// as each one and those before it are done. Returns the largest of the files' statuses, or 1
// when standard output could not be written.
int FitFiles(const std::vector<std::string>& files, const FitRequest& request,
             const MeasuredReadOptions& read, BatchFormat format) {
  const std::size_t count = files.size();
  std::vector<std::optional<FitFileOutcome>> outcomes(count);
  // The next file index to hand out. fetch_add gives each index to one worker, and a worker stops
  // when it draws a number not below count: with 3 files and 2 workers the counter ends at 5.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::mutex mutex;
  std::condition_variable changed;
  // hardware_concurrency may return 0 when the number of cores is unknown, so at least one worker
  // is made, and never more than there are files: 8 cores and 3 files give 3 workers.
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), count));
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      const ThreadArithmeticCachesFreed freed;
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        // The fit runs before the lock is taken, so workers hold each other up only while an
        // outcome is stored.
        FitFileOutcome outcome = FitFile(files[i], request, read);
        std::lock_guard<std::mutex> lock(mutex);
        outcomes[i] = std::move(outcome);
        finished.fetch_add(1);
        changed.notify_all();
      }
    });

  if (format == BatchFormat::kTable) std::cout << FitBatchTableHeader();
  if (format == BatchFormat::kCsv) std::cout << FitBatchCsvHeader();
  const auto started = std::chrono::steady_clock::now();
  const bool terminal = isatty(2) != 0;
  auto lastProgress = started;
  bool progressShown = false;
  int status = 0;
  for (std::size_t written = 0; written < count;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The wait ends after 200 ms even without the outcome, so that the progress line below can
      // appear during a long fit. The outer loop keeps written below count, so the slot exists.
      changed.wait_for(lock, std::chrono::milliseconds(200),
                       [&] { return outcomes[written].has_value(); });
    }
    // Writes the outcomes that are ready without a gap and stops at the first empty slot: if files
    // 0, 1 and 3 are done, rows 0 and 1 come out and 3 waits for 2.
    for (; written < count; ++written) {
      FitFileOutcome outcome;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!outcomes[written]) break;
        // Moving the outcome out and emptying its slot frees a finished file's data before the run
        // ends. The row is then formatted and written without the lock, so that workers can go on
        // storing theirs.
        outcome = std::move(*outcomes[written]);
        outcomes[written].reset();
      }
      status = std::max(status, FitFileStatus(outcome));
      std::cout << (format == BatchFormat::kJson  ? FitBatchJsonLine(outcome)
                    : format == BatchFormat::kCsv ? FitBatchCsvRow(outcome)
                                                  : FitBatchTableRow(outcome));
    }
    // A progress line once the run has taken a second, then every second (on a terminal, over
    // itself).
    const auto now = std::chrono::steady_clock::now();
    if (now - started >= std::chrono::seconds(1) && now - lastProgress >= std::chrono::seconds(1)) {
      lastProgress = now;
      progressShown = true;
      // The count includes files finished out of order, so it can be ahead of the rows written.
      std::cerr << (terminal ? "\r" : "") << "velkid-cli fit: " << finished.load() << " of "
                << count << " files" << (terminal ? "" : "\n") << std::flush;
    }
  }
  // Every outcome has been written by now, so no fits are left to wait for. The joins must still
  // come before the return, because the threads use this function's locals by reference.
  for (std::thread& thread : threads) thread.join();
  // On a terminal the last progress line has no line end yet; it is overwritten with the full
  // count and closed.
  if (progressShown && terminal)
    std::cerr << "\rvelkid-cli fit: " << count << " of " << count << " files\n";
  std::cout.flush();
  // A stream keeps its failed state, so this one check after the flush covers the header and all
  // the rows. A status of 3 stays 3, and 0 becomes 1.
  if (!std::cout) {
    std::cerr << "velkid-cli fit: cannot write the results to standard output\n";
    return std::max(status, 1);
  }
  return status;
}

}  // namespace

int RunFitCommand(const std::vector<std::string>& args) {
  FitRequest request;
  MeasuredReadOptions read;
  bool json = false, csv = false, residuals = false;
  std::optional<FitRequest::Joint> joint;
  std::vector<const std::string*> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue =
        arg == "--area" || arg == "--temperature" || arg == "--fix" || arg == "--convention";
    // Checked once for the four options that take a value, so their branches can read args[++i]
    // without a bounds test of their own.
    if (takesValue && i + 1 == args.size()) return Usage(arg + " needs a value");
    if (arg == "--help" || arg == "-h") {
      std::cout << kFitUsage;
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--residuals") {
      residuals = true;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "--joint" || arg == "--joint-light") {
      joint = arg == "--joint" ? FitRequest::Joint::kSameParameters : FitRequest::Joint::kOwnJph;
    } else if (arg == "--area" || arg == "--temperature") {
      double& target = arg == "--area" ? request.S : request.T;
      // The negated comparison refuses a NaN as well, which target <= 0.0 would let through.
      if (!ReadDouble(args[++i], target) || !(target > 0.0))
        return Usage(arg + " takes a positive number, not \"" + args[i] + "\"");
    } else if (arg == "--fix") {
      const std::string& assignment = args[++i];
      // Split at the first '=': "Rs=0.5" gives the name Rs and the text 0.5. Without an '=' there
      // is no parameter, and the message is the same as for an unknown name.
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
      // A second --fix of the same parameter replaces the first value.
      request.fixed[FitIndex(*parameter)] = value;
    } else if (arg == "--convention") {
      read.convention = ConventionFromName(args[++i]);
      if (!read.convention) return Usage("--convention is load or generator");
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and goes on to the files as standard input; a longer argument with a
      // leading dash that matched nothing above ends here.
      return Usage("unknown option " + arg);
    } else {
      files.push_back(&arg);
    }
  }
  if (files.empty()) return Usage("give the data file (or - for standard input)");
  if (json && csv) return Usage("--json or --csv, not both");
  if (residuals && !json) return Usage("--residuals goes with --json");
  if (residuals && !joint && files.size() > 1)
    return Usage("--residuals goes with one file or a joint fit, not one row per file");
  if (joint && csv) return Usage("--csv writes one row per file: not with --joint");
  if (joint && files.size() < 2) return Usage("--joint and --joint-light fit two files or more");
  // Done after the loop because it needs the final area, temperature and held values, in whatever
  // order the options came.
  if (const FitRefusal refusal = RequestRefusal(request.S, request.T, request.fixed);
      refusal.kind != FitRefusalKind::kNone)
    return Usage(FitRefusalText(refusal));
  request.joint = joint.value_or(FitRequest::Joint::kSameParameters);
  read.areaCm2 = request.S;
  // Fewer points than the fit needs is a fault of the file, told with its name like the others.
  read.minimumPoints = 1;
  // With all five parameters free this asks for 1 + 5 = 6 points, with Jph held for 1 + 4 = 5.
  for (const std::optional<double>& held : request.fixed) read.minimumPoints += !held.has_value();

  // One file with --csv also goes this way, to get the header and its row; one file with --json
  // stays below and gets the full object.
  if (!joint && (files.size() > 1 || csv)) {
    std::vector<std::string> names;
    for (const std::string* file : files) names.push_back(*file);
    return FitFiles(names, request, read,
                    json  ? BatchFormat::kJson
                    : csv ? BatchFormat::kCsv
                          : BatchFormat::kTable);
  }
  // A joint fit needs the parameters' count of points in all its files together.
  if (joint) read.minimumPoints = 2;
  try {
    // The first unreadable file ends the command with status 3 before anything is fitted, unlike
    // in FitFiles, where the other files go on.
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
    // With --json the reason also goes to standard output, so a program reading there still finds
    // an object.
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
  if (json) {
    // Without --residuals FitJson gets a null pointer, not an empty list.
    const std::vector<FitResidual> points =
        residuals ? FitResiduals(request, result) : std::vector<FitResidual>{};
    std::cout << FitJson(result, residuals ? &points : nullptr).Text() << '\n';
  } else {
    std::cout << FitTable(result);
  }
  return result.Fitted() ? 0 : 1;
}

}  // namespace velkid
