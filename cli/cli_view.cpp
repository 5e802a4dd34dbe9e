/*
 * Records what is shown in public members to be read afterwards; plot and listing are cleared
 * separately, each clear emptying both members of its own pair.
 */
#include "cli/cli_view.h"

#include "output/listing.h"

namespace velkid {

CliView::CliView() {
  for (std::size_t i = 0; i < edits.size(); ++i) edits[i] = kDefaultParameterTexts[i];
}

void CliView::ClearPlot() {
  points = 0;
  plotted.clear();
}

void CliView::AddPlotPoint(double x, double y) {
  ++points;
  plotted.emplace_back(x, y);
}

void CliView::ClearListing() {
  listing.clear();
  listedPoints.clear();
}

// Stores the numbers only; the listing text grows through AppendListingLine.
void CliView::PointListed(double V, double I, const std::string& line) {
  listedPoints.push_back(ListedPoint{V, I, line});
}

void CliView::AppendListingLine(const std::string& line) { AppendPointLine(listing, line); }

}  // namespace velkid
