/*
 * Turns the typed result of a START into the scan column's outcomes, box texts and summary
 * sentence, in Japanese or English. A refusal ends the work early with its reason; otherwise each
 * figure is classified from its computed flag and the place of the error, if there was one. The
 * error's wording comes from EndReportOf and its place is added here. The exact chords are made
 * separately, from the point pairs kept in the result.
 */
#include "session/scan_column.h"

#include "model/exact/exact_chord.h"
#include "output/figure_text.h"
#include "output/utf8.h"

namespace velkid {
namespace {

constexpr std::size_t kQuotedCharacters = 40;

// At most kQuotedCharacters characters of a typed text, well-formed UTF-8 (a broken byte shows
// as U+FFFD), and "..." when it was longer.
std::string Quoted(const std::string& text) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    // Tested before the next character is read, so a text of exactly 40 characters ends the loop
    // uncut and only a 41st brings the "...".
    if (characters == kQuotedCharacters) return out + "...";
    const std::size_t length = Utf8SequenceLength(text.data() + i, text.size() - i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // One byte is skipped so that the loop advances; each broken byte counts as one character
      // towards the limit.
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// The sweep's figures are found at its points; FF and Eta follow the sweep.
bool AfterSweep(Figure figure) { return figure == Figure::FF || figure == Figure::Eta; }

// FF divides by Isc and Voc, which START does not reset: a START that found neither computes FF
// from an earlier START's. (Pmax, Vmax and Imax start from 0 at every START, and the chords from
// no points.) The names of the figures taken over, "" when none.
std::string EarlierInputs(const RunResult& run, Figure figure) {
  if (figure != Figure::FF) return std::string();
  std::string names;
  for (Figure input : {Figure::Voc, Figure::Isc})
    if (!run[input].computed)
      names += (names.empty() ? "" : ", ") + std::string(kFigureNames[FigureIndex(input)]);
  return names;
}

ScanOutcome OutcomeOf(const RunResult& run, Figure figure) {
  const std::optional<ComputationError>& error = run.error;
  // Comes before the computed test: a box written at one point of the sweep can still raise the
  // error at a later point, and the error must win.
  if (error && error->site == ErrorSite::kFigure && error->figure == figure)
    return ScanOutcome::kError;
  if (run[figure].computed)
    return EarlierInputs(run, figure).empty() ? ScanOutcome::kComputed : ScanOutcome::kFromEarlier;
  if (!error) return ScanOutcome::kNotFound;
  // The error ended START at a figure after the sweep: a sweep figure had every point.
  const bool errorAfterSweep =
      error->site == ErrorSite::kFigure && error->figure && AfterSweep(*error->figure);
  // With an error at FF and no Voc found, Voc is kNotFound because the sweep had ended, while Eta
  // falls through to kNotReached. An error in the scan itself leaves every uncomputed figure
  // kNotReached, since later points might have given it.
  if (errorAfterSweep && !AfterSweep(figure)) return ScanOutcome::kNotFound;
  return ScanOutcome::kNotReached;
}

}  // namespace

ScanColumn ScanColumnOf(const RunResult& run, TableLanguage language) {
  const bool ja = language == TableLanguage::Japanese;
  ScanColumn column;
  if (run.refusal) {
    column.empty = true;
    column.summary = (ja ? "START は計算しませんでした: " : "START computed nothing: ") +
                     RefusalReasonText(*run.refusal, language);
    return column;
  }
  for (Figure figure : kFigures) {
    ScanFigure& cell = column.figures[FigureIndex(figure)];
    cell.outcome = OutcomeOf(run, figure);
    cell.text = run[figure].text;
    // True whenever this START did not write the box, so the text beside it may be an earlier
    // START's or empty.
    cell.fromEarlierStart = !run[figure].computed;
    if (cell.outcome == ScanOutcome::kFromEarlier) cell.earlierInputs = EarlierInputs(run, figure);
  }
  // EndReportOf also words refusals, but those returned above; testing run.error keeps the
  // dereference below valid.
  if (const std::optional<EndReport> end = EndReportOf(run); end && run.error) {
    column.error = end->text;
    column.summary = (ja ? "START はエラーで終了: " : "START ended with an error: ") + end->text +
                     " (" + ErrorPlaceText(*run.error, language) + ")";
  }
  return column;
}

ScanColumn ClearedScanColumn(TableLanguage language) {
  ScanColumn column;
  column.empty = true;
  column.summary = language == TableLanguage::Japanese ? "CLEAR で結果が消去されました。"
                                                       : "CLEAR emptied the results.";
  return column;
}

std::string RefusalReasonText(const Refusal& refusal, TableLanguage language) {
  const bool ja = language == TableLanguage::Japanese;
  // Empty when the refusal names no parameter, as with the kUndecidable ones from Session::Start,
  // whose sentence does not use it.
  const std::string name =
      refusal.parameter ? kParameterNames[static_cast<int>(*refusal.parameter)] : "";
  switch (refusal.kind) {
    case RefusalKind::kNotANumber:
      return name + ": '" + Quoted(refusal.text) +
             (ja ? "' は数値ではありません" : "' is not a number");
    case RefusalKind::kBeyondDouble:
      return name + ": '" + Quoted(refusal.text) +
             (ja ? "' は倍精度の範囲外 (浮動小数点数のオーバーフロー)"
                 : "' is beyond the double range");
    case RefusalKind::kOutOfRange:
      // Rs is worded apart because 0 is allowed for it, whereas the general sentence rejects 0.
      if (refusal.parameter == Parameter::Rs)
        return ja ? "Rs < 0: Rs は 0 以上でなければなりません" : "Rs < 0: Rs must be 0 or above";
      return ja ? name + " ≦ 0: " + name + " は 0 より大きくなければなりません"
                : name + " <= 0: " + name + " must be above 0";
    case RefusalKind::kUndecidable:
      return ja ? "スキャンが最初の電流から進めないか、掃引がステップ数の上限を超える"
                : "the scan cannot advance from its first current, or the sweep would step beyond "
                  "its limit";
  }
  return std::string();
}

std::string ErrorPlaceText(const ComputationError& error, TableLanguage language) {
  const bool ja = language == TableLanguage::Japanese;
  switch (error.site) {
    case ErrorSite::kSaturationCurrent:
      return ja ? "I0 = Jo·S の計算で" : "at I0 = Jo*S";
    case ErrorSite::kScanStart:
      return ja ? "最初のスキャン電流 Istart の計算で" : "at the first scan current Istart";
    case ErrorSite::kScanStep:
      break;
    case ErrorSite::kFigure:
      if (error.figure) {
        const char* name = kFigureNames[FigureIndex(*error.figure)];
        return ja ? std::string(name) + " の計算で" : std::string("at ") + name;
      }
      // A figure error that names no figure is worded as an error in the scan, like kScanStep.
      break;
  }
  // Starts with a space so that English can put " at" before it; without a voltage the result is
  // just "in the scan".
  const std::string where =
      error.voltage ? " V = " + ExactNumberText(*error.voltage) + " V" : std::string();
  return ja ? "スキャン" + (where.empty() ? std::string() : where + " ") + "で"
            : "in the scan" + (where.empty() ? std::string() : " at" + where);
}

ExactChords ExactChordsOf(const RunResult& run, const CellParameters& cell) {
  ExactChords chords;
  // Both tests are needed: a value out of range is refused after the parameters were read, so
  // parametersRead alone would let a refused cell through to the exact model.
  if (!run.parametersRead || run.refusal) return chords;
  chords.Roc = ExactChordOf(cell, run.chords.RocBefore, run.chords.RocAfter);
  chords.Rsc = ExactChordOf(cell, run.chords.RscBefore, run.chords.RscAfter);
  return chords;
}

}  // namespace velkid
