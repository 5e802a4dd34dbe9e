// The session's side of opening and fitting a measured curve: S and T read as START reads them,
// a bad file as a value with its line, the markers in mA, the fitted texts that START reads back,
// and a cancel that ends even a fit that would fail.
#include "session/measured_fit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "model/parameters/str_to_float.h"

namespace velkid {
namespace {

struct ConditionsCase {
  const char* name;
  const char* S;
  const char* T;
  bool accepted;
  Parameter refused;  // when not accepted
};

class FitConditionsTest : public testing::TestWithParam<ConditionsCase> {};

TEST_P(FitConditionsTest, AreaAndTemperatureReadAsStartReadsThem) {
  const ConditionsCase& c = GetParam();
  ParameterTexts texts = {c.S, "not looked at", "", "", "", "", c.T};
  const FitConditionsRead read = ReadFitConditions(texts);
  ASSERT_EQ(read.conditions.has_value(), c.accepted);
  ASSERT_EQ(read.refusal.has_value(), !c.accepted);
  if (c.accepted) {
    EXPECT_EQ(read.conditions->S, static_cast<double>(StrToFloat(c.S)));
    EXPECT_EQ(read.conditions->T, static_cast<double>(StrToFloat(c.T)));
  } else {
    EXPECT_EQ(read.refusal->parameter, c.refused);
    EXPECT_EQ(read.refusal->text, c.refused == Parameter::S ? c.S : c.T);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FitConditionsTest,
    testing::Values(ConditionsCase{"Defaults", "0.5", "300", true, Parameter::S},
                    ConditionsCase{"BlanksAndExponent", " 2.5e1 ", "3E2", true, Parameter::S},
                    ConditionsCase{"SNotANumber", "abc", "300", false, Parameter::S},
                    ConditionsCase{"SZero", "0", "300", false, Parameter::S},
                    ConditionsCase{"SNegative", "-1", "300", false, Parameter::S},
                    ConditionsCase{"TBeyondDouble", "0.5", "1e400", false, Parameter::T},
                    ConditionsCase{"TEmpty", "0.5", "", false, Parameter::T}),
    [](const auto& info) { return std::string(info.param.name); });

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(OpenMeasuredFileTest, BadFileIsAValueWithItsLine) {
  const std::string path = WriteFile("bad_line.csv", "V,I\n0,-0.005\n0.1,x\n");
  const MeasuredOpenResult opened = OpenMeasuredFile(path, 0.5);
  EXPECT_FALSE(opened.Read());
  EXPECT_EQ(opened.file, path);
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_EQ(opened.problem->line, 3u);
  EXPECT_EQ(opened.problem->kind, MeasuredProblemKind::kNotANumber);
  EXPECT_EQ(opened.problem->field, 2u);
  EXPECT_EQ(opened.problem->text, "x");
}

// A folder, like a named pipe or a device, is no file of points: refused before it is opened.
TEST(OpenMeasuredFileTest, OnlyARegularFileIsRead) {
  const MeasuredOpenResult opened = OpenMeasuredFile(testing::TempDir(), 0.5);
  EXPECT_FALSE(opened.Read());
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_EQ(opened.problem->kind, MeasuredProblemKind::kNotRegularFile);
}

TEST(OpenMeasuredFileTest, CurrentDensityTakesTheAreaAndMarkersAreInMilliamperes) {
  const std::string path = WriteFile(
      "density.csv", "V,J [mA/cm2]\n0,-10\n0.1,-10\n0.2,-9.9\n0.3,-9.8\n0.5,-8\n0.6,-2\n0.65,1\n");
  const MeasuredOpenResult opened = OpenMeasuredFile(path, 2.0);
  ASSERT_TRUE(opened.Read());
  const auto markers = MeasuredPlotPoints(*opened.curve);
  ASSERT_EQ(markers.size(), 7u);
  EXPECT_DOUBLE_EQ(markers[0].x, 0.0);
  EXPECT_DOUBLE_EQ(markers[0].y, -20.0);  // -10 mA/cm^2 over 2 cm^2
  EXPECT_DOUBLE_EQ(markers[6].y, 2.0);
}

TEST(OpenMeasuredFileTest, NoMorePointsThanParametersDoesNotRead) {
  const std::string path =
      WriteFile("five.csv", "V,I\n0,-0.005\n0.1,-0.005\n0.2,-0.005\n0.4,-0.004\n0.6,0.001\n");
  const MeasuredOpenResult opened = OpenMeasuredFile(path, 0.5);
  EXPECT_FALSE(opened.Read());
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_EQ(opened.problem->kind, MeasuredProblemKind::kTooFewPoints);
  EXPECT_EQ(opened.problem->line, 0u);
}

// The window's キャンセル reaches the read: a set flag ends it before a byte is taken, as it ends
// a read that waits on a device.
TEST(OpenMeasuredFileTest, ACancelledReadIsAProblemOfItsOwn) {
  const std::string path = WriteFile("cancelled.csv",
                                     "V,I\n0,-0.005\n0.1,-0.005\n0.2,-0.005\n"
                                     "0.4,-0.004\n0.5,-0.002\n0.6,0.001\n");
  std::atomic<bool> cancel{true};
  const MeasuredOpenResult opened = OpenMeasuredFile(path, 0.5, &cancel);
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_EQ(opened.problem->kind, MeasuredProblemKind::kCancelled);
  cancel = false;
  EXPECT_TRUE(OpenMeasuredFile(path, 0.5, &cancel).Read());
}

// The model's own curve, fitted: the seven texts read back by START's reading give the cell.
TEST(FittedTextsTest, StartReadsBackTheFittedCell) {
  const CellParameters cell{0.5, 0.01, 10.0, 50000.0, 1e-13, 1.0, 300.0};
  const ExactModel model(cell);
  MeasuredCurve curve;
  for (int k = 0; k < 50; ++k) {
    const double V = -0.2 + 0.02 * k;
    curve.points.push_back({V, model.CurrentAt(V).value, static_cast<std::size_t>(k + 2)});
  }
  FitConditions conditions;
  conditions.S = 0.5;
  conditions.T = 300.0;
  const FitResult result = FitMeasuredCurve(curve, conditions, nullptr);
  ASSERT_TRUE(result.Fitted()) << static_cast<int>(result.refusal.kind);
  const ParameterTexts texts = FittedParameterTexts(result);
  const auto values = cell.Values();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const double read = static_cast<double>(StrToFloat(texts[i]));
    EXPECT_NEAR(read, values[i], 1e-6 * values[i]) << i << ": " << texts[i];
    // 15 significant digits: the text is the fitted value to within its 15th digit.
    EXPECT_NEAR(read, result.cell.Values()[i], 1e-14 * std::abs(values[i])) << texts[i];
  }
}

// A cancel set before the fit ends it as cancelled, even for a curve whose start search finds
// nothing (a straight line, no diode) and that would otherwise fail as not identifiable.
TEST(FitCancelTest, CancelledBeforeTheStartSearchIsCancelled) {
  MeasuredCurve line;
  for (int k = 0; k < 40; ++k)
    line.points.push_back({0.02 * k, -0.005 + 0.02 * k / 1000, static_cast<std::size_t>(k + 2)});
  EXPECT_EQ(FitMeasuredCurve(line, FitConditions{}, nullptr).status, FitStatus::kNotIdentifiable);
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(FitMeasuredCurve(line, FitConditions{}, &cancel).status, FitStatus::kCancelled);
}

}  // namespace
}  // namespace velkid
