// velkid-cli: the window's START without a window.
//
//   velkid-cli [--literal] [--listing FILE|-] [--json | --csv] [--reference]
//              [--plot FILE.png|FILE.svg|FILE.jpg|... [--size WxH] [--log-current]]
//              [S Jph Rs Rsh Jo n T]
//   velkid-cli batch [--literal]
//   velkid-cli fit [--area S] [--temperature T] [--fix NAME=VALUE]... [--json] FILE|-
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "cli/fit_command.h"
#include "cli/literal_progress.h"
#include "cli/plot_drawing.h"
#include "model/parameters/separators.h"
#include "model/scan/scanner.h"
#include "output/atomic_file.h"
#include "output/chart_image_format.h"
#include "output/exact_json.h"
#include "output/exact_table.h"
#include "output/listing.h"
#include "output/messages.h"
#include "output/parameter_units.h"
#include "output/plot_geometry.h"
#include "output/plot_request.h"
#include "output/run_report.h"
#include "output/window_texts.h"
#include "session/exact_comparison.h"
#include "session/session.h"

namespace {

// The help, around the paragraph of the window's defaults that UsageText() writes.
constexpr char kUsageHead[] =
    "usage: velkid-cli [--literal] [--listing FILE|-] [--json | --csv] [--reference]\n"
    "                  [--plot FILE.png|FILE.svg|FILE.jpg|... [--size WxH] [--log-current]]\n"
    "                  [S Jph Rs Rsh Jo n T]\n"
    "       velkid-cli batch [--literal]\n"
    "       velkid-cli fit [--area S] [--temperature T] [--fix NAME=VALUE]... [--json] FILE|-\n"
    "\n"
    "Computes the I-V curve of a solar cell (single-diode model) as the window's START does and\n"
    "prints the nine characteristic figures. Without parameters the window's defaults are used:\n";
constexpr char kUsageTail[] =
    "\n"
    "  --listing FILE  write the point listing to FILE (as Save As does); '-' writes it to stdout\n"
    "                    velkid-cli --listing iv.txt\n"
    "  --json          print one JSON object instead: \"scan\" with the nine figure texts by name\n"
    "                  (Voc Isc Pmax Vmax Imax FF Eta Roc Rsc) and \"error\", \"message\" or "
    "\"exp\"\n"
    "                  when START showed one; \"points\" with V (V), I (A) and the listing line\n"
    "                  of every point\n"
    "                    velkid-cli --json 1 0.03 0.5 1e4 1e-12 1.2 300\n"
    "  --csv           print the points instead, as CSV: the header V,I, then volts and amperes\n"
    "                    velkid-cli --csv > iv.csv\n"
    "  --plot FILE     draw the chart as the window shows it after START into FILE: a PNG,\n"
    "                  JPEG or other picture Qt writes, or an SVG drawing (texts stay text),\n"
    "                  chosen by the extension\n"
    "                    velkid-cli --plot iv.png\n"
    "  --size WxH      size of the --plot picture in pixels, 100 to 4096 each (default\n"
    "                  345x321, the window's chart)\n"
    "                    velkid-cli --plot iv.svg --size 800x600 0.5 0.02 10 50000 1e-13 1 300\n"
    "  --log-current   draw |I| of the --plot picture on a logarithmic current axis whose\n"
    "                  decades fit the curve, as the window shows it on that axis\n"
    "                    velkid-cli --plot dark.png --log-current 0.5 0 10 50000 1e-13 1 300\n"
    "  --reference     add the model's exact figures: in the human mode a table of each\n"
    "                  figure's scan text, its exact value (15 significant digits, the window's\n"
    "                  units) and, for a figure this START computed, the difference, absolute\n"
    "                  and relative; Roc and Rsc as the exact chord through the scan's two\n"
    "                  points and as the slope; with --json the member \"exact\": the nine\n"
    "                  names, RocChord and RscChord as numbers in the window's units, or null\n"
    "                  with the reason in \"why\", and how START came to each text in\n"
    "                  \"scanState\"\n"
    "                    velkid-cli --reference 243 0.04 0.005 50 1e-13 1 300\n"
    "  --literal       use the exhaustive current scan (every 1e-08 A step): the same digits,\n"
    "                  but it can take hours or days (Jo = -1e-13: 3 minutes with S=0.5, days\n"
    "                  with S=243). After a second it writes its progress to stderr (steps\n"
    "                  done, the estimated total, the time left); Ctrl-C (SIGINT) stops it,\n"
    "                  writes nothing and ends by SIGINT (status 130)\n"
    "                    velkid-cli --literal --json\n"
    "  --help          show this help\n"
    "\n"
    "batch: reads commands from stdin, one a line, fields separated by TAB:\n"
    "  start S Jph Rs Rsh Jo n T | clear | save PATH\n"
    "and prints one result line per command: WORD, the nine result texts, plotted points, listing\n"
    "lines, then one field per message box shown (error:, message:, exp:).\n"
    "    printf 'start\\t0.5\\t0.01\\t10\\t50000\\t1e-13\\t1\\t300\\n' | velkid-cli batch\n"
    "\n"
    "fit: fits Jph, Rs, Rsh, Jo and n to a measured curve (velkid-cli fit --help).\n"
    "    velkid-cli fit --area 1 --json iv.csv\n"
    "\n"
    "Exit status: 0 done, 1 START or saving reported an error (or output could not be written),\n"
    "2 bad arguments, 3 with --json or --csv: START refused the parameters (a text that is not\n"
    "a number or beyond the double range, a value out of range, or a curve it cannot decide;\n"
    "with neither option this is status 1).\n";

static_assert(velkid::kParameterUnitTable.size() == velkid::kStartTexts.size());

// The help with the window's defaults written from its start texts:
// "S=0.5 cm^2, Jph=0.01 A/cm^2, Rs=10 Ohm, Rsh=50000 Ohm, Jo=1e-13 A/cm^2, n=1, T=300 K."
std::string UsageText() {
  std::string text = kUsageHead;
  for (std::size_t i = 0; i < velkid::kParameterUnitTable.size(); ++i) {
    const std::string_view unit = velkid::kParameterUnitTable[i].ascii;
    text += velkid::kParameterNames[i];
    text += '=';
    text += velkid::kStartTexts[i];
    if (!unit.empty()) text += " " + std::string(unit);
    text += i + 1 < velkid::kParameterUnitTable.size() ? ", " : ".\n";
  }
  return text + kUsageTail;
}

enum class Format { kHuman, kJson, kCsv };

// Standard output is flushed and closed before the exit, and a failed write or close (a full
// disk, a closed pipe) is reported: otherwise the figures or the listing would be lost unseen.
int FinishOutput(int status) {
  errno = 0;
  bool failed = !std::cout.flush();
  int error = errno;
  // The close tries once more what is still buffered; its reason serves when the first failure
  // left none.
  if (std::fclose(stdout) != 0) failed = true, error = error != 0 ? error : errno;
  if (!failed) return status;
  std::cerr << "velkid-cli: cannot write the standard output: "
            << (error != 0 ? std::strerror(error) : "write error") << '\n';
  return status == 0 ? 1 : status;
}

int Usage(const char* problem) {
  std::cerr << "velkid-cli: " << problem << "\n\n" << UsageText();
  return 2;
}

// Writes the text to standard output and pushes it out; false when the system refused it (a
// full disk, a closed pipe).
bool WriteStdout(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
  return std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// The picture of --plot: the chart control's size unless --size says otherwise.
using velkid::kMaxPlotSide;
using velkid::kMinPlotSide;

struct Options {
  velkid::ScanMethod method = velkid::ScanMethod::kFast;
  bool reference = false;
  const char* listingPath = nullptr;
  const char* plotPath = nullptr;
  velkid::ChartImageFormat plotFormat = velkid::ChartImageFormat::kPng;
  int plotWidth = velkid::plot::kDesignWidth;
  int plotHeight = velkid::plot::kDesignHeight;
  bool plotLogCurrent = false;
  Format format = Format::kHuman;
  std::vector<std::string> parameters;
};

// "WxH" with both sides whole numbers of pixels within the limits.
bool ParsePlotSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  const char* end = text.data() + text.size();
  auto [afterWidth, widthError] = std::from_chars(text.data(), end, w);
  if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return false;
  auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, h);
  if (heightError != std::errc() || afterHeight != end) return false;
  if (w < kMinPlotSide || w > kMaxPlotSide || h < kMinPlotSide || h > kMaxPlotSide) return false;
  width = w;
  height = h;
  return true;
}

// Draws the chart of the run as the window's chart would show it and saves it. The drawing
// program (plot_drawing.h) paints it off screen; the file is written here, as Save As writes the
// listing, with the same messages.
bool SavePlot(const Options& options, const velkid::RunResult& run) {
  velkid::PlotRequest request;
  request.format = options.plotFormat;
  request.width = options.plotWidth;
  request.height = options.plotHeight;
  request.logCurrent = options.plotLogCurrent;
  for (const velkid::RunPoint& point : run.points)
    request.points.emplace_back(point.V, point.plotmA);
  const velkid::PlotDrawing drawing = velkid::DrawPlot(request);
  if (drawing.outcome == velkid::PlotDrawing::Outcome::kFailed) {
    std::cerr << "velkid-cli: --plot: " << drawing.problem << '\n';
    return false;
  }
  try {
    if (drawing.outcome == velkid::PlotDrawing::Outcome::kNotDrawn)
      throw velkid::Error(velkid::kMsgWriteError);
    velkid::WriteFileAtomically(options.plotPath, drawing.picture);
  } catch (const velkid::Error& error) {
    std::cerr << "velkid-cli: error:" << velkid::ErrorReportText(error.message()) << '\n';
    return false;
  }
  return true;
}

int RunOnce(const Options& options) {
  velkid::ParameterTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i)
    texts[i] = options.parameters.empty() ? velkid::kStartTexts[i] : options.parameters[i];

  // --literal can step for hours: it tells its progress on standard error, against the total of
  // steps that the fast scan's points imply, and ends cleanly on SIGINT.
  const bool literal = options.method == velkid::ScanMethod::kExhaustive;
  velkid::LiteralProgress progress(
      std::cerr, literal ? velkid::ExhaustiveStepsOf(texts) : std::optional<std::int64_t>());
  velkid::Session session(literal
                              ? std::make_unique<velkid::ExhaustiveScanner>(INT64_MAX, &progress)
                              : velkid::MakeScanner(options.method));
  const velkid::RunResult run = [&] {
    std::optional<velkid::InterruptEndsRun> interruptible;
    if (literal) interruptible.emplace();
    return session.Start(texts);
  }();
  for (const std::string& box : velkid::StartBoxes(run)) std::cerr << "velkid-cli: " << box << '\n';
  const std::optional<velkid::EndReport> end = velkid::EndReportOf(run);

  bool failed = !run.Completed();
  if (options.listingPath != nullptr && std::strcmp(options.listingPath, "-") != 0) {
    const velkid::SaveResult saved = session.SaveListing(options.listingPath);
    if (!saved.saved) {
      std::cerr << "velkid-cli: error:" << saved.errorReport << '\n';
      failed = true;
    }
  }

  if (options.plotPath != nullptr && !SavePlot(options, run)) failed = true;

  std::vector<velkid::ListedPoint> listed;
  for (std::size_t i = 0; i < run.listedPoints; ++i)
    listed.push_back({run.points[i].V, run.points[i].I, run.points[i].line});
  std::string out;
  if (options.format == Format::kJson) {
    velkid::RunBoxes boxes;
    if (run.expOverflowReports > 0) boxes.expReport = velkid::kMsgExpOverflow;
    if (end) (end->isError ? boxes.error : boxes.message) = end->text;
    std::array<std::string, velkid::kFigureCount> figures;
    for (std::size_t i = 0; i < figures.size(); ++i) figures[i] = run.figures[i].text;
    velkid::JsonValue report = velkid::RunJson(figures, boxes, listed);
    if (options.reference) {
      const velkid::ExactComparison reference = velkid::ExactComparisonOf(run, session.Fields());
      report.Set("exact", velkid::ExactJson(reference.exact, reference.chords, reference.scan));
    }
    out = report.Text() + '\n';
  } else if (options.format == Format::kCsv) {
    out = velkid::PointsCsv(listed);
  } else {
    // The result rows as the window labels them: label, text, unit.
    for (velkid::Figure figure : velkid::kFigures) {
      const velkid::ResultLabel& row = velkid::ResultLabelOf(figure);
      out += row.label;
      out += ' ' + run[figure].text;
      if (*row.unit) out += ' ' + std::string(row.unit);
      out += '\n';
    }
    out += "points: " + std::to_string(run.points.size()) + '\n';
    if (options.reference) {
      constexpr velkid::TableLanguage kEnglish = velkid::TableLanguage::English;
      const velkid::ExactComparison reference = velkid::ExactComparisonOf(run, session.Fields());
      out += "\nexact model, 15 significant digits:\n";
      if (const std::string summary = velkid::ScanSummaryText(reference.scan, kEnglish);
          !summary.empty())
        out += summary + '\n';
      out += velkid::ComparisonText(
          velkid::CompareWithScan(reference.scan, reference.exact, reference.chords, kEnglish),
          kEnglish);
      if (const std::string chords = velkid::ChordPointsText(reference.chordPoints, kEnglish);
          !chords.empty() && !reference.scan.Empty())
        out += chords + '\n';
    }
    if (options.listingPath != nullptr && std::strcmp(options.listingPath, "-") == 0)
      out += session.ListingText();
  }
  // A failed write is reported once, by FinishOutput.
  if (!WriteStdout(out)) return 1;
  // Programs learn a refusal apart from an error; the human mode keeps its one status for both.
  if (run.refusal && options.format != Format::kHuman) return 3;
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) must make a write fail with the write-error message, not end
  // the program with SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
  // Scripts write the arguments and the batch lines and read the figures: the decimal point in
  // every region, as the Python module does. (The window follows the region's separator.)
  velkid::SetCurrentSeparators(velkid::Separators{});
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "fit")
    return FinishOutput(velkid::RunFitCommand({args.begin() + 1, args.end()}));
  bool batch = !args.empty() && args[0] == "batch";
  Options options;
  bool sizeGiven = false;

  for (std::size_t i = batch ? 1 : 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << UsageText();
      return FinishOutput(0);
    } else if (arg == "--literal") {
      options.method = velkid::ScanMethod::kExhaustive;
    } else if (!batch && arg == "--reference") {
      options.reference = true;
    } else if (!batch && arg == "--listing") {
      if (++i == args.size()) return Usage("--listing needs a file name");
      options.listingPath = argv[i + 1];
    } else if (!batch && arg == "--plot") {
      if (++i == args.size()) return Usage("--plot needs a file name ending in .png or .svg");
      const auto format = velkid::ChartImageFormatOf(args[i]);
      if (!format)
        return Usage(
            "--plot needs a file name with the picture format's extension (.png, .svg, .jpg, ...)");
      options.plotPath = argv[i + 1];
      options.plotFormat = *format;
    } else if (!batch && arg == "--size") {
      if (++i == args.size() || !ParsePlotSize(args[i], options.plotWidth, options.plotHeight))
        return Usage("--size takes WxH in pixels, each from 100 to 4096 (345x321 by default)");
      sizeGiven = true;
    } else if (!batch && arg == "--log-current") {
      options.plotLogCurrent = true;
    } else if (!batch && (arg == "--json" || arg == "--csv")) {
      const Format format = arg == "--json" ? Format::kJson : Format::kCsv;
      if (options.format != Format::kHuman && options.format != format)
        return Usage("--json and --csv exclude each other");
      options.format = format;
    } else if (!batch && arg == "--") {
      options.parameters.insert(options.parameters.end(), args.begin() + i + 1, args.end());
      break;
    } else if (batch || (arg.size() > 1 && arg[0] == '-' && arg[1] == '-')) {
      return Usage(("unknown option " + arg).c_str());
    } else {
      options.parameters.push_back(arg);
    }
  }
  if (batch) return FinishOutput(velkid::RunBatch(std::cin, std::cout, options.method));
  if (!options.parameters.empty() && options.parameters.size() != 7)
    return Usage("give all seven parameters S Jph Rs Rsh Jo n T, or none for the defaults");
  if (sizeGiven && options.plotPath == nullptr) return Usage("--size goes with --plot");
  if (options.plotLogCurrent && options.plotPath == nullptr)
    return Usage("--log-current goes with --plot");
  if (options.format != Format::kHuman && options.listingPath != nullptr &&
      std::strcmp(options.listingPath, "-") == 0)
    return Usage("--listing - and --json or --csv would share standard output");
  if (options.reference && options.format == Format::kCsv)
    return Usage("--reference goes with the human mode or --json, not with --csv");
  return FinishOutput(RunOnce(options));
}
