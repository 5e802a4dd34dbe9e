// Reading measured curves: the layouts and units people's files have, either sign convention, and
// a clear error with file and line for everything else, in bounded time for any input.
#include "data/measured_curve.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <streambuf>
#include <vector>

#include "tests/support/row_name.h"

namespace velkid {
namespace {

MeasuredCurve Read(const std::string& text, const MeasuredReadOptions& options = {}) {
  std::istringstream in(text);
  return ReadMeasuredCurve(in, "iv.csv", options);
}

struct LayoutRow {
  const char* label;
  std::string text;
  MeasuredLayout layout;
  // The second point as read, volts and amperes in the load convention.
  double V, I;
  CurrentConvention convention;
};

class Layout : public testing::TestWithParam<LayoutRow> {};

TEST_P(Layout, ReadsThePointsInVoltsAndAmperes) {
  const LayoutRow& row = GetParam();
  const MeasuredCurve curve = Read(row.text);
  ASSERT_EQ(curve.points.size(), 3u);
  EXPECT_EQ(curve.layout, row.layout);
  EXPECT_EQ(curve.fileConvention, row.convention);
  EXPECT_TRUE(curve.conventionDetected);
  EXPECT_DOUBLE_EQ(curve.points[1].V, row.V);
  EXPECT_DOUBLE_EQ(curve.points[1].I, row.I);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Layout,
    testing::Values(
        LayoutRow{"csv with header in volts and amperes", "V,I\n0,-0.03\n0.3,-0.029\n0.6,0.001\n",
                  MeasuredLayout::kHeader, 0.3, -0.029, CurrentConvention::kLoad},
        LayoutRow{"tsv with units in brackets",
                  "Voltage [mV]\tCurrent [mA]\n0\t-30\n300\t-29\n600\t1\n", MeasuredLayout::kHeader,
                  0.3, -0.029, CurrentConvention::kLoad},
        LayoutRow{"blank separated microamperes", "v (V)  i (uA)\n0  -30\n0.3  -29\n0.6  1\n",
                  MeasuredLayout::kHeader, 0.3, -29e-6, CurrentConvention::kLoad},
        LayoutRow{"micro sign and extra columns, current first",
                  "T,I [\xC2\xB5"
                  "A],V\n25,-30,0\n25,-29,0.3\n25,1,0.6\n",
                  MeasuredLayout::kHeader, 0.3, -29e-6, CurrentConvention::kLoad},
        // J in mA/cm^2 times the default area of 0.5 cm^2.
        LayoutRow{"current density in mA/cm2", "\"V\",\"J (mA/cm^2)\"\n0,-60\n0.3,-58\n0.6,2\n",
                  MeasuredLayout::kHeader, 0.3, -0.029, CurrentConvention::kLoad},
        LayoutRow{"generator convention turned round", "V,I\n0,0.03\n0.3,0.029\n0.6,-0.001\n",
                  MeasuredLayout::kHeader, 0.3, -0.029, CurrentConvention::kGenerator},
        LayoutRow{"no header, comments and blank lines, CR LF",
                  "# sweep 1\r\n\r\n0 -0.03\r\n0.3 -0.029\r\n0.6 0.001\r\n",
                  MeasuredLayout::kPlainColumns, 0.3, -0.029, CurrentConvention::kLoad},
        LayoutRow{"byte order mark and plus signs",
                  "\xEF\xBB\xBFV,I\n+0,-3e-2\n+.3,-2.9e-2\n.6,1e-3\n", MeasuredLayout::kHeader, 0.3,
                  -0.029, CurrentConvention::kLoad},
        // Velkid's saved listing: five blanks between V and I in mA, CR LF.
        LayoutRow{"Velkid's listing in milliamperes",
                  "-0.2     -5.00304000002968\r\n0.3     -4.9\r\n0.6     1.2\r\n",
                  MeasuredLayout::kVelkidListing, 0.3, -0.0049, CurrentConvention::kLoad},
        // velkid-cli --csv: the header V,I, then volts and amperes.
        LayoutRow{"velkid-cli --csv", "V,I\n-0.2,-0.00500304000002968\n0.3,-0.0049\n0.6,0.0012\n",
                  MeasuredLayout::kHeader, 0.3, -0.0049, CurrentConvention::kLoad}),
    RowName());

TEST(MeasuredConvention, GivenConventionOverridesTheDetection) {
  MeasuredReadOptions options;
  options.convention = CurrentConvention::kGenerator;
  // A load-convention file declared as generator: the caller's word is taken.
  const MeasuredCurve curve = Read("V,I\n0,-0.03\n0.3,-0.029\n0.6,0.001\n", options);
  EXPECT_FALSE(curve.conventionDetected);
  EXPECT_EQ(curve.fileConvention, CurrentConvention::kGenerator);
  EXPECT_DOUBLE_EQ(curve.points[0].I, 0.03);
}

TEST(MeasuredConvention, AreaScalesTheCurrentDensity) {
  MeasuredReadOptions options;
  options.areaCm2 = 2.0;
  const MeasuredCurve curve = Read("V,J [A/cm2]\n0,-0.03\n0.6,0.001\n", options);
  EXPECT_TRUE(curve.currentDensity);
  EXPECT_DOUBLE_EQ(curve.points[0].I, -0.06);
}

// Any order, duplicates and a backward sweep are kept as they are, with their lines.
TEST(MeasuredOrder, PointsKeepTheFileOrderAndLines) {
  const MeasuredCurve curve = Read("V,I\n0.6,0.001\n0,-0.03\n0.6,0.001\n\n0.3,-0.029\n");
  ASSERT_EQ(curve.points.size(), 4u);
  EXPECT_EQ(curve.points[0].V, 0.6);
  EXPECT_EQ(curve.points[2].V, 0.6);
  EXPECT_EQ(curve.points[3].line, 6u);
}

struct BadRow {
  const char* label;
  std::string text;
  std::size_t line;  // 0: the file as a whole
  const char* reason;
};

class BadInput : public testing::TestWithParam<BadRow> {};

TEST_P(BadInput, IsRefusedWithFileAndLine) {
  const BadRow& row = GetParam();
  MeasuredReadOptions options;
  options.minimumPoints = 3;
  try {
    Read(row.text, options);
    ADD_FAILURE() << "read without an error";
  } catch (const MeasuredDataError& error) {
    EXPECT_EQ(error.line(), row.line) << error.what();
    EXPECT_NE(error.reason().find(row.reason), std::string::npos) << error.what();
    const std::string where =
        row.line > 0 ? "iv.csv:" + std::to_string(row.line) + ": " : std::string("iv.csv: ");
    EXPECT_EQ(std::string(error.what()).rfind(where, 0), 0u) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    testing::Values(BadRow{"not a number", "V,I\n0,-0.03\n0.3,abc\n0.6,0.001\n", 3, "not a number"},
                    BadRow{"decimal comma", "V;I\n0;-0,03\n", 1, "names no voltage column"},
                    BadRow{"NaN", "0 -0.03\n0.3 nan\n0.6 0.001\n", 2, "NaN or infinity"},
                    BadRow{"infinity", "0 -0.03\n0.3 -0.029\ninf 0.001\n", 3, "NaN or infinity"},
                    BadRow{"beyond the double range", "0 -0.03\n0.3 1e999\n0.6 0.001\n", 2,
                           "beyond the double range"},
                    BadRow{"header without current", "V,T\n0,25\n", 1, "no current column"},
                    BadRow{"unknown unit", "V [kV],I\n0,1\n", 1, "unit of column \"V [kV]\""},
                    BadRow{"missing field", "V,I\n0,-0.03\n0.3\n", 3, "1 field where 2 are needed"},
                    BadRow{"one column", "0.3\n", 1, "one column only"},
                    BadRow{"too few points", "V,I\n0,-0.03\n0.6,0.001\n", 0,
                           "2 points where at least 3"},
                    BadRow{"all voltages equal", "0.3 -0.03\n0.3 -0.02\n0.3 0.001\n", 0,
                           "all voltages are equal"},
                    BadRow{"a batch answer", "start\t0.656\t-4.999\n", 1, "batch answer"},
                    BadRow{"a line too long", "V,I\n0,-0.03\n" + std::string(5000, '1') + "\n", 3,
                           "longer than 4096 bytes"}),
    RowName());

// An endless input (a device, a pipe that never ends) ends at the size limit with an error, after
// reading no more than the limit.
class EndlessPoints : public std::streambuf {
 public:
  std::size_t served = 0;

 protected:
  int_type underflow() override {
    static char line[] = "0.5 -0.01\n0.6 0.01\n";
    setg(line, line, line + sizeof line - 1);
    served += sizeof line - 1;
    return traits_type::to_int_type(line[0]);
  }
};

TEST(MeasuredLimits, EndlessInputStopsAtTheSizeLimit) {
  EndlessPoints endless;
  std::istream in(&endless);
  try {
    ReadMeasuredCurve(in, "-");
    ADD_FAILURE() << "an endless input was read";
  } catch (const MeasuredDataError& error) {
    EXPECT_NE(error.reason().find("larger than 64 MiB"), std::string::npos) << error.what();
  }
  EXPECT_LE(endless.served, kMaxMeasuredBytes + (1u << 17));
}

TEST(MeasuredLimits, MorePointsThanTheLimitAreRefused) {
  std::string text;
  for (std::size_t i = 0; i <= kMaxMeasuredPoints; ++i) text += "1 2\n";
  try {
    Read(text);
    ADD_FAILURE() << "read without an error";
  } catch (const MeasuredDataError& error) {
    EXPECT_EQ(error.line(), kMaxMeasuredPoints + 1) << error.what();
    EXPECT_NE(error.reason().find("more than 1000000 points"), std::string::npos) << error.what();
  }
}

TEST(MeasuredLimits, MissingFileIsAnError) {
  try {
    ReadMeasuredCurveFile("/nonexistent/iv.csv");
    ADD_FAILURE();
  } catch (const MeasuredDataError& error) {
    EXPECT_STREQ(error.what(), "/nonexistent/iv.csv: cannot be opened");
  }
}

// Points handed over by a program (the Python module's arrays) pass the file's checks and get
// its convention detection.
TEST(MeasuredFromPoints, GeneratorPointsAreDetectedAndTurned) {
  const MeasuredCurve curve =
      MeasuredCurveFromPoints({{0.0, 0.03, 1}, {0.3, 0.029, 2}, {0.6, -0.001, 3}}, "arrays");
  EXPECT_TRUE(curve.conventionDetected);
  EXPECT_EQ(curve.fileConvention, CurrentConvention::kGenerator);
  ASSERT_EQ(curve.points.size(), 3u);
  EXPECT_EQ(curve.points[1].I, -0.029);
  EXPECT_EQ(curve.points[2].line, 3u);
  EXPECT_EQ(curve.source, "arrays");
}

TEST(MeasuredFromPoints, BadPointsAreRefusedWithTheirPlace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* label;
    std::vector<MeasuredPoint> points;
    std::size_t line;
    const char* reason;
  };
  const std::vector<Row> rows = {
      {"NaN voltage", {{0.0, -0.03, 1}, {nan, -0.02, 2}, {0.6, 0.0, 3}}, 2, "not a finite"},
      {"infinite current", {{0.0, -0.03, 1}, {0.3, -0.02, 2}, {0.6, -inf, 3}}, 3, "not a finite"},
      {"too few", {{0.0, -0.03, 1}, {0.3, -0.02, 2}}, 0, "2 points where at least 3"},
      {"one voltage", {{0.3, -0.03, 1}, {0.3, -0.02, 2}, {0.3, 0.0, 3}}, 0, "all voltages"},
      {"beyond the limit", std::vector<MeasuredPoint>(kMaxMeasuredPoints + 1), 0, "more than"},
  };
  MeasuredReadOptions options;
  options.minimumPoints = 3;
  for (const Row& row : rows) {
    try {
      MeasuredCurveFromPoints(row.points, "arrays", options);
      ADD_FAILURE() << row.label << ": accepted";
    } catch (const MeasuredDataError& error) {
      EXPECT_EQ(error.line(), row.line) << row.label << ": " << error.what();
      EXPECT_NE(error.reason().find(row.reason), std::string::npos)
          << row.label << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace velkid
