// The parameter box against Qt's own line edit: the same keys, mouse clicks, menu entries,
// drops and clipboard contents, given to a QLineEdit and to a TEdit holding a short, a
// 14,000-character and a 10 MB text, leave the same text, caret, selection, clipboard and
// primary selection. The box shows a bounded part that never parts a character, no QLineEdit
// pointer can reach it, and START reads the whole text, whatever part is shown.
#include "app/edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

#include "app/form1.h"
#include "test_support.h"

using velkid::TEdit;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

static_assert(!std::is_base_of_v<QLineEdit, TEdit>,
              "a QLineEdit pointer to the box would read the shown part as its text");

namespace {

constexpr qsizetype kShown = TEdit::kShownChars;

// Words of ten characters, numbered, so that a text that went wrong shows where: "000000000
// 000000001 ..." (the last of each ten a space, where Ctrl+Right stops).
QString Words(qsizetype count) {
  QString text;
  text.reserve(count * 10);
  for (qsizetype i = 0; i < count; ++i)
    text += QStringLiteral("%1 ").arg(i, 9, 10, QLatin1Char('0'));
  return text;
}

QList<QKeySequence> Keys(std::initializer_list<const char*> names) {
  QList<QKeySequence> keys;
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
  const QString shown = edit.ShownPart()->text();
  QVERIFY(shown.size() <= kShown + 1);
  QCOMPARE(edit.ShownStart() + shown.size() + edit.HiddenAfter(), edit.text().size());
  QVERIFY(edit.cursorPosition() >= edit.ShownStart());
  QVERIFY(edit.cursorPosition() <= edit.ShownStart() + shown.size());
  if (!shown.isEmpty()) {
    QVERIFY(!shown.front().isLowSurrogate());
    QVERIFY(!shown.back().isHighSurrogate());
  }
}

// One widget under a script: a QLineEdit, or the box through its shown part (where the mouse,
// drops and the menu really arrive).
struct Target {
  QWidget* keys;     // where the keys go
  QLineEdit* shown;  // the line edit the mouse and drops reach
  std::function<QMenu*()> menu;
};

// Runs a script of steps separated by blanks:
//   a key sequence ("Ctrl+Z", "Shift+Home"); "t:TEXT" types TEXT ("_" a blank);
//   "clip:TEXT" and "sel:TEXT" put TEXT on the clipboard and the primary selection;
//   "click:N", "sclick:N", "dclick:N", "mid:N": a left, Shift+left, double or middle click N
//   digits' widths right of the caret (N may be negative);
//   "drop:N:TEXT" drops TEXT there from outside; "menu:NAME" triggers the context menu's entry
//   (Undo, Redo, Cut, Copy, Paste, Delete, Select All).
void RunScript(const Target& target, const QString& script) {
  const QStringList steps = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const QString& step : steps) {
    target.shown->repaint();  // the line edit scrolls as it paints
    const auto at = [&target](const QString& digits) {
      const int width = target.shown->fontMetrics().horizontalAdvance(QLatin1Char('0'));
      const QPoint caret = target.shown->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
      return QPoint(caret.x() + digits.toInt() * width, caret.y());
    };
    const QString argument = step.section(QLatin1Char(':'), 1);
    const QString text = QString(argument).replace(QLatin1Char('_'), QLatin1Char(' '));
    if (step.startsWith(QLatin1String("t:"))) {
      QTest::keyClicks(target.keys, text);
    } else if (step.startsWith(QLatin1String("clip:"))) {
      clipboard->setText(text);
    } else if (step.startsWith(QLatin1String("sel:"))) {
      if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
    } else if (step.startsWith(QLatin1String("click:"))) {
      QTest::mouseClick(target.shown, Qt::LeftButton, {}, at(argument));
    } else if (step.startsWith(QLatin1String("sclick:"))) {
      QTest::mouseClick(target.shown, Qt::LeftButton, Qt::ShiftModifier, at(argument));
    } else if (step.startsWith(QLatin1String("dclick:"))) {
      const QPoint point = at(argument);
      QTest::mouseClick(target.shown, Qt::LeftButton, {}, point);
      QTest::mouseDClick(target.shown, Qt::LeftButton, {}, point);
    } else if (step.startsWith(QLatin1String("mid:"))) {
      QTest::mouseClick(target.shown, Qt::MiddleButton, {}, at(argument));
    } else if (step.startsWith(QLatin1String("drop:"))) {
      const QPoint point = at(step.section(QLatin1Char(':'), 1, 1));
      QMimeData data;
      data.setText(step.section(QLatin1Char(':'), 2));
      QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(target.shown, &enter);
      QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(target.shown, &drop);
    } else if (step.startsWith(QLatin1String("menu:"))) {
      std::unique_ptr<QMenu> menu(target.menu());
      const char* captions[][2] = {
          {"Undo", "&Undo"},           {"Redo", "&Redo"},   {"Cut", "Cu&t"},
          {"Copy", "&Copy"},           {"Paste", "&Paste"}, {"Delete", "Delete"},
          {"Select All", "Select All"}};
      QString caption;
      for (const auto& [name, source] : captions)
        if (text == QLatin1String(name)) caption = QLineEdit::tr(source);
      bool found = false;
      for (QAction* action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0) == caption) {
          found = true;
          if (action->isEnabled()) action->trigger();
        }
      QVERIFY2(found, qPrintable(step));
    } else {
      const QKeySequence key = QKeySequence::fromString(step);
      QVERIFY2(!key.isEmpty(), qPrintable(step));
      QTest::keyClick(target.keys, key[0].key(), key[0].keyboardModifiers());
    }
  }
}

// What a widget ended with.
struct Outcome {
  QString text, selected, clipboard, selection;
  qsizetype caret = 0;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.caret == b.caret && a.selected == b.selected && a.clipboard == b.clipboard &&
         a.selection == b.selection && a.text == b.text;
}

QString Describe(const Outcome& o) {
  const auto brief = [](const QString& s) {
    return s.size() <= 60
               ? '"' + s + '"'
               : QStringLiteral("%1 chars \"%2...%3\"").arg(s.size()).arg(s.left(25), s.right(25));
  };
  return QStringLiteral("text %1, caret %2, selected %3, clipboard %4, selection %5")
      .arg(brief(o.text))
      .arg(o.caret)
      .arg(brief(o.selected), brief(o.clipboard), brief(o.selection));
}

Outcome Collect(const QString& text, const QString& selected, qsizetype caret) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return {text, selected, clipboard->text(),
          clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString(),
          caret};
}

void ResetClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("clip"));
  if (clipboard->supportsSelection())
    clipboard->setText(QStringLiteral("primary"), QClipboard::Selection);
}

}  // namespace

class TestEdit : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }
  void editsAsALineEdit_data();
  void editsAsALineEdit();
  void shownPartNeverPartsACharacter_data();
  void shownPartNeverPartsACharacter();
  void wholeTextIsTheBoxsOnly();
  void startReadsTheWholeText_data();
  void startReadsTheWholeText();
};

void TestEdit::editsAsALineEdit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("script");
  // Where QLineEdit itself goes wrong: the text the box must end with instead (else empty).
  QTest::addColumn<QString>("sound");
  const QString shortText = QStringLiteral("0.5 12.25e-3 abc,def");
  const QString longText = Words(1400);     // 14,000 characters
  const QString hugeText = Words(1 << 20);  // 10 MB (10,485,760 characters)
  struct Script {
    const char* name;
    const char* steps;
    bool huge;  // also on the 10 MB text (the line edit takes a second or more per key there)
  };
  const Script scripts[] = {
      {"typing, Undo", "t:5 Ctrl+Z", false},
      {"paste, typing, Undo twice, Redo both ways",
       "clip:PASTED_TEXT Ctrl+V t:7 Ctrl+Z Ctrl+Z Ctrl+Shift+Z Ctrl+Shift+Z", true},
      {"Home, Ctrl+K", "Home Ctrl+K", true},
      {"Home, Ctrl+K, Undo, Redo", "Home Ctrl+K Ctrl+Z Ctrl+Shift+Z", false},
      {"word moves, Ctrl+K", "Home Ctrl+Right Ctrl+Right Ctrl+K", false},
      {"Select All, menu Copy", "Ctrl+A menu:Copy", true},
      {"Select All, menu Cut, menu Undo", "Ctrl+A menu:Cut menu:Undo", true},
      {"Select All, menu Delete, Undo, Redo", "Ctrl+A menu:Delete menu:Undo menu:Redo", false},
      {"Shift+Home, menu Paste", "clip:xyz Shift+Home menu:Paste", false},
      {"menu Select All, Copy", "menu:Select_All Ctrl+C", false},
      {"word selection cut and pasted at the end",
       "Home Ctrl+Right Shift+Ctrl+Right Shift+Ctrl+Right Ctrl+X End Ctrl+V", true},
      {"Ctrl+Backspace, typing, Undo twice", "End Ctrl+Left Ctrl+Backspace t:ab Ctrl+Z Ctrl+Z",
       false},
      {"Ctrl+Delete twice, Undo", "Home Ctrl+Delete Ctrl+Delete Ctrl+Z", false},
      {"Shift+End, Backspace, Undo, Redo, Undo",
       "Home Shift+End Backspace Ctrl+Z Ctrl+Shift+Z Ctrl+Z", false},
      {"Shift+Home, typing over it, Undo, Redo", "Shift+Home t:98 Ctrl+Z Ctrl+Shift+Z", false},
      {"Shift+Left, Delete, Undo, Redo, typing",
       "Home Right Right Right Shift+Left Shift+Left Delete Ctrl+Z Ctrl+Shift+Z t:x", false},
      {"Shift+Left, Delete, Undo, typing", "Home Right Right Shift+Left Delete Ctrl+Z t:x", false},
      {"typing, Backspaces, Undo and Redo in turns",
       "t:abc Left Backspace Backspace Ctrl+Z Ctrl+Z Ctrl+Shift+Z Ctrl+Z Ctrl+Shift+Z Ctrl+Shift+Z",
       false},
      {"Delete three times, Undo", "Home Delete Delete Delete Ctrl+Z", false},
      {"Select All, Shift+Left twice, Copy", "Ctrl+A Shift+Left Shift+Left Ctrl+C", false},
      {"Select All, Right, typing", "Ctrl+A Right t:q Left Left Shift+Right Ctrl+C", false},
      {"click, typing, double click, copy", "click:-3 t:x dclick:-1 Ctrl+C", true},
      {"Shift+click", "click:-4 sclick:-1 Ctrl+X", false},
      {"double click, middle click", "sel:PRIMARY dclick:-2 mid:-1", false},
      {"triple click, typing", "dclick:-2 click:-2 t:z", false},
      {"drop, Undo, Redo", "drop:-2:DROPPED Ctrl+Z Ctrl+Shift+Z", true},
      {"Home, drop", "Home drop:1:DROPPED", false},
  };
  for (const Script& script : scripts) {
    const QString steps = QString::fromLatin1(script.steps);
    QTest::addRow("short: %s", script.name) << shortText << steps << QString();
    QTest::addRow("14,000: %s", script.name) << longText << steps << QString();
    if (script.huge && !steps.contains(QLatin1String("click")) &&
        !steps.contains(QLatin1String("drop")))
      QTest::addRow("10 MB: %s", script.name) << hugeText << steps << QString();
  }
  // QLineEdit's own faults, which the box does not copy.
  // Redoing the removal of a one-character selection with the caret at its start, the line edit
  // is left with a selection from -1 to 1; the next key removes the text's last character and
  // types nothing.
  QTest::newRow("short: Shift+Left, Delete, Undo, Redo, typing (QLineEdit loses text)")
      << shortText << "Home Right Right Shift+Left Delete Ctrl+Z Ctrl+Shift+Z t:x"
      << QStringLiteral("0x5 12.25e-3 abc,def");
  // Redo that ends after the paste leaves the line edit's caret one past the text's end (it
  // records the caret after the typed character's step as the caret before it).
  QTest::newRow("short: paste, typing, Undo twice, Redo (QLineEdit's caret past the end)")
      << shortText << "clip:PASTED_TEXT Ctrl+V t:7 Ctrl+Z Ctrl+Z Ctrl+Shift+Z"
      << shortText + QStringLiteral("PASTED TEXT");
  // A 10 MB text is wider than the line edit's fixed-point pixel positions reach: a click or a
  // drop near its end lands a million characters away. The box finds the place.
  const qsizetype n = hugeText.size();
  QTest::newRow("10 MB: click, typing (QLineEdit puts the caret elsewhere)")
      << hugeText << "click:-3 t:x" << hugeText.left(n - 4) + "x" + hugeText.right(4);
  QTest::newRow("10 MB: drop (QLineEdit drops elsewhere)")
      << hugeText << "drop:-2:DROPPED" << hugeText.left(n - 3) + "DROPPED" + hugeText.right(3);
}

// Shows a QLineEdit or a TEdit holding `text`, 200 pixels wide, and runs the script on it with
// the clipboard as every run starts it.
template <typename Edit>
void RunOn(Edit& edit, QLineEdit* shown, const QString& text, const QString& script) {
  edit.setMaxLength(std::numeric_limits<int>::max());
  edit.resize(200, 24);
  edit.setText(text);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  ResetClipboard();
  RunScript({&edit, shown, [&edit] { return edit.createStandardContextMenu(); }}, script);
}

void TestEdit::editsAsALineEdit() {
  QFETCH(QString, text);
  QFETCH(QString, script);
  QFETCH(QString, sound);

  TEdit box;
  if (!sound.isEmpty()) {
    RunOn(box, const_cast<QLineEdit*>(box.ShownPart()), text, script);
    QVERIFY(box.text() == sound);
    QVERIFY(box.cursorPosition() >= 0 && box.cursorPosition() <= box.text().size());
    CheckShownPart(box);
    return;
  }
  Outcome expected;
  {
    QLineEdit line;
    RunOn(line, &line, text, script);
    if (QTest::currentTestFailed()) return;
    expected = Collect(line.text(), line.selectedText(), line.cursorPosition());
  }
  RunOn(box, const_cast<QLineEdit*>(box.ShownPart()), text, script);
  if (QTest::currentTestFailed()) return;
  const Outcome got = Collect(box.text(), box.selectedText(), box.cursorPosition());
  QVERIFY2(got == expected,
           qPrintable("\n   got " + Describe(got) + "\nexpected " + Describe(expected)));
  CheckShownPart(box);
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

// Whatever reaches the box as a QObject or a QWidget reads the whole text: its "text" property,
// which item views and QDataWidgetMapper use, and no cast to a QLineEdit.
void TestEdit::wholeTextIsTheBoxsOnly() {
  const QString text = Words(2000);
  TEdit edit;
  edit.setText(text);
  edit.show();
  QWidget* widget = &edit;
  QCOMPARE(widget->property("text").toString(), text);
  QVERIFY(qobject_cast<QLineEdit*>(widget) == nullptr);
  QVERIFY(widget->setProperty("text", QStringLiteral("12")));
  QCOMPARE(edit.text(), QStringLiteral("12"));
  QVERIFY(edit.ShownPart()->text().size() <= kShown);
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
