// The exact solver: all nine figures and the 1,801-point exact curve of one cell (target: 1 ms
// together), on the defaults, the 243 cm^2 wafer and a huge shunt; the figures alone of those
// and of cells limited by their series resistance (Rs·Jph·S thousands of thermal voltages),
// which double arithmetic cannot resolve; and the figures of a fixed draw of random cells.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "model/exact/exact_solution.h"
#include "tests/support/random_cells.h"

namespace {

using velkid::CellParameters;

constexpr CellParameters kDefaults = {0.5, 0.01, 10, 50000, 1e-13, 1, 300};
constexpr CellParameters kWafer = {243, 0.04, 0.005, 50, 1e-13, 1, 300};
constexpr CellParameters kHugeShunt = {0.5, 0.01, 10, 1e30, 1e-20, 1, 300};
constexpr CellParameters kThinFilm = {1, 0.02, 5, 1000, 1e-9, 2, 300};
constexpr CellParameters kTinyN = {0.5, 0.01, 10, 50000, 1e-13, 1e-6, 300};
constexpr CellParameters kSeriesLimited = {
    452.46440787522943,     0.020926000707863594, 117.65217526483225, 5410.6050685001283,
    4.5682836068412619e-18, 2.2083003092818743,   380.43503863899082};

void FiguresAndCurve(benchmark::State& state, CellParameters cell) {
  std::array<double, velkid::kExactCurvePoints> voltages;
  for (std::size_t i = 0; i < voltages.size(); ++i) voltages[i] = velkid::ExactCurveVoltage(i);
  std::vector<velkid::ExactValue> currents(voltages.size());
  for (auto _ : state) {
    const velkid::ExactModel model(cell);
    velkid::ExactFigures figures = model.Figures();
    model.Curve(voltages, currents);
    benchmark::DoNotOptimize(figures);
    benchmark::DoNotOptimize(currents.data());
  }
}

void FiguresOnly(benchmark::State& state, CellParameters cell) {
  for (auto _ : state) {
    velkid::ExactFigures figures = velkid::ExactModel(cell).Figures();
    benchmark::DoNotOptimize(figures);
  }
}

void FiguresRandom(benchmark::State& state) {
  // The tests' draw of random cells; the time is per cell.
  const std::vector<CellParameters> cells = velkid::RandomCellDraw(1000);
  for (auto _ : state)
    for (const CellParameters& cell : cells) {
      velkid::ExactFigures figures = velkid::ExactModel(cell).Figures();
      benchmark::DoNotOptimize(figures);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}

BENCHMARK_CAPTURE(FiguresAndCurve, defaults, kDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresAndCurve, wafer, kWafer)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresAndCurve, huge_shunt, kHugeShunt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresAndCurve, thin_film, kThinFilm)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresOnly, defaults, kDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresOnly, wafer, kWafer)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresOnly, thin_film, kThinFilm)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresOnly, tiny_n, kTinyN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresOnly, series_limited, kSeriesLimited)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresAndCurve, tiny_n, kTinyN)->Unit(benchmark::kMicrosecond);
BENCHMARK(FiguresRandom)->Unit(benchmark::kMillisecond);

}  // namespace
