// velkid_screenshot: runs the application, presses START once the window is up, optionally opens
// the About box or the Save As dialog, then saves a picture of the whole screen and ends.
//
//   velkid_screenshot OUT.png [--about] [--save-as]
//
// Used by scripts/screenshot.sh under a virtual X server; not installed.
#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/form1.h"

int main(int argc, char* argv[]) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: velkid_screenshot OUT.png [--about] [--save-as]\n");
    return 2;
  }
  const QString picturePath = QString::fromLocal8Bit(argv[1]);
  bool about = false, saveAs = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--about") == 0) {
      about = true;
    } else if (std::strcmp(argv[i], "--save-as") == 0) {
      saveAs = true;
    } else {
      std::fprintf(stderr, "velkid_screenshot: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  int status = 0;
  velkid::RunApplication(argc, argv, [&](velkid::TForm1& form1) {
    QTimer::singleShot(200, &form1, [&form1] { form1.Button1->click(); });
    if (about) QTimer::singleShot(300, &form1, [&form1] { form1.About1->trigger(); });
    if (saveAs) QTimer::singleShot(400, &form1, [&form1] { form1.N2->trigger(); });
    QTimer::singleShot(1500, &form1, [&form1, picturePath, &status] {
      const QPixmap picture = form1.screen()->grabWindow(0);
      if (!picture.save(picturePath, "PNG")) {
        std::fprintf(stderr, "velkid_screenshot: cannot write %s\n", qPrintable(picturePath));
        status = 1;
      }
      QApplication::exit(0);
    });
  });
  return status;
}
