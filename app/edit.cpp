#include "app/edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <utility>

namespace velkid {

// The line edit that shows a part of the text. It never edits: it has no focus of its own (the
// box has it and tells it so, for the caret), and the mouse, drops and its menu go to the box.
class TEdit::View : public QLineEdit {
 public:
  explicit View(TEdit* owner) : QLineEdit(owner), owner_(owner) {
    setFocusPolicy(Qt::NoFocus);
    setMaxLength(std::numeric_limits<int>::max());
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { owner_->MousePress(event); }
  void mouseMoveEvent(QMouseEvent* event) override { owner_->MouseMove(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { owner_->MouseRelease(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { owner_->MouseDoubleClick(event); }
  void contextMenuEvent(QContextMenuEvent* event) override { owner_->contextMenuEvent(event); }
  void dragEnterEvent(QDragEnterEvent* event) override { owner_->DragMove(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { owner_->DragMove(event); }
  void dropEvent(QDropEvent* event) override { owner_->Drop(event); }
  void keyPressEvent(QKeyEvent* event) override { owner_->keyPressEvent(event); }

 public:
  // The width the line edit lays its text out in: its contents less the text margins and the
  // line edit's own margin of 2 pixels on each side, and a pixel for the caret.
  int TextWidth() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return contents.marginsRemoved(textMargins()).width() - 2 * 2 - 1;
  }

 private:
  TEdit* owner_;
};

namespace {

// Where the line edit's layout sees white space: its display text shows control characters and
// line separators as spaces.
bool IsWhiteSpace(QChar c) {
  return c.isSpace() || c.unicode() < 0x20 || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}

// The punctuation at which the line edit's word moves stop.
bool IsWordSeparator(QChar c) {
  switch (c.unicode()) {
    case '.':
    case ',':
    case '?':
    case '!':
    case '@':
    case '#':
    case '$':
    case ':':
    case ';':
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '=':
    case '/':
    case '+':
    case '%':
    case '&':
    case '^':
    case '*':
    case '\'':
    case '"':
    case '`':
    case '~':
    case '|':
    case '\\':
      return true;
    default:
      return false;
  }
}

// Whether the platform's keys are those of Windows (no Ctrl+K), where Left and Right with a
// selection move from the caret instead of going to the selection's end.
bool WindowsKeys() { return QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty(); }

QString AccelKey(QKeySequence::StandardKey key) {
  if (!QGuiApplication::styleHints()->showShortcutsInContextMenus()) return QString();
  return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
}

void SetActionIcon(QAction* action, const QString& name) {
  const QIcon icon = QIcon::fromTheme(name);
  if (!icon.isNull()) action->setIcon(icon);
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QWidget(parent), view_(new View(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setSizePolicy(view_->sizePolicy());
  setCursor(Qt::IBeamCursor);
  UpdateView();
}

TEdit::~TEdit() = default;

const QLineEdit* TEdit::ShownPart() const { return view_; }

bool TEdit::ShowsWhole(const QString& text) const {
  return view_->fontMetrics().horizontalAdvance(text) <= view_->TextWidth();
}

// ---- The whole text's state ----------------------------------------------------------------

void TEdit::setText(const QString& text) {
  const QString kept = text.isEmpty() ? text : text.left(maxLength_);
  textDirty_ = kept != text_;
  text_ = kept;
  selStart_ = selEnd_ = 0;
  history_.clear();
  undoState_ = 0;
  cursor_ = text_.size();
  Finish(false);
}

void TEdit::clear() {
  selStart_ = 0;
  selEnd_ = text_.size();
  RemoveSelectedText();
  Separate();
  Finish(false);
}

void TEdit::setCursorPosition(qsizetype position) {
  if (position <= text_.size()) MoveCursor(std::max<qsizetype>(0, position), false);
  Finish(false);
}

QString TEdit::selectedText() const {
  return hasSelectedText() ? text_.mid(selStart_, selEnd_ - selStart_) : QString();
}

void TEdit::setSelection(qsizetype start, qsizetype length) {
  if (start < 0 || start > text_.size()) return;
  if (length > 0) {
    selStart_ = start;
    selEnd_ = std::min(start + length, text_.size());
    cursor_ = selEnd_;
  } else if (length < 0) {
    selStart_ = std::max<qsizetype>(start + length, 0);
    selEnd_ = start;
    cursor_ = selStart_;
  } else {
    if (selStart_ != selEnd_) selStart_ = selEnd_ = 0;
    cursor_ = start;
  }
  Finish(false);
}

void TEdit::selectAll() {
  selStart_ = 0;
  selEnd_ = text_.size();
  cursor_ = selEnd_;
  Finish(false);
}

void TEdit::deselect() {
  selStart_ = selEnd_ = 0;
  Finish(false);
}

void TEdit::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  view_->setReadOnly(readOnly);
}

void TEdit::setMaxLength(int length) {
  maxLength_ = std::max(0, length);
  if (text_.size() > maxLength_) setText(text_);
}

// ---- Edits, as the line edit's control makes them -------------------------------------------

void TEdit::AddEntry(Entry entry) {
  history_.erase(history_.begin() + undoState_, history_.end());
  if (separator_ && undoState_ > 0 && history_.back().type != Step::kSeparator)
    history_.push_back({Step::kSeparator, cursor_, {}, 0, 0, selStart_, selEnd_});
  separator_ = false;
  history_.push_back(std::move(entry));
  undoState_ = static_cast<qsizetype>(history_.size());
}

void TEdit::MoveCursor(qsizetype position, bool mark) {
  if (position != cursor_) Separate();
  if (mark) {
    qsizetype anchor = cursor_;
    if (selEnd_ > selStart_ && cursor_ == selStart_)
      anchor = selEnd_;
    else if (selEnd_ > selStart_ && cursor_ == selEnd_)
      anchor = selStart_;
    selStart_ = std::min(anchor, position);
    selEnd_ = std::max(anchor, position);
  } else {
    selStart_ = selEnd_ = 0;
  }
  cursor_ = position;
}

void TEdit::Insert(const QString& inserted) {
  RemoveSelectedText();
  InternalInsert(inserted);
}

void TEdit::InternalInsert(const QString& inserted) {
  if (hasSelectedText()) AddEntry({Step::kSetSelection, cursor_, {}, 0, 0, selStart_, selEnd_});
  const qsizetype remaining = maxLength_ - text_.size();
  if (remaining == 0) return;
  const QString kept = inserted.left(remaining);
  if (kept.isEmpty()) return;
  text_.insert(cursor_, kept);
  AddEntry({Step::kInsert, cursor_, kept, cursor_, cursor_ + kept.size(), -1, -1});
  cursor_ += kept.size();
  textDirty_ = true;
}

void TEdit::RemoveSelectedText() {
  if (!(selStart_ < selEnd_ && selEnd_ <= text_.size())) return;
  const qsizetype start = std::max<qsizetype>(selStart_, 0), end = selEnd_;
  Separate();
  AddEntry({Step::kSetSelection, cursor_, {}, 0, 0, selStart_, selEnd_});
  const QString removed = text_.mid(start, end - start);
  if (start <= cursor_ && cursor_ < end) {
    // Undone, the caret goes back to where it was in the selection. (Redone, the line edit
    // leaves a selection from -1 to 1 when the caret was on the selection's last character, and
    // the next key then loses text; the box leaves none.)
    AddEntry({Step::kDeleteSelection, start, removed, cursor_, start, -1, -1});
  } else {
    AddEntry({Step::kRemoveSelection, start, removed, end, start, -1, -1});
  }
  text_.remove(start, end - start);
  if (cursor_ > start) cursor_ -= std::min(cursor_, end) - start;
  selStart_ = selEnd_ = 0;
  textDirty_ = true;
}

void TEdit::InternalDelete(bool wasBackspace) {
  if (cursor_ >= text_.size()) return;
  if (hasSelectedText()) AddEntry({Step::kSetSelection, cursor_, {}, 0, 0, selStart_, selEnd_});
  AddEntry({wasBackspace ? Step::kRemove : Step::kDelete, cursor_, QString(text_[cursor_]),
            wasBackspace ? cursor_ + 1 : cursor_, cursor_, -1, -1});
  text_.remove(cursor_, 1);
  textDirty_ = true;
}

void TEdit::Backspace() {
  if (hasSelectedText()) {
    RemoveSelectedText();
  } else if (cursor_ > 0) {
    --cursor_;
    if (cursor_ > 0 && text_[cursor_].isLowSurrogate() && text_[cursor_ - 1].isHighSurrogate()) {
      InternalDelete(true);
      --cursor_;
    }
    InternalDelete(true);
  }
}

void TEdit::Delete() {
  if (hasSelectedText()) {
    RemoveSelectedText();
    return;
  }
  for (qsizetype n = NextCharacter(cursor_) - cursor_; n > 0; --n) InternalDelete(false);
}

void TEdit::DeleteSelected() {
  if (!hasSelectedText()) return;
  RemoveSelectedText();
  Separate();
}

void TEdit::InternalUndo() {
  if (!isUndoAvailable()) return;
  selStart_ = selEnd_ = 0;
  while (undoState_ > 0) {
    const Entry& entry = history_[static_cast<std::size_t>(--undoState_)];
    switch (entry.type) {
      case Step::kInsert:
        text_.remove(entry.pos, entry.chars.size());
        cursor_ = entry.pos;
        break;
      case Step::kSetSelection:
        selStart_ = entry.selStart;
        selEnd_ = entry.selEnd;
        cursor_ = entry.pos;
        break;
      case Step::kRemove:
      case Step::kRemoveSelection:
      case Step::kDelete:
      case Step::kDeleteSelection:
        text_.insert(entry.pos, entry.chars);
        cursor_ = entry.undoCaret;
        break;
      case Step::kSeparator:
        continue;
    }
    if (undoState_ > 0) {
      const Step next = history_[static_cast<std::size_t>(undoState_ - 1)].type;
      if (next != entry.type && next < Step::kRemoveSelection &&
          (entry.type < Step::kRemoveSelection || next == Step::kSeparator))
        break;
    }
  }
  textDirty_ = true;
}

void TEdit::InternalRedo() {
  if (!isRedoAvailable()) return;
  selStart_ = selEnd_ = 0;
  const auto size = static_cast<qsizetype>(history_.size());
  while (undoState_ < size) {
    const Entry& entry = history_[static_cast<std::size_t>(undoState_++)];
    switch (entry.type) {
      case Step::kInsert:
        text_.insert(entry.pos, entry.chars);
        cursor_ = entry.redoCaret;
        break;
      case Step::kSetSelection:
      case Step::kSeparator:
        selStart_ = entry.selStart;
        selEnd_ = entry.selEnd;
        cursor_ = entry.pos;
        break;
      case Step::kRemove:
      case Step::kDelete:
      case Step::kRemoveSelection:
      case Step::kDeleteSelection:
        text_.remove(entry.pos, entry.chars.size());
        selStart_ = entry.selStart;
        selEnd_ = entry.selEnd;
        cursor_ = entry.redoCaret;
        break;
    }
    if (undoState_ < size) {
      const Step next = history_[static_cast<std::size_t>(undoState_)].type;
      if (next != entry.type && entry.type < Step::kRemoveSelection && next != Step::kSeparator &&
          (next < Step::kRemoveSelection || entry.type == Step::kSeparator))
        break;
    }
  }
  textDirty_ = true;
}

void TEdit::undo() {
  InternalUndo();
  Finish(true);
}

void TEdit::redo() {
  InternalRedo();
  Finish(true);
}

void TEdit::cut() {
  if (!hasSelectedText()) return;
  copy();
  Delete();
  Finish(true);
}

void TEdit::copy() const { CopyTo(QClipboard::Clipboard); }

void TEdit::paste() {
  PasteFrom(QClipboard::Clipboard);
  Finish(true);
}

void TEdit::CopyTo(int mode) const {
  const QString selected = selectedText();
  if (!selected.isEmpty())
    QGuiApplication::clipboard()->setText(selected, static_cast<QClipboard::Mode>(mode));
}

void TEdit::PasteFrom(int mode) {
  const QString clip = QGuiApplication::clipboard()->text(static_cast<QClipboard::Mode>(mode));
  if (clip.isEmpty() && !hasSelectedText()) return;
  Separate();
  Insert(clip);
  Separate();
}

// ---- Characters and words --------------------------------------------------------------------

// A character's end, of a character written as several code points too; the boundary finder
// reads a few characters around the place only, never the whole text.
qsizetype TEdit::NextCharacter(qsizetype position) const {
  if (position < 0 || position >= text_.size()) return position;
  constexpr qsizetype kReach = 64;
  const QString part = text_.mid(position, kReach);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
  finder.setPosition(0);
  const qsizetype next = finder.toNextBoundary();
  return position + (next > 0 ? next : 1);
}

qsizetype TEdit::PreviousCharacter(qsizetype position) const {
  if (position <= 0 || position > text_.size()) return position;
  constexpr qsizetype kReach = 64;
  const qsizetype from = std::max<qsizetype>(0, position - kReach);
  const QString part = text_.mid(from, position - from);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
  finder.toEnd();
  const qsizetype previous = finder.toPreviousBoundary();
  return previous >= 0 ? from + previous : position - 1;
}

qsizetype TEdit::NextWord(qsizetype position) const {
  const qsizetype length = text_.size();
  if (position < 0 || position >= length) return position;
  if (IsWordSeparator(text_[position])) {
    ++position;
    while (position < length && IsWordSeparator(text_[position])) ++position;
  } else {
    while (position < length && !IsWhiteSpace(text_[position]) && !IsWordSeparator(text_[position]))
      ++position;
  }
  while (position < length && IsWhiteSpace(text_[position])) ++position;
  return position;
}

qsizetype TEdit::PreviousWord(qsizetype position) const {
  if (position <= 0 || position > text_.size()) return position;
  while (position > 0 && IsWhiteSpace(text_[position - 1])) --position;
  if (position > 0 && IsWordSeparator(text_[position - 1])) {
    --position;
    while (position > 0 && IsWordSeparator(text_[position - 1])) --position;
  } else {
    while (position > 0 && !IsWhiteSpace(text_[position - 1]) &&
           !IsWordSeparator(text_[position - 1]))
      --position;
  }
  return position;
}

void TEdit::SelectWordAt(qsizetype position) {
  qsizetype next = position + 1;
  if (next > text_.size()) --next;
  const qsizetype start = PreviousWord(next);
  MoveCursor(start, false);
  qsizetype end = NextWord(start);
  while (end > position && text_[end - 1].isSpace()) --end;
  MoveCursor(end, true);
}

// ---- Keys ----------------------------------------------------------------------------------

bool TEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The keys the line edit takes before the window's shortcuts can.
    auto* key = static_cast<QKeyEvent*>(event);
    using K = QKeySequence;
    for (K::StandardKey always :
         {K::Copy, K::MoveToNextWord, K::MoveToPreviousWord, K::MoveToStartOfLine,
          K::MoveToEndOfLine, K::MoveToStartOfDocument, K::MoveToEndOfDocument, K::SelectNextWord,
          K::SelectPreviousWord, K::SelectStartOfLine, K::SelectEndOfLine, K::SelectStartOfBlock,
          K::SelectEndOfBlock, K::SelectStartOfDocument, K::SelectAll, K::SelectEndOfDocument})
      if (key->matches(always)) {
        key->accept();
        return true;
      }
    for (K::StandardKey editing : {K::Paste, K::Cut, K::Redo, K::Undo, K::DeleteCompleteLine})
      if (key->matches(editing)) {
        if (!readOnly_) key->accept();
        return true;
      }
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier ||
        modifiers == Qt::KeypadModifier) {
      if (key->key() < Qt::Key_Escape) {
        if (!readOnly_) key->accept();
      } else {
        switch (key->key()) {
          case Qt::Key_Delete:
          case Qt::Key_Backspace:
            if (!readOnly_) key->accept();
            break;
          case Qt::Key_Home:
          case Qt::Key_End:
          case Qt::Key_Left:
          case Qt::Key_Right:
            key->accept();
            break;
          default:
            break;
        }
      }
    }
    return true;
  }
  return QWidget::event(event);
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  const bool handled = HandleKey(event);
  Finish(true);
  if (handled)
    event->accept();
  else
    event->ignore();
}

// The line edit's keys, in the order it tries them.
bool TEdit::HandleKey(QKeyEvent* event) {
  using K = QKeySequence;
  if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
    emit returnPressed();
    emit editingFinished();
    return false;  // the key goes on to the window
  }
  bool unknown = false;
  if (event->matches(K::Undo)) {
    if (!readOnly_) InternalUndo();
  } else if (event->matches(K::Redo)) {
    if (!readOnly_) InternalRedo();
  } else if (event->matches(K::SelectAll)) {
    selStart_ = 0;
    selEnd_ = text_.size();
    cursor_ = selEnd_;
  } else if (event->matches(K::Copy)) {
    copy();
  } else if (event->matches(K::Paste)) {
    if (!readOnly_) {
      const bool selection = !WindowsKeys() &&
                             event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                             event->key() == Qt::Key_Insert;
      PasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
    }
  } else if (event->matches(K::Cut)) {
    if (!readOnly_ && hasSelectedText()) {
      copy();
      Delete();
    }
  } else if (event->matches(K::DeleteEndOfLine)) {
    if (!readOnly_) {
      // setSelection(caret, length of the text), as the line edit: to the end.
      selStart_ = cursor_;
      selEnd_ = text_.size();
      copy();
      Delete();
    }
  } else if (event->matches(K::MoveToStartOfLine) || event->matches(K::MoveToStartOfBlock)) {
    MoveCursor(0, false);
  } else if (event->matches(K::MoveToEndOfLine) || event->matches(K::MoveToEndOfBlock)) {
    MoveCursor(text_.size(), false);
  } else if (event->matches(K::SelectStartOfLine) || event->matches(K::SelectStartOfBlock)) {
    MoveCursor(0, true);
  } else if (event->matches(K::SelectEndOfLine) || event->matches(K::SelectEndOfBlock)) {
    MoveCursor(text_.size(), true);
  } else if (event->matches(K::MoveToNextChar)) {
    if (hasSelectedText() && !WindowsKeys())
      MoveCursor(selEnd_, false);
    else
      MoveCursor(NextCharacter(cursor_), false);
  } else if (event->matches(K::SelectNextChar)) {
    MoveCursor(NextCharacter(cursor_), true);
  } else if (event->matches(K::MoveToPreviousChar)) {
    if (hasSelectedText() && !WindowsKeys())
      MoveCursor(selStart_, false);
    else
      MoveCursor(PreviousCharacter(cursor_), false);
  } else if (event->matches(K::SelectPreviousChar)) {
    MoveCursor(PreviousCharacter(cursor_), true);
  } else if (event->matches(K::MoveToNextWord)) {
    MoveCursor(NextWord(cursor_), false);
  } else if (event->matches(K::MoveToPreviousWord)) {
    MoveCursor(PreviousWord(cursor_), false);
  } else if (event->matches(K::SelectNextWord)) {
    MoveCursor(NextWord(cursor_), true);
  } else if (event->matches(K::SelectPreviousWord)) {
    MoveCursor(PreviousWord(cursor_), true);
  } else if (event->matches(K::Delete)) {
    if (!readOnly_) Delete();
  } else if (event->matches(K::DeleteEndOfWord)) {
    if (!readOnly_) {
      if (!hasSelectedText()) MoveCursor(NextWord(cursor_), true);
      if (hasSelectedText()) Delete();
    }
  } else if (event->matches(K::DeleteStartOfWord)) {
    if (!readOnly_) {
      if (!hasSelectedText()) MoveCursor(PreviousWord(cursor_), true);
      if (hasSelectedText()) Delete();
    }
  } else if (event->matches(K::DeleteCompleteLine)) {
    if (!readOnly_) {
      selStart_ = 0;
      selEnd_ = text_.size();
      cursor_ = selEnd_;
      copy();
      Delete();
    }
  } else if (event->modifiers() & Qt::ControlModifier) {
    if (event->key() == Qt::Key_Backspace) {
      if (!readOnly_) {
        MoveCursor(PreviousWord(cursor_), true);
        Delete();
      }
    } else {
      unknown = true;
    }
  } else if (event->key() == Qt::Key_Backspace) {
    if (!readOnly_) Backspace();
  } else {
    unknown = true;
  }

  if (unknown) {
    // Typing: a printable text, not with Ctrl (AltGr, which is Ctrl+Alt, types).
    const QString typed = event->text();
    if (readOnly_ || typed.isEmpty()) return false;
    const QChar c = typed.front();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    bool acceptable = c.category() == QChar::Other_Format;
    if (!acceptable && modifiers != Qt::ControlModifier &&
        modifiers != (Qt::ShiftModifier | Qt::ControlModifier))
      acceptable = c.isPrint() || c.category() == QChar::Other_PrivateUse ||
                   (c.isHighSurrogate() && typed.size() > 1 && typed[1].isLowSurrogate());
    if (!acceptable) return false;
    Insert(typed);
    return true;
  }
  if (QGuiApplication::clipboard()->supportsSelection()) CopyTo(QClipboard::Selection);
  return true;
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (readOnly_) {
    event->ignore();
    return;
  }
  const bool input = !event->commitString().isEmpty() || event->replacementLength() > 0;
  if (input) {
    RemoveSelectedText();
    qsizetype after = cursor_;
    if (event->replacementStart() <= 0)
      after += event->commitString().size() -
               std::min<qsizetype>(-event->replacementStart(), event->replacementLength());
    cursor_ = std::max<qsizetype>(0, cursor_ + event->replacementStart());
    if (event->replacementLength() > 0) {
      selStart_ = cursor_;
      selEnd_ = std::min(text_.size(), cursor_ + event->replacementLength());
      RemoveSelectedText();
    }
    if (!event->commitString().isEmpty())
      InternalInsert(event->commitString());
    else
      cursor_ = std::clamp<qsizetype>(after, 0, text_.size());
    Finish(true);
  }
  // The text being composed is the shown part's to draw, at its caret.
  QInputMethodEvent composing(event->preeditString(), event->attributes());
  QCoreApplication::sendEvent(view_, &composing);
  event->accept();
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  const QVariant shown = view_->inputMethodQuery(query);
  if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle)
    return QRectF(shown.toRectF().translated(view_->pos()));
  return shown;
}

void TEdit::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
       reason == Qt::ShortcutFocusReason) &&
      !hasSelectedText()) {
    selStart_ = 0;
    selEnd_ = text_.size();
    cursor_ = selEnd_;
  }
  QFocusEvent shown(QEvent::FocusIn, Qt::OtherFocusReason);  // the caret, blinking
  QCoreApplication::sendEvent(view_, &shown);
  Finish(false);
  QWidget::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
    selStart_ = selEnd_ = 0;
  QFocusEvent shown(QEvent::FocusOut, Qt::PopupFocusReason);  // the caret off; the box decides
  QCoreApplication::sendEvent(view_, &shown);
  if (reason != Qt::PopupFocusReason) emit editingFinished();
  Finish(false);
  QWidget::focusOutEvent(event);
}

// ---- The mouse, drops and the menu ------------------------------------------------------------

// The shown part covers the box, so a place on the box is the same place on it.
qsizetype TEdit::PositionAt(const QPoint& point) const {
  return shownStart_ + view_->cursorPositionAt(point);
}

void TEdit::mousePressEvent(QMouseEvent* event) { MousePress(event); }
void TEdit::mouseMoveEvent(QMouseEvent* event) { MouseMove(event); }
void TEdit::mouseReleaseEvent(QMouseEvent* event) { MouseRelease(event); }
void TEdit::mouseDoubleClickEvent(QMouseEvent* event) { MouseDoubleClick(event); }

void TEdit::MousePress(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  pressPos_ = point;
  if (event->button() == Qt::RightButton) return;
  if (QDateTime::currentMSecsSinceEpoch() < tripleClickUntil_ &&
      (point - tripleClickPos_).manhattanLength() <
          QGuiApplication::styleHints()->startDragDistance()) {
    selStart_ = 0;
    selEnd_ = text_.size();
    cursor_ = selEnd_;
    Finish(false);
    return;
  }
  MoveCursor(PositionAt(point), (event->modifiers() & Qt::ShiftModifier) != 0);
  Finish(false);
}

void TEdit::MouseMove(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
  if (threshold > 0 && point.y() > pressPos_.y() + threshold)
    MoveCursor(layoutDirection() == Qt::RightToLeft ? 0 : text_.size(), true);
  else if (threshold > 0 && point.y() + threshold < pressPos_.y())
    MoveCursor(layoutDirection() == Qt::RightToLeft ? text_.size() : 0, true);
  else
    MoveCursor(PositionAt(point), true);
  Finish(false);
}

void TEdit::MouseRelease(QMouseEvent* event) {
  if (!QGuiApplication::clipboard()->supportsSelection()) return;
  if (event->button() == Qt::LeftButton) {
    CopyTo(QClipboard::Selection);
  } else if (!readOnly_ && event->button() == Qt::MiddleButton) {
    selStart_ = selEnd_ = 0;
    PasteFrom(QClipboard::Selection);
    Finish(true);
  }
}

void TEdit::MouseDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SelectWordAt(PositionAt(event->position().toPoint()));
  tripleClickUntil_ = QDateTime::currentMSecsSinceEpoch() +
                      QGuiApplication::styleHints()->mouseDoubleClickInterval();
  tripleClickPos_ = event->position().toPoint();
  Finish(false);
}

void TEdit::DragMove(QDropEvent* event) {
  if (readOnly_ || !event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  MoveCursor(PositionAt(event->position().toPoint()), false);
  Finish(false);
}

void TEdit::Drop(QDropEvent* event) {
  const QString dropped = event->mimeData()->text();
  if (dropped.isNull() || readOnly_) {
    event->ignore();
    return;
  }
  const qsizetype at = PositionAt(event->position().toPoint());
  MoveCursor(at, false);
  event->acceptProposedAction();
  Insert(dropped);
  Finish(true);
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

QMenu* TEdit::createStandardContextMenu() {
  // The line edit's own menu: its entries, captions (Qt's translation), icons and rules.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const auto add = [this, menu](const QString& caption, const char* icon, bool enabled,
                                auto&& run) {
    QAction* action = menu->addAction(caption);
    action->setEnabled(enabled);
    SetActionIcon(action, QLatin1String(icon));
    connect(action, &QAction::triggered, this, run);
  };
  if (!readOnly_) {
    add(QLineEdit::tr("&Undo") + AccelKey(QKeySequence::Undo), "edit-undo", isUndoAvailable(),
        [this] { undo(); });
    add(QLineEdit::tr("&Redo") + AccelKey(QKeySequence::Redo), "edit-redo", isRedoAvailable(),
        [this] { redo(); });
    menu->addSeparator();
    add(QLineEdit::tr("Cu&t") + AccelKey(QKeySequence::Cut), "edit-cut", hasSelectedText(),
        [this] { cut(); });
  }
  add(QLineEdit::tr("&Copy") + AccelKey(QKeySequence::Copy), "edit-copy", hasSelectedText(),
      [this] { copy(); });
  if (!readOnly_) {
    add(QLineEdit::tr("&Paste") + AccelKey(QKeySequence::Paste), "edit-paste",
        !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add(QLineEdit::tr("Delete"), "edit-delete", !text_.isEmpty() && hasSelectedText(), [this] {
      DeleteSelected();
      Finish(true);
    });
  }
  if (!menu->isEmpty()) menu->addSeparator();
  const bool allSelected = selStart_ == 0 && selEnd_ == text_.size();
  add(QLineEdit::tr("Select All") + AccelKey(QKeySequence::SelectAll), "edit-select-all",
      !text_.isEmpty() && !allSelected, [this] { selectAll(); });
  return menu;
}

// ---- After each action -----------------------------------------------------------------------

void TEdit::Finish(bool edited) {
  if (textDirty_) {
    textDirty_ = false;
    ++generation_;
    if (edited) emit textEdited(text_);
    emit textChanged(text_);
  }
  if (selStart_ != lastSelStart_ || selEnd_ != lastSelEnd_) {
    lastSelStart_ = selStart_;
    lastSelEnd_ = selEnd_;
    emit selectionChanged();
  }
  UpdateView();
}

void TEdit::UpdateView() {
  const qsizetype size = text_.size();
  qsizetype start = shownStart_;
  const bool sameText = shownGeneration_ == generation_;
  const bool keep =
      sameText && start + shownLength_ <= size && (start == 0 || cursor_ - start >= kEdgeChars) &&
      (start + shownLength_ == size || start + shownLength_ - cursor_ >= kEdgeChars) &&
      cursor_ >= start && cursor_ <= start + shownLength_;
  qsizetype length = shownLength_;
  if (!keep) {
    if (size <= kShownChars) {
      start = 0;
    } else if (!(start + kShownChars <= size && (start == 0 || cursor_ - start >= kEdgeChars) &&
                 (start + kShownChars == size || start + kShownChars - cursor_ >= kEdgeChars))) {
      start = std::clamp(cursor_ - kShownChars / 2, qsizetype{0}, size - kShownChars);
    }
    qsizetype end = std::min(size, start + kShownChars);
    // Never part a character written as two UTF-16 units.
    if (start > 0 && text_[start].isLowSurrogate()) --start;
    if (end < size && text_[end].isLowSurrogate()) ++end;
    length = end - start;
  }
  if (!keep || start != shownStart_ || length != shownLength_) {
    shownStart_ = start;
    shownLength_ = length;
    shownGeneration_ = generation_;
    view_->setText(text_.mid(start, length));
  }
  // The selection's part that is shown, the caret where it is.
  const auto shown = [this](qsizetype position) {
    return static_cast<int>(std::clamp(position - shownStart_, qsizetype{0}, shownLength_));
  };
  const int caret = shown(cursor_);
  if (hasSelectedText()) {
    const int anchor = cursor_ == selStart_ ? shown(selEnd_) : shown(selStart_);
    view_->setSelection(anchor, caret - anchor);
  } else {
    view_->setCursorPosition(caret);
  }
}

}  // namespace velkid
