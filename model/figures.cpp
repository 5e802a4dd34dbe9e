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

double Chord(const ChordPoint& before, const ChordPoint& after) {
  return Store((static_cast<ext>(after.V) - before.V) / (static_cast<ext>(after.I) - before.I));
}

}  // namespace

void TrackMaxPower(CellFields& f) {
  f.Vcand = f.V;
  f.Icand = f.I;
  f.Pcur = std::fabs(Store(static_cast<ext>(f.Vcand) * f.Icand));
  if (f.Pcur > f.Pmax) {
    f.Pmax = f.Pcur;
    f.Vmax = f.Vcand;
    f.Imax = f.Icand;
  }
}

void UpdatePointFigures(CellFields& f, ChordPairs& pairs, FigureTexts& texts) {
  if (-kVocWindowA <= f.I && f.I <= kVocWindowA) {
    f.Voc = f.V;
    texts.ShowFigure(ResultBox::Voc, kPatternFigure, f.Voc);
  }
  if (-kIscWindowV <= f.V && f.V <= kIscWindowV) {
    f.Isc = f.I;
    texts.ShowFigure(ResultBox::Isc, kPatternFigure, f.Isc * kMilli);
  }
  if (f.I <= 0.0 && f.Isc <= f.I) {
    TrackMaxPower(f);
    texts.ShowFigure(ResultBox::Pmax, kPatternFigure, f.Pmax * kMilli);
    texts.ShowFigure(ResultBox::Vmax, kPatternFigure, f.Vmax);
    texts.ShowFigure(ResultBox::Imax, kPatternFigure, f.Imax * kMilli);
  }

  if (-kRocWindowA < f.I && f.I < 0.0) pairs.RocBefore = {f.V, f.I, true};
  if (0.0 < f.I && f.I < kRocWindowA) pairs.RocAfter = {f.V, f.I, true};
  if (pairs.RocBefore.held && pairs.RocAfter.held) {
    f.Roc = Chord(pairs.RocBefore, pairs.RocAfter);
    texts.ShowFigure(ResultBox::Roc, kPatternFigure, f.Roc);
  }

  if (-kRscWindowV < f.V && f.V < 0.0) pairs.RscBefore = {f.V, f.I, true};
  if (0.0 < f.V && f.V < kRscWindowV) pairs.RscAfter = {f.V, f.I, true};
  if (pairs.RscBefore.held && pairs.RscAfter.held) {
    f.Rsc = Chord(pairs.RscBefore, pairs.RscAfter);
    texts.ShowFigure(ResultBox::Rsc, kPatternWideFigure, f.Rsc);
  }
}

void FinishFigures(CellFields& f, FigureTexts& texts) {
  f.FF = Store(static_cast<ext>(f.Pmax) / (Abs(static_cast<ext>(f.Isc)) * f.Voc));
  texts.ShowFigure(ResultBox::FF, kPatternWideFigure, f.FF);
  f.Pin = kIncidentPower;
  f.Eta = Store(static_cast<ext>(f.Pmax) / (static_cast<ext>(f.Pin) * f.S));
  texts.ShowFigure(ResultBox::Eta, kPatternWideFigure, f.Eta * kPercent);
}

}  // namespace velkid
