// The exact solver: all nine figures and the 1,801-point exact curve of one cell (target: 1 ms
// together), on the defaults, the 243 cm^2 wafer and a huge shunt.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "model/exact_solution.h"

namespace {

using velkid::CellParameters;

constexpr CellParameters kDefaults = {0.5, 0.01, 10, 50000, 1e-13, 1, 300};
constexpr CellParameters kWafer = {243, 0.04, 0.005, 50, 1e-13, 1, 300};
constexpr CellParameters kHugeShunt = {0.5, 0.01, 10, 1e30, 1e-20, 1, 300};
constexpr CellParameters kThinFilm = {1, 0.02, 5, 1000, 1e-9, 2, 300};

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

BENCHMARK_CAPTURE(FiguresAndCurve, defaults, kDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresAndCurve, wafer, kWafer)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresAndCurve, huge_shunt, kHugeShunt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresAndCurve, thin_film, kThinFilm)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresOnly, defaults, kDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FiguresOnly, wafer, kWafer)->Unit(benchmark::kMicrosecond);

}  // namespace
