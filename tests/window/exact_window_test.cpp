// 解析 > 厳密解との比較: the modeless comparison window of the last START, and its option that
// draws the exact curve on the chart (off by default, leaving the designed picture as it was).
#include "app/exact_window.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/form1.h"
#include "output/chart.h"
#include "test_support.h"

using velkid::ExactComparisonWindow;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

// Each test builds its own form, shown at once, and drives it through real widgets and actions.
// `form` is constructed from `dialogs`, so `dialogs` must stay declared first: members are built
// in that order and destroyed in reverse.
struct Window {
  RecordingDialogs dialogs;
  TForm1 form{dialogs};
  Window() { form.show(); }

  // Overwrites only as many fields as there are texts, so an empty list presses START on whatever
  // the fields hold. The loop is bounded by the list, not by the array, so a caller may pass seven
  // texts at most.
  void Start(const QStringList& parameters = {}) {
    velkid::TEdit* edits[] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4,
                              form.Edit5, form.Edit6, form.Edit7};
    for (int i = 0; i < parameters.size(); ++i) edits[i]->setText(parameters[i]);
    form.Button1->click();
  }
  ExactComparisonWindow* Open() {
    form.Comparison1->trigger();
    return form.ComparisonWindow();
  }
};

// A missing item reads as an empty string, so a comparison with expected text fails instead of
// dereferencing null; an emptiness check cannot tell a missing item from a blank one.
QString Cell(ExactComparisonWindow* window, int row, int column) {
  QTableWidgetItem* item = window->Table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

// In field order: S, Jph, Rs, Rsh, Jo, n, T.
const QStringList kWafer = {"243", "0.04", "0.005", "50", "1e-13", "1", "300"};

}  // namespace

// QTest runs each private slot as a test, except initTestCase, which runs once before them, and
// comparisonRows_data, which supplies the rows for comparisonRows.
class TestExactWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }

  void menuSitsBetweenFileAndHelp() {
    Window w;
    const QList<QAction*> menus = w.form.menuBar()->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), QStringLiteral("ファイル(&F)"));
    QCOMPARE(menus[1]->text(), QStringLiteral("解析(&A)"));
    QCOMPARE(menus[2]->text(), QStringLiteral("ヘルプ(&H)"));
    QCOMPARE(w.form.Comparison1->text(), QStringLiteral("厳密解との比較(&R)..."));
  }

  void windowIsModelessAndTellsWhenNoStartRan() {
    Window w;
    ExactComparisonWindow* window = w.Open();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->ParameterLabel->text(), QStringLiteral("START がまだ押されていません。"));
    QVERIFY(Cell(window, 0, 3).isEmpty());
    QVERIFY(!window->CurveOption->isChecked());
  }

  void noteNamesTheModelsConstants() {
    Window w;
    QStringList notes;
    // The label is found by the start of its text. Comparing the whole list also requires that
    // exactly one label starts that way.
    for (const QLabel* label : w.Open()->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("厳密解:"))) notes << label->text();
    QCOMPARE(notes,
             QStringList{QStringLiteral("厳密解: 同じ単一ダイオードモデル (q = 1.602e-19, "
                                        "k = 1.381e-23) を Lambert W 関数とニュートン法で解いた値 "
                                        "(有効数字 15 桁)。差 = スキャン − 厳密解。")});
  }

  // The difference is scan minus exact, signed and cut to six significant digits: 0.656 −
  // 0.654961561655695 = 0.001038438…, shown as +0.00103844.
  void comparisonRows_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QString>("exact");
    QTest::addColumn<QString>("difference");
    QTest::newRow("defaults Voc") << QStringList() << 0 << "0.656"
                                  << "0.654961561655695"
                                  << "+0.00103844";
    QTest::newRow("defaults Roc") << QStringList() << 7 << "12.865"
                                  << "15.1853330190233"
                                  << "-2.32033";
    QTest::newRow("defaults eta in %") << QStringList() << 6 << "5.024"
                                       << "5.02439532795198"
                                       << "-0.000395328";
    // A scan that ended in an error leaves nothing to subtract from, so the difference is "-"
    // although the exact value is still given.
    QTest::newRow("wafer Voc shows the error") << kWafer << 0 << "エラー: 0 による浮動小数点数除算."
                                               << "0.69084416078768"
                                               << "-";
    QTest::newRow("wafer Imax") << kWafer << 4 << "-9243.595"
                                << "-9247.90271397946"
                                << "+4.30771";
    QTest::newRow("refused Rsh") << QStringList{"0.5", "0.01", "10", "0", "1e-13", "1", "300"} << 0
                                 << "エラー: 計算できません。パラメータを設定し直して下さい。"
                                 << "なし: 計算できないパラメータ"
                                 << "-";
    // Here the scan does give a number, 0, but Jph = 0 makes Jph·S = 0, so the exact column holds
    // a reason and the difference is again "-".
    QTest::newRow("no light") << QStringList{"0.5", "0", "10", "50000", "1e-13", "1", "300"} << 5
                              << "0"
                              << "なし: Jph·S ≦ 0 (発電する領域がない)"
                              << "-";
  }
  void comparisonRows() {
    QFETCH(QStringList, parameters);
    QFETCH(int, row);
    Window w;
    w.Start(parameters);
    ExactComparisonWindow* window = w.Open();
    QCOMPARE(window->Table->rowCount(), 9);
    // QTEST compares with the current data row's column of that name, so these names must match
    // those added in comparisonRows_data.
    QTEST(Cell(window, row, 2), "scan");
    QTEST(Cell(window, row, 3), "exact");
    QTEST(Cell(window, row, 4), "difference");
  }

  void openWindowFollowsEachStart() {
    Window w;
    w.Start();
    ExactComparisonWindow* window = w.Open();
    QCOMPARE(Cell(window, 0, 2), QStringLiteral("0.656"));
    // The window is not reopened: this START itself has to refresh the table and the parameter
    // label.
    w.Start(kWafer);
    QCOMPARE(Cell(window, 0, 3), QStringLiteral("0.69084416078768"));
    QVERIFY(window->ParameterLabel->text().startsWith(QStringLiteral("S = 243 cm^2")));
  }

  void curveOptionDrawsSecondLineOnlyWhenTicked() {
    Window w;
    w.Start();
    // Taken after START but before the window opens, as the pixel-exact baseline for both later
    // equality checks.
    const QImage designed = w.form.Chart1->grab().toImage();
    ExactComparisonWindow* window = w.Open();
    QVERIFY(!w.form.Chart1->HasExactCurve());
    QCOMPARE(w.form.Chart1->grab().toImage(), designed);  // the window alone changes nothing

    window->CurveOption->setChecked(true);
    QVERIFY(w.form.Chart1->HasExactCurve());
    QVERIFY(w.form.Chart1->grab().toImage() != designed);
    QCOMPARE(w.form.Chart1->PointCount(), 984);  // Series1 itself is untouched

    window->CurveOption->setChecked(false);
    QVERIFY(!w.form.Chart1->HasExactCurve());
    QCOMPARE(w.form.Chart1->grab().toImage(), designed);
  }

  void clearRemovesTheCurveAndStartBringsItBack() {
    Window w;
    w.Start();
    w.Open()->CurveOption->setChecked(true);
    w.form.Button2->click();
    QVERIFY(!w.form.Chart1->HasExactCurve());
    // The option was never unticked, so START alone must bring the curve back after CLEAR.
    w.Start();
    QVERIFY(w.form.Chart1->HasExactCurve());
    w.form.ComparisonWindow()->CloseButton->click();
    // The form still returns the window after closing, so it is hidden, not destroyed.
    QVERIFY(!w.form.ComparisonWindow()->isVisible());
    w.Start();  // the option holds while the window is closed
    QVERIFY(w.form.Chart1->HasExactCurve());
  }

  void refusedParametersDrawNoCurve() {
    Window w;
    w.Open()->CurveOption->setChecked(true);
    // Rsh = 0 is refused, so even with the option ticked beforehand there is no curve to draw.
    w.Start({"0.5", "0.01", "10", "0", "1e-13", "1", "300"});
    QVERIFY(!w.form.Chart1->HasExactCurve());
  }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestExactWindow)
#include "exact_window_test.moc"
