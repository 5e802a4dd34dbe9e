// TEdit: a one-line box of the window that holds any text, however long, and stays quick to
// type in and to paint. Qt's line edit lays out and shapes its whole text on every change and
// every paint (a second and more for 10 MB); so of a text longer than kShownChars the line edit
// is given only a part of kShownChars around the caret, the rest is kept aside, and the part
// moves with the caret. text() is always the whole text, the one START reads.
//
// Keys that reach beyond the shown part act on the whole text: Home and End (with Shift they
// select to the start or the end), Select All, and on a selection that reaches into a hidden part
// Copy, Cut, Paste, Delete, Backspace and typing; so does the box's context menu. Paste and a
// drop put a long text into the text kept aside instead of the line edit. Undo takes back the
// line edit's own edits since the shown part last moved, then the last of those on the whole text.
#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

namespace velkid {

class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  // The longest text the line edit lays out whole: 4096 characters shape in about a millisecond.
  static constexpr qsizetype kShownChars = 4096;
  // The shown part moves once the caret comes this close to a hidden part, or once typing has
  // made it this much longer than kShownChars.
  static constexpr qsizetype kEdgeChars = 512;

  explicit TEdit(QWidget* parent = nullptr);

  // The whole text, and setting it (the caret goes to its end). They hide QLineEdit's own,
  // which are the shown part only: reach the box through a TEdit pointer.
  QString text() const;
  void setText(const QString& text);

  // The caret's position in the whole text.
  qsizetype CaretPosition() const;
  // The whole text's selected part.
  QString SelectedWholeText() const;
  // Where the shown part starts in the whole text, and the text kept aside after it.
  qsizetype ShownStart() const { return before_.size(); }
  qsizetype HiddenAfter() const { return after_.size(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class Command { kCopy, kCut, kPaste, kDelete, kSelectAll, kUndo };
  // A whole text with its caret and anchor, as before an edit of the whole text.
  struct WholeState {
    QString text;
    qsizetype caret, anchor;
  };

  bool HasHiddenText() const { return !before_.isEmpty() || !after_.isEmpty(); }
  // The selection's anchor in the whole text (the caret when nothing is selected).
  qsizetype Anchor() const;
  // Shows the part of `whole` around `caret`, with the text from `anchor` to the caret selected.
  void Reveal(const QString& whole, qsizetype caret, qsizetype anchor);
  // After the line edit changed its text or moved its caret: moves the shown part when the
  // caret nears a hidden part or the shown part has grown too long.
  void FollowCaret();
  // Whether a command concerns a hidden part, where the line edit's own would act on the shown
  // part only; and running it on the whole text.
  bool ActsOnWholeText(Command command) const;
  void RunOnWholeText(Command command);
  // Replaces the whole text's characters from `from` to `to` by `inserted`, the caret after it,
  // or the selection.
  void Replace(qsizetype from, qsizetype to, const QString& inserted);
  void ReplaceSelection(const QString& inserted);

  QString before_, after_;              // the text kept aside, before and after the shown part
  std::optional<qsizetype> farAnchor_;  // a selection's anchor in a hidden part
  std::optional<WholeState> undo_;      // before the last edit of the whole text
  bool revealing_ = false;
};

}  // namespace velkid
