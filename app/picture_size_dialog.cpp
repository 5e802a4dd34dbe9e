/*
 * Lets the user choose a picture's width, height, scale and resolution, and keeps the last choice
 * in the user's settings. Present loads the boxes, each change of a box runs ShowPixels, and
 * Settings reads the boxes back. ShowPixels is the one place that decides whether OK can be
 * pressed, because values that are each within range can still multiply to a picture that is too
 * large. Loading and saving are free functions that the dialog does not call itself.
 */
#include "app/picture_size_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velkid {

namespace {

// Inside the dialog's methods the name Settings means the member that reads the boxes; this
// function serves the free functions at the end. It opens the same store as the language setting,
// so the keys of both must stay distinct.
QSettings Settings() { return QSettings(QStringLiteral("Velkid"), QStringLiteral("Velkid")); }

constexpr char kWidthKey[] = "picture/width";
constexpr char kHeightKey[] = "picture/height";
constexpr char kScaleKey[] = "picture/scale";
constexpr char kDpiKey[] = "picture/dpi";

}  // namespace

PictureSizeDialog::PictureSizeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PictureSizeDialog"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The form has no parent until this call hands it to the outer layout.
  layout->addLayout(form);
  const auto sideBox = [this](const char* name) {
    auto* box = new QSpinBox(this);
    box->setObjectName(QLatin1String(name));
    box->setRange(kMinPictureSide, kMaxPictureSide);
    return box;
  };
  WidthBox = sideBox("WidthBox");
  HeightBox = sideBox("HeightBox");
  ScaleBox = new QDoubleSpinBox(this);
  ScaleBox->setObjectName(QStringLiteral("ScaleBox"));
  ScaleBox->setRange(kMinPictureScale, kMaxPictureScale);
  ScaleBox->setDecimals(2);
  ScaleBox->setSingleStep(0.5);
  DpiBox = new QSpinBox(this);
  DpiBox->setObjectName(QStringLiteral("DpiBox"));
  DpiBox->setRange(kMinPictureDpi, kMaxPictureDpi);
  WidthLabel = new QLabel(this);
  HeightLabel = new QLabel(this);
  ScaleLabel = new QLabel(this);
  DpiLabel = new QLabel(this);
  form->addRow(WidthLabel, WidthBox);
  form->addRow(HeightLabel, HeightBox);
  form->addRow(ScaleLabel, ScaleBox);
  form->addRow(DpiLabel, DpiBox);
  PixelsLabel = new QLabel(this);
  PixelsLabel->setObjectName(QStringLiteral("PixelsLabel"));
  PixelsLabel->setWordWrap(true);
  layout->addWidget(PixelsLabel);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(Buttons);
  // Connected only after the boxes have their ranges and the label and buttons exist, since
  // setting a range can already change a value.
  for (QSpinBox* box : {WidthBox, HeightBox, DpiBox})
    connect(box, &QSpinBox::valueChanged, this, [this] { ShowPixels(); });
  connect(ScaleBox, &QDoubleSpinBox::valueChanged, this, [this] { ShowPixels(); });
  // Comes last because it touches the labels, the buttons and the pixel line, all of which must
  // exist.
  Retranslate();
}

void PictureSizeDialog::Retranslate() {
  setWindowTitle(tr("画像の大きさ"));
  WidthLabel->setText(tr("幅 (ピクセル):"));
  HeightLabel->setText(tr("高さ (ピクセル):"));
  ScaleLabel->setText(tr("拡大率:"));
  DpiLabel->setText(tr("解像度 (dpi):"));
  Buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
  // Wide enough for the largest picture's line on one line; the line that says it is too large
  // wraps.
  PixelsLabel->setMinimumWidth(
      PixelsLabel->fontMetrics().horizontalAdvance(tr("画像: %1 × %2 ピクセル、%3 dpi")
                                                       .arg(kMaxPictureSide)
                                                       .arg(kMaxPictureSide)
                                                       .arg(kMaxPictureDpi)));
  // The pixel line mixes words with current numbers, so it is built again rather than just
  // translated.
  ShowPixels();
}

void PictureSizeDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange && Buttons != nullptr) Retranslate();
  QDialog::changeEvent(event);
}

// Fills the boxes but does not show the dialog; that is left to the caller.
void PictureSizeDialog::Present(const PictureSettings& settings, bool drawing) {
  // Set before the boxes, because each setValue that changes a value runs ShowPixels, which reads
  // it.
  drawing_ = drawing;
  const PictureSettings shown = FittedPictureSettings(settings);
  WidthBox->setValue(shown.width);
  HeightBox->setValue(shown.height);
  ScaleBox->setValue(shown.scale);
  DpiBox->setValue(shown.dpi);
  // A drawing uses neither value. The boxes are only disabled, so they keep their numbers and
  // Settings still returns them.
  ScaleBox->setEnabled(!drawing);
  DpiBox->setEnabled(!drawing);
  // Needed although the boxes are connected: when the values equal those already shown, no box
  // signals a change, yet the switch between picture and drawing still has to reach the line and
  // the OK button.
  ShowPixels();
}

PictureSettings PictureSizeDialog::Settings() const {
  return PictureSettings{WidthBox->value(), HeightBox->value(), ScaleBox->value(), DpiBox->value()};
}

void PictureSizeDialog::ShowPixels() {
  if (Buttons == nullptr) return;  // still being made
  PictureSettings settings = Settings();
  // Changes only the local copy. Without it a scale of 3 kept from an earlier picture could
  // disable OK for a drawing that ignores the scale.
  if (drawing_) settings.scale = 1.0;  // a drawing has no pixels of its own
  const bool fits = PictureSettingsFit(settings);
  // Computed even when the picture does not fit, as the refusal shows the size it would have had.
  const PicturePixels pixels = PicturePixelsOf(settings);
  if (drawing_)
    PixelsLabel->setText(tr("SVG の図: %1 × %2 (拡大率と解像度は使いません)")
                             .arg(settings.width)
                             .arg(settings.height));
  else if (fits)
    PixelsLabel->setText(tr("画像: %1 × %2 ピクセル、%3 dpi")
                             .arg(pixels.width)
                             .arg(pixels.height)
                             .arg(settings.dpi));
  else
    PixelsLabel->setText(tr("画像: %1 × %2 ピクセル。大きすぎます (各辺 %3 ピクセルまで)")
                             .arg(pixels.width)
                             .arg(pixels.height)
                             .arg(kMaxPictureSide));
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(fits);
}

PictureSettings SavedPictureSettings(const PictureSettings& fallback) {
  const QSettings settings = Settings();
  // The width key stands for the whole set: without it the fallback is returned as given. With it,
  // any other missing key takes its own fallback value.
  if (!settings.contains(QLatin1String(kWidthKey))) return fallback;
  PictureSettings saved;
  saved.width = settings.value(QLatin1String(kWidthKey), fallback.width).toInt();
  saved.height = settings.value(QLatin1String(kHeightKey), fallback.height).toInt();
  saved.scale = settings.value(QLatin1String(kScaleKey), fallback.scale).toDouble();
  saved.dpi = settings.value(QLatin1String(kDpiKey), fallback.dpi).toInt();
  // The store can hold anything, and a text that is not a number reads as 0, so the values pass
  // through the fitting before use.
  return FittedPictureSettings(saved);
}

// Writes the values as given, without fitting them; the reading side does that.
void SavePictureSettings(const PictureSettings& settings) {
  QSettings kept = Settings();
  kept.setValue(QLatin1String(kWidthKey), settings.width);
  kept.setValue(QLatin1String(kHeightKey), settings.height);
  kept.setValue(QLatin1String(kScaleKey), settings.scale);
  kept.setValue(QLatin1String(kDpiKey), settings.dpi);
}

}  // namespace velkid
