// A parameter field holding a huge text, in the real window: a key typed at the caret and the
// repaint that follows, a repaint alone, and the processor time the window takes while it only
// waits (the caret blinking) with the text in the field. Runs on Qt's offscreen platform unless
// another one is chosen.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/form1.h"
#include "app/window_dialogs.h"
#include "window_support.h"

namespace {

using velkid::bench::ProcessEventsUntilIdle;
using velkid::bench::SilentDialogs;

// A text of the given length that START refuses as a number only at its end: digits, then "x".
QString HugeText(qsizetype length) {
  QString text(length - 1, QLatin1Char('7'));
  return text + QLatin1Char('x');
}

// 1 KB, 1 MB and 10 MB of text, timed in milliseconds.
void FieldSizes(benchmark::internal::Benchmark* sizes) {
  sizes->Arg(1 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
}

// The window shown, with the text in Edit1 and the keyboard focus in it, the caret at the end.
struct FieldWindow {
  SilentDialogs dialogs;
  velkid::TForm1 form{dialogs};

  explicit FieldWindow(qsizetype length) {
    form.show();
    QApplication::setActiveWindow(&form);
    form.Edit1->setText(HugeText(length));
    form.Edit1->setFocus();
    ProcessEventsUntilIdle();
  }
};

// Typing a digit at the caret (the end of the text), then the repaint it asks for.
void BM_FieldKeyPress(benchmark::State& state) {
  FieldWindow window(state.range(0));
  for (auto _ : state) {
    QTest::keyClick(window.form.Edit1, Qt::Key_5);
    window.form.Edit1->repaint();
  }
  state.counters["chars"] = static_cast<double>(window.form.Edit1->text().size());
}
BENCHMARK(BM_FieldKeyPress)->Apply(FieldSizes)->Iterations(10);

// Home, then End: the caret crosses the whole text, and the field scrolls twice.
void BM_FieldHomeEnd(benchmark::State& state) {
  FieldWindow window(state.range(0));
  for (auto _ : state) {
    QTest::keyClick(window.form.Edit1, Qt::Key_Home);
    window.form.Edit1->repaint();
    QTest::keyClick(window.form.Edit1, Qt::Key_End);
    window.form.Edit1->repaint();
  }
}
BENCHMARK(BM_FieldHomeEnd)->Apply(FieldSizes)->Iterations(10);

// Pasting the text into the emptied field (Ctrl+V), then the repaint.
void BM_FieldPaste(benchmark::State& state) {
  FieldWindow window(1);
  QGuiApplication::clipboard()->setText(HugeText(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    window.form.Edit1->setText(QString());
    state.ResumeTiming();
    QTest::keyClick(window.form.Edit1, Qt::Key_V, Qt::ControlModifier);
    window.form.Edit1->repaint();
  }
  state.counters["chars"] = static_cast<double>(window.form.Edit1->text().size());
}
BENCHMARK(BM_FieldPaste)->Apply(FieldSizes)->Iterations(5);

// Select All, then a digit typed over the whole text, then the repaint.
void BM_FieldReplaceAll(benchmark::State& state) {
  FieldWindow window(state.range(0));
  const QString text = window.form.Edit1->text();
  for (auto _ : state) {
    state.PauseTiming();
    window.form.Edit1->setText(text);
    state.ResumeTiming();
    QTest::keyClick(window.form.Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.form.Edit1, Qt::Key_5);
    window.form.Edit1->repaint();
  }
  state.counters["chars"] = static_cast<double>(window.form.Edit1->text().size());
}
BENCHMARK(BM_FieldReplaceAll)->Apply(FieldSizes)->Iterations(5);

// One repaint of the field as it stands.
void BM_FieldPaint(benchmark::State& state) {
  FieldWindow window(state.range(0));
  for (auto _ : state) window.form.Edit1->repaint();
}
BENCHMARK(BM_FieldPaint)->Apply(FieldSizes)->Iterations(10);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The window waiting for two seconds with the text in the focused field: the share of one
// processor it takes ("cpu_percent"), the caret's blinking included.
void BM_FieldIdle(benchmark::State& state) {
  FieldWindow window(state.range(0));
  double percent = 0.0;
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    percent =
        100.0 * (ProcessCpuSeconds() - cpuBefore) / (static_cast<double>(wall.elapsed()) / 1e3);
  }
  state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_FieldIdle)->Apply(FieldSizes)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return velkid::bench::RunWindowBenchmarks(argc, argv); }
