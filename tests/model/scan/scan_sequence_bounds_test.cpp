// The scanned currents at the rare bounds of their sequence, against the definition stepped on
// the x87 unit: I(0) = Istart, I(j+1) = 1e-08 + I(j) in the 64-bit extended format, stored as a
// double; the scan ends at the first current at or above 0.01 A. The rows hit what no ordinary
// start reaches: a start at the bound, a current exactly at 0.01 A (after one step and after a
// thousand), a current of exactly zero, a current of 2^-70 A that queries of 2^-92 A and below
// must still see, queries at the start itself and above the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "model/scan/run.h"
#include "model/scan/scan_sequence.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

constexpr bool kX87 = std::numeric_limits<long double>::digits == 64;

// One step of the definition on the x87 unit (64-bit significand, to nearest).
double X87Next(double current) {
  volatile long double sum = static_cast<long double>(1e-08) + static_cast<long double>(current);
  return static_cast<double>(sum);
}

// The double whose step lands exactly on `current`: the nearest below current - 1e-08 whose
// x87 step gives it. Fails the test when none is near.
double StepBefore(double current) {
  double candidate = current - 1e-08;
  for (int i = 0; i < 64; ++i) candidate = std::nextafter(candidate, -INFINITY);
  for (int i = 0; i < 128; ++i, candidate = std::nextafter(candidate, INFINITY))
    if (X87Next(candidate) == current) return candidate;
  ADD_FAILURE() << "no current steps onto " << current;
  return current;
}

double StepsBefore(double current, int steps) {
  for (int i = 0; i < steps; ++i) current = StepBefore(current);
  return current;
}

std::string Hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

struct BoundRow {
  std::string label;
  double Istart;
  std::vector<double> queries;  // currents for FirstIndexAtOrAbove and IndexOf
  // The bound the row is built for: by the definition, the current at this index is this one
  // (index -1: none).
  std::int64_t atIndex = -1;
  double current = 0.0;
};

void PrintTo(const BoundRow& row, std::ostream* out) { *out << row.label; }

class SequenceBound : public testing::TestWithParam<BoundRow> {};

// Every current of the scan, its end, and each query's first index at or above it and index,
// as the definition's stepping gives them.
TEST_P(SequenceBound, MatchesTheDefinitionSteppedOnTheX87Unit) {
  if (!kX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  const BoundRow& row = GetParam();
  std::vector<double> currents{row.Istart};
  while (currents.back() < kCurrentBound) currents.push_back(X87Next(currents.back()));
  const auto end = static_cast<std::int64_t>(currents.size()) - 1;
  if (row.atIndex >= 0) {
    ASSERT_LE(row.atIndex, end);
    ASSERT_TRUE(currents[row.atIndex] == row.current &&
                std::signbit(currents[row.atIndex]) == std::signbit(row.current))
        << "the row misses its bound: " << Hex(currents[row.atIndex]);
  }

  ScanSequence sequence(row.Istart);
  ASSERT_EQ(sequence.EndIndex(), end);
  for (std::int64_t j = 0; j <= end; ++j) {
    const double current = sequence.Current(j);
    ASSERT_TRUE(current == currents[j] && std::signbit(current) == std::signbit(currents[j]))
        << "index " << j << ": " << Hex(current) << ", defined " << Hex(currents[j]);
  }
  for (const double query : row.queries) {
    std::int64_t first = 0;
    while (first < end && !(currents[first] >= query)) ++first;
    const std::int64_t index = currents[first] == query ? first : -1;
    EXPECT_EQ(sequence.FirstIndexAtOrAbove(query), first) << "query " << Hex(query);
    EXPECT_EQ(sequence.IndexOf(query), index) << "query " << Hex(query);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SequenceBound,
    testing::Values(
        // A start at the bound scans nothing; one a unit below it takes one step.
        BoundRow{
            "start at the bound", kCurrentBound, {0.005, kCurrentBound, 1.0}, 0, kCurrentBound},
        BoundRow{"start just below the bound",
                 std::nextafter(kCurrentBound, 0.0),
                 {std::nextafter(kCurrentBound, 0.0), kCurrentBound}},
        // A current exactly at 0.01 A ends the scan there.
        BoundRow{"a step onto the bound",
                 StepBefore(kCurrentBound),
                 {kCurrentBound, std::nextafter(kCurrentBound, 0.0)},
                 1,
                 kCurrentBound},
        BoundRow{
            "a thousand steps onto the bound",
            StepsBefore(kCurrentBound, 1000),
            {kCurrentBound, std::nextafter(kCurrentBound, 1.0), StepsBefore(kCurrentBound, 1)}},
        // The start itself is index 0, whatever lies just above it.
        BoundRow{"the start itself",
                 -0.0049,
                 {-0.0049, std::nextafter(-0.0049, -1.0), std::nextafter(-0.0049, 1.0), -1.0}},
        // Above the bound every query is the end.
        BoundRow{"queries above the bound",
                 0.0099,
                 {kCurrentBound, std::nextafter(kCurrentBound, 1.0), 1.0, 1e300, INFINITY}},
        // -2e-08 + 1e-08 is -1e-08 exactly, and the next sum exactly zero: I(2) = +0.
        BoundRow{"a current of exactly zero", -2e-08, {-0.0, 0.0, 5e-324, 0x1p-92, 1e-300}, 2, 0.0},
        // -1e-08 + 2^-70 steps to 2^-70 exactly: queries far below the unit of 2^-80 A, down
        // to where their units are no longer counted (2^-92 A and below), still see it.
        BoundRow{"a current of 2^-70 A",
                 -1e-08 + 0x1p-70,
                 {0x1p-93, 0x1p-92, 0x1.8p-92, 0x1p-91, 0x1p-81, 0x1p-80, 0x1p-70,
                  std::nextafter(0x1p-70, 1.0), 5e-324},
                 1,
                 0x1p-70}),
    RowName());

// The sequence kept for the next scan is the one of this very start: -0 and +0 are different
// starts (I(0) keeps its sign).
TEST(LatestScanSequence, TellsTheSignsOfZeroApart) {
  LatestScanSequence latest;
  EXPECT_TRUE(std::signbit(latest.From(-0.0).Current(0)));
  EXPECT_FALSE(std::signbit(latest.From(0.0).Current(0)));
  EXPECT_TRUE(std::signbit(latest.From(-0.0).Current(0)));
}

}  // namespace
}  // namespace velkid
