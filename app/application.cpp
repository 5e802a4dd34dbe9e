#include "app/application.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/app_icon.h"
#include "app/form1.h"
#include "app/help.h"
#include "app/language.h"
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

void ShowErrorReport(const std::string& message) {
  Dialogs().ShowError(QApplication::activeWindow(), ApplicationTitle(),
                      QString::fromStdString(ErrorReportText(message)));
}

// The message of an escaped error in the window's language.
std::string WordedMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->WordedMessage();
  return Word(kMessagesContext, error.what());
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
      ShowErrorReport(WordedMessage(error));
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
    QString languageError;
    const std::optional<Language> language =
        StartLanguage(QCoreApplication::arguments(), &languageError);
    if (!language) {
      std::fprintf(stderr, "Velkid: %s\n", qPrintable(languageError));
      return 2;
    }
    SetLanguage(*language);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ApplicationIconImage())));

    TForm1 form1(Dialogs());
    TAboutBox aboutBox;
    form1.SetAboutBox(&aboutBox);
    form1.show();
    if (shown) shown(form1);
    QApplication::exec();
  } catch (const std::exception& error) {
    ShowErrorReport(WordedMessage(error));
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
