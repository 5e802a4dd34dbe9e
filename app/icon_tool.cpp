// Writes the application icon as a PNG (velkid_icon <file.png>); the installed icon
// app/velkid.png is made with it.
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velkid_icon <file.png>\n");
    return 2;
  }
  if (!velkid::ApplicationIconImage().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "velkid_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
