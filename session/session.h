// The session behind every face: the UI-free START, CLEAR and Save As of the window, and what
// they leave on show. It owns the window's working fields (the 26 doubles of CellFields, all zero
// at creation) and the state of the display a command leaves: the nine result texts, the plotted
// points and the listing as START wrote it. A face gives the parameter texts, gets a RunResult
// back and, if it shows the run as it goes, follows it through a RunObserver.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/parameters/cell_fields.h"
#include "model/scan/scanner.h"
#include "session/run_result.h"

namespace velkid {

// The seven parameter texts of START: S, Jph, Rs, Rsh, Jo, n, T (UTF-8).
using ParameterTexts = std::array<std::string, kParameterCount>;

// What a face that shows a START while it runs is told, in the order it happens. The window
// follows it so that a modal box shown during the sweep sees the curve as far as it has come.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The plot and the listing were emptied for this START (its parameters were read).
  virtual void CurveCleared() {}
  // A found point was plotted (V in volts, the current in mA).
  virtual void PointPlotted(double /*V*/, double /*plotmA*/) {}
  // A figure's box got a new text.
  virtual void FigureShown(Figure /*figure*/, const std::string& /*text*/) {}
  // The found point's line was appended to the listing.
  virtual void PointListed(const std::string& /*line*/) {}
  // A scan step met the exp overflow threshold: the report is shown now, once per START.
  virtual void ExpOverflowReported() {}
};

// How a Save As ended.
struct SaveResult {
  bool saved = false;
  std::string errorReport;  // when not saved: the error report's text, with its "."
};

class Session {
 public:
  explicit Session(ScanMethod method = ScanMethod::kFast);
  explicit Session(std::unique_ptr<Scanner> scanner);
  ~Session();

  // START: reads the seven texts, validates, sweeps and computes the figures. What it changed
  // before an error or a refusal stays changed, as the result says.
  RunResult Start(const ParameterTexts& texts, RunObserver* observer = nullptr);
  // CLEAR: empties the plot, the nine result texts and the listing; no field changes.
  void Clear();
  // Save As once a name is chosen: remembers the name, then writes the listing text (the one
  // given, e.g. as the user edited it, else the listing START wrote) to the file atomically.
  // The name is taken by value: a caller done with it moves it in (one copy of a long name).
  SaveResult SaveListing(std::string fileName);
  SaveResult SaveListing(std::string fileName, std::string_view listingText);

  // The working fields as the last command left them (a failing step's stores included).
  const CellFields& Fields() const { return fields_; }
  // The name chosen in the last Save As.
  const std::string& FileName() const { return fileName_; }
  // The nine result boxes as the last command left them.
  const std::array<FigureResult, kFigureCount>& Figures() const { return figures_; }
  // The plotted points of the last START that read its parameters (none after CLEAR).
  std::size_t PlottedPoints() const { return plotted_; }
  // The listing as START wrote it, CR LF between lines ("" after CLEAR).
  const std::string& ListingText() const { return listing_; }

 private:
  class Run;

  CellFields fields_;
  std::string fileName_;
  std::unique_ptr<Scanner> scanner_;
  std::array<FigureResult, kFigureCount> figures_;
  std::size_t plotted_ = 0;
  std::string listing_;
};

}  // namespace velkid
