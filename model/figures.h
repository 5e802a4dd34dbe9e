// The characteristic figures: rules that run over the stream of found points
// (UpdatePointFigures, with TrackMaxPower) and the tail of START (FinishFigures).
#pragma once

#include "model/arithmetic/fp_environment.h"
#include "model/figure.h"
#include "model/parameters/cell_fields.h"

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

// Where the rules show a figure as soon as they have set it: its field holds the new value, and
// `shown` is that value in the unit the figure is shown in (mA, mW, %) at extended precision.
class FigureSink {
 public:
  virtual ~FigureSink() = default;
  virtual void FigureSet(Figure figure, ext shown) = 0;
};

inline constexpr double kIncidentPower = 0.1;  // Pin, W/cm^2

// The field that holds a figure: Voc, Vmax in V; Isc, Imax in A; Pmax in W; FF; Eta as a
// fraction; Roc, Rsc in Ohm.
double FigureField(const CellFields& f, Figure figure);

// Runs the Voc, Isc, maximum-power, Roc and Rsc rules for the found point f.V, f.I.
// Roc and Rsc are computed (and shown) only once both pairs of the chord hold a point of this
// run. A chord whose two currents are equal divides by zero and ends START (an FpError naming
// the figure).
void UpdatePointFigures(CellFields& f, ChordPairs& pairs, FigureSink& sink);

// Keeps the point of largest |V * I|; the earlier point stays on equal power.
void TrackMaxPower(CellFields& f);

// Fill factor and efficiency after the sweep; 0 / 0 and x / 0 end START with their errors.
void FinishFigures(CellFields& f, FigureSink& sink);

}  // namespace velkid
