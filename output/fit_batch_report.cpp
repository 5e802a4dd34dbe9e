/*
 * Writes the outcome of one file's fit as a table row, a CSV row or a line of JSON, each closed by
 * a newline. An outcome is unreadable, failed or fitted, and a read problem is tested first,
 * before the fit result is consulted. Table and CSV rows without a fit still fill their columns,
 * with "-" or nothing, and give the reason at the end.
 */
#include "output/fit_batch_report.h"

#include "output/fit_report.h"
#include "output/json.h"
#include "output/measured_problem_text.h"

namespace velkid {

namespace {

std::string Number(double value, int digits = 6) { return FitNumberText(value, digits); }

std::string Padded(std::string text, std::size_t width) {
  return PaddedLeft(std::move(text), width);
}

const char* StatusWord(const FitFileOutcome& outcome) {
  if (outcome.problem) return "unreadable";
  return outcome.result.Fitted() ? "fitted" : "failed";
}

// The reason of a row that has no result, with its file.
std::string Reason(const FitFileOutcome& outcome) {
  if (outcome.problem) return MeasuredProblemText(*outcome.problem);
  return outcome.file + ": " + FitRefusalText(outcome.result.refusal);
}

// Doubles a quote inside the text, as CSV wants it: a"b becomes "a""b". Commas and line breaks can
// stay as they are between the quotes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

// The table and CSV rows take 0 to mean that the estimates can be shown.
int FitFileStatus(const FitFileOutcome& outcome) {
  if (outcome.problem) return 3;
  return outcome.result.Fitted() ? 0 : 1;
}

std::string FitBatchTableHeader() {
  std::string out = "status    ";
  for (const char* name : kFitParameterNames) out += Padded(name, 13);
  return out + "    rms [A]  points  file\n";
}

std::string FitBatchTableRow(const FitFileOutcome& outcome) {
  std::string out = StatusWord(outcome);
  // Ten columns match the header's first field, and "unreadable" fills them exactly; the gap after
  // it comes from the left padding of the next cell.
  out.resize(10, ' ');
  const bool fitted = FitFileStatus(outcome) == 0;
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    out += Padded(fitted ? Number(outcome.result.estimates[k].value) : "-", 13);
  out += Padded(fitted ? Number(outcome.result.rmsA, 4) : "-", 11);
  // A failed fit still shows its number of points; only an unreadable file has none.
  out += Padded(outcome.problem ? "-" : std::to_string(outcome.result.points), 8);
  return out + "  " + (fitted ? outcome.file : Reason(outcome)) + '\n';
}

std::string FitBatchCsvHeader() {
  std::string out = "file,status";
  for (const char* name : kFitParameterNames) out += std::string(",") + name;
  for (const char* name : kFitParameterNames) out += std::string(",") + name + "_stderr";
  return out + ",rms,points,error\n";
}

std::string FitBatchCsvRow(const FitFileOutcome& outcome) {
  std::string out = Quoted(outcome.file) + ',' + StatusWord(outcome);
  const bool fitted = FitFileStatus(outcome) == 0;
  // Goes through the estimates twice, all values and then all standard errors, to match the
  // header's column order.
  for (double FitEstimate::*member : {&FitEstimate::value, &FitEstimate::standardError})
    for (const FitEstimate& e : outcome.result.estimates)
      out += ',' + (fitted ? JsonNumber(e.*member) : std::string());
  out += ',' + (fitted ? JsonNumber(outcome.result.rmsA) : std::string());
  out += ',' + (outcome.problem ? std::string() : std::to_string(outcome.result.points));
  return out + ',' + (fitted ? std::string() : Quoted(Reason(outcome))) + '\n';
}

std::string FitBatchJsonLine(const FitFileOutcome& outcome) {
  JsonValue line = JsonValue::Object();
  line.Set("file", outcome.file);
  if (outcome.problem) {
    line.Set("error", MeasuredProblemText(*outcome.problem));
  } else {
    const JsonValue report = FitJson(outcome.result);
    // Puts the members of the fit directly beside "file" instead of nesting them.
    for (const auto& [name, value] : report.ObjectMembers()) line.Set(name, value);
  }
  return line.LineText() + '\n';
}

}  // namespace velkid
