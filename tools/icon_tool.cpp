// Writes the application icon as a PNG: velkid_icon <file.png> [SIZE]. Without a size it is the
// 32 × 32 drawing itself (the window's icon app/velkid.png is made so); with one, the drawing
// enlarged pixel for pixel at whole multiples of 32 (64, 128, 256) and smoothly scaled at other
// sizes (16, 24, 48), for the desktop's icon theme.
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "app/app_icon.h"

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: velkid_icon <file.png> [SIZE]\n");
    return 2;
  }
  QImage icon = velkid::ApplicationIconImage();
  if (argc == 3) {
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 512) {
      std::fprintf(stderr, "velkid_icon: SIZE is 16 to 512 pixels\n");
      return 2;
    }
    const bool wholeMultiple = size % icon.width() == 0;
    icon = icon.scaled(size, size, Qt::IgnoreAspectRatio,
                       wholeMultiple ? Qt::FastTransformation : Qt::SmoothTransformation);
  }
  if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "velkid_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
