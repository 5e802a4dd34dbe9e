/*
 * Builds one JSON object from the exact figures, the chords and the scan's record. A single lambda
 * writes a number or null under each name and collects the reasons on the side, first for the nine
 * figures, then for the two chords. The reasons and the scan states are attached last, as nested
 * objects.
 */
#include "output/exact_json.h"

#include "output/figure_text.h"

namespace velkid {
namespace {

const char* ScanStateText(const ScanColumn& scan, const ScanFigure& figure) {
  // Empty() holds after a refusal and after CLEAR; one word then stands for every figure, whatever
  // its outcome field says.
  if (scan.Empty()) return "refused";
  switch (figure.outcome) {
    case ScanOutcome::kComputed:
      return "computed";
    case ScanOutcome::kFromEarlier:
      return "from an earlier START";
    case ScanOutcome::kNotFound:
      return "not found";
    case ScanOutcome::kError:
      return "error";
    case ScanOutcome::kNotReached:
      return "not reached";
  }
  return "not found";
}

}  // namespace

JsonValue ExactJson(const ExactFigures& exact, const ExactChords& chords, const ScanColumn& scan) {
  JsonValue member = JsonValue::Object();
  JsonValue why = JsonValue::Object();
  bool anyMissing = false;
  // The index picks the unit's scale, so a chord is passed with the index of its own figure. A
  // reason given by the caller wins over the text of the gap, and neither is read when the value
  // exists.
  auto set = [&](const std::string& name, std::size_t figure, const ExactValue& value,
                 const char* reason) {
    if (value.exists()) {
      member.Set(name, InWindowUnits(figure, value.value));
      return;
    }
    member.Set(name, nullptr);
    why.Set(name, reason != nullptr ? std::string(reason)
                                    : ExactGapText(value.gap, TableLanguage::English));
    anyMissing = true;
  };
  for (std::size_t i = 0; i < kExactFigureCount; ++i)
    set(kFigureNames[i], i, exact.values[i], nullptr);
  // Without a chord of the scan there is none to solve: for parameters without the figure itself
  // (refused ones among them) for the figure's reason, else because the scan drew none.
  for (Figure figure : {Figure::Roc, Figure::Rsc}) {
    const std::size_t i = FigureIndex(figure);
    const std::optional<ExactValue>& chord = figure == Figure::Roc ? chords.Roc : chords.Rsc;
    const std::string name = std::string(kFigureNames[i]) + "Chord";
    if (chord)
      set(name, i, *chord, nullptr);
    else if (!exact.values[i].exists())
      set(name, i, exact.values[i], nullptr);
    else
      set(name, i, {0.0, ExactGap::OutOfRange}, "the scan drew no chord");
  }
  // When every value exists the member is left out, not written as an empty object.
  if (anyMissing) member.Set("why", std::move(why));
  JsonValue states = JsonValue::Object();
  for (std::size_t i = 0; i < kFigureCount; ++i)
    states.Set(kFigureNames[i], ScanStateText(scan, scan.figures[i]));
  member.Set("scanState", std::move(states));
  return member;
}

}  // namespace velkid
