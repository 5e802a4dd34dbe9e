#include "session/exact_comparison.h"

#include "model/exact/exact_chord.h"
#include "model/exact/exact_solution.h"
#include "model/parameters/cell_parameters.h"

namespace velkid {
namespace {

// The sweep's figures are found at its points; FF and Eta follow the sweep.
bool AfterSweep(Figure figure) { return figure == Figure::FF || figure == Figure::Eta; }

// FF divides by Isc and Voc, which START does not reset: a START that found neither computes FF
// from an earlier START's. (Pmax, Vmax and Imax start from 0 at every START, and the chords from
// no points.) The figures taken over, none when none.
std::vector<Figure> EarlierInputs(const RunResult& run, Figure figure) {
  std::vector<Figure> inputs;
  if (figure != Figure::FF) return inputs;
  for (Figure input : {Figure::Voc, Figure::Isc})
    if (!run[input].computed) inputs.push_back(input);
  return inputs;
}

ScanOutcome OutcomeOf(const RunResult& run, Figure figure) {
  const std::optional<ComputationError>& error = run.error;
  if (error && error->site == ErrorSite::kFigure && error->figure == figure)
    return ScanOutcome::kError;
  if (run[figure].computed)
    return EarlierInputs(run, figure).empty() ? ScanOutcome::kComputed : ScanOutcome::kFromEarlier;
  if (!error) return ScanOutcome::kNotFound;
  // The error ended START at a figure after the sweep: a sweep figure had every point.
  const bool errorAfterSweep =
      error->site == ErrorSite::kFigure && error->figure && AfterSweep(*error->figure);
  if (errorAfterSweep && !AfterSweep(figure)) return ScanOutcome::kNotFound;
  return ScanOutcome::kNotReached;
}

}  // namespace

ScanColumn ScanColumnOf(const RunResult& run) {
  ScanColumn column;
  if (run.refusal) {
    column.refusal = run.refusal;
    return column;
  }
  for (Figure figure : kFigures) {
    ScanFigure& cell = column.figures[FigureIndex(figure)];
    cell.outcome = OutcomeOf(run, figure);
    cell.text = run[figure].text;
    cell.fromEarlierStart = !run[figure].computed;
    if (cell.outcome == ScanOutcome::kFromEarlier) cell.earlierInputs = EarlierInputs(run, figure);
  }
  column.error = run.error;
  return column;
}

ExactChords ExactChordsOf(const RunResult& run, const CellParameters& cell) {
  ExactChords chords;
  if (!run.parametersRead || run.refusal) return chords;
  chords.Roc = ExactChordOf(cell, run.chords.RocBefore, run.chords.RocAfter);
  chords.Rsc = ExactChordOf(cell, run.chords.RscBefore, run.chords.RscAfter);
  return chords;
}

ExactComparison ExactComparisonOf(const RunResult& run, const CellFields& fields) {
  ExactComparison comparison;
  comparison.scan = ScanColumnOf(run);
  if (run.parametersRead) {
    const CellParameters cell = ParametersOf(fields);
    comparison.cell = cell;
    comparison.exact = ExactModel(cell).Figures();
    comparison.chords = ExactChordsOf(run, cell);
    comparison.chordPoints = run.chords;
  } else {
    for (ExactValue& value : comparison.exact.values) value.gap = ExactGap::Refused;
  }
  return comparison;
}

void ClearComparison(ExactComparison& comparison) {
  comparison.scan = ScanColumn();
  comparison.scan.cleared = true;
  comparison.chords = {};
  comparison.chordPoints = {};
}

}  // namespace velkid
