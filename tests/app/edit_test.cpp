// A box holding a text longer than the part its line edit shows: keys, the clipboard and the
// context menu act on the whole text as on a short one, the shown part stays bounded and never
// parts a character, and START reads the whole text, whatever part of it is shown.
#include "app/edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/form1.h"
#include "test_support.h"

using velkid::TEdit;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

constexpr qsizetype kShown = TEdit::kShownChars;

// Words of ten characters, numbered, so that a text that went wrong shows where: "0000000000
// 000000001 ..." (the last of each ten a space, where Ctrl+Right stops).
QString Words(qsizetype count) {
  QString text;
  for (qsizetype i = 0; i < count; ++i)
    text += QStringLiteral("%1 ").arg(i, 9, 10, QLatin1Char('0'));
  return text;
}

const QString kLong = Words(2000);  // 20000 characters, nearly five shown parts

QList<QKeySequence> Keys(std::initializer_list<const char*> names, int repeat = 1) {
  QList<QKeySequence> keys;
  for (int i = 0; i < repeat; ++i)
    for (const char* name : names) keys << QKeySequence::fromString(QLatin1String(name));
  return keys;
}

void Press(QWidget* widget, const QList<QKeySequence>& keys) {
  for (const QKeySequence& key : keys) {
    const QKeyCombination combination = key[0];
    QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
  }
}

// What a box must always hold: a bounded shown part, with the caret in it, that starts and ends
// between characters.
void CheckShownPart(const TEdit& edit) {
  const QString shown = edit.QLineEdit::text();
  QVERIFY(shown.size() <= kShown + 1);
  QCOMPARE(edit.ShownStart() + shown.size() + edit.HiddenAfter(), edit.text().size());
  QVERIFY(edit.CaretPosition() >= edit.ShownStart());
  QVERIFY(edit.CaretPosition() <= edit.ShownStart() + shown.size());
  if (!shown.isEmpty()) {
    QVERIFY(!shown.front().isLowSurrogate());
    QVERIFY(!shown.back().isHighSurrogate());
  }
}

// The longest text that the line edit was given to lay out since the watch began.
class LayoutWatch {
 public:
  explicit LayoutWatch(TEdit& edit) {
    QObject::connect(&edit, &QLineEdit::textChanged,
                     [this](const QString& shown) { longest_ = std::max(longest_, shown.size()); });
  }
  // Typing may lengthen the shown part by kEdgeChars before it moves.
  bool StayedBounded() const { return longest_ <= kShown + TEdit::kEdgeChars + 1; }

 private:
  qsizetype longest_ = 0;
};

}  // namespace

class TestEdit : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }
  void keysActOnTheWholeText_data();
  void keysActOnTheWholeText();
  void shownPartNeverPartsACharacter_data();
  void shownPartNeverPartsACharacter();
  void contextMenuActsOnTheWholeText_data();
  void contextMenuActsOnTheWholeText();
  void dropOfALongTextGoesAside_data();
  void dropOfALongTextGoesAside();
  void textGivenToTheLineEditGoesAside();
  void startReadsTheWholeText_data();
  void startReadsTheWholeText();
};

// Each row: the text set, the clipboard before, the keys pressed, then the text typed; the whole
// text, the caret and the clipboard after.
void TestEdit::keysActOnTheWholeText_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QList<QKeySequence>>("keys");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QString>("clipboardAfter");
  const QString& t = kLong;
  const int n = static_cast<int>(t.size());
  const QString none;
  QTest::newRow("typing at the end") << t << none << Keys({}) << "5" << t + "5" << n + 1 << none;
  QTest::newRow("Home, typing") << t << none << Keys({"Home"}) << "5"
                                << "5" + t << 1 << none;
  QTest::newRow("Home, End, typing")
      << t << none << Keys({"Home", "End"}) << "5" << t + "5" << n + 1 << none;
  QTest::newRow("Backspace at the end")
      << t << none << Keys({"Backspace"}) << "" << t.chopped(1) << n - 1 << none;
  QTest::newRow("Home, Delete") << t << none << Keys({"Home", "Del"}) << "" << t.mid(1) << 0
                                << none;
  QTest::newRow("Select All, typing") << t << none << Keys({"Ctrl+A"}) << "7"
                                      << "7" << 1 << none;
  QTest::newRow("Select All, Delete") << t << none << Keys({"Ctrl+A", "Del"}) << ""
                                      << "" << 0 << none;
  QTest::newRow("Select All, Backspace") << t << none << Keys({"Ctrl+A", "Backspace"}) << ""
                                         << "" << 0 << none;
  QTest::newRow("Shift+Home from the end, typing") << t << none << Keys({"Shift+Home"}) << "1"
                                                   << "1" << 1 << none;
  QTest::newRow("Home, Right three times, Shift+End, Delete")
      << t << none << Keys({"Home", "Right", "Right", "Right", "Shift+End", "Del"}) << ""
      << t.left(3) << 3 << none;
  QTest::newRow("Left three times, Shift+Home, Backspace")
      << t << none << Keys({"Left", "Left", "Left", "Shift+Home", "Backspace"}) << "" << t.right(3)
      << 0 << none;
  QTest::newRow("Select All, Shift+Left, Delete")
      << t << none << Keys({"Ctrl+A", "Shift+Left", "Del"}) << "" << t.right(1) << 0 << none;
  // 600 words on from the start: well past the part shown after Home.
  QTest::newRow("Home, Ctrl+Right 600 times, typing")
      << t << none << Keys({"Home"}) + Keys({"Ctrl+Right"}, 600) << "#"
      << QString(t).insert(6000, QLatin1Char('#')) << 6001 << none;
  QTest::newRow("Ctrl+Left 600 times, typing")
      << t << none << Keys({"Ctrl+Left"}, 600) << "#"
      << QString(t).insert(n - 6000, QLatin1Char('#')) << n - 5999 << none;
  QTest::newRow("Select All, Delete, Undo")
      << t << none << Keys({"Ctrl+A", "Del", "Ctrl+Z"}) << "" << t << n << none;
  QTest::newRow("Select All, typing, Undo twice")
      << t << none << Keys({"Ctrl+A", "7", "Ctrl+Z", "Ctrl+Z"}) << "" << t << n << none;
  QTest::newRow("Shift+Home, Cut, Undo, typing")
      << t << none << Keys({"Shift+Home", "Ctrl+X", "Ctrl+Z"}) << "5"
      << "5" << 1 << t;
  QTest::newRow("Select All, Copy") << t << none << Keys({"Ctrl+A", "Ctrl+C"}) << "" << t << n << t;
  QTest::newRow("Home, Right, Shift+End, Cut")
      << t << none << Keys({"Home", "Right", "Shift+End", "Ctrl+X"}) << "" << t.left(1) << 1
      << t.mid(1);
  QTest::newRow("Select All, Paste") << t << "ab" << Keys({"Ctrl+A", "Ctrl+V"}) << ""
                                     << "ab" << 2 << "ab";
  QTest::newRow("Paste of a long text into an empty box")
      << "" << t << Keys({"Ctrl+V"}) << "" << t << n << t;
  QTest::newRow("Paste of a long text after Home")
      << "ab" << t << Keys({"Home", "Ctrl+V"}) << "" << t + "ab" << n << t;
  QTest::newRow("short text, Select All, typing") << "123" << none << Keys({"Ctrl+A"}) << "9"
                                                  << "9" << 1 << none;
}

void TestEdit::keysActOnTheWholeText() {
  QFETCH(QString, initial);
  QFETCH(QString, clipboard);
  QFETCH(QList<QKeySequence>, keys);
  QFETCH(QString, typed);
  QFETCH(QString, text);
  QFETCH(int, caret);
  QFETCH(QString, clipboardAfter);
  QApplication::clipboard()->setText(clipboard);
  TEdit edit;
  LayoutWatch watch(edit);
  edit.setText(initial);
  edit.show();
  edit.setFocus();
  Press(&edit, keys);
  QTest::keyClicks(&edit, typed);
  QVERIFY(watch.StayedBounded());
  QCOMPARE(edit.text(), text);
  QCOMPARE(edit.CaretPosition(), qsizetype{caret});
  QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
  CheckShownPart(edit);
}

// Characters written as two UTF-16 units, where the shown part would start or end between the
// two units of one.
void TestEdit::shownPartNeverPartsACharacter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<QKeySequence>>("keys");
  QString faces;
  for (int i = 0; i < 6000; ++i) faces += QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600
  // The caret at the end: the shown part would start at an odd unit, inside a character.
  QTest::newRow("start") << faces + "a" << Keys({});
  // After Home: the shown part would end after unit 4096, inside a character.
  QTest::newRow("end") << "a" + faces << Keys({"Home"});
  QTest::newRow("end, typing after Home") << "a" + faces << Keys({"Home", "Right", "Right"});
}

void TestEdit::shownPartNeverPartsACharacter() {
  QFETCH(QString, text);
  QFETCH(QList<QKeySequence>, keys);
  TEdit edit;
  edit.setText(text);
  edit.show();
  Press(&edit, keys);
  CheckShownPart(edit);
  QCOMPARE(edit.text(), text);
}

// The menu's entries, found by their captions as the box itself finds them.
void TestEdit::contextMenuActsOnTheWholeText_data() {
  QTest::addColumn<QList<QKeySequence>>("keys");
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("clipboard");
  const QString& t = kLong;
  QTest::newRow("Select All, then Delete") << Keys({"Ctrl+A"}) << QLineEdit::tr("Delete") << ""
                                           << "-";
  QTest::newRow("Select All") << Keys({}) << QLineEdit::tr("Select All") << t << "-";
  QTest::newRow("Shift+Home, then Copy")
      << Keys({"Shift+Home"}) << QLineEdit::tr("&Copy") << t << t;
  QTest::newRow("Shift+Home, then Cut") << Keys({"Shift+Home"}) << QLineEdit::tr("Cu&t") << "" << t;
  QTest::newRow("Select All, Delete, then Undo")
      << Keys({"Ctrl+A", "Del"}) << QLineEdit::tr("&Undo") << t << "-";
  QTest::newRow("Select All, then Paste") << Keys({"Ctrl+A"}) << QLineEdit::tr("&Paste") << "-"
                                          << "-";
}

void TestEdit::contextMenuActsOnTheWholeText() {
  QFETCH(QList<QKeySequence>, keys);
  QFETCH(QString, entry);
  QFETCH(QString, text);
  QFETCH(QString, clipboard);
  QApplication::clipboard()->setText(QStringLiteral("-"));
  TEdit edit;
  edit.setText(kLong);
  edit.show();
  edit.setFocus();
  Press(&edit, keys);
  // The menu is modal: choose the entry once it is up.
  bool chosen = false;
  QTimer::singleShot(0, &edit, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions())
      if (action->text().section(QLatin1Char('\t'), 0, 0) == entry) {
        chosen = true;
        action->trigger();
      }
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&edit, &event);
  QVERIFY(chosen);
  if (entry == QLineEdit::tr("Select All")) {
    // Typing then replaces everything.
    QTest::keyClicks(&edit, QStringLiteral("9"));
    QCOMPARE(edit.text(), QStringLiteral("9"));
  } else {
    QCOMPARE(edit.text(), text);
  }
  QCOMPARE(QApplication::clipboard()->text(), clipboard);
  CheckShownPart(edit);
}

// A text dropped at the start of the box, before the keys, then Undo.
void TestEdit::dropOfALongTextGoesAside_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QString>("dropped");
  QTest::addColumn<QList<QKeySequence>>("keys");
  QTest::addColumn<QString>("text");
  const QString& t = kLong;
  QTest::newRow("long into a short text") << "ab" << t << Keys({}) << t + "ab";
  QTest::newRow("long into a long text, after Home") << t << t << Keys({"Home"}) << t + t;
  QTest::newRow("long, then Undo") << "ab" << t << Keys({"Ctrl+Z"}) << "ab";
  QTest::newRow("short into a long text, after Home") << t << "cd" << Keys({"Home"}) << "cd" + t;
}

void TestEdit::dropOfALongTextGoesAside() {
  QFETCH(QString, initial);
  QFETCH(QString, dropped);
  QFETCH(QList<QKeySequence>, keys);
  QFETCH(QString, text);
  TEdit edit;
  LayoutWatch watch(edit);
  edit.setText(initial);
  edit.show();
  edit.setFocus();
  if (initial.size() > kShown) Press(&edit, Keys({"Home"}));
  QMimeData data;
  data.setText(dropped);
  QDropEvent drop(QPointF(1, edit.height() / 2), Qt::CopyAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  // QApplication passes a drop on only during a drag of its own: hand it to the box directly.
  static_cast<QObject&>(edit).event(&drop);
  QVERIFY(watch.StayedBounded());
  Press(&edit, keys);
  QCOMPARE(edit.text(), text);
  CheckShownPart(edit);
}

// A long text that reaches the line edit past the box (QLineEdit's own insert(), as an input
// method or an accessibility tool may use) is put aside once the event loop runs.
void TestEdit::textGivenToTheLineEditGoesAside() {
  TEdit edit;
  edit.setText(QStringLiteral("ab"));
  edit.show();
  edit.QLineEdit::insert(kLong);
  QCoreApplication::processEvents();
  CheckShownPart(edit);
  QVERIFY(edit.QLineEdit::text().size() <= kShown + 1);
  QCOMPARE(edit.text(), "ab" + kLong);
  QCOMPARE(edit.CaretPosition(), kLong.size() + 2);
}

// A 10 MB text in S, the caret at its end or (after Home) at its start: START reads the whole
// text, refusing it as it would any other huge text, or reading it as the number it is.
void TestEdit::startReadsTheWholeText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<QKeySequence>>("keys");
  QTest::addColumn<QString>("sameAs");  // a short S that START reads the same, or none
  constexpr qsizetype kHuge = 10 << 20;
  const QString letterLast = QString(kHuge - 1, QLatin1Char('7')) + QLatin1Char('x');
  const QString letterFirst = QLatin1Char('x') + QString(kHuge - 1, QLatin1Char('7'));
  const QString zeros = QString(kHuge - 4, QLatin1Char('0')) + QStringLiteral("1.25");
  QTest::newRow("letter last, caret at the end") << letterLast << Keys({}) << QString();
  QTest::newRow("letter last, caret at the start") << letterLast << Keys({"Home"}) << QString();
  QTest::newRow("letter first, caret at the end") << letterFirst << Keys({}) << QString();
  QTest::newRow("leading zeros, caret at the end") << zeros << Keys({}) << "1.25";
  QTest::newRow("leading zeros, caret at the start") << zeros << Keys({"Home"}) << "1.25";
}

void TestEdit::startReadsTheWholeText() {
  QFETCH(QString, text);
  QFETCH(QList<QKeySequence>, keys);
  QFETCH(QString, sameAs);
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  form.Edit1->setText(text);
  form.Edit1->setFocus();
  Press(form.Edit1, keys);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  if (sameAs.isEmpty()) {
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].kind, QStringLiteral("error"));
    // A field beyond 64 KiB is quoted by its first and last 2000 bytes (one byte a character
    // here): the letter is among them wherever it stands.
    QVERIFY(dialogs.boxes[0].text == "'" + text.left(2000) + QStringLiteral("…") +
                                         text.right(2000) +
                                         QStringLiteral("' は浮動小数点数ではありません."));
    QCOMPARE(form.Edit8->text(), QString());
  } else {
    RecordingDialogs shortDialogs;
    TForm1 shortForm(shortDialogs);
    shortForm.Edit1->setText(sameAs);
    QTest::mouseClick(shortForm.Button1, Qt::LeftButton);
    QCOMPARE(dialogs.boxes.size(), 0);
    QCOMPARE(shortDialogs.boxes.size(), 0);
    QVERIFY(!form.Edit8->text().isEmpty());
    for (int number = 8; number <= 16; ++number) {
      const QString name = QStringLiteral("Edit%1").arg(number);
      QCOMPARE(form.findChild<TEdit*>(name)->text(), shortForm.findChild<TEdit*>(name)->text());
    }
    QCOMPARE(form.ListingText(), shortForm.ListingText());
  }
  QVERIFY(form.Edit1->text() == text);  // START leaves the field as it was
}

QTEST_MAIN(TestEdit)
#include "edit_test.moc"
