// Pictures of the exact comparison (velkid_exact_shot <out-dir> [S Jph Rs Rsh Jo n T]): runs the
// window offscreen, presses START with the parameters (the defaults if none), opens 解析 >
// 厳密解との比較, ticks the curve option and writes main.png and comparison.png. Message boxes
// are not shown; their texts go to standard error.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "app/exact_window.h"
#include "app/form1.h"
#include "app/printing_dialogs.h"
#include "model/fp_environment.h"

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2 && argc != 9) {
    std::fprintf(stderr, "usage: velkid_exact_shot <out-dir> [S Jph Rs Rsh Jo n T]\n");
    return 2;
  }
  velkid::InstallFpEnvironment();
  velkid::PrintingDialogs dialogs;
  velkid::TForm1 form1(dialogs);
  form1.show();
  if (argc == 9) {
    QLineEdit* edits[] = {form1.Edit1, form1.Edit2, form1.Edit3, form1.Edit4,
                          form1.Edit5, form1.Edit6, form1.Edit7};
    for (int i = 0; i < 7; ++i) edits[i]->setText(QString::fromLocal8Bit(argv[2 + i]));
  }
  form1.Button1->click();
  form1.Comparison1->trigger();
  velkid::ExactComparisonWindow* window = form1.ComparisonWindow();
  window->CurveOption->setChecked(true);
  QApplication::processEvents();

  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool ok = form1.grab().save(out.filePath(QStringLiteral("main.png")), "PNG");
  ok = window->grab().save(out.filePath(QStringLiteral("comparison.png")), "PNG") && ok;
  if (!ok) std::fprintf(stderr, "velkid_exact_shot: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
