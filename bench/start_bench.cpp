// One START with the window's defaults through the core, as the window runs it.
#include <benchmark/benchmark.h>

#include "app/form1_core.h"
#include "cli/cli_view.h"
#include "model/scanner.h"

namespace {

void BM_StartDefaults(benchmark::State& state, velkid::ScanMethod method) {
  for (auto _ : state) {
    velkid::CliView view;
    velkid::Form1Core core(view, method);
    core.Button1Click();
    benchmark::DoNotOptimize(view.listing.data());
    if (view.points != 984) state.SkipWithError("the default START did not find 984 points");
  }
}
BENCHMARK_CAPTURE(BM_StartDefaults, exhaustive, velkid::ScanMethod::kExhaustive)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartDefaults, fast, velkid::ScanMethod::kFast)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
