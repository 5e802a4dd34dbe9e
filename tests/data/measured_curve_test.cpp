// Reading measured curves: the layouts and units people's files have, either sign convention, and
// a clear error with file and line for everything else, in bounded time for any input.
#include "data/measured_curve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "output/measured_problem_text.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

MeasuredCurve Read(const std::string& text, const MeasuredReadOptions& options = {}) {
  std::istringstream in(text);
  return ReadMeasuredCurve(in, "iv.csv", options);
}

// ASCII text in UTF-16, with or without its byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : ascii) {
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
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
        // The same listing after an editor or git turned CR LF into LF, or into CR alone.
        LayoutRow{"Velkid's listing with LF line ends",
                  "-0.2     -5.00304000002968\n0.3     -4.9\n0.6     1.2\n",
                  MeasuredLayout::kVelkidListing, 0.3, -0.0049, CurrentConvention::kLoad},
        LayoutRow{"Velkid's listing with CR line ends",
                  "-0.2     -5.00304000002968\r0.3     -4.9\r0.6     1.2",
                  MeasuredLayout::kVelkidListing, 0.3, -0.0049, CurrentConvention::kLoad},
        // Four blanks are not the listing's shape: volts and amperes.
        LayoutRow{"four blanks are plain columns",
                  "-0.2    -0.005\n0.3    -0.0049\n0.6    0.0012\n", MeasuredLayout::kPlainColumns,
                  0.3, -0.0049, CurrentConvention::kLoad},
        LayoutRow{"UTF-16 little endian with its mark",
                  Utf16("V,I [mA]\n0,-3\n0.3,-2\n0.6,1\n", false, true), MeasuredLayout::kHeader,
                  0.3, -0.002, CurrentConvention::kLoad},
        LayoutRow{"UTF-16 big endian without a mark",
                  Utf16("V,I\r\n0,-3\r\n0.3,-2\r\n0.6,1\r\n", true, false), MeasuredLayout::kHeader,
                  0.3, -2.0, CurrentConvention::kLoad},
        // Units: the prefix exactly as written, the base letter in either case.
        LayoutRow{"lower-case unit letters", "v (mv),i (ma)\n0,-3\n300,-2\n600,1\n",
                  MeasuredLayout::kHeader, 0.3, -0.002, CurrentConvention::kLoad},
        LayoutRow{"Greek mu and A/cm^2",
                  "V,J [\xCE\xBC"
                  "A/cm\xC2\xB2]\n0,-3\n0.3,-2\n0.6,1\n",
                  MeasuredLayout::kHeader, 0.3, -1e-6, CurrentConvention::kLoad},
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
  MeasuredProblemKind kind;
  std::size_t line;    // 0: the file as a whole
  const char* reason;  // part of the English text
};

class BadInput : public testing::TestWithParam<BadRow> {};

TEST_P(BadInput, IsRefusedWithItsKindFileAndLine) {
  const BadRow& row = GetParam();
  MeasuredReadOptions options;
  options.minimumPoints = 3;
  try {
    Read(row.text, options);
    ADD_FAILURE() << "read without an error";
  } catch (const MeasuredDataError& error) {
    const std::string text = MeasuredProblemText(error.problem());
    EXPECT_EQ(error.problem().kind, row.kind) << text;
    EXPECT_EQ(error.line(), row.line) << text;
    EXPECT_EQ(error.problem().source, "iv.csv");
    EXPECT_NE(text.find(row.reason), std::string::npos) << text;
    const std::string where =
        row.line > 0 ? "iv.csv:" + std::to_string(row.line) + ": " : std::string("iv.csv: ");
    EXPECT_EQ(text.rfind(where, 0), 0u) << text;
  }
}

using K = MeasuredProblemKind;
INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    testing::Values(
        BadRow{"not a number", "V,I\n0,-0.03\n0.3,abc\n0.6,0.001\n", K::kNotANumber, 3,
               "not a number in field 2: \"abc\""},
        BadRow{"two signs", "V,I\n0,-0.03\n0.3,+-0.005\n0.6,0.001\n", K::kNotANumber, 3,
               "\"+-0.005\""},
        BadRow{"decimal comma", "V;I\n0;-0,03\n", K::kNoVoltageColumn, 1,
               "names no voltage column"},
        BadRow{"NaN", "0 -0.03\n0.3 nan\n0.6 0.001\n", K::kNotFinite, 2, "NaN or infinity"},
        BadRow{"infinity", "0 -0.03\n0.3 -0.029\nInfinity 0.001\n", K::kNotFinite, 3,
               "NaN or infinity"},
        BadRow{"beyond the double range", "0 -0.03\n0.3 1e999\n0.6 0.001\n", K::kOutOfRange, 2,
               "beyond the double range"},
        // 400 digits times 1e-5 is 10^395: beyond the range, not an underflow to 0.
        BadRow{"a long mantissa beyond the range",
               "0 -0.03\n0.3 " + std::string(400, '9') + "e-5\n0.6 0.001\n", K::kOutOfRange, 2,
               "beyond the double range"},
        BadRow{"an upper-case exponent beyond the range", "0 -0.03\n0.3 1E+400\n0.6 0.001\n",
               K::kOutOfRange, 2, "beyond the double range"},
        BadRow{"header without current", "V,T\n0,25\n", K::kNoCurrentColumn, 1,
               "no current column"},
        BadRow{"unknown unit", "V [kV],I\n0,1\n", K::kUnknownUnit, 1, "unit of column \"V [kV]\""},
        // M is mega: never read as milli.
        BadRow{"mega volts", "V [MV],I [mA]\n0,1\n", K::kUnknownUnit, 1, "\"V [MV]\""},
        BadRow{"mega amperes", "V [mV],I [MA]\n0,1\n", K::kUnknownUnit, 1, "\"I [MA]\""},
        BadRow{"mega amperes per cm2", "V,J (MA/cm2)\n0,1\n", K::kUnknownUnit, 1, "J (MA/cm2)"},
        BadRow{"a density without its area", "V,J (mA)\n0,1\n", K::kUnknownUnit, 1, "J (mA)"},
        BadRow{"missing field", "V,I\n0,-0.03\n0.3\n", K::kTooFewFields, 3,
               "1 field where 2 are needed"},
        BadRow{"one column", "0.3\n", K::kOneColumn, 1, "one column only"},
        BadRow{"too few points", "V,I\n0,-0.03\n0.6,0.001\n", K::kTooFewPoints, 0,
               "2 points where at least 3"},
        BadRow{"all voltages equal", "0.3 -0.03\n0.3 -0.02\n0.3 0.001\n", K::kEqualVoltages, 0,
               "all voltages are equal"},
        BadRow{"a batch answer", "start\t0.656\t-4.999\n", K::kBatchAnswer, 1, "batch answer"},
        BadRow{"a line too long", "V,I\n0,-0.03\n" + std::string(5000, '1') + "\n", K::kLineTooLong,
               3, "longer than 4096 bytes"},
        // A listing's first line, then a line of another shape: mA or A, the file does not say.
        BadRow{"a listing with a line of another shape", "0     -5.0\n0.3     -4.9\n0.6  1.2\n",
               K::kAmbiguousListing, 3, "line 1 has the shape of Velkid's listing"},
        BadRow{"zero bytes", std::string("V,I\n0,-1\n\0\0\0\0", 13), K::kNotText, 0,
               "not a text file"},
        BadRow{"UTF-16 of an odd length", std::string("\xFF\xFEV\0,\0I", 7), K::kBadUtf16, 0,
               "UTF-16"}),
    RowName());

// Number texts read one way whatever their case or length: the values as read.
struct NumberRow {
  const char* label;
  std::string text;
  double value;
};

class NumberText : public testing::TestWithParam<NumberRow> {};

TEST_P(NumberText, ReadsOneWay) {
  const NumberRow& row = GetParam();
  MeasuredReadOptions options;
  options.convention = CurrentConvention::kLoad;
  const MeasuredCurve curve = Read("V,I\n0," + row.text + "\n1,0\n", options);
  ASSERT_EQ(curve.points.size(), 2u);
  EXPECT_EQ(curve.points[0].I, row.value);
  EXPECT_EQ(std::signbit(curve.points[0].I), std::signbit(row.value));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberText,
    testing::Values(NumberRow{"lower-case underflow", "-1e-400", -0.0},
                    NumberRow{"upper-case underflow", "-1E-400", -0.0},
                    NumberRow{"long fraction underflow", "-0." + std::string(400, '0') + "1", -0.0},
                    NumberRow{"subnormal", "-4.9E-324", -4.9e-324},
                    // A 400-digit mantissa times 1e-399: 1.
                    NumberRow{"long mantissa in range", "-1" + std::string(399, '0') + "e-399",
                              -1.0},
                    NumberRow{"plus sign", "+.5", 0.5},
                    NumberRow{"upper-case exponent", "-2.5E-3", -0.0025},
                    NumberRow{"huge negative exponent text", "-1e-99999999999999999999", -0.0}),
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
    EXPECT_EQ(error.problem().kind, MeasuredProblemKind::kTooLarge);
    EXPECT_NE(MeasuredProblemText(error.problem()).find("larger than 64 MiB"), std::string::npos);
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
    EXPECT_EQ(error.line(), kMaxMeasuredPoints + 1);
    EXPECT_EQ(MeasuredProblemText(error.problem()), "iv.csv:1000001: more than 1000000 points");
  }
}

TEST(MeasuredLimits, MissingFileIsAnError) {
  try {
    ReadMeasuredCurveFile("/nonexistent/iv.csv");
    ADD_FAILURE();
  } catch (const MeasuredDataError& error) {
    EXPECT_EQ(error.problem().kind, MeasuredProblemKind::kCannotOpen);
    EXPECT_EQ(error.problem().errorNumber, ENOENT);
    EXPECT_EQ(MeasuredProblemText(error.problem()),
              "/nonexistent/iv.csv: cannot be opened: No such file or directory");
  }
}

// Files that are not what they seem: the reason says why, and nothing waits for ever.
class MeasuredFileTest : public testing::Test {
 protected:
  void SetUp() override {
    fifo_ = testing::TempDir() + "velkid_fifo_" + std::to_string(getpid());
    unlink(fifo_.c_str());
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override { unlink(fifo_.c_str()); }

  MeasuredProblem ProblemOf(const std::string& path, const MeasuredReadOptions& options) {
    try {
      ReadMeasuredCurveFile(path, options);
    } catch (const MeasuredDataError& error) {
      return error.problem();
    }
    ADD_FAILURE() << path << " read";
    return {};
  }

  std::string fifo_;
};

TEST_F(MeasuredFileTest, AFolderSaysWhyItCannotBeRead) {
  const MeasuredProblem problem = ProblemOf(testing::TempDir(), {});
  EXPECT_EQ(problem.kind, MeasuredProblemKind::kCannotRead);
  EXPECT_EQ(problem.errorNumber, EISDIR);
}

// A named pipe without a writer, and one whose writer never writes (as a device like /proc/kmsg
// whose read blocks): refused once the stall has passed.
TEST_F(MeasuredFileTest, ASilentSourceIsRefusedAfterTheStall) {
  MeasuredReadOptions options;
  options.stall = std::chrono::milliseconds(200);
  EXPECT_EQ(ProblemOf(fifo_, options).kind, MeasuredProblemKind::kStalled);
  const int writer = open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const MeasuredProblem problem = ProblemOf(fifo_, options);
  close(writer);
  EXPECT_EQ(problem.kind, MeasuredProblemKind::kStalled);
  EXPECT_EQ(problem.count, 200u);
}

TEST_F(MeasuredFileTest, ACancelEndsAWaitingRead) {
  const int writer = open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::atomic<bool> cancel{false};
  MeasuredReadOptions options;
  options.stall = std::chrono::seconds(3);
  options.cancel = &cancel;
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  const MeasuredProblem problem = ProblemOf(fifo_, options);
  canceller.join();
  close(writer);
  EXPECT_EQ(problem.kind, MeasuredProblemKind::kCancelled);
}

// A pipe that does give its points (a shell's process substitution) reads as a file does.
TEST_F(MeasuredFileTest, APipeWithDataIsRead) {
  std::thread writer([this] {
    std::ofstream out(fifo_);
    out << "V,I\n0,-0.03\n";
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out << "0.6,0.001\n";
  });
  const MeasuredCurve curve = ReadMeasuredCurveFile(fifo_);
  writer.join();
  EXPECT_EQ(curve.points.size(), 2u);
}

// Standard input is read until its writer closes it, however long the writer pauses (a program
// piping a measurement): the stall that refuses a silent file does not apply to it.
TEST_F(MeasuredFileTest, StandardInputWaitsForItsWriter) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int savedInput = dup(0);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(dup2(ends[0], 0), 0);
  close(ends[0]);
  std::thread writer([&ends] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string text = "V,I\n0,-0.03\n0.6,0.001\n";
    EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
  });
  MeasuredReadOptions options;
  options.stall = std::chrono::milliseconds(50);
  std::size_t points = 0;
  try {
    points = ReadMeasuredCurveFile("-", options).points.size();
  } catch (const MeasuredDataError& error) {
    ADD_FAILURE() << "standard input refused: kind " << static_cast<int>(error.problem().kind);
  }
  writer.join();
  dup2(savedInput, 0);
  close(savedInput);
  EXPECT_EQ(points, 2u);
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
    MeasuredProblemKind kind;
  };
  const std::vector<Row> rows = {
      {"NaN voltage", {{0.0, -0.03, 1}, {nan, -0.02, 2}, {0.6, 0.0, 3}}, 2, K::kNotFiniteValue},
      {"infinite current",
       {{0.0, -0.03, 1}, {0.3, -0.02, 2}, {0.6, -inf, 3}},
       3,
       K::kNotFiniteValue},
      {"too few", {{0.0, -0.03, 1}, {0.3, -0.02, 2}}, 0, K::kTooFewPoints},
      {"one voltage", {{0.3, -0.03, 1}, {0.3, -0.02, 2}, {0.3, 0.0, 3}}, 0, K::kEqualVoltages},
      {"beyond the limit", std::vector<MeasuredPoint>(kMaxMeasuredPoints + 1), 0,
       K::kTooManyPoints},
  };
  MeasuredReadOptions options;
  options.minimumPoints = 3;
  for (const Row& row : rows) {
    try {
      MeasuredCurveFromPoints(row.points, "arrays", options);
      ADD_FAILURE() << row.label << ": accepted";
    } catch (const MeasuredDataError& error) {
      EXPECT_EQ(error.line(), row.line) << row.label;
      EXPECT_EQ(error.problem().kind, row.kind) << row.label;
    }
  }
}

}  // namespace
}  // namespace velkid
