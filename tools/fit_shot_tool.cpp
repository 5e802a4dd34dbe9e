// Pictures of the window's fit (velkid_fit_shot <out-dir> FILE [--progress]): runs the window,
// opens FILE through ファイル > 測定データを開く, waits for the fit and writes data.png (the window
// with the measured markers), fit-dialog.png (フィッティング結果), then puts the fitted
// parameters into the fields, presses START and writes model.png (the model's curve over the
// data) and screen.png (the whole screen). With --progress (for a file that takes seconds to
// fit) it writes progress.png, the screen while the fit runs, and cancels the fit instead.
// Message boxes are not shown; their texts go to standard error.
// Used by scripts/fit-screenshots.sh under a virtual X server; not installed.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "app/fit_dialog.h"
#include "app/form1.h"
#include "app/printing_dialogs.h"
#include "model/arithmetic/fp_environment.h"

namespace {

bool Save(const QPixmap& picture, const QDir& out, const char* name) {
  const bool saved = picture.save(out.filePath(QString::fromLatin1(name)), "PNG");
  if (!saved) std::fprintf(stderr, "velkid_fit_shot: cannot write %s\n", name);
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const bool progress = argc == 4 && QString::fromLatin1(argv[3]) == QStringLiteral("--progress");
  if (argc != 3 && !progress) {
    std::fprintf(stderr, "usage: velkid_fit_shot <out-dir> FILE [--progress]\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  velkid::InstallFpEnvironment();
  velkid::PrintingDialogs dialogs(QString::fromLocal8Bit(argv[2]));
  velkid::TForm1 form1(dialogs);
  form1.show();
  if (!QTest::qWaitForWindowExposed(&form1)) return 1;
  form1.N4->trigger();
  if (progress) {
    QTest::qWait(1500);
    const bool ok = Save(form1.screen()->grabWindow(0), out, "progress.png");
    if (form1.FitProgress() != nullptr) form1.FitProgress()->findChild<QPushButton*>()->click();
    const bool ended = QTest::qWaitFor([&form1] { return !form1.FitRunning(); }, 60000);
    return ok && ended && form1.FitDialog() == nullptr ? 0 : 1;
  }
  if (!QTest::qWaitFor([&form1] { return !form1.FitRunning(); }, 60000)) return 1;
  velkid::FitResultDialog* dialog = form1.FitDialog();
  if (dialog == nullptr) return 1;  // the fit failed; its message went to standard error
  // Beside the window, within the screen: the window stays in view for screen.png.
  const QRect screen = form1.screen()->geometry();
  dialog->move(screen.right() - dialog->width() - 8, screen.bottom() - dialog->height() - 8);
  QTest::qWait(500);

  bool ok = Save(form1.grab(), out, "data.png");
  ok = Save(dialog->grab(), out, "fit-dialog.png") && ok;
  dialog->ApplyButton->click();
  form1.Button1->click();
  QTest::qWait(500);
  ok = Save(form1.grab(), out, "model.png") && ok;
  ok = Save(form1.screen()->grabWindow(0), out, "screen.png") && ok;
  return ok ? 0 : 1;
}
