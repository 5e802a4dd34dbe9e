// The request velkid-cli sends its drawing program: every double arrives bit for bit, the text
// has the documented form, and a malformed or oversized request is refused with the line at
// fault.
#include "output/plot_request.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/row_name.h"

namespace velkid {
namespace {

// These tests drive the writer, PlotRequestText, and the reader, ReadPlotRequest, mostly as a
// pair. One test pins the exact text, and the round-trip tests feed that text back and compare
// fields. The parameterized suite gives the reader handmade texts that it has to refuse. A reading
// carries either a request or a problem text, so the round trips assert the request before they
// dereference it.
TEST(PlotRequest, TextHasTheDocumentedForm) {
  // Expected texts: Python's float.hex() without "0x" and trailing zeros.
  PlotRequest request;
  request.format = ChartImageFormat::kSvg;
  request.width = 640;
  request.height = 480;
  // The points cover a plain power of two (0.5 is 1p-1), a signed zero, fractions that need all 13
  // hex digits, and the smallest subnormal, which is written with a leading 0 and exponent -1022.
  request.points = {{0.5, -0.0}, {-0.2, 0.1}, {5e-324, -4.999}};
  EXPECT_EQ(PlotRequestText(request),
            "svg 640 480\n"
            "1p-1 -0p+0\n"
            "-1.999999999999ap-3 1.999999999999ap-4\n"
            "0.0000000000001p-1022 -1.3fef9db22d0e5p+2\n");
  // A default request has no points, so its text is the header line alone.
  EXPECT_EQ(PlotRequestText(PlotRequest{}), "png 345 321\n");
  // The fourth header word appears only when the flag is set; the two texts above show that
  // nothing stands in its place otherwise.
  request.logCurrent = true;
  request.points.clear();
  EXPECT_EQ(PlotRequestText(request), "svg 640 480 log\n");
}

TEST(PlotRequest, LogarithmicAxisReadsBack) {
  // The false pass matters too: a header without the word must read back as a linear axis.
  for (const bool logCurrent : {false, true}) {
    PlotRequest request;
    request.logCurrent = logCurrent;
    request.points = {{0.1, -2.0}};
    const PlotRequestReading reading = ReadPlotRequest(PlotRequestText(request));
    ASSERT_TRUE(reading.request) << reading.problem;
    EXPECT_EQ(reading.request->logCurrent, logCurrent);
    EXPECT_EQ(reading.request->points.size(), 1u);
  }
}

// Any format name goes through; whether Qt writes it is the drawing program's to say.
TEST(PlotRequest, CarriesAnyFormatName) {
  // The last name has 15 letters, the longest accepted here; the refusal table holds the 16-letter
  // neighbour.
  for (const char* name : {"jpg", "bmp", "webp", "abcdefghijklmno"}) {
    PlotRequest request;
    request.format = *ChartImageFormat::Named(name);
    const PlotRequestReading reading = ReadPlotRequest(PlotRequestText(request));
    ASSERT_TRUE(reading.request) << name << ": " << reading.problem;
    EXPECT_EQ(reading.request->format.Name(), name);
  }
}

TEST(PlotRequest, EveryDoubleReadsBackBitForBit) {
  using limits = std::numeric_limits<double>;
  PlotRequest request;
  // Both sides sit exactly on their limits, which must be accepted; the refusal rows try 99 and
  // 4097, just outside.
  request.width = kMinPlotSide;
  request.height = kMaxPlotSide;
  // Each value is paired with its negation, so both columns see both signs of zero, of the
  // extremes and of infinity.
  for (const double value :
       {0.0, -0.0, 0.1, -0.2, 1.6, -4.999, 9.96439507803451, 5e-324, -limits::min(), limits::max(),
        limits::lowest(), limits::infinity(), -limits::infinity()})
    request.points.emplace_back(value, -value);
  // NaN goes last so that the bitwise loop can leave it out by stopping one point early.
  request.points.emplace_back(limits::quiet_NaN(), 1.0);

  const PlotRequestReading reading = ReadPlotRequest(PlotRequestText(request));
  ASSERT_TRUE(reading.request) << reading.problem;
  const PlotRequest& read = *reading.request;
  EXPECT_EQ(read.format, ChartImageFormat::kPng);
  EXPECT_EQ(read.width, kMinPlotSide);
  EXPECT_EQ(read.height, kMaxPlotSide);
  // Equal sizes must hold before the loop indexes both vectors with the same i.
  ASSERT_EQ(read.points.size(), request.points.size());
  for (std::size_t i = 0; i + 1 < read.points.size(); ++i) {
    // Comparing bits instead of values tells -0.0 from 0.0, which compare equal as doubles.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.points[i].first),
              std::bit_cast<std::uint64_t>(request.points[i].first))
        << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.points[i].second),
              std::bit_cast<std::uint64_t>(request.points[i].second))
        << i;
  }
  // Only being NaN is required here, not a particular bit pattern.
  EXPECT_TRUE(std::isnan(read.points.back().first));
}

struct RefusalRow {
  std::string label;
  std::string text;
  std::string problemStart;
  // GoogleTest finds this by argument-dependent lookup and prints the label instead of dumping the
  // row's bytes.
  friend void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.label; }
};

class PlotRequestRefusal : public testing::TestWithParam<RefusalRow> {};

// Only the start of the problem is compared, so a row fixes the line number and kind of fault but
// not the remaining wording.
TEST_P(PlotRequestRefusal, NamesTheLineAtFault) {
  const PlotRequestReading reading = ReadPlotRequest(GetParam().text);
  EXPECT_FALSE(reading.request);
  EXPECT_TRUE(reading.problem.starts_with(GetParam().problemStart)) << reading.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PlotRequestRefusal,
    testing::Values(
        RefusalRow{"empty", "", "the request is empty"},
        RefusalRow{"header without line end", "png 345 321", "line 1 has no line end"},
        RefusalRow{"format with a dot", "p.g 345 321\n", "line 1 is not"},
        RefusalRow{"format of 16 letters", "abcdefghijklmnop 345 321\n", "line 1 is not"},
        RefusalRow{"format in capitals", "PNG 345 321\n", "line 1 is not"},
        RefusalRow{"width below 100", "png 99 321\n", "line 1 is not"},
        RefusalRow{"height above 4096", "png 345 4097\n", "line 1 is not"},
        RefusalRow{"side with a sign", "png +345 321\n", "line 1 is not"},
        RefusalRow{"side with a fraction", "png 345.0 321\n", "line 1 is not"},
        RefusalRow{"fourth header field", "png 345 321 1\n", "line 1 is not"},
        RefusalRow{"log in capitals", "png 345 321 LOG\n", "line 1 is not"},
        RefusalRow{"log before the sides", "png log 345 321\n", "line 1 is not"},
        RefusalRow{"fifth header field", "png 345 321 log log\n", "line 1 is not"},
        RefusalRow{"two blanks", "png  345 321\n", "line 1 is not"},
        RefusalRow{"decimal number", "png 345 321\n1p+0 1p+0\n0.5 1p+0\n", "line 3 is not"},
        RefusalRow{"hex prefix", "png 345 321\n0x1p+0 1p+0\n", "line 2 is not"},
        RefusalRow{"one number", "png 345 321\n1p+0\n", "line 2 is not"},
        RefusalRow{"three numbers", "png 345 321\n1p+0 1p+0 1p+0\n", "line 2 is not"},
        RefusalRow{"trailing blank", "png 345 321\n1p+0 1p+0 \n", "line 2 is not"},
        RefusalRow{"carriage return", "png 345 321\n1p+0 1p+0\r\n", "line 2 is not"},
        RefusalRow{"empty point line", "png 345 321\n\n", "line 2 is not"},
        RefusalRow{"last point without line end", "png 345 321\n1p+0 1p+0", "line 2 has no"},
        RefusalRow{"longer than the limit",
                   "png 345 321\n" + std::string(kMaxPlotRequestBytes, '\n'),
                   "the request is longer than 16 MiB"}),
    RowName());

}  // namespace
}  // namespace velkid
