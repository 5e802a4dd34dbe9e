// The fit of a measured curve (target: a 200-point curve in at most 5 ms): exact curves of the
// default cell, the wafer and a module, a noisy curve (10 uA on the current) whose Jo interval
// comes from the profile likelihood; each noise family of the coverage tests
// (tests/fit/noise_families.h) on a cell and a module, a one-sided (high shunt) and an Rs = 0 case;
// and the time against the points (10,000 and 100,000) for the proportional bound.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fit/fit.h"
#include "tests/fit/noise_families.h"

namespace {

using velkid::CellParameters;

// 200 points from -0.1 Voc to 1.1 Voc, with Gaussian noise of noiseA on the current.
velkid::FitRequest Curve(const CellParameters& cell, double noiseA) {
  const velkid::ExactModel model(cell);
  const double voc = model.Figures()[velkid::ExactFigure::Voc].value;
  std::mt19937_64 engine(20270101);
  std::normal_distribution<double> noise(0.0, noiseA);
  velkid::FitRequest request;
  request.S = cell.S;
  request.T = cell.T;
  for (std::size_t i = 0; i < 200; ++i) {
    const double V = voc * (-0.1 + 1.2 * static_cast<double>(i) / 199.0);
    request.curve.points.push_back({V, model.CurrentAt(V).value + noise(engine), i + 1});
  }
  return request;
}

void Fit200(benchmark::State& state, CellParameters cell, double noiseA) {
  const velkid::FitRequest request = Curve(cell, noiseA);
  if (!velkid::FitCurve(request).Fitted()) state.SkipWithError("the fit failed");
  for (auto _ : state) {
    velkid::FitResult result = velkid::FitCurve(request);
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK_CAPTURE(Fit200, defaults_exact, (CellParameters{0.5, 0.01, 10, 50000, 1e-13, 1, 300}),
                  0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fit200, wafer_exact, (CellParameters{243, 0.04, 0.005, 50, 1e-13, 1, 300}), 0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fit200, module_exact, (CellParameters{156, 0.035, 0.3, 300, 1e-12, 50, 300}), 0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fit200, small_cell_noise_10uA,
                  (CellParameters{1, 0.03, 0.5, 1000, 1e-12, 1.3, 300}), 1e-5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fit200, small_cell_noise_200uA_profiled,
                  (CellParameters{1, 0.03, 0.5, 1000, 1e-12, 1.3, 300}), 2e-4)
    ->Unit(benchmark::kMillisecond);

// One draw of a family on one of the coverage tests' devices.
void FitFamily(benchmark::State& state, std::size_t device,
               velkid::testing_noise::NoiseFamily family, std::size_t points) {
  using namespace velkid::testing_noise;
  Draws draws(20270103 + device);
  const CellParameters& cell = Devices()[device].cell;
  velkid::FitRequest request;
  request.S = cell.S;
  request.T = cell.T;
  request.curve.points = NoisyCurve(cell, points, family, draws);
  const velkid::FitResult first = velkid::FitCurve(request);
  if (!first.Fitted()) state.SkipWithError("the fit failed");
  state.SetLabel(std::string(first.noise.correlated ? "correlated" : "independent") +
                 (first.noise.outlierLines.empty() ? "" : " outliers"));
  for (auto _ : state) {
    velkid::FitResult result = velkid::FitCurve(request);
    benchmark::DoNotOptimize(result);
  }
}

using velkid::testing_noise::NoiseFamily;
BENCHMARK_CAPTURE(FitFamily, a_cell, 0, NoiseFamily::kCurrent, 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, a_module, 5, NoiseFamily::kCurrent, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, b_cell, 0, NoiseFamily::kCurrentAndVoltage, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, b_module, 5, NoiseFamily::kCurrentAndVoltage, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, c_cell, 0, NoiseFamily::kFlashDrift, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, c_module, 5, NoiseFamily::kFlashDrift, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, d_cell, 0, NoiseFamily::kOutliers, 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, d_module, 5, NoiseFamily::kOutliers, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, a_wafer_Rs_0, 3, NoiseFamily::kCurrent, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, c_module_10000_points, 5, NoiseFamily::kFlashDrift, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitFamily, c_module_100000_points, 5, NoiseFamily::kFlashDrift, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fit200, high_shunt_one_sided,
                  (CellParameters{1, 0.035, 0.3, 1e8, 1e-12, 1.2, 300}), 3.5e-5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
