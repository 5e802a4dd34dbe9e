#include "app/edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <memory>
#include <utility>

namespace velkid {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  // A long text that reached the line edit past the box (a middle-button paste, an input method,
  // an accessibility tool) is put aside once the line edit is done taking it.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!revealing_ && QLineEdit::text().size() > kShownChars + kEdgeChars)
      QMetaObject::invokeMethod(
          this, [this] { FollowCaret(); }, Qt::QueuedConnection);
  });
}

QString TEdit::text() const {
  if (!HasHiddenText()) return QLineEdit::text();
  return before_ + QLineEdit::text() + after_;
}

void TEdit::setText(const QString& text) {
  undo_.reset();  // as the line edit's own setText() forgets its edits
  Reveal(text, text.size(), text.size());
}

qsizetype TEdit::CaretPosition() const { return before_.size() + cursorPosition(); }

qsizetype TEdit::Anchor() const {
  if (farAnchor_) return *farAnchor_;
  if (!hasSelectedText()) return CaretPosition();
  const int shownAnchor = cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
  return before_.size() + shownAnchor;
}

QString TEdit::SelectedWholeText() const {
  if (!farAnchor_) return selectedText();
  const qsizetype caret = CaretPosition();
  const qsizetype from = std::min(caret, *farAnchor_);
  return text().mid(from, std::max(caret, *farAnchor_) - from);
}

void TEdit::Reveal(const QString& whole, qsizetype caret, qsizetype anchor) {
  qsizetype start = 0, end = whole.size();
  if (whole.size() > kShownChars) {
    start = std::clamp(caret - kShownChars / 2, qsizetype{0}, whole.size() - kShownChars);
    end = start + kShownChars;
    // Never part a character written as two UTF-16 units.
    if (start > 0 && whole[start].isLowSurrogate()) --start;
    if (end < whole.size() && whole[end].isLowSurrogate()) ++end;
  }
  revealing_ = true;
  before_ = whole.left(start);
  after_ = whole.mid(end);
  QLineEdit::setText(whole.mid(start, end - start));
  farAnchor_.reset();
  if (anchor < start || anchor > end) farAnchor_ = anchor;
  const int shownCaret = static_cast<int>(caret - start);
  const int shownAnchor = static_cast<int>(std::clamp(anchor, start, end) - start);
  if (shownAnchor == shownCaret)
    setCursorPosition(shownCaret);
  else
    setSelection(shownAnchor, shownCaret - shownAnchor);
  revealing_ = false;
}

void TEdit::FollowCaret() {
  if (revealing_) return;
  const qsizetype shown = QLineEdit::text().size();
  const qsizetype caret = cursorPosition();
  if ((!before_.isEmpty() && caret < kEdgeChars) ||
      (!after_.isEmpty() && shown - caret < kEdgeChars) || shown > kShownChars + kEdgeChars)
    Reveal(text(), CaretPosition(), Anchor());
}

void TEdit::Replace(qsizetype from, qsizetype to, const QString& inserted) {
  QString whole = text();
  undo_ = WholeState{whole, CaretPosition(), Anchor()};
  whole.replace(from, to - from, inserted);
  Reveal(whole, from + inserted.size(), from + inserted.size());
}

void TEdit::ReplaceSelection(const QString& inserted) {
  const qsizetype caret = CaretPosition();
  const qsizetype anchor = Anchor();
  Replace(std::min(caret, anchor), std::max(caret, anchor), inserted);
}

bool TEdit::ActsOnWholeText(Command command) const {
  switch (command) {
    case Command::kCopy:
    case Command::kCut:
    case Command::kDelete:
      return farAnchor_.has_value();
    case Command::kSelectAll:
      return HasHiddenText();
    case Command::kUndo:
      return undo_.has_value() && !isUndoAvailable() && !isReadOnly();
    case Command::kPaste: {
      if (isReadOnly()) return false;
      if (farAnchor_) return true;
      const qsizetype pasted = QGuiApplication::clipboard()->text().size();
      return QLineEdit::text().size() - selectedText().size() + pasted > kShownChars + kEdgeChars;
    }
  }
  return false;
}

void TEdit::RunOnWholeText(Command command) {
  switch (command) {
    case Command::kCopy:
      QGuiApplication::clipboard()->setText(SelectedWholeText());
      return;
    case Command::kCut:
      QGuiApplication::clipboard()->setText(SelectedWholeText());
      ReplaceSelection(QString());
      return;
    case Command::kDelete:
      ReplaceSelection(QString());
      return;
    case Command::kSelectAll: {
      const QString whole = text();
      Reveal(whole, whole.size(), 0);
      return;
    }
    case Command::kPaste:
      ReplaceSelection(QGuiApplication::clipboard()->text());
      return;
    case Command::kUndo: {
      const WholeState before = *std::exchange(undo_, std::nullopt);
      Reveal(before.text, before.caret, before.anchor);
      return;
    }
  }
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  constexpr std::pair<QKeySequence::StandardKey, Command> kCommandKeys[] = {
      {QKeySequence::Copy, Command::kCopy},   {QKeySequence::Cut, Command::kCut},
      {QKeySequence::Paste, Command::kPaste}, {QKeySequence::SelectAll, Command::kSelectAll},
      {QKeySequence::Undo, Command::kUndo},
  };
  for (const auto& [key, command] : kCommandKeys)
    if (event->matches(key) && ActsOnWholeText(command)) {
      RunOnWholeText(command);
      event->accept();
      return;
    }
  if (HasHiddenText()) {
    const bool toStart = event->matches(QKeySequence::MoveToStartOfLine) ||
                         event->matches(QKeySequence::MoveToStartOfDocument);
    const bool toEnd = event->matches(QKeySequence::MoveToEndOfLine) ||
                       event->matches(QKeySequence::MoveToEndOfDocument);
    const bool selectToStart = event->matches(QKeySequence::SelectStartOfLine) ||
                               event->matches(QKeySequence::SelectStartOfDocument);
    const bool selectToEnd = event->matches(QKeySequence::SelectEndOfLine) ||
                             event->matches(QKeySequence::SelectEndOfDocument);
    if (toStart || toEnd || selectToStart || selectToEnd) {
      const QString whole = text();
      const qsizetype caret = toStart || selectToStart ? 0 : whole.size();
      Reveal(whole, caret, selectToStart || selectToEnd ? Anchor() : caret);
      event->accept();
      return;
    }
  }
  if (farAnchor_) {
    const bool erases = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool types = !event->text().isEmpty() && event->text().front().isPrint() &&
                       !(event->modifiers() & Qt::ControlModifier);
    if (erases && !isReadOnly()) {
      ReplaceSelection(QString());
      event->accept();
      return;
    }
    if (types && !isReadOnly()) ReplaceSelection(QString());  // the line edit then types
  }
  QLineEdit::keyPressEvent(event);
  // Shift with an arrow moves the caret and keeps the line edit's part of the selection
  // anchored at the edge towards the far anchor; any other key that acted let go of it.
  if (farAnchor_) {
    const int edge = *farAnchor_ < ShownStart() ? 0 : static_cast<int>(QLineEdit::text().size());
    const int shownAnchor =
        cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
    if (!hasSelectedText() || shownAnchor != edge) farAnchor_.reset();
  }
  FollowCaret();
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (farAnchor_ && !event->commitString().isEmpty() && !isReadOnly()) ReplaceSelection(QString());
  QLineEdit::inputMethodEvent(event);
  FollowCaret();
}

void TEdit::mousePressEvent(QMouseEvent* event) {
  farAnchor_.reset();
  QLineEdit::mousePressEvent(event);
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  FollowCaret();
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The line edit's own menu, with the entries that concern a hidden part run on the whole text.
  // QLineEdit names its entries only by their (translated) captions.
  static constexpr std::pair<const char*, Command> kEntries[] = {
      {"Cu&t", Command::kCut},
      {"&Copy", Command::kCopy},
      {"&Paste", Command::kPaste},
      {"Delete", Command::kDelete},
      {"Select All", Command::kSelectAll},
      {"&Undo", Command::kUndo},
  };
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  for (QAction* action : menu->actions()) {
    const QString caption = action->text().section(QLatin1Char('\t'), 0, 0);
    for (const auto& [source, command] : kEntries)
      if (caption == QLineEdit::tr(source) && ActsOnWholeText(command)) {
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this,
                [this, entry = command] { RunOnWholeText(entry); });
      }
  }
  menu->exec(event->globalPos());
}

void TEdit::dropEvent(QDropEvent* event) {
  // A text dragged here from elsewhere is inserted where it is dropped; one dragged within the
  // box moves within the shown part, as the line edit moves it.
  const QString dropped = event->mimeData()->hasText() ? event->mimeData()->text() : QString();
  if (isReadOnly() || event->source() == this || dropped.size() <= kShownChars) {
    QLineEdit::dropEvent(event);
    return;
  }
  const qsizetype at = before_.size() + cursorPositionAt(event->position().toPoint());
  Replace(at, at, dropped);
  event->acceptProposedAction();
}

}  // namespace velkid
