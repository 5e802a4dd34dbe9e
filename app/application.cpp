#include "app/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/app_icon.h"
#include "app/form1.h"
#include "app/help.h"
#include "app/measured_fit_job.h"
#include "app/window_dialogs.h"
#include "model/arithmetic/fp_environment.h"
#include "output/messages.h"

namespace velkid {
namespace {

WindowDialogs& Dialogs() {
  static WindowDialogs dialogs;
  return dialogs;
}

void ShowErrorReport(const char* message) {
  Dialogs().ShowError(QApplication::activeWindow(), ApplicationTitle(),
                      QString::fromStdString(ErrorReportText(message)));
}

// Qt's event dispatch is the message loop: an error escaping a handler is reported here and
// the loop goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      InstallFpEnvironment();
      ShowErrorReport(error.what());
      return false;
    }
  }
};

}  // namespace

int RunApplication(int& argc, char** argv, const std::function<void(TForm1&)>& shown) {
  // A file size limit (ulimit -f) must make Save As fail with the write-error report, not end
  // the application with SIGXFSZ and the user's listing with it.
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication application(argc, argv);
  try {
    InstallFpEnvironment();
    QGuiApplication::setDesktopFileName(QStringLiteral("velkid"));
    // Qt's own dialogs and boxes (file dialog, button texts) read Japanese like the rest.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QApplication::installTranslator(&qtTranslator);
    // Qt's own texts that follow the locale (the type names of files in the Save As dialog)
    // are Japanese like every other text.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ApplicationIconImage())));

    TForm1 form1(Dialogs());
    TAboutBox aboutBox;
    form1.SetAboutBox(&aboutBox);
    form1.show();
    if (shown) shown(form1);
    QApplication::exec();
  } catch (const std::exception& error) {
    ShowErrorReport(error.what());
  }
  // A cancelled fit may still be in the middle of a long step. It only computes and writes
  // nothing, so the process ends without waiting for it; the application's own teardown would
  // have its thread post to objects that are gone.
  if (MeasuredFitJob::AbandonedRunning() > 0) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace velkid
