// The voltage sweep and its current scan, against the worked figures of the default cell.
#include "model/scan/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <latch>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "model/error.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/scan_bound.h"
#include "model/scan/scanner.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

struct ListedPoint {
  double V, I;
};

// Records found points and exp overflow reports; each point's ZModel becomes the next Istart,
// which the sweep sets after FoundPoint returns.
class Recorder : public SweepEvents {
 public:
  explicit Recorder(CellFields& fields) : fields_(fields) {}
  void ExpOverflow() override { ++expReports; }
  void FoundPoint(const ScanPoint& point) override {
    points.push_back({point.V, point.I});
    // The point travels as a value; the fields hold the same while the receiver runs.
    EXPECT_EQ(point.V, fields_.V);
    EXPECT_EQ(point.I, fields_.I);
    lastZModel = point.ZModel;
  }

  std::vector<ListedPoint> points;
  long expReports = 0;
  double lastZModel = 0.0;

 private:
  CellFields& fields_;
};

CellFields DefaultCell() { return FieldsOf({0.5, 0.01, 10, 50000, 1e-13, 1, 300}); }

// The reference scan, noting its number of steps voltage by voltage.
class CountingScanner : public Scanner {
 public:
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override {
    const std::int64_t before = exhaustive_.Steps();
    ScanResult result = exhaustive_.Scan(f, rc, events);
    stepsPerVoltage.push_back(exhaustive_.Steps() - before);
    return result;
  }
  std::vector<std::int64_t> stepsPerVoltage;

 private:
  ExhaustiveScanner exhaustive_;
};

TEST(Sweep, DefaultCellFindsTheWorkedPoints) {
  CellFields f = DefaultCell();
  ASSERT_TRUE(PrepareRun(f));
  EXPECT_EQ(f.I0, 5e-14);
  EXPECT_EQ(f.Istart, -0.01);
  EXPECT_EQ(f.V, -0.2);
  Recorder recorder(f);
  CountingScanner scanner;
  RunSweep(f, RunConstants{}, recorder, scanner);
  const std::vector<std::int64_t>& stepsPerVoltage = scanner.stepsPerVoltage;

  ASSERT_EQ(recorder.points.size(), 984u);
  EXPECT_EQ(recorder.points[0].V, -0.2);
  EXPECT_EQ(recorder.points[0].I, -0.005003040000029676);
  EXPECT_EQ(recorder.points[199].V, -0.0009999999999998404);
  EXPECT_EQ(recorder.points[200].V, 1.5959455978986625e-16);
  EXPECT_EQ(recorder.points[201].V, 0.0010000000000001596);
  EXPECT_EQ(recorder.points[983].V, 0.7830000000000008);
  EXPECT_EQ(recorder.points[983].I, 0.009964395078034512);
  EXPECT_EQ(f.Istart, 0.0099644285256803);
  EXPECT_EQ(recorder.lastZModel, f.Istart) << "the last point's ZModel starts the next scans";
  EXPECT_EQ(f.V, 1.6009999999999347);
  EXPECT_EQ(recorder.expReports, 0);

  ASSERT_EQ(stepsPerVoltage.size(), 1801u);
  std::int64_t total = 0, middle = 0;
  for (std::size_t i = 0; i < stepsPerVoltage.size(); ++i) {
    total += stepsPerVoltage[i];
    if (i >= 1 && i <= 983) middle += stepsPerVoltage[i];
    if (i >= 984) {
      EXPECT_EQ(stepsPerVoltage[i], 3558) << "voltage " << i;
    }
  }
  EXPECT_EQ(stepsPerVoltage[0], 499697);
  EXPECT_EQ(stepsPerVoltage[1], 1) << "the second scan starts at the first ZModel";
  EXPECT_EQ(middle, 1494965);
  EXPECT_EQ(total, 4901548);
}

TEST(Sweep, FirstPointModelCurrentStartsTheNextScan) {
  CellFields f = DefaultCell();
  ASSERT_TRUE(PrepareRun(f));
  f.I = -0.005003040000029676;
  class NoEvents : public SweepEvents {
    void ExpOverflow() override { FAIL(); }
    void FoundPoint(const ScanPoint&) override {}
  } none;
  StepResult step = ScanStep(f, RunConstants{}, none);
  EXPECT_TRUE(step.found);
  EXPECT_EQ(step.ZModel, -0.005002999392049842);
}

struct FailingCell {
  const char* label;
  double Jph, Rs, Jo, n, T;
  FpErrorKind kind;
  double expectedVj;  // Vj stored before the failing store (NaN: about 0.8 V)
  long expReports;
};

class SweepFailure : public testing::TestWithParam<FailingCell> {};

TEST_P(SweepFailure, EndsAtTheFailingStore) {
  const FailingCell& row = GetParam();
  CellFields f = DefaultCell();
  f.Jph = row.Jph, f.Rs = row.Rs, f.Jo = row.Jo, f.n = row.n, f.T = row.T;
  ASSERT_TRUE(PrepareRun(f));
  Recorder recorder(f);
  ExhaustiveScanner exhaustive;
  try {
    RunSweep(f, RunConstants{}, recorder, exhaustive);
    ADD_FAILURE() << row.label << ": the sweep ended without error";
  } catch (const FpError& error) {
    EXPECT_EQ(error.kind(), row.kind) << row.label;
  }
  EXPECT_TRUE(recorder.points.empty());
  EXPECT_EQ(f.V, -0.2);
  EXPECT_EQ(f.I, f.Istart);
  if (!std::isnan(row.expectedVj))
    EXPECT_EQ(f.Vj, row.expectedVj) << row.label;
  else
    EXPECT_NEAR(f.Vj, 0.8, 1e-12) << row.label;
  EXPECT_EQ(recorder.expReports, row.expReports) << row.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SweepFailure,
    testing::Values(
        // n = 0 divides by zero in ExpArg; with Vj = 0 as well it is 0 / 0.
        FailingCell{"n zero", 0.01, 10, 1e-13, 0, 300, FpErrorKind::kZeroDivide, -0.1, 0},
        FailingCell{"n zero, Vj zero", 0.2, 1, 1e-13, 0, 300, FpErrorKind::kInvalid, 0.0, 0},
        // ExpArg beyond the double range when stored.
        FailingCell{"tiny T", 0.01, 10, 1e-13, 1, 1e-310, FpErrorKind::kOverflow, -0.1, 0},
        // exp overflows and infinity * 0 is invalid when Jo = 0.
        // (Rs = 100 puts the first junction voltage at about +0.8 V.)
        FailingCell{"exp overflow, Jo zero", 0.01, 100, 0, 0.01, 300, FpErrorKind::kInvalid, NAN,
                    1},
        // A huge saturation current overflows Id.
        FailingCell{"huge Id", 0.01, 100, 1e300, 1, 300, FpErrorKind::kOverflow, NAN, 0}),
    RowName());

TEST(Sweep, ExpOverflowGoesOnWithInfinity) {
  CellFields f = DefaultCell();
  f.n = 0.01;
  ASSERT_TRUE(PrepareRun(f));
  Recorder recorder(f);
  f.I = f.Istart;
  // At V = -0.2 the junction voltage is -0.1 V: no overflow. Put the scan at 0.5 V.
  f.V = 0.5;
  StepResult step = ScanStep(f, RunConstants{}, recorder);
  EXPECT_EQ(recorder.expReports, 1);
  EXPECT_FALSE(step.found);
  EXPECT_EQ(step.ZModel, INFINITY);
  EXPECT_EQ(f.Id, INFINITY);
}

// Where a product the steps keep (n k T, Jph S) or the conversion of Rsh raises a trapping flag,
// every step traps at the store that uses it: Vj is stored and ExpArg traps, or Id is stored and
// ZModel traps. A second scan with the same (kept) constants traps again.
struct TrappingConstant {
  const char* label;
  double n, T, Jph, S, Rsh;
  bool IdStored;  // the trap is ZModel's
};

class TrappingConstants : public testing::TestWithParam<TrappingConstant> {};

TEST_P(TrappingConstants, TrapEveryStepAtTheStoreThatUsesThem) {
  const TrappingConstant& row = GetParam();
  ExhaustiveScanner exhaustive;
  const std::unique_ptr<Scanner> fast = MakeScanner(ScanMethod::kFast);
  for (Scanner* scanner : {static_cast<Scanner*>(&exhaustive), fast.get()}) {
    for (int scan = 0; scan < 2; ++scan) {
      CellFields f = DefaultCell();
      f.n = row.n, f.T = row.T, f.Jph = row.Jph, f.S = row.S, f.Rsh = row.Rsh;
      f.I0 = 5e-14, f.V = 0.1, f.I = -0.01;
      f.Vj = 12345.0, f.Id = -6789.0;  // what an earlier scan left
      Recorder recorder(f);
      InstallFpEnvironment();
      try {
        scanner->Scan(f, RunConstants{}, recorder);
        ADD_FAILURE() << row.label << ": no trap in scan " << scan;
      } catch (const FpError& error) {
        EXPECT_EQ(error.kind(), FpErrorKind::kInvalid) << row.label;
      }
      EXPECT_EQ(f.I, -0.01) << row.label << ", scan " << scan;
      EXPECT_NEAR(f.Vj, 0.2, 1e-15) << row.label << ", scan " << scan;
      EXPECT_EQ(f.Id != -6789.0, row.IdStored) << row.label << ", scan " << scan;
    }
  }
}

constexpr double kSignallingNaN = std::numeric_limits<double>::signaling_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cells, TrappingConstants,
    testing::Values(
        TrappingConstant{"n k T is 0 times infinity", 0, INFINITY, 0.01, 0.5, 50000, false},
        TrappingConstant{"n a signalling NaN", kSignallingNaN, 300, 0.01, 0.5, 50000, false},
        TrappingConstant{"Jph S is infinity times 0", 1, 300, INFINITY, 0, 50000, true},
        TrappingConstant{"S a signalling NaN", 1, 300, 0.01, kSignallingNaN, 50000, true},
        TrappingConstant{"Rsh a signalling NaN", 1, 300, 0.01, 0.5, kSignallingNaN, true}),
    RowName());

// A scan of the default cell at 1 V has no point; a limit of five steps stops it at the fifth
// step's current, not one step later.
TEST(Sweep, ExhaustiveScanStopsAtItsStepLimit) {
  CellFields f = DefaultCell();
  ASSERT_TRUE(PrepareRun(f));
  f.V = 1.0;
  f.I = -0.01;
  Recorder recorder(f);
  ExhaustiveScanner scanner(5);
  EXPECT_FALSE(scanner.Scan(f, RunConstants{}, recorder).found);
  EXPECT_EQ(scanner.Steps(), 5);
  EXPECT_TRUE(scanner.LimitReached());
  double current = -0.01;
  for (int step = 0; step < 5; ++step) current = NextScanCurrent(current);
  EXPECT_EQ(f.I, current);
}

// 1e-08 + 2^-80 + 2^-92 lies just above the midpoint between 1e-08 and the next double (1e-08 is
// an odd multiple of 2^-78, the doubles there are 2^-79 apart). Rounded to 64 bits first, the
// 2^-92 is lost and the tie then goes to the even 1e-08; rounded to double at once, the sum
// would go up.
TEST(Sweep, ScanStepRoundsTo64BitsAndThenToDouble) {
  EXPECT_EQ(NextScanCurrent(0x1p-80 + 0x1p-92), kScanStep);
  EXPECT_EQ(NextScanCurrent(0x1p-80 + 0x1p-90), kScanStep + 0x1p-79);  // no tie: up
  EXPECT_EQ(NextScanCurrent(0x1p-80), kScanStep);                      // exact tie: even
}

// Each operation of the scan step rounds to 64 bits in the order written, and each stored
// value rounds once more to double. The expected values come from exact rational arithmetic
// with those roundings (e^x from 80 decimal digits), not from this code; in each row one other
// order of the same operations stores a different value.
struct RoundedStep {
  const char* label;
  double V, I;
  double Vj, Id, ZModel;
};

class ScanStepRounding : public testing::TestWithParam<RoundedStep> {};

TEST_P(ScanStepRounding, StoresWhatTheWrittenOrderRounds) {
  const RoundedStep& row = GetParam();
  CellFields f = DefaultCell();
  ASSERT_TRUE(PrepareRun(f));
  f.V = row.V, f.I = row.I;
  Recorder recorder(f);
  const StepResult step = ScanStep(f, RunConstants{}, recorder);
  EXPECT_EQ(f.Vj, row.Vj) << row.label;
  EXPECT_EQ(f.Id, row.Id) << row.label;
  EXPECT_EQ(step.ZModel, row.ZModel) << row.label;
  EXPECT_FALSE(step.found) << row.label;
}

INSTANTIATE_TEST_SUITE_P(
    DefaultCell, ScanStepRounding,
    testing::Values(
        // Rs I rounded to double first: Vj 0.6216630314638223.
        RoundedStep{"Vj takes Rs I at 64 bits", 0.562, -0.005966303146382229, 0.6216630314638224,
                    0.0013760805977511969, -0.003611486141619527},
        // q (Vj / n k T): ExpArg 18.93990096221904, Id 8.403582682581461e-06.
        RoundedStep{"ExpArg multiplies by q before dividing", 0.572, 0.00821872054527248,
                    0.48981279454727517, 8.40358268258149e-06, -0.0049818001614264735},
        // e I0 - I0: Id 0.003811723866163358.
        RoundedStep{"Id subtracts 1 from e first", 0.678, 0.0029988258343988765, 0.6480117416560113,
                    0.0038117238661633576, -0.0011753158990035224},
        // Id - (Jph S - Vj / Rsh): ZModel -1.5218773831456574e-05.
        RoundedStep{"ZModel subtracts the photocurrent first", 0.706, 0.005111747338873866,
                    0.6548825266112613, 0.004971683575636318, -1.5218773831456572e-05}),
    RowName());

// I0 = Jo S and Istart = -(Jph S) 2 round the product to 64 bits and then to double. Rounded
// once to double, the first row's I0 would be 7.054092e-09 and the second row's Istart
// -43.40861999999999 (exact rational arithmetic gives both sides).
struct PreparedCell {
  const char* label;
  double S, Jph, Jo;
  double I0, Istart;
};

class PrepareRunRounding : public testing::TestWithParam<PreparedCell> {};

TEST_P(PrepareRunRounding, RoundsTheProductsTwice) {
  const PreparedCell& row = GetParam();
  CellFields f = DefaultCell();
  f.S = row.S, f.Jph = row.Jph, f.Jo = row.Jo;
  ASSERT_TRUE(PrepareRun(f));
  EXPECT_EQ(f.I0, row.I0) << row.label;
  EXPECT_EQ(f.Istart, row.Istart) << row.label;
  EXPECT_EQ(f.V, kFirstVoltage) << row.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, PrepareRunRounding,
    testing::Values(PreparedCell{"I0", 195.947, 0.01, 3.6e-11, 7.054091999999999e-09, -3.91894},
                    PreparedCell{"Istart", 62.19, 0.349, 1e-13, 6.219e-12, -43.40862}),
    RowName());

// The scanned currents stay below 0.01 A: a scan that starts there takes no step.
TEST(Sweep, ExhaustiveScanFromTheCurrentBoundTakesNoStep) {
  CellFields f = DefaultCell();
  ASSERT_TRUE(PrepareRun(f));
  f.V = 0.5;
  f.I = kCurrentBound;
  Recorder recorder(f);
  ExhaustiveScanner scanner;
  EXPECT_FALSE(scanner.Scan(f, RunConstants{}, recorder).found);
  EXPECT_EQ(scanner.Steps(), 0);
  EXPECT_EQ(f.I, kCurrentBound);
}

TEST(Sweep, ScanCanAdvanceOnlyWhileTheStepSurvivesRounding) {
  EXPECT_TRUE(ScanCanAdvance(-0.01));
  EXPECT_TRUE(ScanCanAdvance(-4.0e7));
  EXPECT_TRUE(ScanCanAdvance(-1.0e8));  // 1e-08 is two thirds of a unit here: one unit
  EXPECT_FALSE(ScanCanAdvance(-2.0e8));
  EXPECT_FALSE(ScanCanAdvance(-1.0e300));
}

// ---------------------------------------------------------------------------------------------
// Runs on two threads at once. What a run's steps keep (its scanner with the step constants and
// the currents of its scans) belongs to the run, and the sticky flags to the thread, so each run
// gives bit for bit what it gives alone.
// ---------------------------------------------------------------------------------------------

// Everything a sweep leaves, as bits, in order: each scan's voltage, result and the fields it
// left, each report and found point where it came, the error that ended the sweep, and every
// field at the end.
using Trace = std::vector<std::uint64_t>;
constexpr std::uint64_t kScanMark = 1, kReportMark = 2, kPointMark = 3, kErrorMark = 4;

void Append(Trace& trace, double value) { trace.push_back(std::bit_cast<std::uint64_t>(value)); }

// Where two traces part: "" when they are the same.
std::string Difference(const Trace& got, const Trace& expected) {
  if (got == expected) return "";
  const auto [at, _] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  return "entry " + std::to_string(at - got.begin()) + " of " + std::to_string(got.size()) +
         " (expected " + std::to_string(expected.size()) + ")";
}

class TracingEvents : public SweepEvents {
 public:
  explicit TracingEvents(Trace& trace) : trace_(trace) {}
  void ExpOverflow() override { trace_.push_back(kReportMark); }
  void FoundPoint(const ScanPoint& point) override {
    trace_.push_back(kPointMark);
    Append(trace_, point.V);
    Append(trace_, point.I);
    Append(trace_, point.ZModel);
  }

 private:
  Trace& trace_;
};

class TracingScanner : public Scanner {
 public:
  TracingScanner(Scanner& inner, Trace& trace) : inner_(inner), trace_(trace) {}
  ScanResult Scan(CellFields& f, const RunConstants& rc, SweepEvents& events) override {
    trace_.push_back(kScanMark);
    Append(trace_, f.V);
    const ScanResult result = inner_.Scan(f, rc, events);
    trace_.push_back(result.found);
    for (double value : {result.ZModel, f.I, f.Vj, f.Id}) Append(trace_, value);
    return result;
  }
  void StartSweep() override { inner_.StartSweep(); }

 private:
  Scanner& inner_;
  Trace& trace_;
};

struct TracedRun {
  const char* label;
  double S, Jph, Rs, Rsh, Jo, n, T;
  ScanMethod method;
};

constexpr std::int64_t kStepLimit = 1000000;

// One START's sweep from the values on, as the command runs it; `steps` is set to the exhaustive
// scanner's steps.
Trace RunTraced(const TracedRun& run, std::int64_t* steps = nullptr) {
  Trace trace;
  CellFields f;
  f.S = run.S, f.Jph = run.Jph, f.Rs = run.Rs, f.Rsh = run.Rsh, f.Jo = run.Jo, f.n = run.n,
  f.T = run.T;
  InstallFpEnvironment();
  try {
    if (PrepareRun(f)) {
      TracingEvents events(trace);
      // A step limit far above what the exhaustive sweeps take keeps a sweep that went astray
      // short.
      ExhaustiveScanner exhaustive(kStepLimit);
      const std::unique_ptr<Scanner> fast = MakeScanner(ScanMethod::kFast);
      TracingScanner tracing(run.method == ScanMethod::kFast ? *fast : exhaustive, trace);
      RunSweep(f, RunConstants{}, events, tracing);
      trace.push_back(static_cast<std::uint64_t>(exhaustive.Steps()));
      if (steps != nullptr) *steps = exhaustive.Steps();
    }
  } catch (const FpError& error) {
    trace.push_back(kErrorMark);
    trace.push_back(static_cast<std::uint64_t>(error.kind()));
  } catch (const ScanRefused&) {
    InstallFpEnvironment();
    trace.push_back(kErrorMark);
  }
  for (double value : std::bit_cast<std::array<double, sizeof(CellFields) / sizeof(double)>>(f))
    Append(trace, value);
  return trace;
}

// Each thread's runs differ from the other's in every value the steps keep (n k T, Jph S, Rsh),
// so that a step given the other run's would go astray. The exhaustive ones are cells whose
// sweeps climb less than 1 mA in all.
constexpr auto kFast = ScanMethod::kFast;
constexpr auto kExhaustive = ScanMethod::kExhaustive;
constexpr TracedRun kFirstThread[] = {
    {"defaults, fast", 0.5, 0.01, 10, 50000, 1e-13, 1, 300, kFast},
    {"small cell, exhaustive", 1, 1e-4, 10, 1e5, 1e-20, 1.5, 320, kExhaustive},
    {"small cell, fast", 1, 1e-4, 10, 1e5, 1e-20, 1.5, 320, kFast},
};
constexpr TracedRun kSecondThread[] = {
    {"wafer, fast", 243, 0.04, 0.001, 1000, 1e-13, 1.3, 310, kFast},
    {"another small cell, exhaustive", 2, 3e-5, 5, 2e4, 1e-28, 1.2, 280, kExhaustive},
    {"another small cell, fast", 2, 3e-5, 5, 2e4, 1e-28, 1.2, 280, kFast},
};

TEST(Sweep, TwoRunsOnTwoThreadsGiveWhatEachGivesAlone) {
  constexpr int kRounds = 16;
  std::vector<Trace> alone;
  for (const auto& runs : {std::span(kFirstThread), std::span(kSecondThread)})
    for (const TracedRun& run : runs) {
      std::int64_t steps = 0;
      alone.push_back(RunTraced(run, &steps));
      EXPECT_LT(steps, kStepLimit / 10) << run.label;
    }
  const std::size_t runsPerThread = std::size(kFirstThread);
  // Each run finds points, and the runs of one thread give other points than those of the other.
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_GT(std::count(alone[i].begin(), alone[i].end(), kPointMark), 100) << i;
    for (std::size_t k = runsPerThread; k < alone.size() && i < runsPerThread; ++k)
      EXPECT_NE(alone[i], alone[k]) << i << " " << k;
  }

  // Each thread runs its three in turn, again and again, both starting at once.
  std::latch start(2);
  auto runAll = [&](std::span<const TracedRun> runs, std::vector<Trace>& traces) {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round)
      for (const TracedRun& run : runs) traces.push_back(RunTraced(run));
  };
  std::vector<Trace> first, second;
  std::thread firstThread(runAll, std::span(kFirstThread), std::ref(first));
  std::thread secondThread(runAll, std::span(kSecondThread), std::ref(second));
  firstThread.join();
  secondThread.join();

  ASSERT_EQ(first.size(), kRounds * runsPerThread);
  ASSERT_EQ(second.size(), kRounds * runsPerThread);
  int differing = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::size_t which = i % runsPerThread;
    const std::string firstDifference = Difference(first[i], alone[which]);
    const std::string secondDifference = Difference(second[i], alone[runsPerThread + which]);
    EXPECT_EQ(firstDifference, "") << kFirstThread[which].label << ", round " << i / runsPerThread;
    EXPECT_EQ(secondDifference, "")
        << kSecondThread[which].label << ", round " << i / runsPerThread;
    differing += !firstDifference.empty() + !secondDifference.empty();
  }
  EXPECT_EQ(differing, 0) << "of " << 2 * first.size() << " runs";
}

}  // namespace
}  // namespace velkid
