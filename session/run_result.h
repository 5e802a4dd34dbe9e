// What one START did, as a value: whether the parameters were refused and why, whether an error
// ended it and where, the exp overflow reports, the nine figures (this START's and those left from
// an earlier one) and the found points. Every face (the window, velkid-cli and its batch protocol)
// renders it in its own texts; none reads another's texts to learn what happened.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/figure.h"
#include "model/figures.h"
#include "model/scan/run.h"
#include "model/scan/run_outcome.h"

namespace velkid {

// One figure's result box after START.
struct FigureResult {
  std::string text;             // what the box shows ("" once CLEAR emptied it)
  std::optional<double> value;  // the field the text was made from (figures.h FigureField), in
                                // V, A, W, 1, a fraction or Ohm; none where the box is empty
  bool computed = false;        // this START wrote the box; else it was left from an earlier one
};

// A found point: the sweep voltage, the scanned current, the current the plot takes (mA) and its
// listing line ("" for a point plotted but not listed: an error ended START at its figures).
struct RunPoint {
  double V;       // V
  double I;       // A
  double plotmA;  // I * 1000 at extended precision, stored
  std::string line;
};

struct RunResult {
  // The seven values were read (the plot and the listing were cleared for this START's points).
  // False only when a text was refused as not a number or beyond the double range: then the
  // earlier curve and listing stay as they were.
  bool parametersRead = false;
  std::optional<Refusal> refusal;
  std::optional<ComputationError> error;
  int expOverflowReports = 0;  // reports shown; the window shows at most one per START
  std::array<FigureResult, kFigureCount> figures;
  std::vector<RunPoint> points;  // plotted, in the order found
  std::size_t listedPoints = 0;  // of them, those that reached the listing
  // The points the Roc and Rsc chords ran through when START ended (held only where this START
  // found one): the chord of a box this START wrote is the one through these.
  ChordPairs chords;

  bool Completed() const { return !refusal && !error; }
  const FigureResult& operator[](Figure figure) const { return figures[FigureIndex(figure)]; }
};

// The message box that ends a START, as the window shows it: the error report (its text with the
// "." already) or the program's plain message. None for a START that completed.
struct EndReport {
  bool isError;  // the error report; else the plain message
  std::string text;
};
std::optional<EndReport> EndReportOf(const RunResult& result);

}  // namespace velkid
