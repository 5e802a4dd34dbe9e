// The dialogs of the picture tools: no box is shown, its text goes to standard error, and the
// file dialogs answer Cancel (or, for a measured curve, the file the tool was given).
#pragma once

#include <QString>
#include <cstdio>
#include <utility>

#include "app/window_dialogs.h"

namespace velkid {

class PrintingDialogs : public WindowDialogs {
 public:
  explicit PrintingDialogs(QString measuredFile = QString())
      : measuredFile_(std::move(measuredFile)) {}

  void ShowError(QWidget*, const QString&, const QString& text) override { Print("error", text); }
  void ShowMessage(QWidget*, const QString&, const QString& text) override {
    Print("message", text);
  }
  void ShowExpOverflow(QWidget*, const QString&, const QString& text) override {
    Print("exp", text);
  }
  bool ExecuteSaveDialog(QWidget*, TSaveDialog&) override { return false; }
  QString ChooseMeasuredFile(QWidget*, const QString&) override { return measuredFile_; }

 private:
  static void Print(const char* kind, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
  }
  QString measuredFile_;
};

}  // namespace velkid
