// Pictures of the exact comparison. Two forms:
//   velkid_exact_shot <out-dir> [S Jph Rs Rsh Jo n T]
// presses START with the parameters (the defaults if none), opens 解析 > 厳密解との比較, ticks
// the curve option and writes main.png and comparison.png;
//   velkid_exact_shot <out-dir> STEP...
// runs the steps in order: start (START with the texts in the boxes), start=S,Jph,Rs,Rsh,Jo,n,T
// (the seven texts, then START), clear (CLEAR), open (the menu command), curve (tick the option),
// shot=NAME (NAME.png of the comparison window), main=NAME (NAME.png of the main window),
// language=ja|en (switch every window to the language) and screen=NAME (NAME.png of the whole
// screen, where the platform has one, e.g. under xvfb-run with QT_QPA_PLATFORM=xcb). Runs offscreen
// unless QT_QPA_PLATFORM says otherwise. Message boxes are not shown; their texts go to standard
// error.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <cstdio>

#include "app/exact_window.h"
#include "app/form1.h"
#include "app/language.h"
#include "app/printing_dialogs.h"
#include "model/arithmetic/fp_environment.h"

namespace {

void SetParameters(velkid::TForm1& form1, const QStringList& texts) {
  velkid::TEdit* edits[] = {form1.Edit1, form1.Edit2, form1.Edit3, form1.Edit4,
                            form1.Edit5, form1.Edit6, form1.Edit7};
  for (int i = 0; i < 7 && i < texts.size(); ++i) edits[i]->setText(texts[i]);
}

// Lets the window system draw what the steps changed.
void Settle() {
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QThread::msleep(20);
  }
}

bool Save(const QPixmap& picture, const QDir& out, const QString& name) {
  const bool ok = picture.save(out.filePath(name + QStringLiteral(".png")), "PNG");
  if (!ok) std::fprintf(stderr, "velkid_exact_shot: cannot write %s.png\n", qPrintable(name));
  return ok;
}

bool RunStep(velkid::TForm1& form1, const QString& step, const QDir& out) {
  const QString word = step.section(QLatin1Char('='), 0, 0);
  const QString value = step.section(QLatin1Char('='), 1);
  if (word == QLatin1String("start")) {
    if (!value.isEmpty()) SetParameters(form1, value.split(QLatin1Char(',')));
    form1.Button1->click();
  } else if (word == QLatin1String("clear")) {
    form1.Button2->click();
  } else if (word == QLatin1String("open")) {
    form1.Comparison1->trigger();
  } else if (word == QLatin1String("curve") && form1.ComparisonWindow() != nullptr) {
    form1.ComparisonWindow()->CurveOption->setChecked(true);
  } else if (word == QLatin1String("shot") && form1.ComparisonWindow() != nullptr) {
    Settle();
    return Save(form1.ComparisonWindow()->grab(), out, value);
  } else if (word == QLatin1String("main")) {
    Settle();
    return Save(form1.grab(), out, value);
  } else if (const auto language = velkid::LanguageNamed(value);
             word == QLatin1String("language") && language) {
    velkid::SetLanguage(*language);
  } else if (word == QLatin1String("screen")) {
    Settle();
    return Save(QGuiApplication::primaryScreen()->grabWindow(0), out, value);
  } else {
    std::fprintf(stderr, "velkid_exact_shot: unknown step %s\n", qPrintable(step));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: velkid_exact_shot <out-dir> [S Jph Rs Rsh Jo n T]\n"
                 "       velkid_exact_shot <out-dir> STEP... (start[=S,..,T] clear open curve "
                 "shot=NAME main=NAME language=ja|en screen=NAME)\n");
    return 2;
  }
  QStringList steps;
  for (int i = 2; i < argc; ++i) steps << QString::fromLocal8Bit(argv[i]);
  static const QStringList kStepWords = {"start", "clear", "open",     "curve",
                                         "shot",  "main",  "language", "screen"};
  const bool stepForm =
      !steps.isEmpty() && kStepWords.contains(steps[0].section(QLatin1Char('='), 0, 0));
  if (!stepForm) {
    QString parameters;
    if (!steps.isEmpty()) parameters = QStringLiteral("=") + steps.join(QLatin1Char(','));
    steps = QStringList{QStringLiteral("start") + parameters, QStringLiteral("open"),
                        QStringLiteral("curve"), QStringLiteral("main=main"),
                        QStringLiteral("shot=comparison")};
  }
  velkid::InstallFpEnvironment();
  velkid::PrintingDialogs dialogs;
  velkid::TForm1 form1(dialogs);
  form1.show();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool ok = true;
  for (const QString& step : steps) ok = RunStep(form1, step, out) && ok;
  return ok ? 0 : 1;
}
