// What the main window's logic needs of a screen. The Qt window and velkid-cli implement it.
// Texts are UTF-8.
#pragma once

#include <string>

namespace velkid {

class Form1View {
 public:
  virtual ~Form1View() = default;

  // Text of a parameter box: index 0..6 stands for Edit1..Edit7 (S, Jph, Rs, Rsh, Jo, n, T).
  virtual std::string ParameterText(int index) const = 0;
  // Text of a result box: box 8..16 stands for Edit8..Edit16.
  virtual void SetResultText(int box, const std::string& text) = 0;

  // The plotted series: clear it, append a point (V in volts, I in mA).
  virtual void ClearPlot() = 0;
  virtual void AddPlotPoint(double x, double y) = 0;

  // The listing: clear it, append a point line by the append rule, read its whole text with
  // CR LF between lines.
  virtual void ClearListing() = 0;
  virtual void AppendListingLine(const std::string& line) = 0;
  virtual std::string ListingText() const = 0;
  // A found point as it was listed: V in volts, the scanned current I in amperes and the line
  // just appended. Only a screen that reports the points as numbers needs it.
  virtual void PointListed(double /*V*/, double /*I*/, const std::string& /*line*/) {}

  // The application's error report (text with its "." already), the program's own message box,
  // and the run time's exp overflow report.
  virtual void ShowErrorReport(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowExpOverflowReport(const std::string& text) = 0;
};

}  // namespace velkid
