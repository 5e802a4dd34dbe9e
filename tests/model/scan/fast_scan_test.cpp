// The fast current scan against the exhaustive one.
//
// Built twice: as the unit tests (the closed form of the scanned currents against real stepping,
// single scans at chosen starts and voltages) and, with VELKID_DIFFERENTIAL, as the differential
// corpus (whole sweeps of named and generated cells run with both scans, compared bit for bit).
#include "model/scan/fast_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/arithmetic/exp_extended.h"
#include "model/error.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/fast_scan_unimodal.h"
#include "model/scan/scan_bound.h"
#include "model/scan/scanner.h"
#include "model/scan/sweep.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

std::string Hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Bit-for-bit equality (tells -0.0 from 0.0).
bool Same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Prepares the sweep as START does after validation; false where START would not sweep (an
// overflow of I0 or Istart, or a first scan that could not advance).
bool PrepareSweep(CellFields& f) {
  InstallFpEnvironment();
  try {
    return PrepareRun(f);
  } catch (const FpError&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// What one scan leaves: its result, the fields it wrote, whether it reported an exp overflow and
// the error it ended with.
// ---------------------------------------------------------------------------------------------

struct ScanRecord {
  double V = 0;
  bool found = false;
  double ZModel = 0;
  double I = 0, Vj = 0, Id = 0;
  bool reported = false;
  std::string error;
};

std::string Describe(const ScanRecord& r) {
  return "V=" + Hex(r.V) + " found=" + std::to_string(r.found) + " ZModel=" + Hex(r.ZModel) +
         " I=" + Hex(r.I) + " Vj=" + Hex(r.Vj) + " Id=" + Hex(r.Id) +
         " reported=" + std::to_string(r.reported) + " error='" + r.error + "'";
}

bool operator==(const ScanRecord& a, const ScanRecord& b) {
  return Same(a.V, b.V) && a.found == b.found && Same(a.ZModel, b.ZModel) && Same(a.I, b.I) &&
         Same(a.Vj, b.Vj) && Same(a.Id, b.Id) && a.reported == b.reported && a.error == b.error;
}

class NoteReports : public SweepEvents {
 public:
  void ExpOverflow() override { reported = true; }
  void FoundPoint(const ScanPoint&) override {}
  bool reported = false;
};

#ifndef VELKID_DIFFERENTIAL

ScanRecord ScanOnce(CellFields f, Scanner& scanner, const RunConstants& rc = {}) {
  InstallFpEnvironment();
  NoteReports events;
  ScanRecord record;
  record.V = f.V;
  try {
    ScanResult result = scanner.Scan(f, rc, events);
    record.found = result.found;
    record.ZModel = result.ZModel;
  } catch (const FpError& error) {
    record.error = std::string(error.what());
  }
  record.I = f.I, record.Vj = f.Vj, record.Id = f.Id;
  record.reported = events.reported;
  return record;
}

// ---------------------------------------------------------------------------------------------
// The closed form of the scanned currents.
// ---------------------------------------------------------------------------------------------

// Checks I(j+1) = NextScanCurrent(I(j)) around index j.
void ExpectStepsAround(ScanSequence& sequence, std::int64_t j, std::int64_t end) {
  for (std::int64_t k = std::max<std::int64_t>(0, j - 3); k < std::min(j + 4, end); ++k)
    ASSERT_TRUE(Same(sequence.Current(k + 1), NextScanCurrent(sequence.Current(k))))
        << "start " << Hex(sequence.Istart()) << " index " << k << " current "
        << Hex(sequence.Current(k));
}

class ClosedForm : public testing::TestWithParam<double> {};

TEST_P(ClosedForm, MatchesSteppingAtTheStartAcrossEveryBinadeAndAtTheEnd) {
  const double start = GetParam();
  ScanSequence sequence(start);
  const std::int64_t end = sequence.EndIndex();
  ASSERT_EQ(end == 0, !(start < kCurrentBound));
  if (end == 0) return;
  ASSERT_LT(sequence.Current(end - 1), kCurrentBound);
  ASSERT_GE(sequence.Current(end), kCurrentBound);

  // The first steps one by one (the start, the step that settles a tie of the second rounding).
  double current = start;
  for (std::int64_t j = 0; j <= std::min<std::int64_t>(end, 3000); ++j) {
    ASSERT_TRUE(Same(sequence.Current(j), current)) << "start " << Hex(start) << " index " << j;
    // Just above a current (below 2^-28 A that is a fraction of a unit of 2^-80 A) the next one
    // is the first at or above.
    if (j < end) {
      ASSERT_EQ(sequence.FirstIndexAtOrAbove(std::nextafter(current, INFINITY)), j + 1)
          << "start " << Hex(start) << " index " << j;
    }
    current = NextScanCurrent(current);
  }
  // Both sides of every binade boundary of the currents and of the sums, both signs.
  for (int exponent = -80; exponent <= 27; ++exponent)
    for (double sign : {-1.0, 1.0}) {
      const double boundary = sign * std::ldexp(1.0, exponent);
      for (double at : {boundary, boundary - kScanStep}) {
        const std::int64_t j = sequence.FirstIndexAtOrAbove(at);
        if (j <= end) ExpectStepsAround(sequence, j, end);
      }
    }
  // Random places, and the inverse mapping.
  std::mt19937_64 random(std::bit_cast<std::uint64_t>(start));
  for (int i = 0; i < 2000; ++i) {
    const auto j = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(end));
    ExpectStepsAround(sequence, j, end);
    ASSERT_EQ(sequence.IndexOf(sequence.Current(j)), j) << "start " << Hex(start);
    ASSERT_EQ(sequence.FirstIndexAtOrAbove(std::nextafter(sequence.Current(j), INFINITY)), j + 1)
        << "start " << Hex(start);
  }
  ExpectStepsAround(sequence, end - 1, end);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ClosedForm,
    testing::Values(
        // The window's defaults, the 243 cm^2 wafer, huge scans, the largest start that advances.
        -0.01, -19.44, -1.0e7, -std::ldexp(1.0, 27), -std::nextafter(std::ldexp(1.0, 27), 0.0),
        -1.0e8,
        // Binade edges of currents and of sums, where the step in units changes.
        -std::ldexp(1.0, 26), -std::nextafter(std::ldexp(1.0, 26), 0.0),
        -std::nextafter(std::ldexp(1.0, 26), INFINITY), -std::ldexp(1.0, -7),
        -std::ldexp(1.0, -25) - kScanStep, -std::ldexp(1.0, -24),
        // Around zero: the step in units is huge there and the sums change sign.
        -kScanStep, -std::nextafter(kScanStep, 0.0), -std::nextafter(kScanStep, 1.0), -3e-8,
        -1e-300, -5e-324, -0.0, 0.0, 5e-324, 1e-300, 2.2250738585072014e-308, 1e-9,
        // Near and at the bound.
        0.005, std::nextafter(kCurrentBound, 0.0), kCurrentBound, 0.02,
        // Arbitrary digits.
        -0.005002999392049842, -4.0e-5, 0.0099644285256803, -12345.678901234567));

TEST(ClosedForm, MatchesSteppingAtEveryStepOfWholeScans) {
  for (double start : {-0.01, -3e-8, 1e-300, -0.0049}) {
    ScanSequence sequence(start);
    const std::int64_t end = sequence.EndIndex();
    double current = start;
    std::int64_t j = 0;
    for (; current < kCurrentBound; ++j, current = NextScanCurrent(current))
      ASSERT_TRUE(Same(sequence.Current(j), current)) << "start " << Hex(start) << " index " << j;
    EXPECT_EQ(j, end) << "start " << Hex(start);
    EXPECT_TRUE(Same(sequence.Current(end), current));
  }
}

TEST(ClosedForm, CountsTheStepsOfHugeScans) {
  // 1e7 A up to 0.01 A: about 1e15 steps, counted without taking them.
  ScanSequence sequence(-1.0e7);
  const std::int64_t end = sequence.EndIndex();
  EXPECT_GT(end, INT64_C(900000000000000));
  EXPECT_LT(end, INT64_C(1100000000000000));
  EXPECT_LT(sequence.RunCount(), 400u);
}

TEST(ClosedForm, RefusesAStartThatCannotAdvance) {
  EXPECT_THROW(ScanSequence(-2.0e8), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Single scans at chosen starts and voltages.
// ---------------------------------------------------------------------------------------------

using Path = FastScanner::ScanPath;

struct ScanCase {
  const char* label;
  CellParameters cell;
  double V;
  double Istart;  // NaN: -2 Jph S, as START sets it
  Path path;      // the way the fast scan goes
};

class SingleScan : public testing::TestWithParam<ScanCase> {};

TEST_P(SingleScan, AgreesWithTheExhaustiveScan) {
  const ScanCase& row = GetParam();
  CellFields f = FieldsOf(row.cell);
  ASSERT_TRUE(PrepareSweep(f)) << row.label;
  f.V = row.V;
  f.I = std::isnan(row.Istart) ? f.Istart : row.Istart;
  f.Vj = 12345.0, f.Id = -6789.0;  // what the previous scan left
  FastScanner fastScanner;
  ExhaustiveScanner exhaustiveScanner;
  const ScanRecord fast = ScanOnce(f, fastScanner);
  const ScanRecord reference = ScanOnce(f, exhaustiveScanner);
  EXPECT_EQ(fast, reference) << row.label << "\n  fast       " << Describe(fast)
                             << "\n  exhaustive " << Describe(reference);
  EXPECT_EQ(fastScanner.LastPath(), row.path) << row.label;
}

constexpr CellParameters kDefaultCell = {0.5, 0.01, 10, 50000, 1e-13, 1, 300};

CellParameters With(CellParameters c, double Jph, double Rs, double Rsh, double Jo, double n,
                    double T) {
  c.Jph = Jph, c.Rs = Rs, c.Rsh = Rsh, c.Jo = Jo, c.n = n, c.T = T;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Scans, SingleScan,
    testing::Values(
        ScanCase{"first voltage of the defaults", kDefaultCell, -0.2, NAN, Path::kFast},
        ScanCase{"point at step 0", kDefaultCell, -0.2, -0.005003040000029676, Path::kFast},
        ScanCase{"point right after step 0", kDefaultCell, -0.2, -0.00500305, Path::kFast},
        ScanCase{"no step: start at the bound", kDefaultCell, 0.3, 0.01, Path::kNoStep},
        ScanCase{"one step only", kDefaultCell, 0.3, std::nextafter(0.01, 0.0), Path::kFast},
        ScanCase{"solution below the start", kDefaultCell, 0.3, 0.0099, Path::kFast},
        ScanCase{"solution above the bound", kDefaultCell, 1.0, 0.0099, Path::kFast},
        ScanCase{"through zero current", kDefaultCell, 0.655, -1e-4, Path::kFast},
        // Rs large against Rsh: one step moves d by 1e-4, far more than the band.
        ScanCase{"jump over the band", With(kDefaultCell, 0.01, 1e5, 10, 1e-13, 1, 300), 949.95,
                 0.0094, Path::kFast},
        // Tiny n: ExpArg overflows when Vj falls far enough, in the middle of the scan.
        ScanCase{"ExpArg overflow after reports",
                 With(kDefaultCell, 1e-9, 1e9, 50000, 1e-13, 1e-300, 300), -0.2, NAN, Path::kFast},
        // n < 0: ExpArg rises along the scan; reports begin in the middle and go on to the end.
        ScanCase{"reports from the middle on",
                 With(kDefaultCell, 0.01, 10, 50000, -1e-13, -0.01, 300), -0.09, 0.0093,
                 Path::kFast},
        ScanCase{"report then invalid in the middle",
                 With(kDefaultCell, 0.01, 10, 50000, 0.0, -0.01, 300), -0.09, 0.0093, Path::kFast},
        // n > 0 with I0 = 5e4: the reports come first, then finite e overflows Id.
        ScanCase{"Id overflow right after the reports",
                 With(kDefaultCell, 0.01, 10, 50000, 1e5, 1, 300), 18.4, 0.0055, Path::kFast},
        ScanCase{"Id overflow in the middle", With(kDefaultCell, 0.01, 10, 50000, -1e5, -0.01, 300),
                 -0.09, 0.009, Path::kFast},
        // Step 0 reports (ExpArg 713.3), step 1 overflows Id (2 e beyond the double range at
        // ExpArg 709.4), step 2 is finite again: ExpArg falls by 3.87 a step. The model's
        // estimate of the point is finite, and a search from it would never see step 1.
        ScanCase{"Id overflow at step 1 only, right after the report",
                 With({1, 0.01, 0, 0, 0, 0, 0}, 0.01, 1e7, 50000, 2, 1, 300), 99018.447, 0.0099,
                 Path::kFast},
        // The model's current stays 1 A above the scanned one (Jph < 0, Rsh huge), and ExpArg
        // falls from 0 at step 0 to beyond the double range near 4.6e-3 A: the first trap is the
        // first reached step, and the step before it leaves Id = -I0 (step 0 left 0).
        ScanCase{"ExpArg overflow is the reached step",
                 With({1, 0.01, 0, 0, 0, 0, 0}, -1, 1e9, 1e300, 1e-13, 1e-300, 300), 0.0, 0.0,
                 Path::kFast},
        // I - ZModel is exactly -5e-08 at step 4 (ZModel = -Jph, Istart -1.2e-07): the edge of the
        // band belongs to it, for the search and for the step.
        ScanCase{"d exactly -5e-08 at step 4",
                 With({1, 0.01, 0, 0, 0, 0, 0}, 3.0000000000000004e-08, 0, 1e300, 0, 1, 300), 0.0,
                 -1.2e-7, Path::kFast},
        // n and Jo of opposite signs: d need not rise; the exhaustive scan runs.
        ScanCase{"n negative, Jo positive", With(kDefaultCell, 0.01, 10, 50000, 1e-13, -1, 300),
                 0.3, 0.0099, Path::kExhaustive},
        ScanCase{"n positive, Jo negative", With(kDefaultCell, 0.01, 10, 50000, -1e-13, 1, 300),
                 0.3, 0.0099, Path::kExhaustive},
        ScanCase{"Rs = 0 with n negative, Jo positive",
                 With(kDefaultCell, 0.01, 0, 50000, 1e-13, -1, 300), 0.3, -0.005, Path::kFast},
        ScanCase{"Rs = -0", With(kDefaultCell, 0.01, -0.0, 50000, 1e-13, 1, 300), 0.3, -0.005,
                 Path::kFast},
        // A saturation current large enough for exp's last bit to need a window of steps.
        ScanCase{"window of steps", With(kDefaultCell, 0.01, 1e-9, 50000, 2e9, 1e3, 300), 0.0,
                 -0.0051, Path::kFast},
        ScanCase{"n = 0", With(kDefaultCell, 0.01, 10, 50000, 1e-13, 0, 300), 0.3, NAN,
                 Path::kExhaustive},
        // With I0 <= 0 the sign rule would let n = 0 through: its own condition sends it on.
        ScanCase{"n = 0, Jo negative", With(kDefaultCell, 0.01, 10, 50000, -1e-13, 0, 300), 0.3,
                 NAN, Path::kExhaustive},
        ScanCase{"Rsh tiny: Vj / Rsh near the double range",
                 With(kDefaultCell, 0.01, 1e250, 1e-70, 1e-13, 1, 300), 0.3, -1e-4,
                 Path::kExhaustiveAfterStep0},
        // Step 0 stores Vj / Rsh = -1.6e308; V - Rs * 0.01 would give -2e308, which traps later.
        ScanCase{"Vj / Rsh reaches the double range after step 0",
                 With(kDefaultCell, 0.01, 2e10, 1e-300, 1e-13, 1e10, 300), 0.3, 0.008,
                 Path::kExhaustiveAfterStep0},
        // I0 = 5e12 A: an exp erring in its last bit could put some 40,000 steps out of order.
        // With exp rounded to nearest there is no window at all: this I0 scans fast
        // (WideWindowOfAnErringExp below keeps the guard for an exp that errs).
        ScanCase{"no window with exp rounded to nearest",
                 With(kDefaultCell, 0.01, 10, 50000, 1e13, 1, 300), 0.3, 0.0099, Path::kFast},
        // n and Jo of opposite signs: d is convex (Jo < 0) or concave (Jo > 0) along the scan.
        ScanCase{"opposite signs: point before the minimum",
                 With(kDefaultCell, 0.01, 10, 50000, -1e-13, 1, 300), -0.2, NAN, Path::kExhaustive},
        ScanCase{"opposite signs: point past the minimum",
                 With(kDefaultCell, 0.01, 10, 50000, -1e-13, 1, 300), 0.5, NAN, Path::kExhaustive},
        // T < 0 turns the divisor's sign: Jo < 0 then has the divisor's sign, and d rises again.
        ScanCase{"opposite signs: negative T", With(kDefaultCell, 0.01, 10, 50000, -1e-13, 1, -300),
                 0.3, 0.0095, Path::kFast},
        ScanCase{"opposite signs: reports first, then no point",
                 With(kDefaultCell, 0.01, 10, 50000, -1e-13, 0.01, 300), 0.2, 0.0012,
                 Path::kExhaustive},
        ScanCase{"opposite signs: reports from the middle on",
                 With(kDefaultCell, 0.01, 10, 50000, 1e-13, -0.01, 300), -0.09, 0.0093,
                 Path::kExhaustive},
        ScanCase{"opposite signs: Id overflow right after the reports",
                 With(kDefaultCell, 0.01, 10, 50000, -1e300, 0.01, 300), 0.2, 0.0012,
                 Path::kExhaustive},
        // The same beyond the stepping limit, with a finite Id again before the bound: only the
        // search reaches that trap.
        ScanCase{"opposite signs: Id overflow after 2e6 steps of reports",
                 With(kDefaultCell, 0.01, 10, 50000, -1e300, 0.01, 300), 0.1, -0.03,
                 Path::kExhaustive},
        ScanCase{"opposite signs: Id overflow in the middle",
                 With(kDefaultCell, 0.01, 10, 50000, 1e300, -0.01, 300), 0.09, 0.0093,
                 Path::kExhaustive},
        // ExpArg from -12000 up to the reports within one scan: the noise bound's own arithmetic
        // overflows, and no flag of it may reach a step.
        ScanCase{"opposite signs: ExpArg across the whole exp range",
                 {214.62269948660509, 0.0058577138239933289, 10000, 503552.62382446422,
                  1.4631558353407907e-18, -0.5732042287269411, 185.58071808771214},
                 -0.2,
                 -0.011,
                 Path::kExhaustive},
        // ExpArg below 2^-66 at every step: e is exactly 1 and Id 0, however large I0.
        ScanCase{"opposite signs: e exactly 1",
                 With(kDefaultCell, 0.01, 10, 50000, -1e300, 1e300, 300), 0.3, 0.009,
                 Path::kExhaustive},
        // ExpArg far below the underflow argument at every step: e is 0 and Id = -I0.
        ScanCase{"opposite signs: e exactly 0",
                 With(kDefaultCell, 0.01, 10, 50000, -1e-13, 1e-5, 300), -0.2, 0.009,
                 Path::kExhaustive},
        // Huge values, where the monotone scan's window of steps grows too wide.
        ScanCase{"Rs 1e308: reports, then no point",
                 With(kDefaultCell, 0.01, 1e308, 50000, 1e-13, 1, 300), 0.3, -1e-4,
                 Path::kExhaustiveAfterStep0},
        // Jo 1e308 needed a window too wide to probe while exp could err in its last bit; with exp
        // rounded to nearest it scans fast.
        ScanCase{"Jo 1e308", With(kDefaultCell, 0.01, 10, 50000, 1e308, 1, 300), -0.2, 0.0099,
                 Path::kFast},
        ScanCase{"Rs 1e250, Rsh 1e-70, opposite signs",
                 With(kDefaultCell, 0.01, 1e250, 1e-70, -1e-13, 1, 300), 0.3, -1e-4,
                 Path::kExhaustive}),
    [](const auto& info) {
      std::string name = info.param.label;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Each condition of the fast scan on the values of a step, broken by one row: the exhaustive
// scan runs, and both agree.
struct FallbackCase {
  const char* label;
  CellParameters cell;
  double V;
  double Istart;
  RunConstants rc;
};

class FallbackCondition : public testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackCondition, RunsTheExhaustiveScan) {
  const FallbackCase& row = GetParam();
  CellFields f = FieldsOf(row.cell);
  ASSERT_TRUE(PrepareSweep(f)) << row.label;
  f.V = row.V;
  f.I = row.Istart;
  FastScanner fastScanner;
  ExhaustiveScanner exhaustiveScanner;
  const ScanRecord fast = ScanOnce(f, fastScanner, row.rc);
  const ScanRecord reference = ScanOnce(f, exhaustiveScanner, row.rc);
  EXPECT_EQ(fast, reference) << row.label << "\n  fast       " << Describe(fast)
                             << "\n  exhaustive " << Describe(reference);
  EXPECT_EQ(fastScanner.LastPath(), Path::kExhaustive) << row.label;
}

RunConstants Constants(double q, double k) {
  RunConstants rc;
  rc.q = q;
  rc.k = k;
  return rc;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, FallbackCondition,
    testing::Values(
        FallbackCase{"V not a number", kDefaultCell, NAN, 0.0099, {}},
        FallbackCase{"q infinite", kDefaultCell, 0.3, 0.0099, Constants(INFINITY, kBoltzmann)},
        FallbackCase{"q zero", kDefaultCell, 0.3, 0.0099, Constants(0.0, kBoltzmann)},
        FallbackCase{"k negative", kDefaultCell, 0.3, 0.0099,
                     Constants(kElementaryCharge, -kBoltzmann)},
        FallbackCase{
            "Rs negative", With(kDefaultCell, 0.01, -10, 50000, 1e-13, 1, 300), 0.3, 0.0099, {}},
        FallbackCase{
            "Rsh negative", With(kDefaultCell, 0.01, 10, -50000, 1e-13, 1, 300), 0.3, 0.0099, {}},
        FallbackCase{"V beyond 2^1000", kDefaultCell, 1e302, 0.0099, {}}),
    RowName());

// ---------------------------------------------------------------------------------------------
// An exp that errs in its last bit, in either direction. Where a saturation current of 1e10 to
// 3e11 A meets an ExpArg near 0, one unit of e moves ZModel by about one scan step, so d can fall
// from one step to the next: the fast scan then has to look through its window of steps around
// the step it reached.
// ---------------------------------------------------------------------------------------------

// The neighbour one unit up or down of a positive normal extended value.
ext OneUnit(ext value, bool up) {
  std::uint64_t significand = value.Significand();
  std::uint16_t signExponent = value.SignExponent();
  constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  if (up) {
    if (++significand == 0) significand = kIntegerBit, ++signExponent;
  } else if (significand == kIntegerBit) {
    significand = ~std::uint64_t{0}, --signExponent;
  } else {
    --significand;
  }
  return Extended::FromBits(signExponent, significand);
}
ext ExpOneUnitUp(ext x) { return OneUnit(ExpExtended(x.ToDouble()), true); }
ext ExpOneUnitDown(ext x) { return OneUnit(ExpExtended(x.ToDouble()), false); }
// Up or down by a hash of the argument's bits: neighbouring steps err in opposite directions.
ext ExpOneUnitEitherWay(ext x) {
  const std::uint64_t hash =
      std::bit_cast<std::uint64_t>(static_cast<double>(x)) * UINT64_C(0x9E3779B97F4A7C15);
  return (hash >> 63) != 0 ? ExpOneUnitUp(x) : ExpOneUnitDown(x);
}

TEST(LastBitExp, ErrsByOneUnitInTheChosenDirection) {
  NoteReports events;
  const ext exact = ModelExp(0.001, events);
  EXPECT_EQ(ModelExp(0.001, events, ExpOneUnitUp), OneUnit(exact, true));
  EXPECT_EQ(ModelExp(0.001, events, ExpOneUnitDown), OneUnit(exact, false));
  int up = 0, down = 0;
  double x = 0.001;
  for (int i = 0; i < 1000; ++i, x = std::nextafter(x, 1.0)) {
    up += ModelExp(x, events, ExpOneUnitEitherWay) > ModelExp(x, events);
    down += ModelExp(x, events, ExpOneUnitEitherWay) < ModelExp(x, events);
  }
  EXPECT_EQ(up + down, 1000);
  EXPECT_GT(up, 400);
  EXPECT_GT(down, 400);
}

struct ErringExp {
  const char* label;
  ExpFunction exp;
};

class LastBitErrors : public testing::TestWithParam<ErringExp> {};

TEST_P(LastBitErrors, FastScanAgreesWithTheExhaustiveScan) {
  RunConstants rc;
  rc.exp = GetParam().exp;
  std::mt19937_64 random(1);
  auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  int windowed = 0;
  for (int i = 0; i < 400; ++i) {
    // ExpArg = c Vj with c of 1e-13 to 1e-11 per volt, Id = I0 (e - 1) about I0 c V, and Jph
    // within 5 mA of Id: the point lies within 5 mA of zero; the scan starts up to 3e-5 A below.
    CellFields f;
    f.S = 1, f.Rsh = 50000, f.T = 300;
    f.Rs = std::pow(10.0, uniform(-9, -6));
    f.I0 = f.Jo = std::pow(10.0, uniform(10, 11.5));
    f.V = uniform(0.01, 0.2);
    const double c = std::pow(10.0, uniform(-13, -11));
    f.n = kElementaryCharge / (c * kBoltzmann * f.T);
    f.Jph = f.I0 * c * f.V + uniform(-0.005, 0.005);
    const double point = f.I0 * c * f.V - f.Jph + f.V / f.Rsh;
    f.I = point - uniform(1e-7, 3e-5);
    FastScanner fastScanner;
    ExhaustiveScanner exhaustiveScanner;
    const ScanRecord fast = ScanOnce(f, fastScanner, rc);
    const ScanRecord reference = ScanOnce(f, exhaustiveScanner, rc);
    ASSERT_EQ(fast, reference) << GetParam().label << " cell " << i << "\n  fast       "
                               << Describe(fast) << "\n  exhaustive " << Describe(reference);
    ASSERT_EQ(fastScanner.LastPath(), Path::kFast) << GetParam().label << " cell " << i;
    windowed += reference.found;
  }
  EXPECT_GT(windowed, 300) << "most scans find their point";
}

INSTANTIATE_TEST_SUITE_P(Directions, LastBitErrors,
                         testing::Values(ErringExp{"up", ExpOneUnitUp},
                                         ErringExp{"down", ExpOneUnitDown},
                                         ErringExp{"either way", ExpOneUnitEitherWay}),
                         RowName());

// ---------------------------------------------------------------------------------------------
// The bounded search of the scans the monotone fast scan leaves (n and I0 of opposite signs, a
// saturation current so large that exp's last bit moves d by more than a step), under an exp that
// errs within its last bits. Where the cells put ExpArg within 1e-9 of 0, one unit of e moves Id
// by about 1e-7 A with I0 of 1e12 A: d is a staircase of that height, and the search can rule out
// a stretch only beyond the noise bound. The exp comes from its series, so that every row gives
// the same steps whatever the platform's exp does in its last bit.
// ---------------------------------------------------------------------------------------------

// e^x for |x| < 1e-9: within one unit of the last place of a 64-bit result.
ext SeriesExp(ext x) { return 1 + x * (1 + x * (0.5 + x / 6)); }
ext SeriesExpUnitUp(ext x) { return OneUnit(SeriesExp(x), true); }
ext SeriesExpUnitDown(ext x) { return OneUnit(SeriesExp(x), false); }
// Up or down by a hash of the argument's bits: neighbouring steps err in opposite directions.
ext SeriesExpEitherWay(ext x) {
  const std::uint64_t hash =
      std::bit_cast<std::uint64_t>(static_cast<double>(x)) * UINT64_C(0x9E3779B97F4A7C15);
  return (hash >> 63) != 0 ? SeriesExpUnitUp(x) : SeriesExpUnitDown(x);
}
// An exp that breaks down on the arguments of the 400 steps around the point of the first row
// below: it gives 2^13000, and Id overflows there. Nothing the search assumes holds on them.
ext SeriesExpBrokenNearThePoint(ext x) {
  return x >= 3.6832673405697626e-13 && x <= 3.683276446849763e-13
             ? Extended::FromBits(0x3FFF + 13000, std::uint64_t{1} << 63)
             : SeriesExp(x);
}

struct ErringScan {
  const char* label;
  double n, I0, Rs, Rsh, V, Jph, Istart;  // S = 1 (Jo = I0), T = 300
  ExpFunction exp;                        // null: the C library's
};

CellFields FieldsOf(const ErringScan& row) {
  CellFields f = FieldsOf(CellParameters{1.0, row.Jph, row.Rs, row.Rsh, row.I0, row.n, 300});
  f.I0 = row.I0;
  f.V = row.V;
  f.I = f.Istart = row.Istart;
  f.Vj = 12345.0, f.Id = -6789.0;  // what the previous scan left
  return f;
}

class BoundedSearch : public testing::TestWithParam<ErringScan> {};

TEST_P(BoundedSearch, AgreesWithTheExhaustiveScanUnderTheSameExp) {
  const ErringScan& row = GetParam();
  RunConstants rc;
  rc.exp = row.exp;
  FastScanner fastScanner;
  ExhaustiveScanner exhaustiveScanner;
  const ScanRecord fast = ScanOnce(FieldsOf(row), fastScanner, rc);
  const ScanRecord reference = ScanOnce(FieldsOf(row), exhaustiveScanner, rc);
  EXPECT_EQ(fast, reference) << row.label << "\n  fast       " << Describe(fast)
                             << "\n  exhaustive " << Describe(reference);
  EXPECT_NE(fastScanner.LastPath(), Path::kFast) << row.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, BoundedSearch,
    testing::Values(
        // A stretch whose ends lie below the band, within the noise bound of it, holds a step
        // in the band.
        ErringScan{"noise lifts a step between two below the band", 2098889345703.271,
                   -1811615749162.1548, 0.01235729053478641, 1.6912564997006472,
                   0.019970880069207109, -0.65366436021467011, -0.0018030314912753356, SeriesExp},
        ErringScan{"noise lifts a step between two below the band, huge n", 13995597489764.949,
                   -2790867148028.3599, 0.84304719687120366, 883.99311166045163,
                   0.36557891312791924, -2.845795233516923, -0.0050245614107384037, SeriesExp},
        ErringScan{"noise lifts a step between two below the band, exp errs either way",
                   -253813813552.52133, -1536438272941.2993, 1.4265349607867478e-09,
                   11.174030376542992, -0.31675054668108599, -74.166002702385413,
                   -0.0044365541184201284, SeriesExpEitherWay},
        // Before the extremum: a stretch whose far end lies above the band, within the noise.
        ErringScan{"noise on the falling side", -6236580957287.667, 2560208296434.9849,
                   0.05985287744271673, 728563.80101763515, -0.20027121597016245, 3.17919414532841,
                   -0.0032933902832482493, SeriesExp},
        ErringScan{"noise on the falling side, exp errs either way", -343824486972234.19,
                   7822003116577.8359, 0.00016365217966254157, 116227.47123338451,
                   -0.066401975707690131, 0.056966077090952118, 0.0013425828510137256,
                   SeriesExpEitherWay},
        // Past the extremum: a stretch whose near end lies above the band, within the noise
        // bound and the exp margin of the bound on Id.
        ErringScan{"noise on the rising side", -1142312966138.2983, -5914032080534.8604,
                   0.0001452450055484142, 181.36496022322919, 0.49357189041465654,
                   98.809473783330901, 0.0021713325519603878, SeriesExpEitherWay},
        ErringScan{"noise on the rising side, n positive", 138553029993535.2, 7734202590859.2236,
                   0.28974674945328788, 4643.531162055915, 0.18050891596032814, 0.39633521839799213,
                   -0.0043668446284003794, SeriesExpEitherWay},
        // The steps around the point trap: the search meets a trap where it rests on there being
        // none, and leaves the scan to stepping, which traps at the first of them.
        ErringScan{"trap inside a stretch with clean ends", 2098889345703.271, -1811615749162.1548,
                   0.01235729053478641, 1.6912564997006472, 0.019970880069207109,
                   -0.65366436021467011, -0.0018030314912753356, SeriesExpBrokenNearThePoint},
        // d falls to 1.5e-7 and rises again: no point. ExpArg runs from 0 to -15467, and the
        // noise bound of the last stretch overflows on e^15467; that flag must not reach the
        // real steps at the end of the scan.
        ErringScan{"no point, the search's own arithmetic overflows", 1, -1e-3, 1e5, 1e12, 600,
                   -0.005002244812545402, 0.006, nullptr},
        // ZModel = Id + 1e308 + Vj / Rsh: about 1e308 at both ends, as Vj / Rsh falls to -5e307
        // while Id rises to 1e308, but beyond the double range in between, from step 10079 on.
        ErringScan{"ZModel overflows between finite ends", 0.001, -1e308, 0.42, 2e-308, -0.989939,
                   -1e308, -2.357, nullptr}),
    RowName());

// A scan whose d stays 3e-7 above the band over all its 10,000 steps, within the noise bound
// (ExpArg near -1e-14, I0 = -1e12 A, and 1 + Rs / Rsh + c I0 Rs e = 0: d is flat): no stretch can
// be ruled out, and the search gives up after its probe limit. The scan is then stepped.
TEST(BoundedSearch, LeavesAScanItCannotNarrowToSteppingAfterItsProbeLimit) {
  const ErringScan row{"flat", 38667632111.94785, -1e12, 1e-3, 1e6, 0, 3.5e-7, 0.0099, SeriesExp};
  RunConstants rc;
  rc.exp = row.exp;
  const CellFields f = FieldsOf(row);
  ScanSequence sequence(f.I);
  const ScanEnd end = LocateScanEnd(f, StepConstants(f, rc), sequence);
  EXPECT_EQ(end.kind, ScanEnd::Kind::kUndecided);
  EXPECT_LE(end.probes, kProbeLimit + 1);

  FastScanner fastScanner;
  ExhaustiveScanner exhaustiveScanner;
  const ScanRecord fast = ScanOnce(f, fastScanner, rc);
  const ScanRecord reference = ScanOnce(f, exhaustiveScanner, rc);
  EXPECT_EQ(fast, reference) << "\n  fast       " << Describe(fast) << "\n  exhaustive "
                             << Describe(reference);
  EXPECT_FALSE(reference.found);
  EXPECT_GT(fastScanner.SteppedSoFar(), 9000);
}

// A scan from -1e8 A whose step 0 puts ExpArg within 2^-52 of -DBL_MAX (n = -1, Rs = 4.6e298)
// and whose point lies 4.8e15 steps on. The noise bound of each stretch that begins there asks
// for e^x - 1 at an argument beyond the double range, and converting that argument raises
// overflow in the search's own arithmetic. No such flag may reach a probe (the search would take
// the probe for a trap and give the scan up) nor the steps after the search (they would report
// an overflow), wherever the search stops.
TEST(BoundedSearch, NoFlagOfItsOwnArithmeticReachesAStep) {
  const ErringScan row{
      "ExpArg at -DBL_MAX", -1, 1e-13, 0x1.1c596f5b64554p+992, 1e300, -0.2, 5e7, -1e8, nullptr};
  const CellFields cell = FieldsOf(row);
  ScanSequence sequence(cell.I);
  const ScanEnd end = LocateScanEnd(cell, StepConstants(cell, RunConstants{}), sequence);
  ASSERT_EQ(end.kind, ScanEnd::Kind::kFound);
  ASSERT_GT(end.index, INT64_C(1000000000000000));
  CellFields probe = cell;
  NoteReports events;
  for (std::int64_t k = end.index; k >= end.index - 20; --k) {
    probe.I = sequence.Current(k);
    EXPECT_EQ(ScanStep(probe, RunConstants{}, events).found, k == end.index) << "index " << k;
  }

  FastScanner scanner;
  const ScanRecord record = ScanOnce(cell, scanner);
  EXPECT_TRUE(record.found) << Describe(record);
  EXPECT_TRUE(Same(record.I, sequence.Current(end.index))) << Describe(record);

  // Stopped by a lower probe limit, the search leaves the scan to stepping, which the stepping
  // limit refuses long before the point.
  for (std::int64_t limit = 1; limit < end.probes; ++limit) {
    FastScanner limited;
    limited.SetProbeLimit(limit);
    limited.StartSweep();
    EXPECT_THROW(
        {
          const ScanRecord r = ScanOnce(cell, limited);
          ADD_FAILURE() << Describe(r);
        },
        ScanRefused)
        << "probe limit " << limit;
  }
}

// Scans far too long for the exhaustive scan: the found step is checked on its own, with the
// steps before it.
TEST(SingleScan, FindsPointsOfHugeScansExactly) {
  for (double Rs : {0.0, 1e-9}) {
    CellFields f = FieldsOf(CellParameters{1.0, 5.0e6, Rs, 50000, 1e-13, 1, 300});
    ASSERT_TRUE(PrepareSweep(f));
    ASSERT_EQ(f.Istart, -1.0e7);
    f.V = 0.1;
    f.I = f.Istart;
    NoteReports events;
    ScanResult result = FastScanner().Scan(f, RunConstants{}, events);
    ASSERT_TRUE(result.found) << "Rs " << Rs;
    ScanSequence sequence(f.Istart);
    const std::int64_t j = sequence.IndexOf(f.I);
    ASSERT_GT(j, INT64_C(1000000000000)) << "Rs " << Rs;
    CellFields probe = f;
    for (std::int64_t k = j; k >= j - 50; --k) {
      probe.I = sequence.Current(k);
      StepResult step = ScanStep(probe, RunConstants{}, events);
      EXPECT_EQ(step.found, k == j) << "Rs " << Rs << " index " << k;
      if (k == j) {
        EXPECT_TRUE(Same(step.ZModel, result.ZModel));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The stepping limit of a sweep.
// ---------------------------------------------------------------------------------------------

// A scan of the default cell at 1 V finds no point: it steps from Istart to 0.01.
CellFields NoPointCell(double Istart) {
  CellFields f = FieldsOf(kDefaultCell);
  EXPECT_TRUE(PrepareRun(f));
  f.V = 1.0;
  f.I = Istart;
  return f;
}

// The exhaustive scan within the stepping limit, as a scanner of whole sweeps.
class BudgetScanner : public Scanner {
 public:
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override {
    return budget.ScanExhaustively(f, StepConstants(f, rc), events);
  }
  void StartSweep() override { budget.Start(); }
  SteppingBudget budget;
};

TEST(SteppingLimit, RefusesTheStepBeyondTheLimit) {
  CellFields f = NoPointCell(-0.01);
  NoteReports events;
  SteppingBudget budget;
  EXPECT_THROW(budget.ScanExhaustively(f, StepConstants(f, RunConstants{}), events), ScanRefused);
  EXPECT_EQ(budget.Stepped(), kSteppingLimit);
  // The last step taken was the limit's, and nothing after it.
  ScanSequence sequence(-0.01);
  EXPECT_TRUE(Same(f.I, sequence.Current(kSteppingLimit)));
}

TEST(SteppingLimit, CountsEveryScanOfASweepAndStartsAfreshWithTheNext) {
  NoteReports events;
  BudgetScanner scanner;
  const double Istart = 0.01 - 10000 * kScanStep;  // 10000 or 10001 steps to the bound
  for (int scan = 0; scan < 9; ++scan) {
    CellFields f = NoPointCell(Istart);
    ASSERT_FALSE(scanner.Scan(f, RunConstants{}, events).found);
  }
  CellFields f = NoPointCell(Istart);
  EXPECT_THROW(scanner.Scan(f, RunConstants{}, events), ScanRefused);

  // A sweep starts the count afresh: 1801 scans of 20 steps each.
  CellFields cell = FieldsOf(With(kDefaultCell, -0.0049999 / 0.5, 10, 50000, 1e-13, 1, 300));
  ASSERT_TRUE(PrepareRun(cell));
  ASSERT_GT(cell.Istart, 0.01 - 30 * kScanStep);
  EXPECT_NO_THROW(RunSweep(cell, RunConstants{}, events, scanner));
  EXPECT_GT(scanner.budget.Stepped(), 0);
}

TEST(SteppingLimit, RefusesACurrentTheStepCannotAdvanceAfterItsStep) {
  CellFields f = NoPointCell(-1.0e9);
  NoteReports events;
  SteppingBudget budget;
  EXPECT_THROW(budget.ScanExhaustively(f, StepConstants(f, RunConstants{}), events), ScanRefused);
  EXPECT_EQ(budget.Stepped(), 1);
  EXPECT_EQ(f.I, -1.0e9);
}

// The fast scanner counts the steps it leaves to stepping over the whole sweep, and a new sweep
// starts its count afresh. V is not a number: nothing can be decided without stepping, and each
// scan steps from 0.0099 to the bound (10000 steps or so).
TEST(SteppingLimit, FastScannerCountsPerSweep) {
  NoteReports events;
  FastScanner scanner;
  std::int64_t scans = 0;
  auto scanOnce = [&] {
    CellFields f = NoPointCell(0.0099);
    f.V = NAN;
    ++scans;
    return scanner.Scan(f, RunConstants{}, events);
  };
  EXPECT_THROW(
      {
        for (int i = 0; i < 20; ++i) scanOnce();
      },
      ScanRefused);
  EXPECT_EQ(scanner.SteppedSoFar(), kSteppingLimit);
  EXPECT_LE(scans, 11);
  scanner.StartSweep();
  EXPECT_EQ(scanner.SteppedSoFar(), 0);
  EXPECT_FALSE(scanOnce().found);
  EXPECT_GT(scanner.SteppedSoFar(), 9000);
}

// ---------------------------------------------------------------------------------------------
// What the proof rests on, checked here: exp, rounded to nearest, never puts two consecutive
// arguments out of order (the last-bit window of the scan is empty).
// ---------------------------------------------------------------------------------------------

TEST(ModelExpOrder, IsMonotoneEverywhere) {
  class Silent : public SweepEvents {
    void ExpOverflow() override {}
    void FoundPoint(const ScanPoint&) override {}
  } silent;
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> anywhere(-708.0, 709.0);
  std::uniform_real_distribution<double> nearZero(-0.0625, 0.0625);
  for (int i = 0; i < 20000; ++i) {
    double x = i % 2 ? anywhere(random) : nearZero(random);
    ext previous = ModelExp(x, silent);
    for (int k = 0; k < 64; ++k) {
      const double next = std::nextafter(x, INFINITY);
      const ext value = ModelExp(next, silent);
      ASSERT_GE(value, previous) << Hex(x);
      previous = value;
      x = next;
    }
  }
}

// An exp that errs in its last bit needs a window of steps; for I0 = 1e13 A it is too wide to
// probe and the scan goes on exhaustively after step 0, with the exhaustive scan's result.
// With an exp that errs in its last bit the window is back: I0 = 5e12 A could put some 40,000
// steps out of order, and at I0 = 1e12 A W is 2,800 steps of 1e-08 A, but a step can be a third
// of that. Both are too wide to probe.
TEST(SingleScan, WideWindowOfAnErringExp) {
  for (const double jo : {1e13, 2e12}) {
    SCOPED_TRACE(jo);
    CellFields f = FieldsOf(With(kDefaultCell, 0.01, 10, 50000, jo, 1, 300));
    ASSERT_TRUE(PrepareSweep(f));
    f.V = 0.3;
    f.I = 0.0099;
    RunConstants rc;
    rc.exp = ExpOneUnitUp;
    FastScanner fastScanner;
    ExhaustiveScanner exhaustiveScanner;
    const ScanRecord fast = ScanOnce(f, fastScanner, rc);
    const ScanRecord reference = ScanOnce(f, exhaustiveScanner, rc);
    EXPECT_EQ(fast, reference) << "\n  fast       " << Describe(fast) << "\n  exhaustive "
                               << Describe(reference);
    EXPECT_EQ(fastScanner.LastPath(), Path::kExhaustiveAfterStep0);
  }
}

#else  // VELKID_DIFFERENTIAL

std::string Describe(const CellParameters& c) {
  char text[200];
  std::snprintf(text, sizeof text, "S=%.17g Jph=%.17g Rs=%.17g Rsh=%.17g Jo=%.17g n=%.17g T=%.17g",
                c.S, c.Jph, c.Rs, c.Rsh, c.Jo, c.n, c.T);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Whole sweeps, voltage by voltage.
// ---------------------------------------------------------------------------------------------

struct SweepRecord {
  std::vector<ScanRecord> scans;  // one per voltage scanned; the failing one last
  std::string error;
  double V = 0, I = 0, Vj = 0, Id = 0, Istart = 0;
};

class SweepRecorder : public SweepEvents {
 public:
  void ExpOverflow() override { record.scans.back().reported = true; }
  void FoundPoint(const ScanPoint&) override {}
  SweepRecord record;
};

// Runs a scanner and records each scan of the sweep it runs in.
class RecordingScanner : public Scanner {
 public:
  RecordingScanner(Scanner& inner, SweepRecord& record) : inner_(inner), record_(record) {}
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override {
    record_.scans.push_back({});
    record_.scans.back().V = f.V;
    ScanResult result = inner_.Scan(f, rc, events);
    ScanRecord& scan = record_.scans.back();
    scan.found = result.found;
    scan.ZModel = result.ZModel;
    scan.I = f.I, scan.Vj = f.Vj, scan.Id = f.Id;
    return result;
  }

 private:
  Scanner& inner_;
  SweepRecord& record_;
};

// The error text of a sweep that the stepping limit refused.
constexpr char kRefused[] = "refused: stepping limit";

SweepRecord RunRecorded(CellFields f, ScanMethod method) {
  SweepRecorder recorder;
  const std::unique_ptr<Scanner> inner = MakeScanner(method);
  RecordingScanner scanner(*inner, recorder.record);
  InstallFpEnvironment();
  try {
    RunSweep(f, RunConstants{}, recorder, scanner);
  } catch (const FpError& error) {
    recorder.record.error = std::string(error.what());
    ScanRecord& failing = recorder.record.scans.back();
    failing.I = f.I, failing.Vj = f.Vj, failing.Id = f.Id,
    failing.error = std::string(error.what());
  } catch (const ScanRefused&) {
    InstallFpEnvironment();
    recorder.record.error = kRefused;
    recorder.record.scans.back().error = kRefused;
  }
  SweepRecord& r = recorder.record;
  r.V = f.V, r.I = f.I, r.Vj = f.Vj, r.Id = f.Id, r.Istart = f.Istart;
  return r;
}

// Compares the sweeps of both scans; an empty text when they agree, else the first difference.
std::string CompareSweeps(const CellFields& f) {
  const SweepRecord fast = RunRecorded(f, ScanMethod::kFast);
  const SweepRecord reference = RunRecorded(f, ScanMethod::kExhaustive);
  const std::size_t common = std::min(fast.scans.size(), reference.scans.size());
  for (std::size_t i = 0; i < common; ++i)
    if (!(fast.scans[i] == reference.scans[i]))
      return "voltage " + std::to_string(i) + ": fast " + Describe(fast.scans[i]) +
             "\n  exhaustive " + Describe(reference.scans[i]);
  if (fast.scans.size() != reference.scans.size())
    return "voltages scanned: fast " + std::to_string(fast.scans.size()) + ", exhaustive " +
           std::to_string(reference.scans.size());
  if (fast.error != reference.error)
    return "error: fast '" + fast.error + "', exhaustive '" + reference.error + "'";
  if (!Same(fast.V, reference.V) || !Same(fast.I, reference.I) || !Same(fast.Vj, reference.Vj) ||
      !Same(fast.Id, reference.Id) || !Same(fast.Istart, reference.Istart))
    return "final fields differ: fast V I Vj Id Istart " + Hex(fast.V) + " " + Hex(fast.I) + " " +
           Hex(fast.Vj) + " " + Hex(fast.Id) + " " + Hex(fast.Istart) + ", exhaustive " +
           Hex(reference.V) + " " + Hex(reference.I) + " " + Hex(reference.Vj) + " " +
           Hex(reference.Id) + " " + Hex(reference.Istart);
  return "";
}

// ---------------------------------------------------------------------------------------------
// Whole sweeps: the cells of the worked examples and the failure cases.
// ---------------------------------------------------------------------------------------------

struct NamedCell {
  const char* label;
  CellParameters cell;
};

class NamedSweep : public testing::TestWithParam<NamedCell> {};

TEST_P(NamedSweep, AgreesWithTheExhaustiveScan) {
  CellFields f = FieldsOf(GetParam().cell);
  ASSERT_TRUE(PrepareSweep(f));
  EXPECT_EQ(CompareSweeps(f), "") << GetParam().label << ": " << Describe(GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, NamedSweep,
    testing::Values(
        NamedCell{"defaults", {0.5, 0.01, 10, 50000, 1e-13, 1, 300}},
        NamedCell{"Jph 0.005 Rsh 100", {0.5, 0.005, 10, 100, 1e-13, 1, 300}},
        NamedCell{"Jph 0.022 Rs 0", {0.5, 0.022, 0, 50000, 1e-13, 1, 300}},
        NamedCell{"Jph -0.01", {0.5, -0.01, 10, 50000, 1e-13, 1, 300}},
        NamedCell{"Rsh 1e30 Jo 1e-20", {0.5, 0.01, 10, 1e30, 1e-20, 1, 300}},
        NamedCell{"n 0", {0.5, 0.01, 10, 50000, 1e-13, 0, 300}},
        NamedCell{"n 0 Vj 0", {0.5, 0.2, 1, 50000, 1e-13, 0, 300}},
        NamedCell{"exp overflow n 0.01", {0.5, -0.009999, 10, 50000, 1e-13, 0.01, 300}},
        NamedCell{"exp overflow Jo 0", {0.5, 0.01, 100, 50000, 0, 0.01, 300}},
        NamedCell{"T 1e-310", {0.5, 0.01, 10, 50000, 1e-13, 1, 1e-310}},
        NamedCell{"huge Jo", {0.5, 0.01, 100, 50000, 1e300, 1, 300}},
        NamedCell{"Rs 0", {0.5, 0.01, 0, 50000, 1e-13, 5, 300}},
        NamedCell{"n -1 Jo -1e-13", {0.5, 0.01, 10, 50000, -1e-13, -1, 300}},
        NamedCell{"n -1 Jo 1e-13", {0.5, 0.01, 10, 50000, 1e-13, -1, 300}},
        // Scans that start 2e-07 A below the bound (20 steps each), in the regions
        // the monotone fast scan leaves to the bounded search.
        NamedCell{"near the bound: Jo -1e-13", {0.5, -0.0099998, 10, 50000, -1e-13, 1, 300}},
        NamedCell{"near the bound: n -1", {0.5, -0.0099998, 10, 50000, 1e-13, -1, 300}},
        NamedCell{"near the bound: n -0.01 Jo -1e-13",
                  {0.5, -0.0099998, 10, 50000, -1e-13, -0.01, 300}},
        NamedCell{"near the bound: Rs 1e308", {0.5, -0.0099998, 1e308, 50000, 1e-13, 1, 300}},
        NamedCell{"near the bound: Jo 1e308", {0.5, -0.0099998, 10, 50000, 1e308, 1, 300}},
        NamedCell{"near the bound: Jo -1e300 n 0.01",
                  {0.5, -0.0099998, 10, 50000, -1e300, 0.01, 300}},
        NamedCell{"near the bound: shunt, Jo -1e-30", {0.5, -0.0099998, 10, 100, -1e-30, 1, 300}},
        NamedCell{"near the bound: shunt, n -1", {0.5, -0.0099998, 10, 100, 1e-30, -1, 300}}),
    [](const auto& info) {
      std::string name = info.param.label;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// ---------------------------------------------------------------------------------------------
// The generated corpus. A candidate is kept when its exhaustive sweep takes at most
// kStepBudget scan steps, counted exactly beforehand: by the fast sweep and the closed form of
// the currents where the fast scan applies, by an exhaustive sweep cut off at the budget where
// it does not.
// ---------------------------------------------------------------------------------------------

constexpr std::int64_t kStepBudget = 150000;
constexpr int kShards = 24;
constexpr int kSetsPerShard = 90;  // 2160 sets in all

// The fast scan, adding the steps the exhaustive scan would take.
class CountingFastScanner : public Scanner {
 public:
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override {
    if (!(f.I < kCurrentBound)) return fast_.Scan(f, rc, events);
    ScanSequence sequence(f.I);
    try {
      ScanResult result = fast_.Scan(f, rc, events);
      steps += result.found ? sequence.IndexOf(f.I) + 1 : sequence.EndIndex();
      return result;
    } catch (const FpError&) {
      steps += sequence.IndexOf(f.I) + 1;
      throw;
    }
  }
  std::int64_t steps = 0;

 private:
  FastScanner fast_;
};

class Silent : public SweepEvents {
  void ExpOverflow() override {}
  void FoundPoint(const ScanPoint&) override {}
};

// The number of steps of the exhaustive sweep, or -1 beyond the budget.
std::int64_t ExhaustiveSteps(const CellFields& start, std::int64_t budget = kStepBudget) {
  CellFields f = start;
  const bool opposite = f.Rs != 0 && ((f.n > 0 && f.I0 < 0) || (f.n < 0 && f.I0 > 0));
  const bool extreme = std::fabs(f.I0) > 1e11 || f.Rsh < 1e-40 || f.Rs > 1e250 ||
                       std::fabs(f.Jph * f.S) > 1e11 || !(f.T > 0);
  Silent silent;
  InstallFpEnvironment();
  if (opposite || extreme) {
    ExhaustiveScanner capped(budget);
    try {
      RunSweep(f, RunConstants{}, silent, capped);
    } catch (const FpError&) {
    }
    return capped.LimitReached() ? -1 : capped.Steps();
  }
  CountingFastScanner counting;
  try {
    RunSweep(f, RunConstants{}, silent, counting);
  } catch (const FpError&) {
  }
  return counting.steps <= budget ? counting.steps : -1;
}

double LogUniform(std::mt19937_64& random, double low, double high) {
  std::uniform_real_distribution<double> exponent(std::log10(low), std::log10(high));
  return std::pow(10.0, exponent(random));
}

bool Chance(std::mt19937_64& random, double p) {
  return std::uniform_real_distribution<double>(0, 1)(random) < p;
}

double Pick(std::mt19937_64& random, std::initializer_list<double> values) {
  return *(values.begin() + random() % values.size());
}

// One candidate cell, from one of four kinds:
//  - small cells whose curve stays far below 0.01 A (the exhaustive sweep costs about the current
//    range it climbs, / 1e-08);
//  - cells with a negative photocurrent that start their scans just below the 0.01 ceiling, where
//    every scan is short, with diodes that carry 0.01 A somewhere in the sweep (and sometimes a
//    tiny n, which overflows exp);
//  - extreme magnitudes of every parameter;
//  - special values (zeros of both signs, the smallest denormal, the largest double).
// n and Jo take both signs, alike and opposite.
CellParameters Candidate(std::mt19937_64& random) {
  CellParameters c{};
  const int kind = static_cast<int>(random() % 20);
  c.S = Chance(random, 0.8) ? LogUniform(random, 1e-4, 300) : LogUniform(random, 1e-300, 1e300);
  double JphS = Chance(random, 0.7) ? LogUniform(random, 1e-10, 3e-5) : 0.0;
  if (Chance(random, 0.2)) JphS = -JphS;
  if (kind < 7) {  // small cells
    c.Rs = Chance(random, 0.2) ? 0.0 : LogUniform(random, 1e-3, 1e4);
    c.Rsh = LogUniform(random, 1e2, 1e12);
    c.Jo = LogUniform(random, 1e-40, 1e-10) / c.S;
    c.n = LogUniform(random, 0.3, 60);
    c.T = LogUniform(random, 30, 3000);
  } else if (kind < 12) {  // scans starting just below 0.01
    // At most about 80 steps to the ceiling: a sweep that finds no point rescans them at all
    // 1801 voltages.
    JphS = -(0.005 - (Chance(random, 0.5)
                          ? LogUniform(random, 1e-9, 1e-7)
                          : std::uniform_real_distribution<double>(1e-7, 4e-7)(random)));
    c.Rs = Chance(random, 0.2) ? 0.0 : LogUniform(random, 1e-3, 30);
    c.n = Chance(random, 0.3) ? LogUniform(random, 1e-3, 0.05) : LogUniform(random, 0.7, 3);
    c.T = LogUniform(random, 200, 400);
    if (Chance(random, 0.5)) {  // a diode carries the current
      c.Rsh = LogUniform(random, 1e1, 1e8);
      c.Jo = LogUniform(random, 1e-16, 1e-8) / c.S;
    } else {  // the shunt does, slowly enough to pass the narrow window at several voltages
      c.Rsh = LogUniform(random, 10, 300);
      c.Jo = LogUniform(random, 1e-40, 1e-25) / c.S;
    }
  } else if (kind < 16) {  // extreme magnitudes
    c.Rs = Chance(random, 0.2) ? Pick(random, {0.0, -0.0}) : LogUniform(random, 1e-300, 1e250);
    c.Rsh = LogUniform(random, 1e-300, 1e300);
    c.Jo = Chance(random, 0.1) ? 0.0 : LogUniform(random, 1e-300, 1e300);
    c.n = Chance(random, 0.05) ? 0.0 : LogUniform(random, 1e-300, 1e300);
    c.T = LogUniform(random, 1e-300, 1e300);
  } else {  // special values
    c.Rs = Pick(random, {0.0, -0.0, 5e-324, 1e-9, 1, 10, 1e3, 1e9, 1e300});
    c.Rsh = Pick(random, {5e-324, 1e-300, 1e-3, 1, 100, 5e4, 1e30, 1.7976931348623157e308});
    c.Jo = Pick(random, {0.0, -0.0, 5e-324, 1e-300, 1e-20, 1e-13, 1, 1e11, 1e300});
    c.n = Pick(random, {0.0, 5e-324, 1e-300, 0.01, 1, 2, 1e3, 1e300});
    c.T = Pick(random, {5e-324, 1e-310, 1, 300, 1e300});
  }
  c.Jph = JphS / c.S;
  if (Chance(random, 0.25)) c.n = -c.n;
  if (Chance(random, 0.25)) c.Jo = -c.Jo;
  return c;
}

class Corpus : public testing::TestWithParam<int> {};

TEST_P(Corpus, SweepsAgreeWithTheExhaustiveScan) {
  std::mt19937_64 random(20240611u + 7919u * static_cast<unsigned>(GetParam()));
  int accepted = 0, drawn = 0, withPoints = 0, withReports = 0, withErrors = 0;
  while (accepted < kSetsPerShard) {
    ++drawn;
    ASSERT_LT(drawn, 40 * kSetsPerShard) << "the generator keeps drawing costly cells";
    const CellParameters cell = Candidate(random);
    CellFields f = FieldsOf(cell);
    if (!ParametersAccepted(f) || !PrepareSweep(f)) continue;
    if (ExhaustiveSteps(f) < 0) continue;
    ++accepted;
    const SweepRecord fast = RunRecorded(f, ScanMethod::kFast);
    withPoints += std::count_if(fast.scans.begin(), fast.scans.end(),
                                [](const ScanRecord& s) { return s.found; }) > 0;
    withReports += std::count_if(fast.scans.begin(), fast.scans.end(),
                                 [](const ScanRecord& s) { return s.reported; }) > 0;
    withErrors += !fast.error.empty();
    ASSERT_EQ(CompareSweeps(f), "") << Describe(cell);
  }
  // The corpus is meant to hold every kind of sweep.
  EXPECT_GT(withPoints, kSetsPerShard / 5);
  EXPECT_GT(withReports, 0);
  EXPECT_GT(withErrors, 0);
  std::printf(
      "shard %d: %d sets of %d drawn; %d with points, %d with reports, %d ending in an "
      "error\n",
      GetParam(), accepted, drawn, withPoints, withReports, withErrors);
}

INSTANTIATE_TEST_SUITE_P(Shards, Corpus, testing::Range(0, kShards));

// ---------------------------------------------------------------------------------------------
// The regions the monotone fast scan leaves to the bounded search: n and Jo of opposite signs
// (with Rs > 0), and huge Rs, Jo or Jph * S. Each set is tallied by the regions it falls in.
// The step budget, the sets per shard and the seed can be raised from the environment
// (VELKID_REGION_BUDGET, VELKID_REGION_SETS, VELKID_REGION_SEED) for long runs outside ctest
// (scripts/compare-scans.sh).
// ---------------------------------------------------------------------------------------------

std::int64_t FromEnvironment(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoll(text, nullptr, 10) : fallback;
}

// One candidate: mostly opposite signs, with extreme magnitudes of one or more parameters, the
// scans starting just below the bound or the cell small enough for the exhaustive sweep.
CellParameters RegionCandidate(std::mt19937_64& random) {
  CellParameters c{};
  c.S = Chance(random, 0.7) ? LogUniform(random, 1e-3, 300) : LogUniform(random, 1e-200, 1e200);
  const int kind = static_cast<int>(random() % 4);
  double JphS;
  if (kind < 2) {  // just below the bound: at most about 40 steps per scan
    JphS = -(0.005 - LogUniform(random, 1e-9, 2e-7));
  } else {  // small cells: the sweep climbs at most about 1e-3 A
    JphS = Chance(random, 0.5) ? LogUniform(random, 1e-12, 3e-6) : -LogUniform(random, 1e-12, 3e-6);
  }
  c.Rs = Chance(random, 0.3) ? LogUniform(random, 1e100, 1.7e308) : LogUniform(random, 1e-3, 1e5);
  c.Rsh = Chance(random, 0.3) ? LogUniform(random, 1e-300, 1e300) : LogUniform(random, 1e1, 1e9);
  c.Jo =
      (Chance(random, 0.3) ? LogUniform(random, 1e100, 1e300) : LogUniform(random, 1e-30, 1e-5)) /
      c.S;
  c.n = Chance(random, 0.3) ? LogUniform(random, 1e-300, 1e300) : LogUniform(random, 1e-3, 5);
  c.T = Chance(random, 0.2) ? LogUniform(random, 1e-300, 1e300) : LogUniform(random, 30, 3000);
  c.Jph = JphS / c.S;
  if (Chance(random, 0.1))
    c.Jph = LogUniform(random, 1e100, 1e300) * (Chance(random, 0.5) ? 1 : -1);
  // Opposite signs in three sets of four; the rest mixed.
  if (Chance(random, 0.5)) c.n = -c.n;
  if (Chance(random, 0.75) ? (c.n > 0) : Chance(random, 0.5)) c.Jo = -c.Jo;
  return c;
}

class Regions : public testing::TestWithParam<int> {};

TEST_P(Regions, SweepsAgreeWithTheExhaustiveScan) {
  const std::int64_t budget = FromEnvironment("VELKID_REGION_BUDGET", kStepBudget);
  const std::int64_t sets = FromEnvironment("VELKID_REGION_SETS", 40);
  const auto seed = static_cast<std::uint64_t>(FromEnvironment("VELKID_REGION_SEED", 20261216));
  std::mt19937_64 random(seed + 104729u * static_cast<unsigned>(GetParam()));
  int accepted = 0, drawn = 0;
  int opposite = 0, hugeRs = 0, hugeI0 = 0, hugeJphS = 0, negativeN = 0, reports = 0, errors = 0,
      points = 0;
  while (accepted < sets) {
    ++drawn;
    ASSERT_LT(drawn, 200 * sets) << "the generator keeps drawing costly cells";
    const CellParameters cell = RegionCandidate(random);
    CellFields f = FieldsOf(cell);
    if (!ParametersAccepted(f) || !PrepareSweep(f)) continue;
    if (ExhaustiveSteps(f, budget) < 0) continue;
    ++accepted;
    opposite += f.Rs > 0 && ((f.n > 0) == (f.T > 0)) == (f.I0 < 0) && f.I0 != 0;
    hugeRs += f.Rs > 1e100;
    hugeI0 += std::fabs(f.I0) > 1e11;
    hugeJphS += std::fabs(f.Jph * f.S) > 1e11;
    negativeN += f.n < 0;
    const SweepRecord fast = RunRecorded(f, ScanMethod::kFast);
    reports += std::any_of(fast.scans.begin(), fast.scans.end(),
                           [](const ScanRecord& s) { return s.reported; });
    points += std::any_of(fast.scans.begin(), fast.scans.end(),
                          [](const ScanRecord& s) { return s.found; });
    errors += !fast.error.empty();
    ASSERT_EQ(CompareSweeps(f), "") << Describe(cell);
  }
  EXPECT_GT(opposite, 0);
  std::printf(
      "regions shard %d: %d sets of %d drawn; opposite signs %d, Rs > 1e100 %d, |I0| > 1e11 %d, "
      "|Jph S| > 1e11 %d, n < 0 %d; with points %d, reports %d, ending in an error %d\n",
      GetParam(), accepted, drawn, opposite, hugeRs, hugeI0, hugeJphS, negativeN, points, reports,
      errors);
}

INSTANTIATE_TEST_SUITE_P(Shards, Regions, testing::Range(0, 12));

#endif  // VELKID_DIFFERENTIAL

}  // namespace
}  // namespace velkid
