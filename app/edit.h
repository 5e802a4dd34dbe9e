// TEdit: a one-line box of the window that holds any text, however long, edits it as a
// QLineEdit does and stays quick to type in and to paint.
//
// Qt's line edit lays out and shapes its whole text on every change and every paint (a second
// and more for 10 MB). So the box is not itself a QLineEdit: it keeps the whole text, its caret,
// selection and undo history, and runs every editing action on them (keys, the mouse, the
// context menu, the clipboard and the primary selection, drops, undo and redo, by the line
// edit's own rules); a line edit inside it only shows at most kShownChars characters around the
// caret. No QLineEdit pointer can reach the box, so no caller can read a part for the whole:
// text() and the "text" property are always the whole text, the one START reads.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLineEdit;
class QMenu;
class QMimeData;

namespace velkid {

class TEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)

 public:
  // The longest text the shown line edit lays out: 4096 characters shape in about a millisecond.
  static constexpr qsizetype kShownChars = 4096;
  // The shown part moves once the caret comes this close to one of its ends.
  static constexpr qsizetype kEdgeChars = 512;

  explicit TEdit(QWidget* parent = nullptr);
  ~TEdit() override;

  QString text() const { return text_; }
  // The text, the caret at its end, nothing selected and no history, as QLineEdit::setText.
  void setText(const QString& text);
  void clear();

  qsizetype cursorPosition() const { return cursor_; }
  void setCursorPosition(qsizetype position);
  bool hasSelectedText() const { return selStart_ < selEnd_; }
  QString selectedText() const;
  qsizetype selectionStart() const { return hasSelectedText() ? selStart_ : -1; }
  void setSelection(qsizetype start, qsizetype length);
  void selectAll();
  void deselect();

  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  int maxLength() const { return maxLength_; }
  void setMaxLength(int length);
  bool isUndoAvailable() const { return !readOnly_ && undoState_ > 0; }
  bool isRedoAvailable() const {
    return !readOnly_ && undoState_ < static_cast<qsizetype>(history_.size());
  }

  // The actions of QLineEdit's slots of the same names.
  void undo();
  void redo();
  void cut();
  void copy() const;
  void paste();

  // The context menu's entries, with the box's state; the caller owns it.
  QMenu* createStandardContextMenu();

  // The part shown, for tests: where it starts in the text, what follows it, the line edit.
  qsizetype ShownStart() const { return shownStart_; }
  qsizetype HiddenAfter() const { return text_.size() - shownStart_ - shownLength_; }
  const QLineEdit* ShownPart() const;
  // Whether this text, put in the box at its present width, would be seen whole.
  bool ShowsWhole(const QString& text) const;

 signals:
  void textChanged(const QString& text);
  void textEdited(const QString& text);
  void selectionChanged();
  void returnPressed();
  void editingFinished();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class View;
  friend class View;

  // The line edit's undo history, one entry for a run of single-character steps of one kind:
  // undo and redo walk it and stop where the line edit's would.
  enum class Step {
    kSeparator,
    kInsert,
    kRemove,
    kDelete,
    kRemoveSelection,
    kDeleteSelection,
    kSetSelection
  };
  struct Entry {
    Step type;
    qsizetype pos;            // the first character's place (kSetSelection, kSeparator: the caret)
    QString chars;            // the characters inserted or removed, in the text's order
    qsizetype undoCaret = 0;  // the caret once the entry is undone
    qsizetype redoCaret = 0;  // the caret once it is redone
    qsizetype selStart = 0, selEnd = 0;  // the selection it restores (or sets once redone)
  };

  // The edits of the line edit's control, on the whole text.
  void AddEntry(Entry entry);
  void Separate() { separator_ = true; }
  void MoveCursor(qsizetype position, bool mark);
  void Insert(const QString& inserted);
  void InternalInsert(const QString& inserted);
  void RemoveSelectedText();
  void Backspace();
  void Delete();
  void DeleteSelected();  // the context menu's Delete
  void InternalDelete(bool wasBackspace);
  void InternalUndo();
  void InternalRedo();
  void CopyTo(int mode) const;  // a QClipboard::Mode
  void PasteFrom(int mode);
  void SelectWordAt(qsizetype position);
  qsizetype NextCharacter(qsizetype position) const;
  qsizetype PreviousCharacter(qsizetype position) const;
  qsizetype NextWord(qsizetype position) const;
  qsizetype PreviousWord(qsizetype position) const;
  bool HandleKey(QKeyEvent* event);  // false: a key the box does not take

  // The mouse and drops on the shown part, at a place of the shown part.
  qsizetype PositionAt(const QPoint& point) const;
  void MousePress(QMouseEvent* event);
  void MouseMove(QMouseEvent* event);
  void MouseRelease(QMouseEvent* event);
  void MouseDoubleClick(QMouseEvent* event);
  void DragMove(QDropEvent* event);
  void Drop(QDropEvent* event);

  // After every action: signals for what changed, and the shown part brought up to date.
  void Finish(bool edited);
  void UpdateView();

  View* view_;
  QString text_;
  qsizetype cursor_ = 0, selStart_ = 0, selEnd_ = 0;
  std::vector<Entry> history_;
  qsizetype undoState_ = 0;
  bool separator_ = false;
  bool readOnly_ = false;
  int maxLength_ = 32767;  // QLineEdit's default

  // What changed since the last Finish().
  bool textDirty_ = false;
  qsizetype lastSelStart_ = 0, lastSelEnd_ = 0;
  quint64 generation_ = 0;  // counts the text's changes
  bool edited_ = false;     // since the last editingFinished

  // The shown part: where it starts and how long it is, and the text's generation it was cut
  // from.
  qsizetype shownStart_ = 0, shownLength_ = 0;
  quint64 shownGeneration_ = ~quint64{0};

  // The mouse: where the left button went down, a double click's place and time for a triple.
  QPoint pressPos_;
  QPoint tripleClickPos_;
  qint64 tripleClickUntil_ = 0;
};

}  // namespace velkid
