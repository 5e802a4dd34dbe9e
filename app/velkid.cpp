// Velkid: start-up of the window application. Creates the main window and the hidden About box,
// runs the message loop and returns 0. An error that escapes a command is shown in the error
// report and the application goes on; one that escapes start-up or the loop ends it.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <exception>

#include "app/app_icon.h"
#include "app/form1.h"
#include "app/help.h"
#include "app/window_dialogs.h"
#include "model/error.h"
#include "model/fp_environment.h"

namespace {

velkid::WindowDialogs& Dialogs() {
  static velkid::WindowDialogs dialogs;
  return dialogs;
}

void ShowErrorReport(const char* message) {
  Dialogs().ShowError(QApplication::activeWindow(), velkid::ApplicationTitle(),
                      QString::fromStdString(velkid::ErrorReportText(message)));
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
      velkid::InstallFpEnvironment();
      ShowErrorReport(error.what());
      return false;
    }
  }
};

// Hooks for unattended runs (the screenshot script): VELKID_AUTOSTART=1 presses START once the
// window is up; VELKID_ABOUT=1 opens the About box, VELKID_SAVEAS=1 the Save As dialog;
// VELKID_SCREENSHOT=<file.png> then saves a picture of the whole screen and ends the application.
void InstallUnattendedHooks(velkid::TForm1& form1) {
  const bool autostart = qEnvironmentVariableIntValue("VELKID_AUTOSTART") == 1;
  const bool about = qEnvironmentVariableIntValue("VELKID_ABOUT") == 1;
  const bool saveAs = qEnvironmentVariableIntValue("VELKID_SAVEAS") == 1;
  const QString screenshot = qEnvironmentVariable("VELKID_SCREENSHOT");
  if (autostart) QTimer::singleShot(200, &form1, [&form1] { form1.Button1->click(); });
  if (about) QTimer::singleShot(300, &form1, [&form1] { form1.About1->trigger(); });
  if (saveAs) QTimer::singleShot(400, &form1, [&form1] { form1.N2->trigger(); });
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(1500, &form1, [&form1, screenshot] {
      QScreen* screen = form1.screen();
      const QPixmap picture = screen->grabWindow(0);
      if (!picture.save(screenshot, "PNG")) qWarning("cannot write %s", qPrintable(screenshot));
      QApplication::exit(0);
    });
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // A file size limit (ulimit -f) must make Save As fail with the write-error report, not end
  // the application with SIGXFSZ and the user's listing with it.
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication application(argc, argv);
  try {
    velkid::InstallFpEnvironment();
    QGuiApplication::setDesktopFileName(QStringLiteral("velkid"));
    // Qt's own dialogs and boxes (file dialog, button texts) read Japanese like the rest.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QApplication::installTranslator(&qtTranslator);
    // Qt's own texts that follow the locale (the type names of files in the Save As dialog)
    // are Japanese like every other text.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(velkid::ApplicationIconImage())));

    velkid::TForm1 form1(Dialogs());
    velkid::TAboutBox aboutBox;
    form1.SetAboutBox(&aboutBox);
    form1.show();
    InstallUnattendedHooks(form1);
    QApplication::exec();
  } catch (const std::exception& error) {
    ShowErrorReport(error.what());
  }
  return 0;
}
