// The screen of velkid-cli: the window's boxes, series and listing held as plain values, and the
// message boxes collected as texts in the order they were shown.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/form1_view.h"
#include "output/run_report.h"

namespace velkid {

class CliView : public Form1View {
 public:
  CliView();

  std::string ParameterText(int index) const override { return edits[index]; }
  void SetResultText(int box, const std::string& text) override { results[box - 8] = text; }
  void ClearPlot() override;
  void AddPlotPoint(double x, double y) override;
  void ClearListing() override;
  void AppendListingLine(const std::string& line) override;
  void PointListed(double V, double I, const std::string& line) override;
  std::string ListingText() const override { return listing; }
  void ShowErrorReport(const std::string& text) override { boxes.push_back("error:" + text); }
  void ShowMessage(const std::string& text) override { boxes.push_back("message:" + text); }
  void ShowExpOverflowReport(const std::string& text) override { boxes.push_back("exp:" + text); }

  std::array<std::string, 7> edits;                // Edit1..Edit7
  std::array<std::string, 9> results;              // Edit8..Edit16
  std::size_t points = 0;                          // points of the plotted series
  std::vector<std::pair<double, double>> plotted;  // the plotted (V, mA) in arrival order
  std::string listing;                             // the listing text, CR LF between lines
  std::vector<ListedPoint> listedPoints;           // the points of the listing as numbers
  std::vector<std::string> boxes;  // message boxes shown, "error:", "message:" or "exp:" + text
};

// The start texts of the seven parameter boxes.
inline constexpr std::array<const char*, 7> kDefaultParameterTexts = {
    "0.5", "0.01", "10", "50000", "1e-13", "1", "300"};

}  // namespace velkid
