// The residuals of a fitted result: measured minus the fitted model's current at each point, a
// joint fit's curves with their own Jph, the fit's outliers flagged; the report's "residuals"
// member (only when asked for) and CSV; the residual plot's geometry.
#include "fit/fit_residuals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "model/exact/exact_solution.h"
#include "output/fit_report.h"
#include "output/residual_plot.h"

namespace velkid {
namespace {

constexpr CellParameters kCell{1.0, 0.03, 1.0, 5000.0, 1e-12, 1.3, 300.0};
constexpr double kOwnJph = 0.015;  // the second curve's, in a fit with a Jph for each curve

// Offsets put on the model's current (A): the residuals must give them back, sign included.
constexpr double kOffsets[] = {2e-5, -1e-5, 0.0, 3e-3, -4e-5};
constexpr double kVoltages[] = {-0.1, 0.2, 0.5, 0.7, 0.8};

MeasuredCurve CurveOf(const CellParameters& cell, std::size_t firstLine) {
  const ExactModel model(cell);
  MeasuredCurve curve;
  for (std::size_t i = 0; i < std::size(kVoltages); ++i)
    curve.points.push_back(
        {kVoltages[i], model.CurrentAt(kVoltages[i]).value + kOffsets[i], firstLine + i});
  return curve;
}

// A result as a joint fit with its own Jph for each curve reports it, the cell exact: the
// point with the offset 3e-3 of the first curve (line 5) flagged an outlier.
struct Fixture {
  FitRequest request;
  FitResult result;
  Fixture() {
    request.curve = CurveOf(kCell, 2);
    CellParameters dim = kCell;
    dim.Jph = kOwnJph;
    request.moreCurves.push_back(CurveOf(dim, 2));
    request.joint = FitRequest::Joint::kOwnJph;
    result.status = FitStatus::kFitted;
    result.cell = kCell;
    result.curves = 2;
    result.curveJph.resize(2);
    result.curveJph[0].value = kCell.Jph;
    result.curveJph[1].value = kOwnJph;
    result.noise.outlierLines = {5};
    result.noise.outlierCurves = {0};
  }
};

TEST(FitResiduals, MeasuredMinusModelOfEachCurvesOwnJph) {
  const Fixture f;
  const std::vector<FitResidual> residuals = FitResiduals(f.request, f.result);
  ASSERT_EQ(residuals.size(), 2 * std::size(kVoltages));
  for (std::size_t k = 0; k < residuals.size(); ++k) {
    const FitResidual& r = residuals[k];
    const std::size_t i = k % std::size(kVoltages);
    SCOPED_TRACE(k);
    EXPECT_EQ(r.curve, k / std::size(kVoltages));
    EXPECT_EQ(r.line, 2 + i);
    EXPECT_EQ(r.V, kVoltages[i]);
    ASSERT_TRUE(r.model && r.residual);
    EXPECT_EQ(*r.residual, r.I - *r.model);
    EXPECT_NEAR(*r.residual, kOffsets[i], 1e-15);
    // Only the first curve's line 5: the second curve's line 5 is no outlier.
    EXPECT_EQ(r.outlier, k == 3);
  }
}

TEST(FitResiduals, NoneForAResultNotFitted) {
  Fixture f;
  f.result.status = FitStatus::kNoConvergence;
  EXPECT_TRUE(FitResiduals(f.request, f.result).empty());
}

TEST(FitReportResiduals, MemberOnlyWhenAskedForAndLast) {
  const Fixture f;
  const std::vector<FitResidual> residuals = FitResiduals(f.request, f.result);
  const std::string plain = FitJson(f.result).Text();
  EXPECT_EQ(plain.find("residuals"), std::string::npos);
  const std::string with = FitJson(f.result, &residuals).Text();
  // The same report with one member more at its end.
  ASSERT_GT(with.size(), plain.size());
  EXPECT_EQ(with.substr(0, plain.size() - 2), plain.substr(0, plain.size() - 2));
  const std::size_t member = with.find("\"residuals\": [");
  ASSERT_NE(member, std::string::npos);
  EXPECT_GT(member, with.find("\"model\": {"));
  const std::string first =
      "{\"curve\": 1, \"line\": 2, \"V\": -0.1, \"I\": " + JsonNumber(residuals[0].I) +
      ", \"model\": " + JsonNumber(*residuals[0].model) +
      ", \"residual\": " + JsonNumber(*residuals[0].residual) + ", \"outlier\": false}";
  EXPECT_NE(with.find(first), std::string::npos) << with.substr(member, 300);
  EXPECT_NE(with.find("\"line\": 5, \"V\": 0.7"), std::string::npos);
  EXPECT_NE(with.find("\"outlier\": true}"), std::string::npos);
  EXPECT_EQ(with.find("\"outlier\": true}"), with.rfind("\"outlier\": true}"));
}

TEST(FitReportResiduals, CsvRowPerPointWithAnAbsentModelEmpty) {
  std::vector<FitResidual> residuals(2);
  residuals[0] = {0, 2, 0.5, -0.02, -0.0200001, 1e-7, false};
  residuals[1] = {1, 7, 0.25, 0.001, std::nullopt, std::nullopt, true};
  EXPECT_EQ(FitResidualCsv(residuals),
            "curve,line,V,I,model,residual,outlier\n"
            "1,2,0.5,-0.02,-0.0200001,1e-07,0\n"
            "2,7,0.25,0.001,,,1\n");
}

TEST(ResidualPlot, ZeroInTheMiddleOutlierOnTheEdgeLabelsInMilliamperes) {
  std::vector<FitResidual> residuals = {
      {0, 1, 0.0, 0.0, 0.0, 2e-5, false},                    // +0.02 mA: the largest of the fitted
      {0, 2, 0.4, 0.0, 0.0, -1e-5, false},                   // -0.01 mA
      {0, 3, 0.8, 0.0, 0.0, 1.5e-3, true},                   // an outlier far beyond
      {1, 4, 0.2, 0.0, std::nullopt, std::nullopt, false}};  // no model current: no marker
  const auto width = [](const std::string& text) { return 7.0 * text.size(); };
  const plot::ResidualPlot plot = plot::ResidualPlotFor(residuals, 300, 120, 12, width);
  EXPECT_NEAR(plot.ranges.left.maximum, 0.022, 1e-12);
  EXPECT_EQ(plot.ranges.left.minimum, -plot.ranges.left.maximum);
  EXPECT_NEAR(plot.ranges.bottom.minimum, -0.04, 1e-12);
  EXPECT_NEAR(plot.ranges.bottom.maximum, 0.84, 1e-12);
  EXPECT_LE(std::abs(2 * plot.zeroY - plot.frame.top - plot.frame.bottom), 1);
  ASSERT_EQ(plot.markers.size(), 3u);
  EXPECT_LT(plot.markers[0].at.y, plot.zeroY);  // above the zero line
  EXPECT_GT(plot.markers[1].at.y, plot.zeroY);
  EXPECT_TRUE(plot.markers[2].outlier);
  EXPECT_EQ(plot.markers[2].at.y, plot.frame.top);
  EXPECT_LT(plot.markers[0].at.x, plot.markers[1].at.x);
  EXPECT_EQ(plot.curves, 2u);
  // The labels are the residual's mA, 0 among them, no "-0".
  bool zero = false;
  for (const plot::ResidualLabel& label : plot.residualLabels) {
    if (std::stod(label.text) == 0.0) {
      EXPECT_EQ(label.text, "0.00");
    }
    zero = zero || label.text == "0.00";
  }
  EXPECT_TRUE(zero);
  EXPECT_EQ(plot::ResidualLabelText(-3e-6, 1e-6), "-3e-06");
  EXPECT_EQ(plot::ResidualLabelText(0.02, 0.01), "0.02");
}

// A long curve paints as the pixels it covers: 200,000 points on one line of a 300-pixel plot are
// at most one marker a column, the outlier among them kept apart.
TEST(ResidualPlot, PointsAtOnePixelPaintOnce) {
  std::vector<FitResidual> residuals;
  for (int i = 0; i < 200000; ++i)
    residuals.push_back({0, std::size_t(i + 2), i * 1e-5, 0.0, 0.0, i % 2 ? 1e-5 : -1e-5, false});
  residuals[1000].outlier = true;
  const auto width = [](const std::string& text) { return 7.0 * text.size(); };
  const plot::ResidualPlot plot = plot::ResidualPlotFor(residuals, 300, 120, 12, width);
  EXPECT_LE(plot.markers.size(), 2u * 301 + 1);
  EXPECT_GE(plot.markers.size(), 2u * 200);
  EXPECT_EQ(std::count_if(plot.markers.begin(), plot.markers.end(),
                          [](const plot::ResidualMarker& m) { return m.outlier; }),
            1);
}

}  // namespace
}  // namespace velkid
