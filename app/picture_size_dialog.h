// The dialog 画像の大きさ that ファイル > グラフを画像で保存 opens after the file name: the chart's
// width and height in its own pixels (the texts keep their size, as with velkid-cli --size), the
// scale of the picture's pixels to those, and the resolution the file records; the picture's
// own size is shown as the values change, and OK is off while it is too large. The last
// settings accepted are kept for the next start (QSettings).
#pragma once

#include <QDialog>

#include "output/picture_settings.h"

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace velkid {

class PictureSizeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PictureSizeDialog(QWidget* parent = nullptr);

  // Shows the settings; for a drawing (SVG) only the size counts, the scale and the resolution
  // are off (and Settings() hands them back as shown).
  void Present(const PictureSettings& settings, bool drawing);
  PictureSettings Settings() const;

  QSpinBox* WidthBox = nullptr;
  QSpinBox* HeightBox = nullptr;
  QDoubleSpinBox* ScaleBox = nullptr;
  QSpinBox* DpiBox = nullptr;
  QLabel* PixelsLabel = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();
  void ShowPixels();

  QLabel* WidthLabel = nullptr;
  QLabel* HeightLabel = nullptr;
  QLabel* ScaleLabel = nullptr;
  QLabel* DpiLabel = nullptr;
  bool drawing_ = false;
};

// The settings last accepted, fitted into their ranges (PictureSettings read by hand-edited
// settings files too), or `fallback` when none were kept; and keeping new ones.
PictureSettings SavedPictureSettings(const PictureSettings& fallback);
void SavePictureSettings(const PictureSettings& settings);

}  // namespace velkid
