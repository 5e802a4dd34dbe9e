// The characteristic figures: rules that run over the stream of found points
// (UpdatePointFigures, with TrackMaxPower) and the tail of START (FinishFigures).
#pragma once

#include "model/cell_fields.h"
#include "model/fp_environment.h"
#include "model/result_box.h"

namespace velkid {

// One found point (V, I) kept by a chord window of the current run.
struct ChordPoint {
  double V = 0.0;
  double I = 0.0;
  bool held = false;
};

// The four chord pairs of one START run; they begin empty at every START.
struct ChordPairs {
  ChordPoint RocBefore, RocAfter, RscBefore, RscAfter;
};

// Where the rules write their result texts: the value for a box is formatted with the pattern
// ("#0.###" or "##0.###") at extended precision.
class FigureTexts {
 public:
  virtual ~FigureTexts() = default;
  virtual void ShowFigure(ResultBox box, const char* pattern, ext value) = 0;
};

inline constexpr char kPatternFigure[] = "#0.###";
inline constexpr char kPatternWideFigure[] = "##0.###";
inline constexpr double kIncidentPower = 0.1;  // Pin, W/cm^2

// Runs the Voc, Isc, maximum-power, Roc and Rsc rules for the found point f.V, f.I.
// Roc and Rsc are computed (and shown) only once both pairs of the chord hold a point of this
// run. A chord whose two currents are equal divides by zero and ends START.
void UpdatePointFigures(CellFields& f, ChordPairs& pairs, FigureTexts& texts);

// Keeps the point of largest |V * I|; the earlier point stays on equal power.
void TrackMaxPower(CellFields& f);

// Fill factor and efficiency after the sweep; 0 / 0 and x / 0 end START with their errors.
void FinishFigures(CellFields& f, FigureTexts& texts);

}  // namespace velkid
