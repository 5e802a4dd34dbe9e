#include "session/run_result.h"

#include "output/messages.h"

namespace velkid {

std::optional<EndReport> EndReportOf(const RunResult& result) {
  if (result.error) return EndReport{true, ErrorReportText(FpErrorMessage(result.error->kind))};
  if (!result.refusal) return std::nullopt;
  switch (result.refusal->kind) {
    case RefusalKind::kNotANumber:
      return EndReport{true, ErrorReportText(FormatMessage(kMsgNotAFloat, result.refusal->text))};
    case RefusalKind::kBeyondDouble:
      return EndReport{true, ErrorReportText(kMsgOverflow)};
    case RefusalKind::kOutOfRange:
    case RefusalKind::kUndecidable:
      break;
  }
  return EndReport{false, kMsgCannotCompute};
}

}  // namespace velkid
