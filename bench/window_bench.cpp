// START in the real window: from the click on Button1 to the finished widgets (result boxes,
// listing, plot repainted). Runs on Qt's offscreen platform unless another one is chosen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/form1.h"
#include "app/window_dialogs.h"
#include "output/chart.h"
#include "window_support.h"

namespace {

using velkid::bench::ProcessEventsUntilIdle;
using velkid::bench::SilentDialogs;

void ClickAndSettle(QPushButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
  ProcessEventsUntilIdle();
}

void BM_StartWithDefaults(benchmark::State& state) {
  SilentDialogs dialogs;
  velkid::TForm1 form(dialogs);
  form.show();
  ProcessEventsUntilIdle();
  for (auto _ : state) ClickAndSettle(form.Button1);
  if (form.Chart1->PointCount() != 984) state.SkipWithError("START did not plot 984 points");
}
BENCHMARK(BM_StartWithDefaults)->Unit(benchmark::kMillisecond)->Iterations(5);

// CLEAR after START: emptying the listing of 984 lines, the plot and the nine boxes.
void BM_ClearAfterStart(benchmark::State& state) {
  SilentDialogs dialogs;
  velkid::TForm1 form(dialogs);
  form.show();
  for (auto _ : state) {
    state.PauseTiming();
    ClickAndSettle(form.Button1);
    state.ResumeTiming();
    ClickAndSettle(form.Button2);
  }
}
// Each iteration also runs an untimed START: a few iterations are enough.
BENCHMARK(BM_ClearAfterStart)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return velkid::bench::RunWindowBenchmarks(argc, argv); }
