// velkid-cli fit over several files, each fitted on its own: one row per file in a table, a
// CSV, or JSON Lines (one FitJson object a line, with its "file"). No Qt here.
#pragma once

#include <optional>
#include <string>

#include "data/measured_curve.h"
#include "fit/fit.h"

namespace velkid {

// One file's outcome: unreadable (problem), or read and fitted or not (result).
struct FitFileOutcome {
  std::string file;
  std::optional<MeasuredProblem> problem;
  FitResult result;
};

// The file's exit status as velkid-cli fit gives it for one file: 0 fitted, 1 the fit failed,
// 3 unreadable data.
int FitFileStatus(const FitFileOutcome& outcome);

// The table: a header line, then one line per file:
//   status       Jph        Rs       Rsh        Jo         n   rms [A]  points  file
//   fitted      0.03       0.5      1000     1e-12       1.3  1.06e-08     200  iv.csv
//   unreadable     -         -         -         -         -         -       -  bad.csv:3: ...
// (a failed row gives its file and reason in the last column).
std::string FitBatchTableHeader();
std::string FitBatchTableRow(const FitFileOutcome& outcome);

// The CSV: file, status, the five values, their standard errors, rms, points, error; the file
// and the error quoted.
std::string FitBatchCsvHeader();
std::string FitBatchCsvRow(const FitFileOutcome& outcome);

// One line of JSON: {"file": ..., then FitJson's members}, or {"file": ..., "error": ...}.
std::string FitBatchJsonLine(const FitFileOutcome& outcome);

}  // namespace velkid
