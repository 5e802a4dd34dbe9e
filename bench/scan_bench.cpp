// The current scans on their own: whole sweeps with the fast and the exhaustive scan, and, where
// the exhaustive sweep would take minutes, its time estimated from a shortened run (its rate of
// scan steps) and its exact number of steps (counted through the fast sweep and the closed form
// of the scanned currents).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/error.h"
#include "model/parameters/cell_parameters.h"
#include "model/scan/exhaustive_steps.h"
#include "model/scan/fast_scan.h"
#include "model/scan/scan_bound.h"
#include "model/scan/scanner.h"
#include "model/scan/sweep.h"
#include "session/session.h"

namespace {

using velkid::CellFields;
using velkid::CellParameters;
using velkid::ext;

constexpr CellParameters kDefaults = {0.5, 0.01, 10, 50000, 1e-13, 1, 300};
// A 156 mm wafer: the first scan starts at -19.44 A, about 1e9 steps below its first point.
constexpr CellParameters kWafer = {243, 0.04, 10, 50000, 1e-13, 1, 300};
// The same wafer with a series resistance of a real one (1 mOhm): a point at most voltages.
constexpr CellParameters kWaferLowRs = {243, 0.04, 0.001, 50000, 1e-13, 1, 300};
// Rs = 1e9 against Rsh = 1: one step moves I - ZModel by about 10 A, so no voltage finds a point
// and every one of the 1801 scans runs from -0.01 to 0.01.
constexpr CellParameters kNoPoints = {0.5, 0.01, 1e9, 1, 1e-13, 1, 300};

CellFields Prepared(const CellParameters& c) {
  CellFields f = velkid::FieldsOf(c);
  velkid::InstallFpEnvironment();
  velkid::PrepareRun(f);
  return f;
}

class CountPoints : public velkid::SweepEvents {
 public:
  void ExpOverflow() override { ++reports; }
  void FoundPoint(const velkid::ScanPoint&) override { ++points; }
  long points = 0, reports = 0;
};

// The sweep alone (no texts, no listing): what the scan costs.
void BM_Sweep(benchmark::State& state, CellParameters cell, velkid::ScanMethod method) {
  long points = 0;
  for (auto _ : state) {
    CellFields f = Prepared(cell);
    CountPoints events;
    const auto scanner = velkid::MakeScanner(method);
    velkid::RunSweep(f, velkid::RunConstants{}, events, *scanner);
    points = events.points;
    benchmark::DoNotOptimize(f.Istart);
  }
  state.counters["points"] = static_cast<double>(points);
}
constexpr auto kFast = velkid::ScanMethod::kFast;
constexpr auto kExhaustive = velkid::ScanMethod::kExhaustive;
BENCHMARK_CAPTURE(BM_Sweep, defaults_exhaustive, kDefaults, kExhaustive)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sweep, defaults_fast, kDefaults, kFast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sweep, wafer_fast, kWafer, kFast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sweep, wafer_1mohm_fast, kWaferLowRs, kFast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sweep, no_points_fast, kNoPoints, kFast)->Unit(benchmark::kMillisecond);

// START through the session, texts and listing included.
void BM_Start(benchmark::State& state, CellParameters cell, velkid::ScanMethod method) {
  const auto values = cell.Values();
  std::size_t points = 0;
  for (auto _ : state) {
    velkid::ParameterTexts texts;
    for (std::size_t i = 0; i < values.size(); ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", values[i]);
      texts[i] = text;
    }
    velkid::Session session(method);
    const velkid::RunResult run = session.Start(texts);
    points = run.points.size();
    benchmark::DoNotOptimize(session.ListingText().data());
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK_CAPTURE(BM_Start, wafer_fast, kWafer, kFast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, no_points_fast, kNoPoints, kFast)->Unit(benchmark::kMillisecond);

std::int64_t ExhaustiveSteps(const CellParameters& cell) {
  CellFields f = Prepared(cell);
  CountPoints events;
  velkid::ExhaustiveStepCounter counting;
  velkid::RunSweep(f, velkid::RunConstants{}, events, counting);
  return counting.Steps().value_or(-1);
}

// A shortened exhaustive run: the first kSteps scan steps of the first voltage (fewer where it
// finds its point sooner). The time per step
// times the exact number of steps estimates the whole exhaustive sweep.
void BM_ExhaustiveEstimate(benchmark::State& state, CellParameters cell) {
  constexpr int kSteps = 1 << 18;
  const std::int64_t total = ExhaustiveSteps(cell);
  double seconds = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    CellFields f = Prepared(cell);
    f.I = f.Istart;
    CountPoints events;
    velkid::ExhaustiveScanner shortened(kSteps);
    const auto start = std::chrono::steady_clock::now();
    velkid::ScanResult result = shortened.Scan(f, velkid::RunConstants{}, events);
    benchmark::DoNotOptimize(result);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    steps += shortened.Steps();
  }
  const double perStep = seconds / static_cast<double>(steps);
  state.counters["ns_per_step"] = perStep * 1e9;
  state.counters["exhaustive_steps"] = static_cast<double>(total);
  state.counters["estimated_s"] = perStep * static_cast<double>(total);
}
BENCHMARK_CAPTURE(BM_ExhaustiveEstimate, defaults, kDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExhaustiveEstimate, wafer, kWafer)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExhaustiveEstimate, wafer_1mohm, kWaferLowRs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExhaustiveEstimate, no_points, kNoPoints)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The parameter sets the monotone fast scan left to exhaustive stepping (minutes to hours each),
// now decided by the bounded search: the whole sweep with the fast scan, its outcome, and the
// number of steps the exhaustive sweep takes to the same outcome (counted by the closed form of
// the scanned currents). Goal: every one below 50 ms.
// ---------------------------------------------------------------------------------------------

struct Row {
  const char* label;
  CellParameters cell;
};

constexpr Row kFormerlySlow[] = {
    // The four rows measured on the exhaustive scan: 394 s, over 300 s, 251 s, 47-61 s.
    {"Jo -1e-13", {0.5, 0.01, 10, 50000, -1e-13, 1, 300}},
    {"Jph 0.1, Jo -1e-13", {0.5, 0.1, 10, 50000, -1e-13, 1, 300}},
    {"Rs 1e308", {0.5, 0.01, 1e308, 50000, 1e-13, 1, 300}},
    {"Jo 1e308", {0.5, 0.01, 10, 50000, 1e308, 1, 300}},
    // Ten more.
    {"n -1", {0.5, 0.01, 10, 50000, 1e-13, -1, 300}},
    {"wafer, Jo -1e-13", {243, 0.04, 10, 50000, -1e-13, 1, 300}},
    {"Istart -1e7, Jo -1e-13", {1, 5e6, 10, 50000, -1e-13, 1, 300}},
    {"Jo 1e300, n -1", {0.5, 0.01, 10, 50000, 1e300, -1, 300}},
    {"Jo -1e300, n 0.01", {0.5, 0.01, 10, 50000, -1e300, 0.01, 300}},
    {"Rs 1e300, Jph 1", {0.5, 1, 1e300, 50000, 1e-13, 1, 300}},
    {"n 1e-300, Jo -1e-13", {0.5, 0.01, 10, 50000, -1e-13, 1e-300, 300}},
    {"n 1e300, Jo -1e300", {0.5, 0.01, 10, 50000, -1e300, 1e300, 300}},
    {"Rs 297, Jo -1.4e-6, Istart -2.1",
     {24.392417118900823, 0.043920055510471283, 297.47658924055645, 1036.5319728677548,
      -1.4217300553025171e-06, 2.4980209530303426, 400.44913295120364}},
    {"Rs 1389, n -2.06",
     {1.2809853833094067, -1.5108790048754071e-06, 1388.7645103608445, 1931.2224298198878,
      2.8734440608543461e-10, -2.0630679368116192, 146.48919287869984}},
};

// 0 ok, 1 a trapping error, 2 the stepping limit's refusal.
int SweepOutcome(const CellParameters& cell, velkid::Scanner& scanner, long* points) {
  CellFields f = Prepared(cell);
  CountPoints events;
  int outcome = 0;
  try {
    velkid::RunSweep(f, velkid::RunConstants{}, events, scanner);
  } catch (const velkid::FpError&) {
    velkid::InstallFpEnvironment();
    outcome = 1;
  } catch (const velkid::ScanRefused&) {
    velkid::InstallFpEnvironment();
    outcome = 2;
  }
  *points = events.points;
  return outcome;
}

void BM_FormerlySlow(benchmark::State& state, Row row) {
  long points = 0;
  int outcome = 0;
  std::int64_t stepped = 0;
  for (auto _ : state) {
    velkid::FastScanner scanner;
    outcome = SweepOutcome(row.cell, scanner, &points);
    stepped = scanner.SteppedSoFar();
  }
  velkid::ExhaustiveStepCounter counting;
  long counted = 0;
  SweepOutcome(row.cell, counting, &counted);
  state.counters["points"] = static_cast<double>(points);
  state.counters["error"] = outcome == 1;
  state.counters["refused"] = outcome == 2;
  state.counters["stepped"] = static_cast<double>(stepped);
  state.counters["exhaustive_steps"] = static_cast<double>(counting.Steps().value_or(-1));
}

const bool kRegistered = [] {
  for (const Row& row : kFormerlySlow)
    benchmark::RegisterBenchmark((std::string("BM_FormerlySlow/") + row.label).c_str(),
                                 BM_FormerlySlow, row)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

namespace {

// What telling the progress costs the exhaustive scan (velkid-cli --literal): the first 2^24
// steps of the wafer's first scan (about 1e9 steps below its first point) with no observer and
// with one that is told every ScanProgress::kStepsPerReport steps, as velkid-cli's is.
class CountReports : public velkid::ScanProgress {
 public:
  void Stepped(std::int64_t steps, double V) override {
    ++reports;
    benchmark::DoNotOptimize(steps);
    benchmark::DoNotOptimize(V);
  }
  long reports = 0;
};

void BM_ExhaustiveProgress(benchmark::State& state, bool observed) {
  constexpr std::int64_t kSteps = std::int64_t{1} << 24;
  CountReports progress;
  double seconds = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    CellFields f = Prepared(kWafer);
    f.I = f.Istart;
    CountPoints events;
    velkid::ExhaustiveScanner shortened(kSteps, observed ? &progress : nullptr);
    const auto start = std::chrono::steady_clock::now();
    velkid::ScanResult result = shortened.Scan(f, velkid::RunConstants{}, events);
    benchmark::DoNotOptimize(result);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    steps += shortened.Steps();
  }
  state.counters["ns_per_step"] = seconds / static_cast<double>(steps) * 1e9;
  state.counters["reports"] = static_cast<double>(progress.reports);
}
BENCHMARK_CAPTURE(BM_ExhaustiveProgress, unobserved, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExhaustiveProgress, observed, true)->Unit(benchmark::kMillisecond);

}  // namespace
