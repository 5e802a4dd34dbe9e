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
#include "chart/chart.h"
#include "test_support.h"

using velkid::ExactComparisonWindow;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

// Fixture for the form tests. `dialogs` must stay declared before `form`: the form's constructor
// is given it, members are built in declaration order, and the form is destroyed first.
struct Window {
  RecordingDialogs dialogs;
  TForm1 form{dialogs};
  Window() { form.show(); }

  // Types the parameters into the boxes in the order S, Jph, Rs, Rsh, Jo, n, T and presses START.
  // With no argument nothing is typed, so START runs on whatever the boxes hold. A list longer
  // than seven would index past `edits`.
  void Start(const QStringList& parameters = {}) {
    velkid::TEdit* edits[] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4,
                              form.Edit5, form.Edit6, form.Edit7};
    for (int i = 0; i < parameters.size(); ++i) edits[i]->setText(parameters[i]);
    form.Button1->click();
  }
  // Goes through the menu entry as a user would, so calling it after a close shows the window
  // again. To look at the window without showing it, ask the form's ComparisonWindow() instead.
  ExactComparisonWindow* Open() {
    form.Comparison1->trigger();
    return form.ComparisonWindow();
  }
};

// Reads a missing item as empty text, so a check for an empty cell passes both for a blank item
// and for none. Columns used here: 2 scan, 3 exact value, 4 difference.
QString Cell(ExactComparisonWindow* window, int row, int column) {
  QTableWidgetItem* item = window->Table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

// In Start's order: S = 243 cm^2 and Jph = 0.04 A/cm^2 give a light current of 9.72 A, which the
// table shows as an Isc near -9720 mA. In a fresh window the scan finds no Voc for this cell, and
// several tests below rest on that.
const QStringList kWafer = {"243", "0.04", "0.005", "50", "1e-13", "1", "300"};

}  // namespace

// Qt Test runs the private slots in declaration order and feeds a slot from its namesake ending in
// _data. The tests that need a form build their own Window, so no box text or ticked option passes
// from one to the next.
class TestExactWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }

  void menuSitsBetweenFileAndHelp() {
    Window w;
    const QList<QAction*> menus = w.form.menuBar()->actions();
    // The size is checked first because a failing QCOMPARE leaves the function, which keeps the
    // indexes below in range.
    QCOMPARE(menus.size(), 4);
    QCOMPARE(menus[0]->text(), QStringLiteral("ファイル(&F)"));
    QCOMPARE(menus[1]->text(), QStringLiteral("解析(&A)"));
    QCOMPARE(menus[2]->text(), QStringLiteral("言語 Language(&L)"));
    QCOMPARE(menus[3]->text(), QStringLiteral("ヘルプ(&H)"));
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
    // Collects the labels by their opening words and compares the whole list, so a second such
    // note fails the test as surely as a missing one.
    QStringList notes;
    for (const QLabel* label : w.Open()->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("厳密解:"))) notes << label->text();
    QCOMPARE(notes,
             QStringList{QStringLiteral("厳密解: 同じ単一ダイオードモデル (q = 1.602e-19, "
                                        "k = 1.381e-23) を Lambert W 関数とニュートン法で解いた値 "
                                        "(有効数字 15 桁)。差 = スキャン − 厳密解。")});
  }

  // The row numbers are table positions: 0 Voc, 4 Imax, 5 FF, 6 eta, 7 Roc chord, 8 Roc slope, 9
  // Rsc chord. A new table row above any of these shifts them.
  void comparisonRows_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QString>("exact");
    QTest::addColumn<QString>("difference");
    // Scan minus exact, to six significant digits with its sign: 0.656 - 0.654961561655695 =
    // +0.00103844.
    QTest::newRow("defaults Voc") << QStringList() << 0 << "0.656"
                                  << "0.654961561655695"
                                  << "+0.00103844";
    // The scan's Roc is a chord: set against the exact chord through the same two points.
    QTest::newRow("defaults Roc chord") << QStringList() << 7 << "12.865"
                                        << "12.8645146126358"
                                        << "+0.000485387";
    QTest::newRow("defaults Roc slope on its own") << QStringList() << 8 << "(スキャンにない)"
                                                   << "15.1853330190233"
                                                   << "-";
    QTest::newRow("defaults Rsc chord") << QStringList() << 9 << "50009.968"
                                        << "50009.9672373874"
                                        << "+0.000762613";
    QTest::newRow("defaults eta in %") << QStringList() << 6 << "5.024"
                                       << "5.02439532795198"
                                       << "-0.000395328";
    // The exact solution has a Voc although the scan does not; with one side missing the
    // difference is a dash.
    QTest::newRow("wafer Voc only not found") << kWafer << 0 << "見つからない"
                                              << "0.69084416078768"
                                              << "-";
    // With no Voc found in a fresh window, FF divides by zero. The error text takes the place of
    // the scan value, and Eta, which comes after FF, is not reached (next row).
    QTest::newRow("wafer FF raised the error") << kWafer << 5 << "エラー: 0 による浮動小数点数除算."
                                               << "0.779211552085676"
                                               << "-";
    QTest::newRow("wafer Eta not reached") << kWafer << 6 << "未計算 (START がエラーで終了)"
                                           << "21.5303969910701"
                                           << "-";
    // The exact chord goes through the scan's own two points, so without a scan chord there is no
    // exact one either.
    QTest::newRow("wafer no Roc chord") << kWafer << 7 << "見つからない"
                                        << "なし: スキャンが弦を引いていない"
                                        << "-";
    // Both currents are negative, so the scan's smaller magnitude gives a positive difference:
    // -9243.595 + 9247.90271 = +4.30771.
    QTest::newRow("wafer Imax") << kWafer << 4 << "-9243.595"
                                << "-9247.90271397946"
                                << "+4.30771";
    QTest::newRow("refused Rsh") << QStringList{"0.5", "0.01", "10", "0", "1e-13", "1", "300"} << 0
                                 << ""
                                 << "なし: 計算できないパラメータ"
                                 << "-";
    // Jph·S = 0.5 × 0 = 0, so the exact side has no FF. The scan does show a number, 0, yet the
    // difference stays a dash.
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
    QCOMPARE(window->Table->rowCount(), 11);
    // QTEST compares with the current data row's column of that name, so the strings must match
    // those given to addColumn.
    QTEST(Cell(window, row, 2), "scan");
    QTEST(Cell(window, row, 3), "exact");
    QTEST(Cell(window, row, 4), "difference");
  }

  void openWindowFollowsEachStart() {
    Window w;
    w.Start();
    ExactComparisonWindow* window = w.Open();
    QCOMPARE(Cell(window, 0, 2), QStringLiteral("0.656"));
    // The window stays open and the same pointer is read again: START itself has to refill the
    // table, without a new trip through the menu.
    w.Start(kWafer);
    QCOMPARE(Cell(window, 0, 3), QStringLiteral("0.69084416078768"));
    QVERIFY(window->ParameterLabel->text().startsWith(QStringLiteral("S = 243 cm^2")));
  }

  void curveOptionDrawsSecondLineOnlyWhenTicked() {
    Window w;
    w.Start();
    // Taken after START and before the window opens, so the later pixel comparisons differ by the
    // exact curve alone.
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

  // The tick is a lasting setting and the curve its result: CLEAR takes the curve away but not the
  // tick, so the next START draws it without another click.
  void clearRemovesTheCurveAndStartBringsItBack() {
    Window w;
    w.Start();
    w.Open()->CurveOption->setChecked(true);
    w.form.Button2->click();
    QVERIFY(!w.form.Chart1->HasExactCurve());
    w.Start();
    QVERIFY(w.form.Chart1->HasExactCurve());
    // Not Open() here, which would trigger the menu entry and show the window again.
    w.form.ComparisonWindow()->CloseButton->click();
    QVERIFY(!w.form.ComparisonWindow()->isVisible());
    w.Start();  // the option holds while the window is closed
    QVERIFY(w.form.Chart1->HasExactCurve());
  }

  // Defaults, then the wafer: its boxes keep the defaults' Voc and Roc, and FF divides by that
  // Voc. None of these is the wafer's own, and none gets a difference.
  void textsLeftFromAnEarlierStartAreMarked_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("scan");
    QTest::newRow("Voc") << 0 << "見つからない / 欄の 0.656 は前回のSTARTの値";
    // The earlier, smaller Voc in the divisor raises FF: about 0.7792 × 0.6908 / 0.656 = 0.821,
    // against the exact 0.779.
    QTest::newRow("FF") << 5 << "0.821 (前回のSTARTの Voc から計算)";
    QTest::newRow("Roc chord") << 7 << "見つからない / 欄の 12.865 は前回のSTARTの値";
    // The counterexample: this START finds Isc itself, so the text has no mark and the row does
    // get a difference.
    QTest::newRow("Isc its own") << 1 << "-9719.028";
  }
  void textsLeftFromAnEarlierStartAreMarked() {
    QFETCH(int, row);
    Window w;
    w.Start();
    ExactComparisonWindow* window = w.Open();
    // In a fresh window this START ends in a division by zero. Here the Voc box still holds 0.656
    // from the first START, so FF can be computed.
    w.Start(kWafer);
    QTEST(Cell(window, row, 2), "scan");
    // Compares two truth values: a dash is required in the rows other than 1, and forbidden in row
    // 1.
    QCOMPARE(Cell(window, row, 4) == QStringLiteral("-"), row != 1);
    QVERIFY(window->StatusLabel->isHidden());  // that START completed
  }

  void errorIsNamedInTheHeader() {
    Window w;
    ExactComparisonWindow* window = w.Open();
    // No START came before, so there is no old Voc to divide by and the error does occur.
    w.Start(kWafer);
    QVERIFY(!window->StatusLabel->isHidden());
    QCOMPARE(window->StatusLabel->text(),
             QStringLiteral("START はエラーで終了: 0 による浮動小数点数除算. (FF の計算で)"));
    // The Rsc chord is still named although START failed later, at FF. Its voltages are the list's
    // values with their rounding error, hence 1.6E-16 where 0 might be expected.
    QCOMPARE(window->ChordLabel->text(),
             QStringLiteral("弦はリストの 2 点を通る: Rsc V = -0.00099999999999984 と "
                            "1.59594559789866E-16 V"));
  }

  // After a refusal the scan column is empty and the header gives the refusal's own reason.
  void refusalEmptiesTheScanColumnWithItsReason_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("parameterLine");
    // All seven texts are readable numbers and only the value is refused, so the header can still
    // list them. In the two rows below one text gives no number, and the header says so instead.
    QTest::newRow("S 0") << QStringList{"0", "0.01", "10", "50000", "1e-13", "1", "300"}
                         << "START は計算しませんでした: S ≦ 0: S は 0 より大きくなければなりません"
                         << "S = 0 cm^2,  Jph = 0.01 A/cm^2,  Rs = 10 Ω,  Rsh = 50000 Ω,  "
                            "Jo = 1e-13 A/cm^2,  n = 1,  T = 300 K";
    QTest::newRow("letter in S") << QStringList{"x", "0.01", "10", "50000", "1e-13", "1", "300"}
                                 << "START は計算しませんでした: S: 'x' は数値ではありません"
                                 << "パラメータが読めなかったため、厳密解もありません。";
    QTest::newRow("beyond double") << QStringList{"0.5", "0.01", "10", "1e999", "1e-13", "1", "300"}
                                   << "START は計算しませんでした: Rsh: '1e999' は倍精度の範囲外 "
                                      "(浮動小数点数のオーバーフロー)"
                                   << "パラメータが読めなかったため、厳密解もありません。";
  }
  void refusalEmptiesTheScanColumnWithItsReason() {
    QFETCH(QStringList, parameters);
    Window w;
    // Fills the table first, so that the empty cells below are the refusal's doing and not a table
    // never filled.
    w.Start();
    ExactComparisonWindow* window = w.Open();
    w.Start(parameters);
    QTEST(window->StatusLabel->text(), "status");
    QVERIFY(!window->StatusLabel->isHidden());
    QTEST(window->ParameterLabel->text(), "parameterLine");
    // Runs over all rows, including 8, whose scan cell otherwise holds a fixed text even when
    // START succeeds.
    for (int row = 0; row < window->Table->rowCount(); ++row) {
      QCOMPARE(Cell(window, row, 2), QString());
      QCOMPARE(Cell(window, row, 4), QStringLiteral("-"));
    }
    QVERIFY(window->ChordLabel->text().isEmpty());
  }

  void clearEmptiesTheScanColumnAndStartFillsItAgain() {
    Window w;
    w.Start();
    ExactComparisonWindow* window = w.Open();
    w.form.Button2->click();
    QCOMPARE(window->StatusLabel->text(), QStringLiteral("CLEAR で結果が消去されました。"));
    QCOMPARE(Cell(window, 0, 2), QString());
    QCOMPARE(Cell(window, 0, 3), QStringLiteral("0.654961561655695"));  // the last parameters'
    QVERIFY(window->ChordLabel->text().isEmpty());
    // Types nothing, so the 0.656 below also shows that CLEAR left the default parameters in
    // force.
    w.Start();
    QVERIFY(window->StatusLabel->isHidden());
    QCOMPARE(Cell(window, 0, 2), QStringLiteral("0.656"));
  }

  void clearWhileClosedShowsOnOpening() {
    Window w;
    w.Start();
    w.Open()->CloseButton->click();
    w.form.Button2->click();
    ExactComparisonWindow* window = w.Open();
    QCOMPARE(window->StatusLabel->text(), QStringLiteral("CLEAR で結果が消去されました。"));
    QCOMPARE(Cell(window, 0, 2), QString());
  }

  void takesTheMainWindowsFont() {
    Window w;
    ExactComparisonWindow* window = w.Open();
    QCOMPARE(window->font(), w.form.font());
    QCOMPARE(window->Table->font(), w.form.font());
  }

  // Beside the main window where the screen has room, and off the chart where it has not.
  void placement_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("chart");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("place");
    const QRect main(200, 100, 700, 600), chart(520, 150, 350, 330);
    // x = 200 + 700 + 8 = 908, level with the main window's top.
    QTest::newRow("right") << QRect(0, 0, 1920, 1080) << main << chart << QSize(700, 450)
                           << QRect(908, 100, 700, 450);
    // Level with the main window it would end at 800 + 450 = 1250, below the screen, so y becomes
    // 1080 - 450 = 630.
    QTest::newRow("right, slid up to stay on screen")
        << QRect(0, 0, 1920, 1080) << QRect(200, 800, 700, 270) << chart << QSize(700, 450)
        << QRect(908, 630, 700, 450);
    // On the right it would end at 1708 + 700 = 2408, past 1920; on the left x = 1000 - 8 - 700 =
    // 292.
    QTest::newRow("left") << QRect(0, 0, 1920, 1080) << QRect(1000, 100, 700, 600)
                          << QRect(1320, 150, 350, 330) << QSize(700, 450)
                          << QRect(292, 100, 700, 450);
    // A screen 1024 wide has no room at either side, so y = 100 + 600 + 8 = 708, ending at 1158 of
    // 1200.
    QTest::newRow("below") << QRect(0, 0, 1024, 1200) << main << chart << QSize(700, 450)
                           << QRect(200, 708, 700, 450);
    // Below would start at 1198 and leave the screen, so y = 600 - 8 - 450 = 142.
    QTest::newRow("above") << QRect(0, 0, 1024, 1200) << QRect(200, 600, 700, 590)
                           << QRect(520, 650, 350, 330) << QSize(700, 450)
                           << QRect(200, 142, 700, 450);
    // No side of the main window has room. The window then covers part of it but stops 8 pixels
    // before the chart: its width shrinks from 700 to 520 - 8 = 512, and its height stays.
    QTest::newRow("no room: beside the chart, narrower")
        << QRect(0, 0, 1024, 768) << main << chart << QSize(700, 450) << QRect(0, 100, 512, 450);
    QTest::newRow("on a second screen")
        << QRect(1920, 0, 1920, 1080) << QRect(2000, 100, 700, 600) << QRect(2320, 150, 350, 330)
        << QSize(700, 450) << QRect(2708, 100, 700, 450);
  }
  void placement() {
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(QRect, chart);
    QFETCH(QSize, size);
    const QRect place = velkid::ComparisonPlacement(screen, main, chart, size);
    QTEST(place, "place");
    // These two hold for every data row, whatever place is expected: wholly on the screen, and
    // never over the chart.
    QVERIFY(screen.contains(place));
    QVERIFY(!place.intersects(chart));
  }

  void openedWindowLeavesTheChartFree() {
    Window w;
    ExactComparisonWindow* window = w.Open();
    // The chart's position is relative to its parent, so it is mapped to the desktop, where
    // frameGeometry, which includes the title bar, is measured too.
    const QRect chart(w.form.Chart1->mapToGlobal(QPoint(0, 0)), w.form.Chart1->size());
    QVERIFY2(!window->frameGeometry().intersects(chart),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 over the chart")
                            .arg(window->x())
                            .arg(window->y())
                            .arg(window->width())
                            .arg(window->height())));
  }

  void refusedParametersDrawNoCurve() {
    Window w;
    // Ticked before START, so the refusal of Rsh = 0 is what keeps the curve away, not an option
    // left off.
    w.Open()->CurveOption->setChecked(true);
    w.Start({"0.5", "0.01", "10", "0", "1e-13", "1", "300"});
    QVERIFY(!w.form.Chart1->HasExactCurve());
  }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestExactWindow)
#include "exact_window_test.moc"
