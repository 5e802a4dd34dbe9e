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

namespace {

// No box must wait for a person during a measurement.
class SilentDialogs : public velkid::WindowDialogs {
 public:
  void ShowError(QWidget*, const QString&, const QString&) override {}
  void ShowMessage(QWidget*, const QString&, const QString&) override {}
  void ShowExpOverflow(QWidget*, const QString&, const QString&) override {}
  bool ExecuteSaveDialog(QWidget*, velkid::TSaveDialog&) override { return false; }
};

// Until nothing is left to do: the posted repaints, then what painting posted in turn.
void ProcessEventsUntilIdle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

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

// The offscreen platform's notes that it cannot pass size hints on say nothing about START.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || message.startsWith(QLatin1String("This plugin does not support")))
    return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
