// Every box and dialog the main window opens goes through WindowDialogs, so that the modal ones
// can be replaced (the window tests answer them with a recorder instead of a person).
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "output/picture_settings.h"

class QFileDialog;
class QWidget;

namespace velkid {

// The application title: the executable's file name up to its first ".", every character after
// the first in lower case ("VELKID.EXE" -> "Velkid").
QString ApplicationTitle(const QString& executableFileName);
// The title of the running program, and its executable's file name ("Velkid").
QString ApplicationTitle();
QString ExecutableFileName();

// The settings of the Save As dialog and what it keeps between uses: the full name chosen last
// and the file-type entry chosen last (1-based, as the filter lists them).
class TSaveDialog : public QObject {
  Q_OBJECT
 public:
  explicit TSaveDialog(QObject* parent = nullptr);

  // File-type entries as "label|patterns|label|patterns", patterns separated by ";".
  QString Filter;
  int FilterIndex = 1;
  // Extension given to a name typed without one (without the dot).
  QString DefaultExt;
  // Initial name; after an accepted dialog the full name chosen.
  QString FileName;
};

// The name filters QFileDialog takes for a "label|patterns|..." filter text. Each entry becomes
// "label (p1 p2 ...)": QFileDialog reads the patterns from the last parentheses, separated by
// blanks, and, with HideNameFilterDetails, shows only the label ("ソースファイル(*.cpp;*.c;*.h)").
QStringList QtNameFilters(const QString& filter);

// The Save As dialog configured from its settings (not shown yet): Qt's own widget dialog,
// save mode, overwrite confirmation, the entry FilterIndex selected, FileName preselected.
std::unique_ptr<QFileDialog> CreateSaveFileDialog(QWidget* owner, const TSaveDialog& settings);

// The Open dialog of a measured curve (not shown yet): Qt's own widget dialog, an existing file,
// the entries 測定データ (*.csv *.tsv *.txt *.dat) and すべてのファイル (*).
std::unique_ptr<QFileDialog> CreateMeasuredFileDialog(QWidget* owner, const QString& lastFile);

// What a message box shows of a text: the text itself, or, beyond kBoxTextLimit characters, its
// beginning and its end around "…" (kBoxTextLimit characters in all). A box laid out around a
// huge text (a parameter text of a megabyte quoted in an error) would take the window minutes;
// the error itself keeps the whole text.
inline constexpr qsizetype kBoxTextLimit = 1001;
QString BoxText(const QString& text);

// Where the Save As dialog goes: horizontally centred on the screen, its top a third of the way
// down the space the dialog leaves free.
QPoint SaveDialogPosition(const QRect& screen, const QSize& dialog);

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;

  // The error report: the error icon, an OK button.
  virtual void ShowError(QWidget* owner, const QString& caption, const QString& text);
  // The program's own message: no icon, an OK button, centred on the screen.
  virtual void ShowMessage(QWidget* owner, const QString& caption, const QString& text);
  // The run time's exp overflow report.
  virtual void ShowExpOverflow(QWidget* owner, const QString& caption, const QString& text);
  // Shows the Save As dialog modally. True when the user chose a name: then dialog.FileName
  // holds it (a full path) and dialog.FilterIndex the entry chosen; false leaves both unchanged.
  virtual bool ExecuteSaveDialog(QWidget* owner, TSaveDialog& dialog);
  // Shows the dialog 画像の大きさ (picture_size_dialog.h) modally with the settings, for a
  // drawing (SVG) or a picture of pixels. True when accepted: then settings holds the choice.
  virtual bool ChoosePictureSettings(QWidget* owner, PictureSettings& settings, bool drawing);
  // Shows the Open dialog of ファイル > 測定データを開く modally, starting in the folder of
  // lastFile (if any). The chosen file's full path, or an empty text for Cancel.
  virtual QString ChooseMeasuredFile(QWidget* owner, const QString& lastFile);
  // The same dialog choosing one file or more (複数の測定データを同時にフィット): their full
  // paths in the order chosen, or none for Cancel.
  virtual QStringList ChooseMeasuredFiles(QWidget* owner, const QString& lastFile);
};

}  // namespace velkid
