// Pictures of the window's fit for review (velkid_window_shot OUT-DIR BAD DARK BRIGHT): the
// error box of a file that does not read, before and after Return (error-box.png,
// error-box-closed.png); a dark curve fitted with Jph held at 0 (dark-jph0.png); a bright cell
// in the view fitted to the data after START (bright-fitted-view.png); the comparison window
// after that START (comparison.png). With CELL SWEEP1 SWEEP2 LIGHT1 LIGHT2 after them
// (velkid_window_shot OUT-DIR BAD DARK BRIGHT CELL SWEEP1 SWEEP2 LIGHT1 LIGHT2): a 1 cm² cell in
// the fitted view with the result dialog and its residual plot (cell-residuals.png), the report it
// saves as JSON, shown as text (saved-report.png, the file saved-report.json), and the two sweeps
// fitted together with one set of parameters (joint-sweeps.png), and curves at two light levels
// with a Jph of each (joint-light.png). Whole screens, under a virtual X server; not installed.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/fit_dialog.h"
#include "app/fit_options_dialog.h"
#include "app/form1.h"
#include "app/printing_dialogs.h"
#include "model/arithmetic/fp_environment.h"

namespace {

// Error boxes really shown; the measured file is the one set last.
class ShownBoxes : public velkid::PrintingDialogs {
 public:
  QString file;
  std::function<void()> whileBoxOpen;
  void ShowError(QWidget* owner, const QString& caption, const QString& text) override {
    if (whileBoxOpen) QTimer::singleShot(0, whileBoxOpen);
    WindowDialogs::ShowError(owner, caption, text);
  }
  QString ChooseMeasuredFile(QWidget*, const QString&) override { return file; }
  QStringList files;
  QStringList ChooseMeasuredFiles(QWidget*, const QString&) override { return files; }
  // The Save As dialog answered with this name (none: the real dialog).
  QString saveAs;
  bool ExecuteSaveDialog(QWidget* owner, velkid::TSaveDialog& dialog) override {
    if (saveAs.isEmpty()) return WindowDialogs::ExecuteSaveDialog(owner, dialog);
    dialog.FileName = saveAs;
    return true;
  }
};

bool Save(const QDir& out, const char* name) {
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  const bool saved = screen.save(out.filePath(QString::fromLatin1(name)), "PNG");
  if (!saved) std::fprintf(stderr, "velkid_window_shot: cannot write %s\n", name);
  return saved;
}

QMessageBox* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box;
  return nullptr;
}

bool Fit(velkid::TForm1& form, ShownBoxes& dialogs, const char* file) {
  dialogs.file = QString::fromLocal8Bit(file);
  form.N4->trigger();
  return QTest::qWaitFor([&form] { return !form.FitRunning(); }, 60000);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 5 && argc != 10) {
    std::fprintf(
        stderr,
        "usage: velkid_window_shot OUT-DIR BAD DARK BRIGHT [CELL SWEEP1 SWEEP2 LIGHT1 LIGHT2]\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  velkid::InstallFpEnvironment();
  ShownBoxes dialogs;
  velkid::TForm1 form(dialogs);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  bool ok = true;

  // The failing file: the box alone after the progress dialog's delay, then Return closes it.
  bool closed = false;
  dialogs.whileBoxOpen = [&] {
    QTest::qWait(1200);
    ok = Save(out, "error-box.png") && ok;
    if (QMessageBox* box = OpenBox()) QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    QTest::qWait(300);
    closed = OpenBox() == nullptr;
    if (!closed) OpenBox()->done(0);
  };
  ok = Fit(form, dialogs, argv[2]) && ok;
  dialogs.whileBoxOpen = nullptr;
  QTest::qWait(300);
  ok = Save(out, "error-box-closed.png") && ok;
  std::fprintf(stderr, "the error box %s with Return\n", closed ? "closed" : "did not close");

  // The dark curve with Jph held at 0 (and Rsh, which this curve needs held as well).
  form.N5->trigger();
  velkid::FitOptionsDialog* options = form.FitOptionsWindow();
  options->HoldBoxes[0]->setChecked(true);
  options->HoldValues[0]->setText(QStringLiteral("0"));
  options->HoldBoxes[2]->setChecked(true);
  options->HoldValues[2]->setText(QStringLiteral("50000"));
  QTest::qWait(300);
  ok = Save(out, "fit-conditions.png") && ok;
  options->accept();
  ok = Fit(form, dialogs, argv[3]) && ok;
  QTest::qWait(500);
  ok = Save(out, "dark-jph0.png") && ok;

  // The bright cell, 1 cm², in the view fitted to the data, its model drawn by START.
  for (QCheckBox* hold : options->HoldBoxes) hold->setChecked(false);
  form.N5->trigger();
  for (QCheckBox* hold : form.FitOptionsWindow()->HoldBoxes) hold->setChecked(false);
  form.FitOptionsWindow()->accept();
  form.Edit1->setText(QStringLiteral("1"));
  ok = Fit(form, dialogs, argv[4]) && ok;
  QTest::qWait(300);
  ok = Save(out, "bright-fixed-axes.png") && ok;
  form.FitView1->setChecked(true);
  if (form.FitDialog() != nullptr) form.FitDialog()->ApplyButton->click();
  form.Button1->click();
  QTest::qWait(500);
  ok = Save(out, "bright-fitted-view.png") && ok;

  form.Comparison1->trigger();
  QTest::qWait(500);
  ok = Save(out, "comparison.png") && ok;
  if (argc == 10) {
    if (form.ComparisonWindow() != nullptr) form.ComparisonWindow()->hide();
    // The cell of 30 mA/cm² in the view fitted to its markers, the dialog with its residuals.
    ok = Fit(form, dialogs, argv[5]) && ok;
    if (form.FitDialog() != nullptr) form.FitDialog()->ApplyButton->click();
    form.Button1->click();
    QTest::qWait(500);
    ok = Save(out, "cell-residuals.png") && ok;
    // Its report as 結果を保存 writes it.
    dialogs.saveAs = out.filePath(QStringLiteral("saved-report.json"));
    if (form.FitDialog() != nullptr) form.FitDialog()->SaveButton->click();
    QFile saved(dialogs.saveAs);
    QPlainTextEdit viewer;
    viewer.setWindowTitle(dialogs.saveAs);
    if (saved.open(QIODevice::ReadOnly)) {
      const QStringList lines = QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n'));
      // The head of the report and the first residuals.
      const qsizetype residuals = lines.indexOf(QStringLiteral("  \"residuals\": ["));
      QStringList shown = lines.mid(0, 22);
      shown << QStringLiteral("  ...");
      if (residuals >= 0) shown << lines.mid(residuals - 2, 10);
      viewer.setPlainText(shown.join(QLatin1Char('\n')));
    }
    viewer.resize(1500, 900);
    viewer.show();
    QTest::qWait(500);
    ok = Save(out, "saved-report.png") && ok;
    viewer.hide();
    // Two sweeps of the cell fitted together: one set, then a Jph of each.
    dialogs.files = {QString::fromLocal8Bit(argv[6]), QString::fromLocal8Bit(argv[7])};
    form.JointSame1->trigger();
    ok = QTest::qWaitFor([&form] { return !form.FitRunning(); }, 60000) && ok;
    QTest::qWait(500);
    ok = Save(out, "joint-sweeps.png") && ok;
    dialogs.files = {QString::fromLocal8Bit(argv[8]), QString::fromLocal8Bit(argv[9])};
    form.JointLight1->trigger();
    ok = QTest::qWaitFor([&form] { return !form.FitRunning(); }, 60000) && ok;
    QTest::qWait(500);
    ok = Save(out, "joint-light.png") && ok;
  }
  return ok && closed ? 0 : 1;
}
