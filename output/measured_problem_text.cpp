/*
 * Turns one problem record of the reader into a single English phrase. MeasuredProblemReason
 * chooses the wording by kind, and MeasuredProblemText puts the source and line before it, so the
 * reasons start in lower case and end without a full stop. The record's count field changes
 * meaning with the kind: milliseconds, bytes, points, fields or a line number.
 */
#include "output/measured_problem_text.h"

#include <system_error>

namespace velkid {

namespace {

// Starts with its own ": " so that a caller can append it directly; an error number of 0 adds
// nothing, and the sentence then ends at "cannot be opened".
std::string SystemReason(int errorNumber) {
  return errorNumber == 0 ? std::string()
                          : ": " + std::error_code(errorNumber, std::generic_category()).message();
}

std::string InField(const MeasuredProblem& problem) {
  return " in field " + std::to_string(problem.field) + ": \"" + problem.text + "\"";
}

// Only 1 takes the singular, so zero reads "0 points".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string MeasuredProblemReason(const MeasuredProblem& problem) {
  switch (problem.kind) {
    case MeasuredProblemKind::kCannotOpen:
      return "cannot be opened" + SystemReason(problem.errorNumber);
    case MeasuredProblemKind::kNotRegularFile:
      return "is not a regular file (a folder, a named pipe or a device)";
    case MeasuredProblemKind::kCannotRead:
      return "cannot be read" + SystemReason(problem.errorNumber);
    case MeasuredProblemKind::kStalled:
      return "gave no data for " + std::to_string(problem.count) +
             " ms; it is not a file that can be read to its end (a pipe without a writer, a "
             "device?)";
    case MeasuredProblemKind::kCancelled:
      return "the reading was cancelled";
    case MeasuredProblemKind::kTooLarge:
      // The shift divides bytes by 2^20 and rounds down: a count of 67108864 is shown as 64 MiB.
      return "larger than " + std::to_string(problem.count >> 20) +
             " MiB, the most a measured curve may take";
    case MeasuredProblemKind::kNotText:
      return "holds zero bytes: not a text file in UTF-8 or UTF-16";
    case MeasuredProblemKind::kBadUtf16:
      return "UTF-16 text of an odd length or with a lone surrogate";
    case MeasuredProblemKind::kLineTooLong:
      // The count is the limit that was passed, not the length of the line found.
      return "a line longer than " + std::to_string(problem.count) + " bytes";
    case MeasuredProblemKind::kBatchAnswer:
      return "a velkid-cli batch answer holds the counts of the points, not the points; save the "
             "listing and read that";
    case MeasuredProblemKind::kNotANumber:
      return "not a number" + InField(problem);
    case MeasuredProblemKind::kNotFinite:
      return "NaN or infinity" + InField(problem);
    case MeasuredProblemKind::kOutOfRange:
      return "a number beyond the double range" + InField(problem);
    case MeasuredProblemKind::kScaledOutOfRange:
      return "a value beyond the double range after scaling";
    case MeasuredProblemKind::kOneColumn:
      return "one column only; a curve needs a voltage and a current";
    case MeasuredProblemKind::kUnknownUnit:
      // Here the text is quoted as a column's name, not as the content of a numbered field, so
      // InField is not used.
      return "the unit of column \"" + problem.text +
             "\" is none of V, mV; A, mA, uA; A/cm2, mA/cm2 (m is milli, M would be mega)";
    case MeasuredProblemKind::kNoVoltageColumn:
      return "the header names no voltage column (V or Voltage)";
    case MeasuredProblemKind::kNoCurrentColumn:
      return "the header names no current column (I, Current or J)";
    case MeasuredProblemKind::kTooFewFields:
      // The count is what was found and needed is the minimum: 1 and 2 give "1 field where 2 are
      // needed".
      return Count(problem.count, "field", "fields") + " where " + std::to_string(problem.needed) +
             " are needed";
    case MeasuredProblemKind::kAmbiguousListing:
      // The count is a line number here: the line that looks like a listing, set against "this
      // line", which MeasuredProblemText names through problem.line.
      return "line " + std::to_string(problem.count) +
             " has the shape of Velkid's listing (currents in mA) and this line has not: "
             "milliamperes or amperes? Add a header naming the units, as \"V [V],I [mA]\"";
    case MeasuredProblemKind::kTooManyPoints:
      return "more than " + std::to_string(problem.count) + " points";
    case MeasuredProblemKind::kTooFewPoints:
      return Count(problem.count, "point", "points") + " where at least " +
             std::to_string(problem.needed) + " are needed";
    case MeasuredProblemKind::kEqualVoltages:
      return "all voltages are equal; a curve needs two or more";
    case MeasuredProblemKind::kNotFiniteValue:
      return "a value that is not a finite number";
  }
  // Reached only by a kind without a case above. The switch has no default label, so a compiler
  // that checks enum switches can point out a newly added kind that has no wording yet.
  return "cannot be read";
}

std::string MeasuredProblemText(const MeasuredProblem& problem) {
  std::string where = problem.source;
  if (problem.line > 0) where += ":" + std::to_string(problem.line);
  return where + ": " + MeasuredProblemReason(problem);
}

}  // namespace velkid
