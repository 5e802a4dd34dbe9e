// velkid_startup: starts the application as velkid does and ends as soon as the main window is
// up, so that timing the whole process times the window's start-up (scripts/startup-time.sh).
// Not installed.
#include <QCoreApplication>
#include <QTimer>

#include "app/application.h"
#include "app/form1.h"

int main(int argc, char* argv[]) {
  return velkid::RunApplication(argc, argv, [](velkid::TForm1& form1) {
    // Runs once the events of showing the window (its first paint among them) are handled.
    QTimer::singleShot(0, &form1, [] { QCoreApplication::quit(); });
  });
}
