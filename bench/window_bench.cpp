// START in the real window: from the click on Button1 to the finished widgets (result boxes,
// listing, plot repainted). Runs on Qt's offscreen platform unless another one is chosen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "app/form1.h"
#include "app/window_dialogs.h"
#include "chart/chart.h"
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

// A painting of the chart with a measured curve of N points as markers (a diode-like curve over
// the chart's whole voltage range): one marker per pixel keeps a million points as fast as a
// thousand. On the logarithmic current axis each painting takes |I| of every point first.
void PaintMeasuredMarkers(benchmark::State& state, bool logCurrent) {
  velkid::TChart chart;
  chart.resize(velkid::plot::kDesignWidth, velkid::plot::kDesignHeight);
  const auto n = static_cast<int>(state.range(0));
  std::vector<velkid::plot::SeriesPoint> points;
  for (int k = 0; k < n; ++k) {
    const double V = -0.2 + 0.98 * k / (n - 1);
    points.push_back({V, -5.0 + 15.0 * std::expm1(V / 0.0259) / std::expm1(0.783 / 0.0259)});
  }
  const std::span<const velkid::plot::SeriesPoint> curves[] = {points};
  const velkid::plot::PlotRanges ranges{velkid::plot::kDesignRanges.bottom,
                                        velkid::plot::LogCurrentRange(points, curves)};
  chart.SetMeasuredPoints(std::move(points), QStringLiteral("測定: bench.csv"));
  if (logCurrent) chart.SetLogCurrent(true, ranges);
  QImage image(chart.size(), QImage::Format_ARGB32);
  for (auto _ : state) chart.render(&image);
}
void BM_PaintMeasuredMarkers(benchmark::State& state) { PaintMeasuredMarkers(state, false); }
BENCHMARK(BM_PaintMeasuredMarkers)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_PaintMeasuredMarkersLogCurrent(benchmark::State& state) {
  PaintMeasuredMarkers(state, true);
}
BENCHMARK(BM_PaintMeasuredMarkersLogCurrent)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return velkid::bench::RunWindowBenchmarks(argc, argv); }
