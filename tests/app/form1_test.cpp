// The main window driven through its real widgets: start-up, START, CLEAR, refusals and errors,
// the listing's append rule, layout, fonts, tab order and menu.
#include "app/form1.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

#include "app/japanese_fonts.h"
#include "app/window_dialogs.h"
#include "chart/chart.h"
#include "model/parameters/separators.h"
#include "test_support.h"

using velkid::TForm1;
using velkid::testing::RecordingDialogs;
using velkid::testing::Type;

namespace {

// Box Edit<n> holds entry n - 1, for n from 1 to 7. The texts are compared as typed, so "1e-13"
// must stay in that notation.
const char* const kDefaultTexts[7] = {"0.5", "0.01", "10", "50000", "1e-13", "1", "300"};
// Entry i belongs to box Edit<8 + i>: Voc comes first, in Edit8, and Rsc last, in Edit16. The
// tests compare texts, not numbers, so the number of decimals counts too.
const char* const kDefaultResults[9] = {"0.656", "-4.999", "2.512",  "0.531",    "-4.731",
                                        "0.766", "5.024",  "12.865", "50009.968"};

// A main window with its recorder, shown (the tests click and type into it).
struct Window {
  // The form is built with a reference to this recorder, so the recorder must be declared first.
  // Members are built in declaration order and destroyed in reverse, so it also outlives the form.
  RecordingDialogs dialogs;
  TForm1 form{dialogs};

  Window() {
    form.show();
    // A constructor cannot fail a test through QVERIFY, so a window that is not exposed only
    // leaves a warning in the log and the test goes on.
    if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
  }
  // Looks the box up by object name, with numbers running from 1 to 16. Any other number gives a
  // null pointer, which the callers use without a check.
  velkid::TEdit* Edit(int number) const {
    return form.findChild<velkid::TEdit*>(QStringLiteral("Edit%1").arg(number));
  }
  // The click is delivered synchronously, so the calculation has run and its boxes have been
  // recorded when this returns.
  void Start() { QTest::mouseClick(form.Button1, Qt::LeftButton); }
  void Clear() { QTest::mouseClick(form.Button2, Qt::LeftButton); }
  // Splits the listing at its CRLF breaks. A listing that ends in a break leaves one empty string
  // at the end, which is dropped: "a\r\nb\r\n" gives two lines. An empty listing splits into a
  // single empty string and so gives no lines, and last() always has an element to look at.
  QStringList ListingLines() const {
    QStringList lines = QString::fromStdString(form.ListingText()).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  // Collects Edit8 to Edit16 in the order of kDefaultResults, so the list can be compared with
  // DefaultResults() in one step.
  QStringList ResultTexts() const {
    QStringList texts;
    for (int number = 8; number <= 16; ++number) texts << Edit(number)->text();
    return texts;
  }
};

QStringList DefaultResults() {
  QStringList texts;
  for (const char* text : kDefaultResults) texts << QString::fromLatin1(text);
  return texts;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, once for each row of the function
// with the same name plus _data. initTestCase comes first and makes the shared default run. Tests
// that only read that run use defaultRun_, while those that click, type or change texts build
// their own Window, so nothing they do reaches another test. A new test that alters the window
// must do the same.
class TestForm1 : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase() { defaultRun_.reset(); }

  void startUpTexts_data();
  void startUpTexts();
  void startUpLeavesPlotListingAndFieldsEmpty();
  void editsTakeLongTexts();
  void startUpFocusIsInEdit1();

  void startWithDefaultsFillsResultBoxes_data();
  void startWithDefaultsFillsResultBoxes();
  void startWithDefaultsListsPoints_data();
  void startWithDefaultsListsPoints();
  void startWithDefaultsListsAndPlots984Points();
  void startFillsListingInOneEdit();
  void startTwiceShowsOnlySecondRun();
  void startOnAWaferCellReturns();

  void clearEmptiesResultsListingAndPlot();
  void clearRightAfterStartUpChangesNothing();

  void refusedStartReportsAndKeepsOrEmpties_data();
  void refusedStartReportsAndKeepsOrEmpties();
  void expOverflowReportShowsListingSoFar();

  void appendRuleFollowsUserText_data();
  void appendRuleFollowsUserText();
  void undoTakesBackOnlyTheUsersTyping_data();
  void undoTakesBackOnlyTheUsersTyping();

  void windowMatchesDesign();
  void controlsMatchDesignGeometry_data();
  void controlsMatchDesignGeometry();
  void labelsMatchDesign_data();
  void labelsMatchDesign();
  void controlsStayPutOnResize();
  void memoWrapsAndScrollsVertically();

  void tabCyclesThroughControls_data();
  void tabCyclesThroughControls();
  void enterPressesNoButton();
  void menuItemsReadAsDesigned_data();
  void menuItemsReadAsDesigned();
  void localeChangeRereadsSeparators();

 private:
  // Holds a finished run for the whole test object, which spares each data row a calculation of
  // its own. Its users must only read from it: a click or a changed text would show up in the rows
  // that follow.
  std::unique_ptr<Window> defaultRun_;  // one START with the defaults, shared by the checks
};

void TestForm1::initTestCase() {
  velkid::testing::SilenceOffscreenPluginWarnings();
  defaultRun_ = std::make_unique<Window>();
  defaultRun_->Start();
}

void TestForm1::startUpTexts_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("text");
  // Makes one row per box. Boxes 1 to 7 expect their default, so Edit4 takes entry 3, "50000".
  // Boxes 8 to 16 expect a null QString, which compares equal to an empty text.
  for (int number = 1; number <= 16; ++number)
    QTest::addRow("Edit%d", number)
        << number << (number <= 7 ? QString::fromLatin1(kDefaultTexts[number - 1]) : QString());
}

void TestForm1::startUpTexts() {
  QFETCH(int, number);
  QFETCH(QString, text);
  Window window;
  QCOMPARE(window.Edit(number)->text(), text);
}

// Checks the state before any START: besides the visible controls, the session has no file name
// and Pmax is still zero. Building and showing the window must not open a box either.
void TestForm1::startUpLeavesPlotListingAndFieldsEmpty() {
  Window window;
  QVERIFY(window.form.Memo1->toPlainText().isEmpty());
  QCOMPARE(window.form.ListingText(), std::string());
  QCOMPARE(window.form.Chart1->PointCount(), 0);
  QCOMPARE(window.form.CurrentSession().FileName(), std::string());
  QCOMPARE(window.form.CurrentSession().Fields().Pmax, 0.0);
  QVERIFY(window.dialogs.boxes.isEmpty());
}

void TestForm1::editsTakeLongTexts() {
  Window window;
  // A number with 40000 leading zeros is still a parameter text; nothing cuts it.
  const QString longText = QString(40000, QLatin1Char('0')) + QStringLiteral("0.5");
  // One parameter box and one result box stand for the two kinds. The text has 40003 characters,
  // more than the 32767 a QLineEdit accepts by default, so with that limit setText would shorten
  // it.
  for (int number : {1, 8}) {
    window.Edit(number)->setText(longText);
    QCOMPARE(window.Edit(number)->text(), longText);
  }
}

void TestForm1::startUpFocusIsInEdit1() {
  Window window;
  // QApplication::focusWidget() names a widget only while a window of the application is active,
  // so the window has to be activated and waited for before the focus can be compared.
  window.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window.form));
  QCOMPARE(QApplication::focusWidget(), window.Edit(1));
}

void TestForm1::startWithDefaultsFillsResultBoxes_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("text");
  const char* const names[9] = {"Voc", "Isc", "Pmax", "Vmax", "Imax", "FF", "eta", "Roc", "Rsc"};
  for (int i = 0; i < 9; ++i)
    QTest::newRow(names[i]) << 8 + i << QString::fromLatin1(kDefaultResults[i]);
}

void TestForm1::startWithDefaultsFillsResultBoxes() {
  QFETCH(int, number);
  QFETCH(QString, text);
  QCOMPARE(defaultRun_->Edit(number)->text(), text);
}

void TestForm1::startWithDefaultsListsPoints_data() {
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("text");
  QTest::newRow("1") << 1 << "-0.2     -5.00304000002968";
  QTest::newRow("2") << 2 << "-0.199     -5.00299939204984";
  QTest::newRow("3") << 3 << "-0.198     -5.00297940017143";
  QTest::newRow("4") << 4 << "-0.197     -5.0029594041698";
  QTest::newRow("5") << 5 << "-0.196     -5.002939408169";
  QTest::newRow("199") << 199 << "-0.00199999999999984     -4.99906018370638";
  QTest::newRow("200") << 200 << "-0.00099999999999984     -4.99904018769346";
  QTest::newRow("201 exponent form") << 201 << "1.59594559789866E-16     -4.99902019168005";
  QTest::newRow("202") << 202 << "0.00100000000000016     -4.99900019566615";
  QTest::newRow("203") << 203 << "0.00200000000000016     -4.99898019965174";
  QTest::newRow("982") << 982 << "0.781000000000001     9.79403514283837";
  QTest::newRow("983") << 983 << "0.782000000000001     9.87917846171479";
  QTest::newRow("984 last") << 984 << "0.783000000000001     9.96439507803451";
}

void TestForm1::startWithDefaultsListsPoints() {
  QFETCH(int, line);
  QFETCH(QString, text);
  const QStringList lines = defaultRun_->ListingLines();
  // Guards the index below: with a listing that is too short the test fails here instead of
  // reading past the end of the list.
  QVERIFY(line <= lines.size());
  QCOMPARE(lines[line - 1], text);
}

void TestForm1::startWithDefaultsListsAndPlots984Points() {
  const std::string listing = defaultRun_->form.ListingText();
  // The size counts bytes, with two for the break after each line. Together with the bytes of the
  // first line it pins the separator and the line ending, which a comparison of split lines would
  // not show.
  QCOMPARE(listing.size(), std::size_t{35247});
  // The first line is 4 characters of voltage, 5 spaces and 17 characters of current, 26 in all.
  // The CR and LF make it 28 bytes.
  QCOMPARE(QByteArray::fromStdString(listing.substr(0, 28)).toHex(' '),
           QByteArray("2d 30 2e 32 20 20 20 20 20 2d 35 2e 30 30 33 30 34 30 30 30 30 30 32 39 36 "
                      "38 0d 0a"));
  QVERIFY(listing.ends_with("\r\n"));
  QCOMPARE(defaultRun_->ListingLines().size(), 984);
  // Each of the 984 lines is closed by a break, and the last break opens one more block, hence
  // 985.
  QCOMPARE(defaultRun_->form.Memo1->document()->blockCount(), 985);  // the last is empty
  QCOMPARE(defaultRun_->form.Chart1->PointCount(), 984);
  QVERIFY(defaultRun_->dialogs.boxes.isEmpty());
}

void TestForm1::startFillsListingInOneEdit() {
  Window window;
  // The spy has to be attached before START is clicked, or the insertion would go unrecorded.
  // contentsChange carries the position, the characters removed and the characters added, so index
  // 2 below is the number added.
  QSignalSpy changes(window.form.Memo1->document(), &QTextDocument::contentsChange);
  window.Start();
  // The memo shows every line once START has returned (984 lines and the empty last block).
  QCOMPARE(window.form.Memo1->document()->blockCount(), 985);
  // Emptying the memo aside, all lines arrived in one insertion: a change per line would lay the
  // memo out 984 times.
  QList<int> insertions;
  for (const QList<QVariant>& change : changes)
    if (change[2].toInt() > 1) insertions << change[2].toInt();
  // characterCount() includes the separator that closes the last block, so one less is the length
  // of the text. The document holds one character per break where the listing has two, so the
  // 35247 bytes correspond to 35247 - 984 = 34263 characters. The list must have this one entry,
  // which rules out both a second insertion and a split one.
  QCOMPARE(insertions, QList<int>{window.form.Memo1->document()->characterCount() - 1});
}

// A 156 mm wafer (243 cm^2) starts its first scan at -19.44 A: two billion 1e-08 A steps that
// the window must not step through one by one. A frozen START fails this test by its timeout.
void TestForm1::startOnAWaferCellReturns() {
  Window window;
  // The texts go into Edit1 to Edit7 in order. The area of 243 and the photocurrent density of
  // 0.04 make 9.72 A, and the scan starts at twice that, -19.44 A.
  const char* const texts[7] = {"243", "0.04", "0.001", "50000", "1e-13", "1", "300"};
  for (int i = 0; i < 7; ++i) window.Edit(i + 1)->setText(QString::fromLatin1(texts[i]));
  window.Start();
  // The found currents leap across the +-0.1 mA Voc window, so Voc is still 0 after start-up and
  // the fill factor divides by zero once the sweep is done.
  QCOMPARE(window.dialogs.boxes.size(), 1);
  QCOMPARE(window.dialogs.boxes[0].text, QString::fromUtf8("0 による浮動小数点数除算."));
  // The number of points is not pinned, only that there are some and that plot and listing agree
  // on it.
  const int points = window.form.Chart1->PointCount();
  QVERIFY(points > 0);
  QCOMPARE(window.ListingLines().size(), points);
  // Compares only the voltage and the first two spaces after it, which leaves the current of the
  // first point open.
  QCOMPARE(window.ListingLines().first().left(6), QStringLiteral("-0.2  "));
  // -0.04 * 243 is -9.72 A, shown in mA as -9720. The box is filled although the run ended with an
  // error box.
  QCOMPARE(window.Edit(9)->text(), QStringLiteral("-9720"));  // Isc = -Jph * S
}

// Were the second run appended to the first, there would be 1968 lines and points instead of 984.
void TestForm1::startTwiceShowsOnlySecondRun() {
  Window window;
  window.Start();
  window.Start();
  QCOMPARE(window.ListingLines().size(), 984);
  QCOMPARE(window.form.Chart1->PointCount(), 984);
  QCOMPARE(window.ResultTexts(), DefaultResults());
}

void TestForm1::clearEmptiesResultsListingAndPlot() {
  Window window;
  window.Start();
  window.Edit(10)->setFocus();
  // Adds text of the user's own to a result box, so CLEAR must empty what was typed there and not
  // just what the run wrote.
  QTest::keyClicks(window.Edit(10), "typed");
  window.Clear();
  QCOMPARE(window.ResultTexts(), QStringList(9, QString()));
  QCOMPARE(window.form.ListingText(), std::string());
  QCOMPARE(window.form.Chart1->PointCount(), 0);
  // CLEAR leaves the parameter boxes alone, so the next START can run with the same values.
  for (int number = 1; number <= 7; ++number)
    QCOMPARE(window.Edit(number)->text(), QString::fromLatin1(kDefaultTexts[number - 1]));
  // The fields keep what START left.
  QVERIFY(window.form.CurrentSession().Fields().Pmax != 0.0);
  QVERIFY(window.dialogs.boxes.isEmpty());
}

void TestForm1::clearRightAfterStartUpChangesNothing() {
  Window window;
  window.Clear();
  QCOMPARE(window.ResultTexts(), QStringList(9, QString()));
  QCOMPARE(window.form.ListingText(), std::string());
  QCOMPARE(window.form.Chart1->PointCount(), 0);
  QVERIFY(window.dialogs.boxes.isEmpty());
}

// Each row spoils a single box of an otherwise valid set. keepsCurve tells which side of the
// emptying the refusal falls on: true if the old plot and listing must survive, false if both must
// be gone.
void TestForm1::refusedStartReportsAndKeepsOrEmpties_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("keepsCurve");
  // An unreadable text stops START before the plot and the listing are touched.
  QTest::newRow("text not a number") << 2 << "abc"
                                     << "error"
                                     << "'abc' は浮動小数点数ではありません." << true;
  QTest::newRow("empty text") << 7 << ""
                              << "error"
                              << "'' は浮動小数点数ではありません." << true;
  // The text is a well-formed number, but the largest double is about 1.8e308, so it gets the
  // overflow message and not the one for unreadable text.
  QTest::newRow("beyond double range") << 1 << "1e400"
                                       << "error"
                                       << "浮動小数点数のオーバーフロー." << true;
  // Refused values and errors of the sweep come after the plot and the listing were emptied.
  QTest::newRow("zero shunt resistance")
      << 4 << "0"
      << "message"
      << "計算できません。パラメータを設定し直して下さい。" << false;
  QTest::newRow("negative area") << 1 << "-0.5"
                                 << "message"
                                 << "計算できません。パラメータを設定し直して下さい。" << false;
  QTest::newRow("zero ideality factor") << 6 << "0"
                                        << "error"
                                        << "0 による浮動小数点数除算." << false;
}

void TestForm1::refusedStartReportsAndKeepsOrEmpties() {
  QFETCH(int, number);
  QFETCH(QString, text);
  QFETCH(QString, kind);
  QFETCH(QString, message);
  QFETCH(bool, keepsCurve);
  Window window;
  // A good run comes first, so there is a curve to keep or to lose and there are figures in the
  // result boxes to compare with.
  window.Start();
  const std::string listingBefore = window.form.ListingText();
  window.Edit(number)->setText(text);
  window.Start();

  // The recorder has counted since the window was built, so exactly one box also means that the
  // first START reported nothing.
  QCOMPARE(window.dialogs.boxes.size(), 1);
  QCOMPARE(window.dialogs.boxes[0].kind, kind);
  QCOMPARE(window.dialogs.boxes[0].caption, velkid::ApplicationTitle());
  QCOMPARE(window.dialogs.boxes[0].text, message);
  QCOMPARE(window.form.Chart1->PointCount(), keepsCurve ? 984 : 0);
  QCOMPARE(window.form.ListingText(), keepsCurve ? listingBefore : std::string());
  // No figure was computed: the result boxes show the previous run.
  QCOMPARE(window.ResultTexts(), DefaultResults());
  QCOMPARE(window.Edit(number)->text(), text);
}

void TestForm1::expOverflowReportShowsListingSoFar() {
  Window window;
  // At 10 K exp overflows near 0.6 V; with no saturation current the next product is invalid.
  window.Edit(5)->setText(QStringLiteral("0"));
  window.Edit(7)->setText(QStringLiteral("10"));
  QString memoAtFirstBox;
  // Runs while a box is open, in the middle of START, and copies the memo at that moment. The size
  // check picks the first box, which counts on the recorder adding a box to its list before it
  // calls this. The lambda refers to locals of this test, so it must not outlive them.
  window.dialogs.whileBoxOpen = [&] {
    if (window.dialogs.boxes.size() == 1) memoAtFirstBox = window.form.Memo1->toPlainText();
  };
  window.Start();

  QCOMPARE(window.dialogs.boxes.size(), 2);
  QCOMPARE(window.dialogs.boxes[0].kind, QStringLiteral("exp overflow"));
  QCOMPARE(window.dialogs.boxes[0].caption, velkid::ExecutableFileName());
  QCOMPARE(window.dialogs.boxes[0].text, QStringLiteral("exp: OVERFLOW error"));
  QCOMPARE(window.dialogs.boxes[1].kind, QStringLiteral("error"));
  QCOMPARE(window.dialogs.boxes[1].text, QStringLiteral("不正な浮動小数点数演算命令."));
  // The lines found before the report are in the memo while the report is shown.
  QVERIFY(window.form.Chart1->PointCount() > 0);
  // Each listed point ends with one break, so the breaks count the points found so far.
  QCOMPARE(memoAtFirstBox.count(QLatin1Char('\n')), window.form.Chart1->PointCount());
  // Nothing was added between the first box and the end of the run, so the sweep stopped at the
  // point that overflowed.
  QCOMPARE(memoAtFirstBox, window.form.Memo1->toPlainText());
}

// The rows spell out the rule. If the memo is empty or ends with a break, each new line is
// followed by a break. If it ends in unfinished text, the break goes in front of each new line and
// the last line stays open: "abc" becomes "abc", "L1", "L2" with nothing after "L2". A Shift+Enter
// break counts as a break like any other.
void TestForm1::appendRuleFollowsUserText_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("listing");
  QTest::newRow("empty listing") << ""
                                 << "L1\r\nL2\r\n";
  QTest::newRow("typed line ended by Enter") << "abc\n"
                                             << "abc\r\nL1\r\nL2\r\n";
  QTest::newRow("typed text without a final break") << "abc"
                                                    << "abc\r\nL1\r\nL2";
  QTest::newRow("two typed lines, last unfinished") << "abc\ndef"
                                                    << "abc\r\ndef\r\nL1\r\nL2";
  QTest::newRow("Shift+Enter break at the end") << "abc\v"
                                                << "abc\r\nL1\r\nL2\r\n";
}

void TestForm1::appendRuleFollowsUserText() {
  QFETCH(QString, typed);
  QFETCH(QString, listing);
  Window window;
  window.form.Memo1->setFocus();
  Type(window.form.Memo1, typed);
  // Hands over the points directly because START empties the memo first and would remove the typed
  // text this test needs.
  window.form.PointListed("L1");
  window.form.PointListed("L2");
  // ListingText() has to be called before the memo is compared, since the lines may reach the memo
  // only through that call. Swapping the two checks would change what is tested.
  QCOMPARE(QString::fromStdString(window.form.ListingText()), listing);
  // Reading the listing put the lines into the memo itself.
  QCOMPARE(window.form.Memo1->toPlainText(), QString(listing).replace("\r\n", "\n"));
}

// START's and CLEAR's changes of the listing are not steps that Ctrl+Z takes back: the listing
// a Save As would write stays. The user's own typing is undone and redone as usual.
void TestForm1::undoTakesBackOnlyTheUsersTyping_data() {
  QTest::addColumn<bool>("clear");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("keys");   // u = Ctrl+Z, r = Ctrl+Y
  QTest::addColumn<QString>("added");  // text left after the run's listing
  QTest::newRow("undo after START") << false << ""
                                    << "u"
                                    << "";
  QTest::newRow("undo and redo after START") << false << ""
                                             << "uur"
                                             << "";
  QTest::newRow("undo after CLEAR") << true << ""
                                    << "uu"
                                    << "";
  QTest::newRow("typing after START undone") << false << "note"
                                             << "u"
                                             << "";
  // One Ctrl+Z takes back the whole word and one Ctrl+Y restores it, since Qt joins characters
  // typed in a row into a single undo step.
  QTest::newRow("typing undone then redone") << false << "note"
                                             << "ur"
                                             << "note";
  // The first Ctrl+Z removes the word, and the other two find nothing left to undo. They must not
  // go on into the changes made by the run.
  QTest::newRow("more undo than typing") << false << "note"
                                         << "uuu"
                                         << "";
}

void TestForm1::undoTakesBackOnlyTheUsersTyping() {
  QFETCH(bool, clear);
  QFETCH(QString, typed);
  QFETCH(QString, keys);
  QFETCH(QString, added);
  Window window;
  window.Start();
  if (clear) window.Clear();
  // Read after the optional CLEAR, so the reference is an empty string in the CLEAR row and the
  // full run in the others.
  const QString listing = QString::fromStdString(window.form.ListingText());
  QPlainTextEdit* memo = window.form.Memo1;
  memo->setFocus();
  // The run's listing ends with a break, so the typed text lands on the empty last line and can be
  // checked as a plain suffix.
  memo->moveCursor(QTextCursor::End);
  Type(memo, typed);
  for (QChar key : keys)
    QTest::keyClick(memo, key == QLatin1Char('u') ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(QString::fromStdString(window.form.ListingText()), listing + added);
}

void TestForm1::windowMatchesDesign() {
  Window window;
  TForm1& form = window.form;
  QCOMPARE(form.windowTitle(), QStringLiteral("太陽電池のI-V特性 (Darnesh)"));
  QCOMPARE(form.pos(), QPoint(221, 114));
  QCOMPARE(form.size(), QSize(688, 583));
  // The central widget starts right below the menu bar and takes up the rest of the 583 pixels.
  // The menu bar's height depends on the style and font, so it is read from the window and not
  // written down.
  QCOMPARE(form.centralWidget()->geometry(),
           QRect(0, form.menuBar()->height(), 688, 583 - form.menuBar()->height()));
  QCOMPARE(form.font().family(), velkid::GothicFamily());
  QCOMPARE(form.font().pixelSize(), 12);
  QCOMPARE(form.menuBar()->objectName(), QStringLiteral("MainMenu1"));
  QVERIFY(form.findChild<QObject*>(QStringLiteral("SaveDialog1")) != nullptr);
}

// Positions are relative to the parent, so the parent is part of each row. Edit1 lies within
// GroupBox1's rectangle but is a child of Client, as is Chart1, which lies within Panel1. Edit8 is
// a child of GroupBox2: its (48, 24) plus the group's (48, 288) is (96, 312) in Client. Moving a
// box to another parent means converting its coordinates.
void TestForm1::controlsMatchDesignGeometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("Panel1") << "Panel1"
                          << "Client" << QRect(312, 40, 361, 337);
  QTest::newRow("Chart1") << "Chart1"
                          << "Client" << QRect(320, 48, 345, 321);
  QTest::newRow("GroupBox1") << "GroupBox1"
                             << "Client" << QRect(48, 72, 225, 201);
  QTest::newRow("GroupBox2") << "GroupBox2"
                             << "Client" << QRect(48, 288, 225, 249);
  QTest::newRow("Edit1") << "Edit1"
                         << "Client" << QRect(96, 96, 105, 20);
  QTest::newRow("Edit4") << "Edit4"
                         << "Client" << QRect(96, 168, 105, 20);
  QTest::newRow("Edit7") << "Edit7"
                         << "Client" << QRect(96, 240, 105, 20);
  QTest::newRow("Edit8") << "Edit8"
                         << "GroupBox2" << QRect(48, 24, 105, 20);
  QTest::newRow("Edit12") << "Edit12"
                          << "GroupBox2" << QRect(48, 120, 105, 20);
  QTest::newRow("Edit16") << "Edit16"
                          << "GroupBox2" << QRect(48, 216, 105, 20);
  QTest::newRow("Button1") << "Button1"
                           << "Client" << QRect(328, 480, 153, 49);
  QTest::newRow("Memo1") << "Memo1"
                         << "Client" << QRect(328, 408, 313, 65);
  QTest::newRow("Button2") << "Button2"
                           << "Client" << QRect(488, 480, 153, 49);
}

void TestForm1::controlsMatchDesignGeometry() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  Window window;
  auto* control = window.form.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->geometry(), geometry);
  QVERIFY(control->isVisible());
}

// Positions are relative to the parent, as for the other controls, and font sizes are in pixels.
// The last column chooses between the two families: true expects the Mincho one, which only the
// title row uses, and false the Gothic one.
void TestForm1::labelsMatchDesign_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QPoint>("position");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("pixels");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<bool>("mincho");
  QTest::newRow("Label28 title") << "Label28"
                                 << "Client" << QPoint(8, 16) << "太陽電池のI-V特性" << 35 << false
                                 << true;
  QTest::newRow("Label32") << "Label32"
                           << "Client" << QPoint(328, 384) << "[V (V)]" << 16 << true << false;
  QTest::newRow("Label34") << "Label34"
                           << "Client" << QPoint(392, 384) << "-" << 16 << true << false;
  QTest::newRow("Label33") << "Label33"
                           << "Client" << QPoint(416, 384) << "[I (mA)]" << 16 << true << false;
  QTest::newRow("Label1") << "Label1"
                          << "GroupBox1" << QPoint(16, 24) << "S  =" << 15 << false << false;
  // The letter here is the full-width character, which differs from a plain "n" in the comparison
  // even if the two look alike in an editor.
  QTest::newRow("Label6 full-width n")
      << "Label6"
      << "GroupBox1" << QPoint(16, 144) << "ｎ  =" << 15 << false << false;
  QTest::newRow("Label9") << "Label9"
                          << "GroupBox1" << QPoint(160, 48) << "[A/cm^2]" << 12 << false << false;
  QTest::newRow("Label10 omega") << "Label10"
                                 << "GroupBox1" << QPoint(160, 72) << "[Ω]" << 12 << false << false;
  QTest::newRow("Label15") << "Label15"
                           << "GroupBox2" << QPoint(8, 48) << "Isc  =" << 15 << false << false;
  QTest::newRow("Label16") << "Label16"
                           << "GroupBox2" << QPoint(8, 72) << "Pmax=" << 13 << false << false;
  QTest::newRow("Label20 eta") << "Label20"
                               << "GroupBox2" << QPoint(16, 168) << "η =" << 15 << false << false;
  QTest::newRow("Label29") << "Label29"
                           << "GroupBox2" << QPoint(160, 176) << "[%]" << 12 << false << false;
  QTest::newRow("Label31") << "Label31"
                           << "GroupBox2" << QPoint(160, 224) << "[Ω]" << 12 << false << false;
}

void TestForm1::labelsMatchDesign() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QPoint, position);
  QFETCH(QString, text);
  QFETCH(int, pixels);
  QFETCH(bool, bold);
  QFETCH(bool, mincho);
  Window window;
  auto* label = window.form.findChild<QLabel*>(name);
  QVERIFY(label != nullptr);
  QCOMPARE(label->parentWidget()->objectName(), parent);
  QCOMPARE(label->pos(), position);
  QCOMPARE(label->text(), text);
  QCOMPARE(label->font().pixelSize(), pixels);
  QCOMPARE(label->font().bold(), bold);
  QCOMPARE(label->font().family(), mincho ? velkid::MinchoFamily() : velkid::GothicFamily());
  // Sized to its text: nothing is cut off.
  QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
  QVERIFY(label->height() >= label->fontMetrics().height());
}

void TestForm1::controlsStayPutOnResize() {
  Window window;
  const QWidget* controls[] = {window.form.Button1, window.form.Memo1, window.form.Chart1,
                               window.form.GroupBox2, window.Edit(3)};
  QList<QRect> before;
  for (const QWidget* control : controls) before << control->geometry();
  // The window first grows and then shrinks below its design size. At 300 by 200 some of these
  // controls lie outside the visible area, and even then they must not be moved or squeezed.
  for (QSize size : {QSize(1000, 760), QSize(300, 200)}) {
    window.form.resize(size);
    // Lets pending resize and layout events run before the positions are read; otherwise a late
    // move could go unnoticed.
    QCoreApplication::processEvents();
    for (std::size_t i = 0; i < std::size(controls); ++i)
      QCOMPARE(controls[i]->geometry(), before[static_cast<qsizetype>(i)]);
  }
}

void TestForm1::memoWrapsAndScrollsVertically() {
  Window window;
  QPlainTextEdit* memo = window.form.Memo1;
  QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QVERIFY(!memo->isReadOnly());
  // A line wider than the memo wraps on screen and stays one line of the listing.
  const QString longLine(200, QLatin1Char('7'));
  memo->setFocus();
  QTest::keyClicks(memo, longLine);
  // The layout's line count is the number of rows on screen, while the document still has a single
  // block. The listing follows the blocks, so wrapping adds no break to it.
  QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 1);
  QCOMPARE(QString::fromStdString(window.form.ListingText()), longLine);
}

// Both lists start after Edit1, which has the focus at first, and hold 20 stops. The cycle has 19
// controls, so the last stop goes one past a full round and shows that it closes. The memo is a
// stop like the others, so Tab must leave it instead of inserting a tab character.
void TestForm1::tabCyclesThroughControls_data() {
  QTest::addColumn<bool>("backward");
  QTest::addColumn<QStringList>("visited");
  QStringList forward;
  for (int number = 2; number <= 16; ++number) forward << QStringLiteral("Edit%1").arg(number);
  forward << "Button1"
          << "Memo1"
          << "Button2"
          << "Edit1"
          << "Edit2";
  QStringList backward;
  backward << "Button2"
           << "Memo1"
           << "Button1";
  for (int number = 16; number >= 1; --number) backward << QStringLiteral("Edit%1").arg(number);
  backward << "Button2";
  QTest::newRow("Tab") << false << forward;
  QTest::newRow("Shift+Tab") << true << backward;
}

void TestForm1::tabCyclesThroughControls() {
  QFETCH(bool, backward);
  QFETCH(QStringList, visited);
  Window window;
  window.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window.form));
  QCOMPARE(QApplication::focusWidget(), window.Edit(1));
  QStringList seen;
  for (qsizetype i = 0; i < visited.size(); ++i) {
    // The key goes to whichever widget has the focus at that moment, so each press depends on the
    // one before. A single wrong step shifts the rest of the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                    backward ? Qt::ShiftModifier : Qt::NoModifier);
    seen << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(seen, visited);
}

void TestForm1::enterPressesNoButton() {
  Window window;
  window.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window.form));
  // Qt has separate key codes for the main Enter key and the one on the keypad, so both are sent.
  // Had either pressed START, there would be points in the plot and a figure in Edit8.
  QTest::keyClick(window.Edit(1), Qt::Key_Return);
  QTest::keyClick(window.Edit(1), Qt::Key_Enter);
  QCOMPARE(window.form.Chart1->PointCount(), 0);
  QCOMPARE(window.Edit(8)->text(), QString());
  QVERIFY(!window.form.Button1->isDefault() && !window.form.Button1->autoDefault());
  QVERIFY(!window.form.Button2->isDefault() && !window.form.Button2->autoDefault());
}

// The ampersand is part of the action's text and marks the letter used with Alt, so it belongs in
// the expected strings.
void TestForm1::menuItemsReadAsDesigned_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::newRow("N1") << "N1"
                      << "ファイル(&F)";
  QTest::newRow("N2") << "N2"
                      << "名前を付けて保存(&A)";
  QTest::newRow("N4") << "N4"
                      << "測定データを開く(&O)...";
  QTest::newRow("Exit1") << "Exit1"
                         << "終了(&X)";
  QTest::newRow("Help1") << "Help1"
                         << "ヘルプ(&H)";
  QTest::newRow("About1") << "About1"
                          << "バージョン情報";
}

void TestForm1::menuItemsReadAsDesigned() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  Window window;
  QAction* action = window.form.findChild<QAction*>(name);
  // A name can belong to an action or to a menu. A menu's title is the text of its menuAction(),
  // so from here on both kinds are checked in the same way.
  if (action == nullptr) {
    auto* menu = window.form.findChild<QMenu*>(name);
    QVERIFY(menu != nullptr);
    action = menu->menuAction();
  }
  QCOMPARE(action->text(), text);
  // The letter marked by the ampersand does not count as a shortcut, so this holds for the items
  // with a marked letter too.
  QVERIFY(action->shortcut().isEmpty());
}

void TestForm1::localeChangeRereadsSeparators() {
  Window window;
  const velkid::Separators fromLocale = velkid::ReadLocaleSeparators();
  velkid::Separators other;
  // Picks separators that both differ from the locale's: with "." and "," in the locale the values
  // become "," and ".". If one were already equal, the test would pass without the window having
  // read anything.
  other.decimal = fromLocale.decimal == "." ? "," : ".";
  other.thousands = fromLocale.thousands == "," ? "." : ",";
  velkid::SetCurrentSeparators(other);
  QEvent change(QEvent::LocaleChange);
  // sendEvent handles the event before it returns, so the result can be checked at once and the
  // event can live on the stack. The separators are set outside the window and shared by the whole
  // program; reading them anew also undoes the change made above.
  QCoreApplication::sendEvent(&window.form, &change);
  QCOMPARE(velkid::CurrentSeparators().decimal, fromLocale.decimal);
  QCOMPARE(velkid::CurrentSeparators().thousands, fromLocale.thousands);
}

// The generated main creates the QApplication that the widgets need and then runs the tests. The
// class is declared in a source file, so its moc output has to be included below it.
QTEST_MAIN(TestForm1)
#include "form1_test.moc"
