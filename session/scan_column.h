// The scan's side of the comparison with the exact model (output/exact_table.h), read from the
// typed result of a START: which figures this START computed, which one raised its error, which
// were not found or not reached, and, for a refusal, its reason in words.
#pragma once

#include "output/exact_table.h"
#include "session/run_result.h"

namespace velkid {

// The scan column of a START, with the result boxes as it left them.
ScanColumn ScanColumnOf(const RunResult& run, TableLanguage language);

// The scan column after CLEAR: empty, saying so.
ScanColumn ClearedScanColumn(TableLanguage language);

// Why START refused, naming the parameter: "S <= 0: S must be above 0",
// "Jph: 'x' is not a number" (a long text is cut to its first 40 characters and "...").
std::string RefusalReasonText(const Refusal& refusal, TableLanguage language);

// Where the error arose: "at FF", "in the scan at V = 0.123 V", "at I0 = Jo*S".
std::string ErrorPlaceText(const ComputationError& error, TableLanguage language);

// The exact chords through the points of the chords this START drew (none for a chord it did
// not draw, or for parameters it could not read).
ExactChords ExactChordsOf(const RunResult& run, const CellParameters& cell);

}  // namespace velkid
