/*
 * Picks the message that ends a START: an error is worded by its kind and a refusal by its reason,
 * while a START with neither gives no message.
 */
#include "session/run_result.h"

#include "output/messages.h"

namespace velkid {

std::optional<EndReport> EndReportOf(const RunResult& result) {
  // Worded in the face's language (output/wording.h): the Japanese source where none is installed.
  auto word = [](const char* message) { return Word(kMessagesContext, message); };
  if (result.error) return EndReport{true, FpErrorReport(result.error->kind)};
  if (!result.refusal) return std::nullopt;
  switch (result.refusal->kind) {
    case RefusalKind::kNotANumber:
      return EndReport{
          true, ErrorReportText(FormatMessage(word(kMsgNotAFloat).c_str(), result.refusal->text))};
    case RefusalKind::kBeyondDouble:
      return EndReport{true, ErrorReportText(word(kMsgOverflow))};
    // These refusals carry no typed text to quote, so they share the plain message, shown with
    // isError false.
    case RefusalKind::kOutOfRange:
    case RefusalKind::kUndecidable:
      break;
  }
  return EndReport{false, word(kMsgCannotCompute)};
}

}  // namespace velkid
