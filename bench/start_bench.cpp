// One START with the window's defaults through the session, as the window runs it.
#include <benchmark/benchmark.h>

#include "model/scan/scanner.h"
#include "output/window_texts.h"
#include "session/session.h"

namespace {

// Both scan methods run the same steps, so the two registered timings differ only through the scan
// method given to the session.
void BM_StartDefaults(benchmark::State& state, velkid::ScanMethod method) {
  for (auto _ : state) {
    velkid::ParameterTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = velkid::kStartTexts[i];
    // Built anew in each iteration, so no session state from one START carries into the next.
    velkid::Session session(method);
    const velkid::RunResult run = session.Start(texts);
    benchmark::DoNotOptimize(session.ListingText().data());
    // A run with any other count is reported as an error, not as a time.
    if (run.points.size() != 984) state.SkipWithError("the default START did not find 984 points");
  }
}
BENCHMARK_CAPTURE(BM_StartDefaults, exhaustive, velkid::ScanMethod::kExhaustive)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartDefaults, fast, velkid::ScanMethod::kFast)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
