#include "cli/cli_view.h"

#include "output/listing.h"

namespace velkid {

CliView::CliView() {
  for (std::size_t i = 0; i < edits.size(); ++i) edits[i] = kDefaultParameterTexts[i];
}

void CliView::AppendListingLine(const std::string& line) { AppendPointLine(listing, line); }

}  // namespace velkid
