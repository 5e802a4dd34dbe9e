// Pictures of the chart's views for review (velkid_chart_shot OUT-DIR DARK): a dark curve fitted
// with Jph (and Rsh) held, on the logarithmic current axis, before and after START draws the
// model through it (dark-log.png, dark-log-model.png); the default curve scrolled and zoomed,
// its labels inside the frame (scrolled-labels.png, zoomed-labels.png). Whole screens, under a
// virtual X server; not installed. Between them, the dialog 画像の大きさ filled in for a
// picture of 1200 x 900 pixels (picture-size-dialog.png) and that picture as the window saves
// it (picture-1200x900.png).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/edit.h"
#include "app/fit_dialog.h"
#include "app/fit_options_dialog.h"
#include "app/form1.h"
#include "app/picture_size_dialog.h"
#include "app/printing_dialogs.h"
#include "app/window_dialogs.h"
#include "chart/chart.h"
#include "model/arithmetic/fp_environment.h"

namespace {

// The whole screen as OUT-DIR/name.
bool SaveScreen(const QDir& out, const char* name) {
  const QString path = out.filePath(QString::fromLatin1(name));
  if (QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG")) return true;
  std::fprintf(stderr, "velkid_chart_shot: cannot write %s\n", qPrintable(path));
  return false;
}

// The save dialog answered with a file, the dialog 画像の大きさ really shown and filled in.
class PictureDialogs : public velkid::PrintingDialogs {
 public:
  using PrintingDialogs::PrintingDialogs;
  QString saveAs;     // the save dialog's answer (empty: Cancel)
  QString suggested;  // the name it was opened with
  std::function<void(velkid::PictureSizeDialog&)> whileSizeDialogOpen;

  bool ExecuteSaveDialog(QWidget*, velkid::TSaveDialog& dialog) override {
    suggested = dialog.FileName;
    if (saveAs.isEmpty()) return false;
    dialog.FileName = saveAs;
    return true;
  }
  bool ChoosePictureSettings(QWidget* owner, velkid::PictureSettings& settings,
                             bool drawing) override {
    velkid::PictureSizeDialog dialog(owner);
    dialog.Present(settings, drawing);
    QTimer::singleShot(300, &dialog, [&] {
      if (whileSizeDialogOpen) whileSizeDialogOpen(dialog);
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.Settings();
    return true;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: velkid_chart_shot OUT-DIR DARK\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  velkid::InstallFpEnvironment();
  PictureDialogs dialogs(QString::fromLocal8Bit(argv[2]));
  velkid::TForm1 form(dialogs);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  bool ok = true;

  // The dark curve: Jph held at 0, and Rsh, which this curve needs held as well.
  form.N5->trigger();
  velkid::FitOptionsDialog* options = form.FitOptionsWindow();
  options->HoldBoxes[0]->setChecked(true);
  options->HoldValues[0]->setText(QStringLiteral("0"));
  options->HoldBoxes[2]->setChecked(true);
  options->HoldValues[2]->setText(QStringLiteral("50000"));
  options->accept();
  form.N4->trigger();
  ok = QTest::qWaitFor([&form] { return !form.FitRunning(); }, 60000) && ok;
  form.LogCurrent1->setChecked(true);
  QTest::qWait(500);
  ok = SaveScreen(out, "dark-log.png") && ok;
  if (form.FitDialog() != nullptr) form.FitDialog()->ApplyButton->click();
  form.Button1->click();
  QTest::qWait(500);
  ok = SaveScreen(out, "dark-log-model.png") && ok;
  if (form.FitDialog() != nullptr) form.FitDialog()->hide();

  // That chart saved as a picture of 1200 x 900 pixels at 300 dpi, chosen in the dialog.
  dialogs.saveAs = out.filePath(QStringLiteral("picture-1200x900.png"));
  dialogs.whileSizeDialogOpen = [&](velkid::PictureSizeDialog& dialog) {
    dialog.WidthBox->setValue(1200);
    dialog.HeightBox->setValue(900);
    dialog.ScaleBox->setValue(1.0);
    dialog.DpiBox->setValue(300);
    QTest::qWait(300);
    ok = SaveScreen(out, "picture-size-dialog.png") && ok;
    dialog.accept();
  };
  form.N3->trigger();
  std::fprintf(stderr, "the save dialog suggested %s\n", qPrintable(dialogs.suggested));
  dialogs.saveAs.clear();

  // The default curve on the linear axes, scrolled up and left, then zoomed.
  form.LogCurrent1->setChecked(false);
  form.Button2->click();
  const char* defaults[] = {"0.5", "0.01", "10", "50000", "1e-13", "1", "300"};
  velkid::TEdit* fields[] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4,
                             form.Edit5, form.Edit6, form.Edit7};
  for (int i = 0; i < 7; ++i) fields[i]->setText(QString::fromLatin1(defaults[i]));
  form.Button1->click();
  const QRect plot = form.Chart1->PlotRectangle();
  form.Chart1->Drag(Qt::RightButton, plot.center(), plot.center() + QPoint(-60, -90));
  QTest::qWait(300);
  ok = SaveScreen(out, "scrolled-labels.png") && ok;
  form.Chart1->Drag(Qt::LeftButton, plot.topLeft() + QPoint(150, 40),
                    plot.topLeft() + QPoint(250, 200));
  form.Chart1->FinishZoomAnimation();
  QTest::qWait(300);
  ok = SaveScreen(out, "zoomed-labels.png") && ok;
  return ok ? 0 : 1;
}
