// One START with the window's defaults through the core, as the window runs it.
#include <benchmark/benchmark.h>

#include "app/form1_core.h"
#include "cli/cli_view.h"
#include "model/fast_scan.h"

namespace {

void BM_StartDefaults(benchmark::State& state, velkid::ScanFunction scan) {
  for (auto _ : state) {
    velkid::CliView view;
    velkid::Form1Core core(view);
    core.SetScan(scan);
    core.Button1Click();
    benchmark::DoNotOptimize(view.listing.data());
    if (view.points != 984) state.SkipWithError("the default START did not find 984 points");
  }
}
BENCHMARK_CAPTURE(BM_StartDefaults, exhaustive, velkid::ScanExhaustive)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartDefaults, fast, velkid::ScanFast)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
