// The comparison of a START with the model's exact solution, built once for every face: the
// scan's side read from the typed result of the START (which figures it computed, which one
// raised its error, which were not found or not reached, and why it refused), and the exact
// figures and chords of the parameters it read. The faces word it with output/exact_table.h
// and solve nothing themselves.
#pragma once

#include "model/parameters/cell_fields.h"
#include "output/exact_table.h"
#include "session/run_result.h"

namespace velkid {

// The comparison of a START, given the working fields it left (Session::Fields()): every exact
// figure ExactGap::Refused when START could not read its parameters.
ExactComparison ExactComparisonOf(const RunResult& run, const CellFields& fields);

// The comparison after CLEAR: the scan column empty, saying so, and no chords; the exact
// figures stay those of the last parameters.
void ClearComparison(ExactComparison& comparison);

// The scan column of a START, with the result boxes as it left them.
ScanColumn ScanColumnOf(const RunResult& run);

// The exact chords through the points of the chords this START drew (none for a chord it did
// not draw, or for parameters it could not read).
ExactChords ExactChordsOf(const RunResult& run, const CellParameters& cell);

}  // namespace velkid
