/*
 * Derives the nine figures from the points of a sweep. UpdatePointFigures takes one point at a
 * time and writes its results into CellFields, while ChordPairs carries the latest points beside
 * each axis from call to call. FinishFigures divides by the Isc and Voc found there, so it runs
 * last. Formulas are worked out in ext and rounded once, in StoreFigure.
 */
#include "model/figures.h"

#include <cmath>

#include "model/units.h"

namespace velkid {
namespace {

// The Voc window takes currents within +-0.1 mA, the Isc window voltages within +-10 uV.
constexpr double kVocWindowA = 0.0001;
constexpr double kIscWindowV = 0.00001;
// The Roc pairs take currents up to 0.5 A on either side, the Rsc pairs voltages up to 1 mV.
constexpr double kRocWindowA = 0.5;
constexpr double kRscWindowV = 0.001;
constexpr ext kPercent = kPercentScale;

// Stores the value of a figure's formula; a trapping error names the figure.
double StoreFigure(Figure figure, ext value) {
  return AtSite(
      ErrorSite::kFigure, [&] { return Store(value); }, figure);
}

double Chord(Figure figure, const ChordPoint& before, const ChordPoint& after) {
  return StoreFigure(
      figure, (static_cast<ext>(after.V) - before.V) / (static_cast<ext>(after.I) - before.I));
}

}  // namespace

double FigureField(const CellFields& f, Figure figure) {
  // Entries must follow the order of Figure, since FigureIndex picks the member.
  static constexpr double CellFields::*kFields[kFigureCount] = {
      &CellFields::Voc, &CellFields::Isc, &CellFields::Pmax, &CellFields::Vmax, &CellFields::Imax,
      &CellFields::FF,  &CellFields::Eta, &CellFields::Roc,  &CellFields::Rsc};
  return f.*kFields[FigureIndex(figure)];
}

void TrackMaxPower(CellFields& f) {
  f.Vcand = f.V;
  f.Icand = f.I;
  // The point rules pass only currents I <= 0, where a positive V gives a negative product.
  f.Pcur = std::fabs(StoreFigure(Figure::Pmax, static_cast<ext>(f.Vcand) * f.Icand));
  if (f.Pcur > f.Pmax) {
    f.Pmax = f.Pcur;
    f.Vmax = f.Vcand;
    f.Imax = f.Icand;
  }
}

void UpdatePointFigures(CellFields& f, ChordPairs& pairs, FigureSink& sink) {
  if (-kVocWindowA <= f.I && f.I <= kVocWindowA) {
    f.Voc = f.V;
    sink.FigureSet(Figure::Voc, f.Voc);
  }
  if (-kIscWindowV <= f.V && f.V <= kIscWindowV) {
    f.Isc = f.I;
    sink.FigureSet(Figure::Isc, f.Isc * kMilli);
  }
  // Comes after the Isc rule, so the point that sets Isc passes too. With Isc at -0.03 A, a
  // current of -0.02 A counts and -0.04 A does not.
  if (f.I <= 0.0 && f.Isc <= f.I) {
    TrackMaxPower(f);
    sink.FigureSet(Figure::Pmax, f.Pmax * kMilli);
    sink.FigureSet(Figure::Vmax, f.Vmax);
    sink.FigureSet(Figure::Imax, f.Imax * kMilli);
  }

  // A later point replaces the one held on its side; a zero current belongs to neither. Points
  // (0.58, -0.01) and (0.60, 0.01) give 0.02 / 0.02 = 1 Ohm.
  if (-kRocWindowA < f.I && f.I < 0.0) pairs.RocBefore = {f.V, f.I, true};
  if (0.0 < f.I && f.I < kRocWindowA) pairs.RocAfter = {f.V, f.I, true};
  if (pairs.RocBefore.held && pairs.RocAfter.held) {
    f.Roc = Chord(Figure::Roc, pairs.RocBefore, pairs.RocAfter);
    sink.FigureSet(Figure::Roc, f.Roc);
  }

  if (-kRscWindowV < f.V && f.V < 0.0) pairs.RscBefore = {f.V, f.I, true};
  if (0.0 < f.V && f.V < kRscWindowV) pairs.RscAfter = {f.V, f.I, true};
  if (pairs.RscBefore.held && pairs.RscAfter.held) {
    f.Rsc = Chord(Figure::Rsc, pairs.RscBefore, pairs.RscAfter);
    sink.FigureSet(Figure::Rsc, f.Rsc);
  }
}

void FinishFigures(CellFields& f, FigureSink& sink) {
  // Abs keeps the factor positive for a negative Isc: 0.012 / (0.03 * 0.5) = 0.8.
  f.FF = StoreFigure(Figure::FF, static_cast<ext>(f.Pmax) / (Abs(static_cast<ext>(f.Isc)) * f.Voc));
  sink.FigureSet(Figure::FF, f.FF);
  f.Pin = kIncidentPower;
  f.Eta = StoreFigure(Figure::Eta, static_cast<ext>(f.Pmax) / (static_cast<ext>(f.Pin) * f.S));
  sink.FigureSet(Figure::Eta, f.Eta * kPercent);
}

}  // namespace velkid
