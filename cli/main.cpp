// velkid-cli: the window's START without a window.
//
//   velkid-cli [--literal] [--reference] [--listing FILE|-] [S Jph Rs Rsh Jo n T]
//   velkid-cli batch [--literal]
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/form1_core.h"
#include "cli/batch.h"
#include "cli/cli_view.h"
#include "model/exact_solution.h"
#include "model/fast_scan.h"
#include "model/sweep.h"
#include "output/exact_table.h"
#include "output/listing.h"

namespace {

constexpr char kUsage[] =
    "usage: velkid-cli [--literal] [--reference] [--listing FILE|-] [S Jph Rs Rsh Jo n T]\n"
    "       velkid-cli batch [--literal]\n"
    "\n"
    "Computes the I-V curve of a solar cell (single-diode model) as the window's START does and\n"
    "prints the nine characteristic figures. Without parameters the window's defaults are used:\n"
    "S=0.5 cm^2, Jph=0.01 A/cm^2, Rs=10 Ohm, Rsh=50000 Ohm, Jo=1e-13 A/cm^2, n=1, T=300 K.\n"
    "\n"
    "  --listing FILE  write the point listing to FILE (as Save As does); '-' writes it to stdout\n"
    "  --literal       use the exhaustive current scan (every 1e-08 A step)\n"
    "  --reference     add a table: each figure's scan text beside the model's exact value\n"
    "                  (15 significant digits, the window's units) and their difference\n"
    "  --help          show this help\n"
    "\n"
    "batch: reads commands from stdin, one a line, fields separated by TAB:\n"
    "  start S Jph Rs Rsh Jo n T | clear | save PATH\n"
    "and prints one result line per command: WORD, the nine result texts, plotted points, listing\n"
    "lines, then one field per message box shown (error:, message:, exp:).\n"
    "\n"
    "Exit status: 0 done, 1 START or saving reported an error, 2 bad arguments.\n";

// Result rows as the window labels them: label, box, unit.
struct FigureRow {
  const char* label;
  int box;
  const char* unit;
};
constexpr FigureRow kFigureRows[] = {
    {"Voc =", 8, "[V]"},  {"Isc  =", 9, "[mA]"},  {"Pmax=", 10, "[mW]"},
    {"Vmax=", 11, "[V]"}, {"Imax =", 12, "[mA]"}, {"FF =", 13, ""},
    {"η =", 14, "[%]"},   {"Roc =", 15, "[Ω]"},   {"Rsc =", 16, "[Ω]"},
};

int Usage(const char* problem) {
  std::cerr << "velkid-cli: " << problem << "\n\n" << kUsage;
  return 2;
}

// The message that ended START (error report or refusal), without its kind; "" when none.
std::string ScanError(const velkid::CliView& view) {
  for (const std::string& box : view.boxes) {
    if (box.rfind("error:", 0) == 0) return box.substr(6);
    if (box.rfind("message:", 0) == 0) return box.substr(8);
  }
  return "";
}

void PrintReference(const velkid::Form1Core& core, const velkid::CliView& view) {
  velkid::ExactFigures exact;
  if (core.ParametersConverted()) {
    exact = velkid::ExactModel(velkid::ExactCellOf(core)).Figures();
  } else {
    for (velkid::ExactValue& value : exact.values) value.gap = velkid::ExactGap::Refused;
  }
  const auto rows =
      velkid::CompareWithScan(view.results, ScanError(view), exact, velkid::TableLanguage::English);
  std::cout << "\nexact model, 15 significant digits:\n"
            << velkid::ComparisonText(rows, velkid::TableLanguage::English);
}

int RunOnce(const std::vector<std::string>& parameters, const char* listingPath,
            velkid::ScanFunction scan, bool reference) {
  velkid::CliView view;
  velkid::Form1Core core(view);
  core.SetScan(scan);
  for (std::size_t i = 0; i < parameters.size(); ++i) view.edits[i] = parameters[i];

  core.Button1Click();
  bool failed = false;
  for (const std::string& box : view.boxes) {
    std::cerr << "velkid-cli: " << box << '\n';
    if (box.rfind("exp:", 0) != 0) failed = true;
  }
  for (const FigureRow& row : kFigureRows) {
    std::cout << row.label << ' ' << view.results[row.box - 8];
    if (*row.unit) std::cout << ' ' << row.unit;
    std::cout << '\n';
  }
  std::cout << "points: " << view.points << '\n';
  if (reference) PrintReference(core, view);

  if (listingPath != nullptr) {
    if (std::strcmp(listingPath, "-") == 0) {
      std::cout.write(view.listing.data(), static_cast<std::streamsize>(view.listing.size()));
    } else {
      view.boxes.clear();
      core.SaveAs(listingPath);
      for (const std::string& box : view.boxes) {
        std::cerr << "velkid-cli: " << box << '\n';
        failed = true;
      }
    }
  }
  std::cout.flush();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  velkid::ScanFunction scan = velkid::ScanFast;
  bool batch = !args.empty() && args[0] == "batch";
  const char* listingPath = nullptr;
  bool reference = false;
  std::vector<std::string> parameters;

  for (std::size_t i = batch ? 1 : 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--literal") {
      scan = velkid::ScanExhaustive;
    } else if (!batch && arg == "--reference") {
      reference = true;
    } else if (!batch && arg == "--listing") {
      if (++i == args.size()) return Usage("--listing needs a file name");
      listingPath = argv[i + 1];
    } else if (!batch && arg == "--") {
      parameters.insert(parameters.end(), args.begin() + i + 1, args.end());
      break;
    } else if (batch || (arg.size() > 1 && arg[0] == '-' && arg[1] == '-')) {
      return Usage(("unknown option " + arg).c_str());
    } else {
      parameters.push_back(arg);
    }
  }
  if (batch) return velkid::RunBatch(std::cin, std::cout, scan);
  if (!parameters.empty() && parameters.size() != 7)
    return Usage("give all seven parameters S Jph Rs Rsh Jo n T, or none for the defaults");
  return RunOnce(parameters, listingPath, scan, reference);
}
