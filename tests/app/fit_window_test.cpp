// ファイル > 測定データを開く: a measured curve read, drawn as markers over the chart and fitted
// in the background; the dialog フィッティング結果 and its button that fills the seven fields;
// cancelling; files and fits that give no result.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>

#include "app/edit.h"
#include "app/fit_dialog.h"
#include "app/fit_options_dialog.h"
#include "app/form1.h"
#include "app/japanese_fonts.h"
#include "app/measured_fit_job.h"
#include "chart/chart.h"
#include "model/exact/exact_solution.h"
#include "output/exact_table.h"
#include "test_support.h"

using velkid::CellParameters;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

// The window's default cell: S and T are the window's, the other five the fit must find.
constexpr CellParameters kCell{0.5, 0.01, 10.0, 50000.0, 1e-13, 1.0, 300.0};
constexpr double kTrue[5] = {kCell.Jph, kCell.Rs, kCell.Rsh, kCell.Jo, kCell.n};
const char* const kFitted[5] = {"Jph", "Rs", "Rsh", "Jo", "n"};

// A measured curve made from the exact model: `points` voltages evenly from -0.2 V to 0.78 V
// (past open circuit; 50 points: by 20 mV), each line written by `line` from V (V) and the
// load-convention current (A).
QByteArray CurveFile(const QByteArray& header,
                     const std::function<QByteArray(double, double)>& line, int points = 50) {
  const velkid::ExactModel model(kCell);
  QByteArray text = header;
  for (int k = 0; k < points; ++k) {
    const double V = -0.2 + 0.98 * k / (points - 1);
    text += line(V, model.CurrentAt(V).value);
  }
  return text;
}

QByteArray Numbers(double a, double b) {
  return QByteArray::number(a, 'g', 17) + ',' + QByteArray::number(b, 'g', 17) + '\n';
}

QByteArray LoadAmperes() {
  return CurveFile("V,I\n", [](double V, double I) { return Numbers(V, I); });
}

// Boxes that are really shown (modal, as in the application) and recorded. While one is open,
// Return is pressed through its window, as a user's key comes in, once the progress dialog's
// delay has passed; a box that did not close then is closed and noted.
struct ShownBoxDialogs : RecordingDialogs {
  int closedByReturn = 0, stuck = 0;
  void ShowError(QWidget* owner, const QString& caption, const QString& text) override {
    RecordingDialogs::ShowError(owner, caption, text);
    QTimer::singleShot(1000, [this] {
      const QList<QMessageBox*> open = ShownBoxes();
      if (open.isEmpty()) return;
      QTest::keyClick(open.front()->windowHandle(), Qt::Key_Return);
      QTimer::singleShot(200, [this] {
        const QList<QMessageBox*> left = ShownBoxes();
        if (left.isEmpty()) return void(++closedByReturn);
        ++stuck;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* progress = qobject_cast<QProgressDialog*>(w)) progress->cancel();
        left.front()->done(QMessageBox::Ok);
      });
    });
    velkid::WindowDialogs::ShowError(owner, caption, text);
  }
  static QList<QMessageBox*> ShownBoxes() {
    QList<QMessageBox*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
        shown << box;
    return shown;
  }
};

template <typename Dialogs = RecordingDialogs>
struct Window {
  Dialogs dialogs;
  TForm1 form{dialogs};
  QTemporaryDir folder;
  Window() { form.show(); }

  QString Write(const QString& name, const QByteArray& text) {
    return velkid::testing::WriteFile(folder, name, text);
  }
  // Opens the file through the menu and waits until it is read and fitted.
  bool Open(const QString& path) {
    dialogs.measuredAnswer = path;
    form.N4->trigger();
    return QTest::qWaitFor([this] { return !form.FitRunning(); }, 20000);
  }
  QStringList Fields() const {
    QStringList texts;
    for (velkid::TEdit* e :
         {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7})
      texts << e->text();
    return texts;
  }
};

QString Cell(QTableWidget* table, int row, int column) {
  QTableWidgetItem* item = table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

bool Near(double value, double expected, double relative) {
  return std::abs(value - expected) <= relative * std::abs(expected);
}

}  // namespace

class TestFitWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }
  // A job let go while its fit still ran deletes itself once its thread has ended.
  void cleanup() {
    QVERIFY(QTest::qWaitFor([] { return velkid::MeasuredFitJob::AbandonedRunning() == 0; }, 60000));
  }

  void openedCurveIsDrawnAsMarkersAndFitted_data();
  void openedCurveIsDrawnAsMarkersAndFitted();
  void dialogShowsEstimatesCorrelationAndFigures();
  void applyFillsFieldsAndStartDrawsModelOverData();
  void appliedValuesShowTheirExponent();
  void badFileIsNamedWithItsLineAndChangesNothing_data();
  void badFileIsNamedWithItsLineAndChangesNothing();
  void unidentifiableFitIsReportedNotShown();
  void cancelledFitShowsNoResult();
  void failingFileShowsOneBoxThatClosesWithReturn_data();
  void failingFileShowsOneBoxThatClosesWithReturn();
  void closingWindowDoesNotWaitForFit();
  void heldParameterStaysAtItsValue_data();
  void heldParameterStaysAtItsValue();
  void badHeldValueKeepsTheDialogOpen();
  void chosenConventionIsTaken();
  void noteCountsMarkersOutOfViewAndFittedViewShowsThem();
  void newFileEndsAZoom();
  void areaOrTemperatureRefusedStartsNoFit_data();
  void areaOrTemperatureRefusedStartsNoFit();
  void cancelledOpenDialogDoesNothing();
  void clearRemovesMarkers();
};

void TestFitWindow::openedCurveIsDrawnAsMarkersAndFitted_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("convention");
  QTest::newRow("load convention, volts and amperes") << LoadAmperes() << "負荷の向き";
  QTest::newRow("generator convention")
      << CurveFile("Voltage,Current\n", [](double V, double I) { return Numbers(V, -I); })
      << "発電の向き";
  QTest::newRow("millivolts and milliamperes") << CurveFile("V (mV)\tI [mA]\n", [](double V,
                                                                                   double I) {
    return QByteArray::number(V * 1000, 'g', 17) + '\t' + QByteArray::number(I * 1000, 'g', 17) +
           '\n';
  }) << "負荷の向き";
}

void TestFitWindow::openedCurveIsDrawnAsMarkersAndFitted() {
  QFETCH(QByteArray, text);
  QFETCH(QString, convention);
  Window<> w;
  const QString path = w.Write(QStringLiteral("cell.csv"), text);
  QVERIFY(w.Open(path));
  QVERIFY2(w.dialogs.boxes.isEmpty(), qPrintable(w.dialogs.boxes.value(0).text));

  // The markers: every point in V and mA, negative under light whatever the file's convention.
  const auto& markers = w.form.Chart1->MeasuredPoints();
  QCOMPARE(markers.size(), std::size_t{50});
  const velkid::ExactModel model(kCell);
  for (const auto& p : markers)
    QVERIFY2(Near(p.y, model.CurrentAt(p.x).value * 1000, 1e-9), qPrintable(QString::number(p.x)));
  QVERIFY(markers.front().y < 0);
  // Past open circuit three markers rise above the designed 5 mA: the note counts them out.
  QCOMPARE(w.form.Chart1->MeasuredPointsInView(), std::size_t{47});
  QCOMPARE(w.form.Chart1->MeasuredNote(), QStringLiteral("測定: cell.csv (47 / 50 点)"));
  QCOMPARE(w.form.Chart1->PointCount(), 0);  // START's own series is untouched

  velkid::FitResultDialog* dialog = w.form.FitDialog();
  QVERIFY(dialog != nullptr && dialog->isVisible());
  QVERIFY2(dialog->SummaryLabel->text().contains(convention),
           qPrintable(dialog->SummaryLabel->text()));
  for (int k = 0; k < 5; ++k)
    QVERIFY2(Near(Cell(dialog->ParameterTable, k, 1).toDouble(), kTrue[k], 1e-5), kFitted[k]);
  // The next Open dialog starts from this file.
  w.dialogs.measuredAnswer.clear();
  w.form.N4->trigger();
  QCOMPARE(w.dialogs.measuredDialogs.last(), path);
}

void TestFitWindow::dialogShowsEstimatesCorrelationAndFigures() {
  Window<> w;
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), LoadAmperes())));
  velkid::FitResultDialog* dialog = w.form.FitDialog();
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->windowTitle(), QStringLiteral("フィッティング結果"));
  // Beside the main window, wholly on the screen, never over the markers where the screen has
  // room beside the window (the offscreen platform's 800 pixels have none; the test runs on a
  // virtual 1920-pixel screen as well).
  const QRect chart(w.form.Chart1->mapToGlobal(QPoint(0, 0)), w.form.Chart1->size());
  const QRect screen = w.form.screen()->availableGeometry();
  QVERIFY2(screen.contains(dialog->frameGeometry()),
           qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                          .arg(dialog->frameGeometry().width())
                          .arg(dialog->frameGeometry().height())
                          .arg(dialog->frameGeometry().x())
                          .arg(dialog->frameGeometry().y())
                          .arg(screen.width())
                          .arg(screen.height())));
  if (screen.right() - w.form.frameGeometry().right() >= dialog->frameGeometry().width())
    QVERIFY(!dialog->frameGeometry().intersects(chart));
  QCOMPARE(dialog->font().family(), velkid::GothicFamily());
  QVERIFY(dialog->FileLabel->text().endsWith(QStringLiteral("cell.csv")));

  for (int k = 0; k < 5; ++k) {
    QCOMPARE(Cell(dialog->ParameterTable, k, 0), QString::fromLatin1(kFitted[k]));
    QVERIFY(Cell(dialog->ParameterTable, k, 2).startsWith(QStringLiteral("± ")));
    // The interval holds the value (a long one on two lines, an end each).
    const QStringList ends = Cell(dialog->ParameterTable, k, 3)
                                 .mid(1)
                                 .chopped(1)
                                 .split(QRegularExpression(QStringLiteral(",[ \n]")));
    QCOMPARE(ends.size(), 2);
    const double value = Cell(dialog->ParameterTable, k, 1).toDouble();
    QVERIFY2(ends[0].toDouble() <= value && value <= ends[1].toDouble(), kFitted[k]);
    QVERIFY(!Cell(dialog->ParameterTable, k, 4).isEmpty());
    QCOMPARE(Cell(dialog->CorrelationTable, k, k), QStringLiteral("1.0000"));
    for (int j = 0; j < 5; ++j)
      QCOMPARE(Cell(dialog->CorrelationTable, k, j), Cell(dialog->CorrelationTable, j, k));
  }
  QCOMPARE(Cell(dialog->ParameterTable, 2, 5), QStringLiteral("Ω"));

  // The measured and the model figures side by side, in the window's units: Voc in V and Isc in
  // mA, close to the exact figures of the cell the data came from.
  const velkid::ExactFigures exact = velkid::ExactModel(kCell).Figures();
  QCOMPARE(dialog->FigureTable->rowCount(), 9);
  QCOMPARE(Cell(dialog->FigureTable, 0, 0), QStringLiteral("Voc"));
  QCOMPARE(Cell(dialog->FigureTable, 1, 1), QStringLiteral("mA"));
  QVERIFY(Near(Cell(dialog->FigureTable, 0, 2).toDouble(), exact.values[0].value, 1e-3));
  QVERIFY(Near(Cell(dialog->FigureTable, 0, 4).toDouble(), exact.values[0].value, 1e-5));
  QVERIFY(Near(Cell(dialog->FigureTable, 1, 4).toDouble(), exact.values[1].value * 1000, 1e-5));
  // The measured figures' standard errors (the local fits' scatter) beside them, "± ..." in the
  // figure's unit, or "—" where the figure has none.
  QCOMPARE(dialog->FigureTable->horizontalHeaderItem(3)->text(), QStringLiteral("測定の標準誤差"));
  const velkid::FitResult& fitted = *dialog->Result();
  for (int f = 0; f < 9; ++f) {
    const QString error = Cell(dialog->FigureTable, f, 3);
    const auto& standardError = fitted.measuredError[static_cast<std::size_t>(f)];
    if (!fitted.measured[static_cast<std::size_t>(f)] || !standardError) {
      QCOMPARE(error, QStringLiteral("—"));
      continue;
    }
    QVERIFY2(error.startsWith(QStringLiteral("± ")), qPrintable(error));
    const double expected =
        std::abs(velkid::InWindowUnits(static_cast<std::size_t>(f), *standardError));
    QVERIFY2(Near(error.mid(2).toDouble(), expected, 2e-3), qPrintable(error));
  }
  QVERIFY(dialog->SummaryLabel->text().contains(QStringLiteral("50 点")));
  QVERIFY(dialog->SummaryLabel->text().contains(QStringLiteral("データから判定")));
  QVERIFY(dialog->SummaryLabel->text().contains(QStringLiteral(" mA、")));
  // Under the figures, a note says why START's scanned figures differ from the model's, and
  // where to see the difference; it wraps within the table's width.
  QVERIFY(dialog->FigureNote->isVisible());
  QVERIFY(dialog->FigureNote->text().contains(QStringLiteral("走査")));
  QVERIFY(dialog->FigureNote->text().contains(QStringLiteral("厳密解との比較")));
  QVERIFY(dialog->FigureNote->width() <= dialog->FigureTable->width());
  QVERIFY(dialog->rect().contains(dialog->FigureNote->geometry()));
}

void TestFitWindow::applyFillsFieldsAndStartDrawsModelOverData() {
  Window<> w;
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), LoadAmperes())));
  QVERIFY(w.form.FitDialog() != nullptr);
  w.form.FitDialog()->ApplyButton->click();
  const QStringList fields = w.Fields();
  QCOMPARE(fields[0], QStringLiteral("0.5"));
  QCOMPARE(fields[6], QStringLiteral("300"));
  for (int k = 0; k < 5; ++k)
    QVERIFY2(Near(fields[k + 1].toDouble(), kTrue[k], 1e-6), qPrintable(fields[k + 1]));

  w.form.Button1->click();
  QVERIFY2(w.dialogs.boxes.isEmpty(), qPrintable(w.dialogs.boxes.value(0).text));
  QVERIFY(w.form.Chart1->PointCount() > 100);
  // The markers stay, and START's curve passes through them: at each marker's voltage the
  // scanned current is the measured one within the scan's tolerance (5e-8 A).
  const auto& markers = w.form.Chart1->MeasuredPoints();
  QCOMPARE(markers.size(), std::size_t{50});
  int compared = 0;
  for (int i = 0; i < w.form.Chart1->PointCount(); ++i) {
    const QPointF p = w.form.Chart1->Point(i);
    for (const auto& m : markers)
      if (std::abs(m.x - p.x()) < 1e-9) {
        QVERIFY2(std::abs(m.y - p.y()) <= 1e-4, qPrintable(QString::number(m.x)));
        ++compared;
      }
  }
  QVERIFY(compared >= 40);
}

// Jo fits to some 1E-10 A/cm² and more: its box shows the leading digits and the exponent both,
// the line edit never scrolling from its first character to its last.
void TestFitWindow::appliedValuesShowTheirExponent() {
  Window<> w;
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), LoadAmperes())));
  QVERIFY(w.form.FitDialog() != nullptr);
  w.form.FitDialog()->ApplyButton->click();
  const QStringList fields = w.Fields();
  QVERIFY2(fields[4].contains(QLatin1Char('E')), qPrintable(fields[4]));
  for (velkid::TEdit* e : {w.form.Edit2, w.form.Edit3, w.form.Edit4, w.form.Edit5, w.form.Edit6}) {
    const QString text = e->text();
    const QLineEdit* shown = e->ShownPart();
    QCOMPARE(shown->text(), text);
    QCOMPARE(e->cursorPosition(), 0);
    const int first = shown->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    e->setCursorPosition(text.size());
    const int last = shown->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    QVERIFY2(last - first >= shown->fontMetrics().horizontalAdvance(text) - 1, qPrintable(text));
    QVERIFY2(last < shown->width(), qPrintable(text));
  }
}

void TestFitWindow::badFileIsNamedWithItsLineAndChangesNothing_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("where");
  QTest::newRow("not a number") << QByteArray("V,I\n0,-0.005\n0.1,abc\n0.2,-0.004\n") << "3 行目";
  QTest::newRow("NaN") << QByteArray("V,I\n0,-0.005\n0.1,-0.005\n0.2,nan\n") << "4 行目";
  QTest::newRow("no current column") << QByteArray("V,T\n0,1\n0.1,2\n") << "1 行目";
  QTest::newRow("all voltages equal")
      << QByteArray("V,I\n0.1,-0.005\n0.1,-0.004\n0.1,-0.003\n") << "ファイル: ";
  QTest::newRow("empty") << QByteArray() << "ファイル: ";
  // A named pipe would hold the reading up for good: refused before it is opened.
  QTest::newRow("named pipe") << QByteArray("fifo") << "通常のファイルではありません";
  QTest::newRow("no more points than parameters")
      << QByteArray("V,I\n0,-0.005\n0.1,-0.005\n0.2,-0.005\n0.4,-0.004\n0.6,0.001\n")
      << "ファイル: ";
}

void TestFitWindow::badFileIsNamedWithItsLineAndChangesNothing() {
  QFETCH(QByteArray, text);
  QFETCH(QString, where);
  Window<> w;
  QVERIFY(w.Open(w.Write(QStringLiteral("good.csv"), LoadAmperes())));
  w.form.FitDialog()->hide();
  const QStringList fields = w.Fields();
  const auto markers = w.form.Chart1->MeasuredPoints();
  const QString note = w.form.Chart1->MeasuredNote();

  QString bad = w.folder.filePath(QStringLiteral("bad.csv"));
  if (text == "fifo")
    QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
  else
    bad = w.Write(QStringLiteral("bad.csv"), text);
  QVERIFY(w.Open(bad));
  QCOMPARE(w.dialogs.boxes.size(), 1);
  const QString message = w.dialogs.boxes[0].text;
  QCOMPARE(w.dialogs.boxes[0].kind, QStringLiteral("error"));
  QVERIFY2(message.contains(where), qPrintable(message));
  // The file is named, and what was shown stays as it was.
  QVERIFY2(message.contains(bad), qPrintable(message));
  QCOMPARE(w.form.Chart1->MeasuredNote(), note);
  QVERIFY(w.form.Chart1->MeasuredPoints() == markers);
  QCOMPARE(w.Fields(), fields);
  QVERIFY(!w.form.FitDialog()->isVisible());
}

void TestFitWindow::unidentifiableFitIsReportedNotShown() {
  Window<> w;
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), LoadAmperes())));
  QVERIFY(w.form.FitDialog()->isVisible());
  w.form.Edit3->setText(QStringLiteral("7"));  // not the fitted Rs
  // A straight line: no diode in it, so the fit cannot tell the parameters apart.
  QByteArray text = "V,I\n";
  for (int k = 0; k < 40; ++k) text += Numbers(0.02 * k, -0.005 + 0.02 * k / 1000);
  QVERIFY(w.Open(w.Write(QStringLiteral("line.csv"), text)));
  QCOMPARE(w.dialogs.boxes.size(), 1);
  QVERIFY2(w.dialogs.boxes[0].text.contains(QStringLiteral("結果はありません")),
           qPrintable(w.dialogs.boxes[0].text));
  // The earlier file's result goes with its data: neither shown nor applied.
  QVERIFY(!w.form.FitDialog()->isVisible());
  w.form.FitDialog()->ApplyButton->click();
  QCOMPARE(w.Fields()[2], QStringLiteral("7"));
  QCOMPARE(w.form.Chart1->MeasuredPoints().size(), std::size_t{40});  // the data are shown
}

void TestFitWindow::cancelledFitShowsNoResult() {
  Window<> w;
  // 100,000 points: more than a second of fitting, longer than the progress dialog's delay.
  const QString path =
      w.Write(QStringLiteral("large.csv"),
              CurveFile(
                  "V,I\n", [](double V, double I) { return Numbers(V, I); }, 100000));
  w.dialogs.measuredAnswer = path;
  w.form.N4->trigger();
  QVERIFY(w.form.FitRunning());
  const QPointer<QProgressDialog> progress = w.form.FitProgress();
  QVERIFY(!progress.isNull());
  QPushButton* cancel = progress->findChild<QPushButton*>();
  QVERIFY(cancel != nullptr);
  QCOMPARE(cancel->text(), QStringLiteral("キャンセル"));
  QVERIFY(!w.form.N4->isEnabled());  // one fit at a time
  // The window's thread goes on (this test runs in it); the dialog shows after its delay, not at
  // once, since a quick fit should not flash it.
  QVERIFY(!progress->isVisible());
  QVERIFY(
      QTest::qWaitFor([&progress] { return progress.isNull() || progress->isVisible(); }, 5000));
  QVERIFY2(!progress.isNull() && w.form.FitRunning(), "the fit ended before it could be cancelled");
  cancel->click();
  // The window is free at once: the fit's thread ends on its own.
  QVERIFY(!w.form.FitRunning());
  QVERIFY(w.form.N4->isEnabled());
  QTest::qWait(100);
  QVERIFY(progress.isNull() || !progress->isVisible());
  QVERIFY(w.dialogs.boxes.isEmpty());
  QVERIFY(w.form.FitDialog() == nullptr);
  QVERIFY(w.form.N4->isEnabled());
  QCOMPARE(w.Fields()[3], QStringLiteral("50000"));
}

void TestFitWindow::failingFileShowsOneBoxThatClosesWithReturn_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("a letter in a number") << QByteArray("V,I\n0,-0.005\n0.1,a\n0.2,-0.004\n");
  QTest::newRow("no current column") << QByteArray("V,T\n0,1\n0.1,2\n");
  // Read, then refused by the fit: no diode in a straight line.
  QByteArray line = "V,I\n";
  for (int k = 0; k < 40; ++k) line += Numbers(0.02 * k, -0.005 + 0.02 * k / 1000);
  QTest::newRow("a fit without result") << line;
}

// A file that fails before the progress dialog's delay shows its error box alone: the dialog,
// which would lie over the box and take its keys, never appears.
void TestFitWindow::failingFileShowsOneBoxThatClosesWithReturn() {
  QFETCH(QByteArray, text);
  Window<ShownBoxDialogs> w;
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  QVERIFY(w.Open(w.Write(QStringLiteral("bad.csv"), text)));
  QVERIFY(QTest::qWaitFor([&w] { return w.dialogs.closedByReturn + w.dialogs.stuck > 0; }, 5000));
  QCOMPARE(w.dialogs.boxes.size(), 1);
  QCOMPARE(w.dialogs.stuck, 0);
  QCOMPARE(w.dialogs.closedByReturn, 1);
  QTest::qWait(600);  // past the progress dialog's delay once more
  for (QWidget* shown : QApplication::topLevelWidgets())
    QVERIFY2(!shown->isVisible() || shown == &w.form, qPrintable(shown->objectName()));
  QVERIFY(w.form.N4->isEnabled());
}

// Closing the window while a fit runs cancels the fit and does not wait for its thread.
void TestFitWindow::closingWindowDoesNotWaitForFit() {
  auto w = std::make_unique<Window<>>();
  const QString path =
      w->Write(QStringLiteral("large.csv"),
               CurveFile(
                   "V,I\n", [](double V, double I) { return Numbers(V, I); }, 100000));
  w->dialogs.measuredAnswer = path;
  w->form.N4->trigger();
  QVERIFY(w->form.FitRunning());
  QTest::qWait(300);  // the file read, the fit begun
  w.reset();
  // The window has gone while the cancelled fit's thread still ends its step.
  QCOMPARE(velkid::MeasuredFitJob::AbandonedRunning(), 1);
  QVERIFY(QTest::qWaitFor([] { return velkid::MeasuredFitJob::AbandonedRunning() == 0; }, 60000));
}

// Sets the conditions through ファイル > フィッティングの条件: the parameters held (by index, at
// the texts given) and the convention's entry.
void SetFitOptions(TForm1& form, const QList<QPair<int, QString>>& held, int convention = 0) {
  form.N5->trigger();
  velkid::FitOptionsDialog* dialog = form.FitOptionsWindow();
  QVERIFY(dialog != nullptr && dialog->isVisible());
  for (const auto& [k, text] : held) {
    dialog->HoldBoxes[static_cast<std::size_t>(k)]->setChecked(true);
    dialog->HoldValues[static_cast<std::size_t>(k)]->setText(text);
  }
  dialog->ConventionBox->setCurrentIndex(convention);
  dialog->accept();
}

// A curve of the window's cell with another Jph (0: a dark curve) and Rsh.
QByteArray CellCurve(double Jph, double Rsh, double S = kCell.S) {
  CellParameters cell = kCell;
  cell.Jph = Jph;
  cell.Rsh = Rsh;
  cell.S = S;
  const velkid::ExactModel model(cell);
  QByteArray text = "V,I\n";
  for (int k = 0; k < 50; ++k) {
    const double V = -0.2 + 0.9 * k / 49;
    text += Numbers(V, model.CurrentAt(V).value);
  }
  return text;
}

void TestFitWindow::heldParameterStaysAtItsValue_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("parameter");
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("alsoHeld");  // a second parameter held at the cell's value, or -1
  // The fit finds no start for this dark curve with Rsh free as well (velkid-cli fit the same).
  QTest::newRow("Jph = 0 for a dark curve") << CellCurve(0.0, kCell.Rsh) << 0 << "0" << 2;
  QTest::newRow("Rsh without a shunt") << CellCurve(kCell.Jph, 1e12) << 2 << "1e12" << -1;
  QTest::newRow("n held at the cell's") << LoadAmperes() << 4 << "1" << -1;
}

// The held parameter keeps its value (固定, no error), the others are fitted, and the fields get
// the held value.
void TestFitWindow::heldParameterStaysAtItsValue() {
  QFETCH(QByteArray, text);
  QFETCH(int, parameter);
  QFETCH(QString, value);
  QFETCH(int, alsoHeld);
  Window<> w;
  QList<QPair<int, QString>> held{{parameter, value}};
  if (alsoHeld >= 0) held.append({alsoHeld, QString::number(kTrue[alsoHeld], 'g', 17)});
  SetFitOptions(w.form, held);
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), text)));
  QVERIFY2(w.dialogs.boxes.isEmpty(), qPrintable(w.dialogs.boxes.value(0).text));
  velkid::FitResultDialog* dialog = w.form.FitDialog();
  QVERIFY(dialog != nullptr && dialog->isVisible());
  QCOMPARE(Cell(dialog->ParameterTable, parameter, 2), QStringLiteral("固定"));
  QVERIFY2(dialog->SummaryLabel->text().contains(QStringLiteral("S = 0.5 cm²、T = 300 K")),
           qPrintable(dialog->SummaryLabel->text()));
  dialog->ApplyButton->click();
  QCOMPARE(w.Fields()[parameter + 1].toDouble(), value.toDouble());
  // The conditions stay for the next file.
  QVERIFY(w.form.CurrentFitOptions().fixed[static_cast<std::size_t>(parameter)].has_value());
}

void TestFitWindow::badHeldValueKeepsTheDialogOpen() {
  Window<> w;
  w.form.N5->trigger();
  velkid::FitOptionsDialog* dialog = w.form.FitOptionsWindow();
  dialog->HoldBoxes[2]->setChecked(true);
  dialog->HoldValues[2]->setText(QStringLiteral("-5"));  // Rsh must be positive
  dialog->accept();
  QVERIFY(dialog->isVisible());
  QVERIFY(dialog->ErrorLabel->isVisible());
  QVERIFY2(dialog->ErrorLabel->text().contains(QStringLiteral("Rsh")),
           qPrintable(dialog->ErrorLabel->text()));
  QVERIFY(!w.form.CurrentFitOptions().fixed[2].has_value());
  dialog->reject();
}

// A file in the load convention read as the generator's, as the user said: the markers turn
// over and the dialog says the convention was given.
void TestFitWindow::chosenConventionIsTaken() {
  Window<> w;
  SetFitOptions(w.form, {}, 2);
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), LoadAmperes())));
  const auto& markers = w.form.Chart1->MeasuredPoints();
  QCOMPARE(markers.size(), std::size_t{50});
  QVERIFY(markers.front().y > 0);
  if (w.form.FitDialog() != nullptr && w.form.FitDialog()->isVisible())
    QVERIFY(w.form.FitDialog()->SummaryLabel->text().contains(QStringLiteral("指定どおり")));
}

// A 1 cm² cell at 30 mA/cm²: most of its markers lie below the designed -15 mA axis, and the
// note says how many are shown; the view fitted to the data shows them all, and unchecking it
// brings the designed axes back.
void TestFitWindow::noteCountsMarkersOutOfViewAndFittedViewShowsThem() {
  Window<> w;
  w.form.Edit1->setText(QStringLiteral("1"));
  QVERIFY(w.Open(w.Write(QStringLiteral("bright.csv"), CellCurve(0.03, kCell.Rsh, 1.0))));
  const std::size_t inView = w.form.Chart1->MeasuredPointsInView();
  QVERIFY(inView > 0 && inView < 50);
  QCOMPARE(w.form.Chart1->MeasuredNote(),
           QStringLiteral("測定: bright.csv (%1 / 50 点)").arg(inView));
  w.form.FitView1->setChecked(true);
  QCOMPARE(w.form.Chart1->MeasuredPointsInView(), std::size_t{50});
  QCOMPARE(w.form.Chart1->MeasuredNote(), QStringLiteral("測定: bright.csv (50 点)"));
  const velkid::plot::PlotRanges fitted = w.form.Chart1->BaseRanges();
  QVERIFY(fitted.left.minimum < -30.0 && fitted.left.minimum > -40.0);
  QVERIFY(fitted.bottom.minimum <= -0.2 && fitted.bottom.maximum >= 0.7);
  // START's curve over the markers keeps them in view, its points beyond them aside.
  w.form.FitDialog()->ApplyButton->click();
  w.form.Button1->click();
  QCOMPARE(w.form.Chart1->MeasuredPointsInView(), std::size_t{50});
  QVERIFY(w.form.Chart1->BaseRanges().bottom.maximum < 1.0);
  w.form.FitView1->setChecked(false);
  QVERIFY(w.form.Chart1->BaseRanges() == velkid::plot::kDesignRanges);
  QCOMPARE(w.form.Chart1->MeasuredPointsInView(), inView);
}

// A zoom into a corner without markers, then a new file: the zoom ends, the markers are shown.
void TestFitWindow::newFileEndsAZoom() {
  Window<> w;
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  const QRect plot = w.form.Chart1->PlotRectangle();
  w.form.Chart1->Drag(Qt::LeftButton, plot.topRight() + QPoint(-40, 5),
                      plot.topRight() + QPoint(-5, 40));
  w.form.Chart1->FinishZoomAnimation();
  QVERIFY(w.form.Chart1->IsZoomedOrScrolled());
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), LoadAmperes())));
  QVERIFY(!w.form.Chart1->IsZoomedOrScrolled());
  QCOMPARE(w.form.Chart1->MeasuredPointsInView(), std::size_t{47});  // as without the zoom
}

void TestFitWindow::areaOrTemperatureRefusedStartsNoFit_data() {
  QTest::addColumn<int>("field");  // 1: Edit1 (S), 7: Edit7 (T)
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("named");
  QTest::newRow("S not a number") << 1 << "abc"
                                  << "S = \"abc\"";
  QTest::newRow("S zero") << 1 << "0"
                          << "S = \"0\"";
  QTest::newRow("T negative") << 7 << "-300"
                              << "T = \"-300\"";
  QTest::newRow("T beyond double") << 7 << "1e400"
                                   << "T = \"1e400\"";
}

void TestFitWindow::areaOrTemperatureRefusedStartsNoFit() {
  QFETCH(int, field);
  QFETCH(QString, text);
  QFETCH(QString, named);
  Window<> w;
  (field == 1 ? w.form.Edit1 : w.form.Edit7)->setText(text);
  w.dialogs.measuredAnswer = w.Write(QStringLiteral("cell.csv"), LoadAmperes());
  w.form.N4->trigger();
  QVERIFY(!w.form.FitRunning());
  QCOMPARE(w.dialogs.boxes.size(), 1);
  QVERIFY2(w.dialogs.boxes[0].text.contains(named), qPrintable(w.dialogs.boxes[0].text));
  QVERIFY(w.form.Chart1->MeasuredPoints().empty());
}

void TestFitWindow::cancelledOpenDialogDoesNothing() {
  Window<> w;
  w.form.N4->trigger();
  QCOMPARE(w.dialogs.measuredDialogs.size(), 1);
  QVERIFY(!w.form.FitRunning());
  QVERIFY(w.dialogs.boxes.isEmpty());
}

void TestFitWindow::clearRemovesMarkers() {
  Window<> w;
  QVERIFY(w.Open(w.Write(QStringLiteral("cell.csv"), LoadAmperes())));
  w.form.Button1->click();
  QVERIFY(!w.form.Chart1->MeasuredPoints().empty());  // START keeps them
  w.form.Button2->click();
  QVERIFY(w.form.Chart1->MeasuredPoints().empty());
  QVERIFY(w.form.Chart1->MeasuredNote().isEmpty());
}

QTEST_MAIN(TestFitWindow)
#include "fit_window_test.moc"
