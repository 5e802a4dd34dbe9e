// What the window benchmarks share: dialogs that show nothing, settling the event queue, and a
// main that runs the benchmarks in a QApplication on Qt's offscreen platform unless another one
// is chosen.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <cstdio>

#include "app/window_dialogs.h"

namespace velkid::bench {

// No box must wait for a person during a measurement.
class SilentDialogs : public WindowDialogs {
 public:
  void ShowError(QWidget*, const QString&, const QString&) override {}
  void ShowMessage(QWidget*, const QString&, const QString&) override {}
  void ShowExpOverflow(QWidget*, const QString&, const QString&) override {}
  bool ExecuteSaveDialog(QWidget*, TSaveDialog&) override { return false; }
};

// Until nothing is left to do: the posted repaints, then what painting posted in turn.
inline void ProcessEventsUntilIdle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// The offscreen platform's notes that it cannot pass size hints on say nothing about the window.
inline void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || message.startsWith(QLatin1String("This plugin does not support")))
    return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

inline int RunWindowBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace velkid::bench
