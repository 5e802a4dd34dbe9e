// The dialog フィッティング結果's results taken out: its tables copied as tab-separated text
// (Ctrl+C and the context menu's コピー), the selected cells or the whole table; the report saved
// as JSON (velkid-cli fit --json --residuals's object, the same bytes) or CSV (with the residuals
// in a file beside it).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/fit_dialog.h"
#include "app/form1.h"
#include "chart/chart.h"
#include "model/exact/exact_solution.h"
#include "test_support.h"

using velkid::CellParameters;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

// The window's default cell; the fit finds the five parameters again.
constexpr CellParameters kCell{0.5, 0.01, 10.0, 50000.0, 1e-13, 1.0, 300.0};

QByteArray CurveFile() {
  const velkid::ExactModel model(kCell);
  QByteArray text = "V,I\n";
  for (int k = 0; k < 50; ++k) {
    const double V = -0.2 + 0.98 * k / 49;
    text += QByteArray::number(V, 'g', 17) + ',' +
            QByteArray::number(model.CurrentAt(V).value, 'g', 17) + '\n';
  }
  return text;
}

// A sweep of the cell at the light of jph (A/cm^2) over points from V0 in steps, with a fixed
// scatter of a few µA, so that a joint fit has residuals to show.
QByteArray SweepFile(double jph, double V0, double step, int count) {
  CellParameters cell = kCell;
  cell.Jph = jph;
  const velkid::ExactModel model(cell);
  QByteArray text = "V,I\n";
  for (int k = 0; k < count; ++k) {
    const double V = V0 + step * k;
    const double scatter = ((k * 7) % 5 - 2) * 1e-6;
    text += QByteArray::number(V, 'g', 17) + ',' +
            QByteArray::number(model.CurrentAt(V).value + scatter, 'g', 17) + '\n';
  }
  return text;
}

struct Window {
  RecordingDialogs dialogs;
  TForm1 form{dialogs};
  QTemporaryDir folder;
  QString path;
  Window() { form.show(); }
  // Writes the curve, opens it through the menu and waits for the fit's dialog.
  velkid::FitResultDialog* OpenAndFit() {
    path = folder.filePath(QStringLiteral("cell 1.csv"));
    QFile file(path);
    const QByteArray text = CurveFile();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return nullptr;
    file.close();
    dialogs.measuredAnswer = path;
    form.N4->trigger();
    if (!QTest::qWaitFor([this] { return !form.FitRunning(); }, 20000)) return nullptr;
    return form.FitDialog();
  }
  // 結果を保存... answered with the name in the folder: the bytes saved, or none with a box or
  // no file.
  std::optional<QByteArray> SaveReport(velkid::FitResultDialog* dialog, const QString& name) {
    const QString file = folder.filePath(name);
    dialogs.saveAnswer = file;
    dialog->SaveButton->click();
    QFile saved(file);
    if (!dialogs.boxes.isEmpty() || !saved.open(QIODevice::ReadOnly)) return std::nullopt;
    return saved.readAll();
  }
  QString Write(const QString& name, const QByteArray& text) {
    return velkid::testing::WriteFile(folder, name, text);
  }
};

QString Cell(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

QString Header(const QTableWidget* table, int column) {
  return table->horizontalHeaderItem(column)->text();
}

QAction* CopyAction(QTableWidget* table) {
  for (QAction* action : table->actions())
    if (action->objectName() == QLatin1String("CopyAction")) return action;
  return nullptr;
}

}  // namespace

class TestFitExport : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }
  void tablesCopyAsTabSeparatedText_data();
  void tablesCopyAsTabSeparatedText();
  void contextMenuOffersCopy();
  void reportSavesAsTheCommandLinesJsonAndAsCsv();
  void failedSaveSaysSoAndLeavesNoFile();
  void closedResultReopensFromTheMenu();
  void jointFitIsTheCommandLines_data();
  void jointFitIsTheCommandLines();
};

void TestFitExport::tablesCopyAsTabSeparatedText_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<bool>("byKey");
  QTest::addColumn<QRect>("selection");  // columns x..right, rows y..bottom; empty: none
  for (const char* table : {"ParameterTable", "CorrelationTable", "FigureTable"}) {
    for (bool byKey : {true, false}) {
      const QByteArray how = byKey ? "Ctrl+C" : "menu";
      QTest::newRow(QByteArray(table) + ", nothing selected, " + how)
          << QString::fromLatin1(table) << byKey << QRect();
      QTest::newRow(QByteArray(table) + ", one cell, " + how)
          << QString::fromLatin1(table) << byKey << QRect(1, 2, 1, 1);
      QTest::newRow(QByteArray(table) + ", a block, " + how)
          << QString::fromLatin1(table) << byKey << QRect(0, 1, 2, 3);
    }
  }
}

void TestFitExport::tablesCopyAsTabSeparatedText() {
  QFETCH(QString, table);
  QFETCH(bool, byKey);
  QFETCH(QRect, selection);
  Window w;
  velkid::FitResultDialog* dialog = w.OpenAndFit();
  QVERIFY(dialog != nullptr);
  auto* view = dialog->findChild<QTableWidget*>(table);
  QVERIFY(view != nullptr);
  view->clearSelection();
  if (!selection.isEmpty())
    view->setRangeSelected(QTableWidgetSelectionRange(selection.top(), selection.left(),
                                                      selection.bottom(), selection.right()),
                           true);
  // The current cell elsewhere: the view's own Ctrl+C would copy that one.
  view->setCurrentCell(view->rowCount() - 1, view->columnCount() - 1,
                       QItemSelectionModel::NoUpdate);
  QApplication::clipboard()->setText(QStringLiteral("before"));
  if (byKey) {
    QApplication::setActiveWindow(dialog);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  } else {
    QAction* copy = CopyAction(view);
    QVERIFY(copy != nullptr);
    copy->trigger();
  }

  const QRect cells =
      selection.isEmpty() ? QRect(0, 0, view->columnCount(), view->rowCount()) : selection;
  const bool rowNames = !view->verticalHeader()->isHidden();
  QStringList expected;
  QStringList header;
  if (rowNames) header << QString();
  for (int c = cells.left(); c <= cells.right(); ++c) header << Header(view, c);
  expected << header.join('\t');
  for (int r = cells.top(); r <= cells.bottom(); ++r) {
    QStringList line;
    if (rowNames) line << view->verticalHeaderItem(r)->text();
    // A cell on two lines (a long interval) copies as one, a blank for the break.
    for (int c = cells.left(); c <= cells.right(); ++c)
      line << Cell(view, r, c).replace(QLatin1Char('\n'), QLatin1Char(' '));
    expected << line.join('\t');
  }
  const QString text = QApplication::clipboard()->text();
  QCOMPARE(text, expected.join('\n') + '\n');
  // The texts themselves, not blanks: the parameters' names and their Japanese heading.
  if (table == QLatin1String("ParameterTable") && selection.isEmpty()) {
    QVERIFY(text.startsWith(QStringLiteral("パラメータ\t値\t")));
    QVERIFY(text.contains(QStringLiteral("\nJph\t")));
    QCOMPARE(text.count('\n'), 6);
  }
  if (table == QLatin1String("CorrelationTable") && selection.isEmpty())
    QVERIFY(text.startsWith(QStringLiteral("\tJph\tRs\tRsh\tJo\tn\nJph\t1")));
}

void TestFitExport::contextMenuOffersCopy() {
  Window w;
  velkid::FitResultDialog* dialog = w.OpenAndFit();
  QVERIFY(dialog != nullptr);
  for (QTableWidget* view :
       {dialog->ParameterTable, dialog->CorrelationTable, dialog->FigureTable}) {
    QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* copy = CopyAction(view);
    QVERIFY(copy != nullptr);
    QCOMPARE(copy->text(), QStringLiteral("コピー"));
    QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
  }
}

void TestFitExport::reportSavesAsTheCommandLinesJsonAndAsCsv() {
  Window w;
  velkid::FitResultDialog* dialog = w.OpenAndFit();
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->SaveButton->text(), QStringLiteral("結果を保存..."));
  const std::optional<QByteArray> saved = w.SaveReport(dialog, QStringLiteral("report.json"));
  QVERIFY2(saved, qPrintable(w.dialogs.boxes.value(0).text));
  const QByteArray json = *saved;
  // The name suggested beside the measured file.
  QCOMPARE(w.dialogs.saveDialogs.size(), 1);
  QCOMPARE(w.dialogs.saveDialogs.last().fileName,
           w.folder.filePath(QStringLiteral("cell 1_fit.json")));

  // velkid-cli on the same file with the window's S and T.
  QProcess cli;
  cli.start(QStringLiteral(VELKID_CLI),
            {QStringLiteral("fit"), QStringLiteral("--json"), QStringLiteral("--residuals"),
             QStringLiteral("--area"), w.form.Edit1->text(), QStringLiteral("--temperature"),
             w.form.Edit7->text(), w.path});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);
  const QByteArray expected = cli.readAllStandardOutput();
  QCOMPARE(json, expected);
  const QJsonObject report = QJsonDocument::fromJson(json).object();
  QVERIFY(report.contains(QStringLiteral("fit")) && report.contains(QStringLiteral("ci95")));
  // A residual for each of the file's 50 points, measured minus model.
  const QJsonArray residuals = report["residuals"].toArray();
  QCOMPARE(residuals.size(), 50);
  for (const QJsonValue& point : residuals) {
    const QJsonObject r = point.toObject();
    QCOMPARE(r["residual"].toDouble(), r["I"].toDouble() - r["model"].toDouble());
    QCOMPARE(r["outlier"].toBool(true), false);
  }

  // CSV: one row per parameter, the numbers those of the JSON.
  const QString csvPath = w.folder.filePath(QStringLiteral("report.csv"));
  w.dialogs.saveAnswer = csvPath;
  dialog->SaveButton->click();
  QVERIFY2(w.dialogs.boxes.isEmpty(), qPrintable(w.dialogs.boxes.value(0).text));
  QFile csvFile(csvPath);
  QVERIFY(csvFile.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(csvFile.readAll()).split('\n');
  QCOMPARE(lines.size(), 7);  // the header, five rows, the empty text after the last break
  QCOMPARE(lines[0], QStringLiteral("parameter,value,stderr,ci95_low,ci95_high,interval,unit"));
  QVERIFY(lines[6].isEmpty());
  const QStringList names{"Jph", "Rs", "Rsh", "Jo", "n"};
  const QStringList units{"A/cm^2", "Ohm", "Ohm", "A/cm^2", ""};
  for (int k = 0; k < 5; ++k) {
    const QStringList cells = lines[k + 1].split(',');
    QCOMPARE(cells.size(), 7);
    QCOMPARE(cells[0], names[k]);
    QCOMPARE(cells[1].toDouble(), report["fit"][names[k]].toDouble());
    QCOMPARE(cells[2].toDouble(), report["stderr"][names[k]].toDouble());
    QCOMPARE(cells[3].toDouble(), report["ci95"][names[k]][0].toDouble());
    QCOMPARE(cells[4].toDouble(), report["ci95"][names[k]][1].toDouble());
    QCOMPARE(cells[5], QStringLiteral("two_sided"));
    QCOMPARE(cells[6], units[k]);
  }
  // The residuals beside it, one row per point with the JSON's numbers.
  QFile residualFile(w.folder.filePath(QStringLiteral("report_residuals.csv")));
  QVERIFY(residualFile.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(residualFile.readAll()).split('\n');
  QCOMPARE(rows.size(), 52);
  QCOMPARE(rows[0], QStringLiteral("curve,line,V,I,model,residual,outlier"));
  for (int i = 0; i < 50; ++i) {
    const QStringList cells = rows[i + 1].split(',');
    const QJsonObject r = residuals[i].toObject();
    QCOMPARE(cells.size(), 7);
    QCOMPARE(cells[1].toInt(), r["line"].toInt());
    QCOMPARE(cells[5].toDouble(), r["residual"].toDouble());
  }
}

void TestFitExport::failedSaveSaysSoAndLeavesNoFile() {
  Window w;
  velkid::FitResultDialog* dialog = w.OpenAndFit();
  QVERIFY(dialog != nullptr);
  const QString path = w.folder.filePath(QStringLiteral("no such folder/report.json"));
  w.dialogs.saveAnswer = path;
  dialog->SaveButton->click();
  QCOMPARE(w.dialogs.boxes.size(), 1);
  QCOMPARE(w.dialogs.boxes[0].kind, QStringLiteral("error"));
  QVERIFY2(w.dialogs.boxes[0].text.contains(QStringLiteral("作成できません")),
           qPrintable(w.dialogs.boxes[0].text));
  QVERIFY(!QFile::exists(path));
  // Cancel in the Save As dialog saves nothing and says nothing.
  w.dialogs.saveAnswer.reset();
  dialog->SaveButton->click();
  QCOMPARE(w.dialogs.boxes.size(), 1);
}

void TestFitExport::closedResultReopensFromTheMenu() {
  Window w;
  QCOMPARE(w.form.FitResult1->text(), QStringLiteral("フィッティング結果を表示(&S)"));
  QVERIFY(!w.form.FitResult1->isEnabled());  // no result yet
  velkid::FitResultDialog* dialog = w.OpenAndFit();
  QVERIFY(dialog != nullptr && dialog->isVisible());
  QVERIFY(w.form.FitResult1->isEnabled());
  const QString shown = velkid::FitResultDialog::TableText(*dialog->ParameterTable);
  dialog->CloseButton->click();
  QVERIFY(!dialog->isVisible());
  w.form.FitResult1->trigger();
  QVERIFY(dialog->isVisible());
  QCOMPARE(velkid::FitResultDialog::TableText(*dialog->ParameterTable), shown);
  // A new file's data, a straight line that no diode fits: the old result goes, and the entry
  // with it.
  w.path = w.folder.filePath(QStringLiteral("line.csv"));
  QFile file(w.path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  for (int k = 0; k < 20; ++k)
    file.write(QByteArray::number(0.05 * k) + ',' + QByteArray::number(-0.01 + 0.001 * k) + '\n');
  file.close();
  w.dialogs.measuredAnswer = w.path;
  w.form.N4->trigger();
  QVERIFY(QTest::qWaitFor([&w] { return !w.form.FitRunning(); }, 20000));
  QVERIFY(!w.form.FitResult1->isEnabled());
  QVERIFY(!dialog->isVisible());
  QCOMPARE(w.dialogs.boxes.size(), 1);  // the fit's refusal
  w.form.FitResult1->trigger();
  QVERIFY(!dialog->isVisible());
}

void TestFitExport::jointFitIsTheCommandLines_data() {
  QTest::addColumn<bool>("ownJph");
  QTest::addColumn<double>("secondJph");
  // Two sweeps of one cell, forward and backward over other voltages: one set of parameters.
  QTest::newRow("same parameters, two sweeps") << false << 0.01;
  // Full and a fifth of the light: Rs, Rsh, Jo and n shared, a Jph of each file's own.
  QTest::newRow("a Jph for each file, two light levels") << true << 0.002;
}

// 複数の測定データを同時にフィット: the files fitted together give velkid-cli fit --joint's (or
// --joint-light's) numbers, byte for byte in the saved report; every file's markers are on the
// chart and the dialog names each file and its own Jph.
void TestFitExport::jointFitIsTheCommandLines() {
  QFETCH(bool, ownJph);
  QFETCH(double, secondJph);
  Window w;
  const QString first = w.Write(QStringLiteral("sweep 1.csv"), SweepFile(0.01, -0.2, 0.02, 49));
  const QString second =
      w.Write(QStringLiteral("sweep 2.csv"), SweepFile(secondJph, 0.77, -0.021, 45));
  QVERIFY(!first.isEmpty() && !second.isEmpty());
  QCOMPARE(w.form.Joint1->title(), QStringLiteral("複数の測定データを同時にフィット(&M)"));
  w.dialogs.measuredFilesAnswer = {first, second};
  (ownJph ? w.form.JointLight1 : w.form.JointSame1)->trigger();
  QVERIFY(QTest::qWaitFor([&w] { return !w.form.FitRunning(); }, 30000));
  QVERIFY2(w.dialogs.boxes.isEmpty(), qPrintable(w.dialogs.boxes.value(0).text));
  velkid::FitResultDialog* dialog = w.form.FitDialog();
  QVERIFY(dialog != nullptr && dialog->isVisible());
  QCOMPARE(w.form.Chart1->MeasuredPoints().size(), std::size_t{49 + 45});
  // Each file's markers apart, for a colour of their own, and the files named under the note.
  QCOMPARE(w.form.Chart1->MeasuredCurveEnds(), (std::vector<std::size_t>{49, 94}));
  QCOMPARE(w.form.Chart1->Scene().measuredCurveNames,
           (QStringList{QStringLiteral("sweep 1.csv"), QStringLiteral("sweep 2.csv")}));
  QVERIFY2(w.form.Chart1->MeasuredNote().startsWith(QStringLiteral("測定: 2 ファイル (")),
           qPrintable(w.form.Chart1->MeasuredNote()));
  QVERIFY(dialog->FileLabel->text().contains(QStringLiteral("測定データ 2: ") + second));
  QCOMPARE(dialog->ParameterTable->rowCount(), ownJph ? 6 : 5);
  QCOMPARE(Cell(dialog->ParameterTable, 0, 0), ownJph ? QStringLiteral("Jph[1]") : "Jph");
  if (ownJph) {
    QCOMPARE(Cell(dialog->ParameterTable, 1, 0), QStringLiteral("Jph[2]"));
    QVERIFY(std::abs(Cell(dialog->ParameterTable, 1, 1).toDouble() - secondJph) < 1e-6);
  }
  // Each file's residuals in the plot, in the files' order.
  QCOMPARE(dialog->ResidualPlot->Residuals().size(), std::size_t{49 + 45});
  QCOMPARE(dialog->ResidualPlot->Residuals().back().curve, std::size_t{1});

  const std::optional<QByteArray> saved = w.SaveReport(dialog, QStringLiteral("joint.json"));
  QVERIFY2(saved, qPrintable(w.dialogs.boxes.value(0).text));
  QProcess cli;
  cli.start(QStringLiteral(VELKID_CLI),
            {QStringLiteral("fit"), QStringLiteral("--json"), QStringLiteral("--residuals"),
             ownJph ? QStringLiteral("--joint-light") : QStringLiteral("--joint"),
             QStringLiteral("--area"), w.form.Edit1->text(), QStringLiteral("--temperature"),
             w.form.Edit7->text(), first, second});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);
  QCOMPARE(*saved, cli.readAllStandardOutput());
}

QTEST_MAIN(TestFitExport)
#include "fit_export_test.moc"
