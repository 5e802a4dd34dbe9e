// Helpers of the window tests: a WindowDialogs that shows nothing (it records every box and
// answers the Save As dialog as the test told it to), and typing into a widget.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "app/window_dialogs.h"

namespace velkid::testing {

struct BoxRecord {
  QString kind;  // "error", "message" or "exp overflow"
  QString caption;
  QString text;
};

// What the Save As dialog was opened with.
struct SaveDialogRecord {
  QString fileName;
  int filterIndex;
  QString defaultExt;
};

class RecordingDialogs : public WindowDialogs {
 public:
  QList<BoxRecord> boxes;
  QList<SaveDialogRecord> saveDialogs;
  // The answer to the next Save As dialogs: a file name, or no value for Cancel.
  std::optional<QString> saveAnswer;
  // The answer to the next Open dialogs of a measured curve (empty: Cancel), and the last file
  // each of them started from.
  QString measuredAnswer;
  QList<QString> measuredDialogs;
  // The answer to the next multi-select Open dialogs (empty: Cancel).
  QStringList measuredFilesAnswer;
  // Called while a box is "open" (after it was recorded).
  std::function<void()> whileBoxOpen;

  void ShowError(QWidget*, const QString& caption, const QString& text) override {
    Record("error", caption, text);
  }
  void ShowMessage(QWidget*, const QString& caption, const QString& text) override {
    Record("message", caption, text);
  }
  void ShowExpOverflow(QWidget*, const QString& caption, const QString& text) override {
    Record("exp overflow", caption, text);
  }
  bool ExecuteSaveDialog(QWidget*, TSaveDialog& dialog) override {
    saveDialogs.append({dialog.FileName, dialog.FilterIndex, dialog.DefaultExt});
    if (!saveAnswer) return false;
    dialog.FileName = *saveAnswer;
    return true;
  }
  // What the dialog 画像の大きさ was opened with (and whether for a drawing), and its answer:
  // the settings chosen, no value to accept what it shows, or Cancel.
  QList<PictureSettings> pictureDialogs;
  QList<bool> pictureDialogsForDrawing;
  std::optional<PictureSettings> pictureAnswer;
  bool pictureCancel = false;
  bool ChoosePictureSettings(QWidget*, PictureSettings& settings, bool drawing) override {
    pictureDialogs.append(settings);
    pictureDialogsForDrawing.append(drawing);
    if (pictureCancel) return false;
    if (pictureAnswer) settings = *pictureAnswer;
    return true;
  }
  QString ChooseMeasuredFile(QWidget*, const QString& lastFile) override {
    measuredDialogs.append(lastFile);
    return measuredAnswer;
  }
  QStringList ChooseMeasuredFiles(QWidget*, const QString& lastFile) override {
    measuredDialogs.append(lastFile);
    return measuredFilesAnswer;
  }

 private:
  void Record(const char* kind, const QString& caption, const QString& text) {
    boxes.append({QString::fromLatin1(kind), caption, text});
    if (whileBoxOpen) whileBoxOpen();
  }
};

// The offscreen platform warns that it cannot raise windows or pass size hints on; the warnings
// say nothing about the windows under test.
inline void SilenceOffscreenPluginWarnings() {
  static QtMessageHandler previous = nullptr;
  previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                       const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
      return;
    if (previous != nullptr) previous(type, context, message);
  });
}

// Points the window's settings (QSettings) at a folder of the test's own, never the user's.
inline bool UseOwnSettings(const QTemporaryDir& folder) {
  if (!folder.isValid()) return false;
  qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
  return true;
}

// Writes a file of the folder; its path, or an empty text when it cannot be written.
inline QString WriteFile(const QTemporaryDir& folder, const QString& name, const QByteArray& text) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return QString();
  return path;
}

// Types into a widget; "\n" stands for Enter and "\v" for Shift+Enter.
inline void Type(QWidget* widget, const QString& keys) {
  for (QChar key : keys) {
    if (key == QLatin1Char('\n'))
      QTest::keyClick(widget, Qt::Key_Return);
    else if (key == QLatin1Char('\v'))
      QTest::keyClick(widget, Qt::Key_Return, Qt::ShiftModifier);
    else
      QTest::keyClicks(widget, QString(key));
  }
}

}  // namespace velkid::testing
