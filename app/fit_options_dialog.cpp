/*
 * Lets the user hold fitted parameters at typed values and choose the current's sign convention.
 * The constructor builds the controls without wording, and Retranslate supplies the texts there,
 * at a language change and at each Present. Present copies a set of options into the controls;
 * accept reads them back and replaces options_ only when every held value can be read. Cancelling
 * therefore leaves options_ as Present last set it.
 */
#include "app/fit_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/japanese_fonts.h"
#include "output/parameter_units.h"
#include "session/measured_fit.h"
#include "session/single_diode_fit.h"

namespace velkid {

FitOptionsDialog::FitOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FitOptions"));
  setFont(WindowFont());
  auto* layout = new QVBoxLayout(this);
  HoldHeading = new QLabel(this);
  layout->addWidget(HoldHeading);
  auto* grid = new QGridLayout;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const int row = static_cast<int>(k);
    HoldBoxes[k] = new QCheckBox(this);
    HoldBoxes[k]->setObjectName(QStringLiteral("Hold%1").arg(QLatin1String(kFitParameterNames[k])));
    HoldValues[k] = new QLineEdit(this);
    HoldValues[k]->setObjectName(
        QStringLiteral("HoldValue%1").arg(QLatin1String(kFitParameterNames[k])));
    HoldValues[k]->setEnabled(false);
    // Ticking the box opens its value field and unticking closes it, but the text typed stays.
    connect(HoldBoxes[k], &QCheckBox::toggled, HoldValues[k], &QLineEdit::setEnabled);
    const QString unit = QString::fromUtf8(FitUnitOf(k).unit);
    grid->addWidget(HoldBoxes[k], row, 0);
    grid->addWidget(HoldValues[k], row, 1);
    grid->addWidget(new QLabel(unit, this), row, 2);
  }
  layout->addLayout(grid);
  auto* conventionRow = new QHBoxLayout;
  ConventionHeading = new QLabel(this);
  conventionRow->addWidget(ConventionHeading);
  ConventionBox = new QComboBox(this);
  ConventionBox->setObjectName(QStringLiteral("Convention"));
  // The entries are empty until Retranslate words them. Their positions carry the meaning: Present
  // and accept both rely on 0 for detected, 1 for load and 2 for generator.
  for (int entry = 0; entry < 3; ++entry) ConventionBox->addItem(QString());
  conventionRow->addWidget(ConventionBox, 1);
  layout->addLayout(conventionRow);
  ConditionsLabel = new QLabel(this);
  ConditionsLabel->setObjectName(QStringLiteral("Conditions"));
  ConditionsLabel->setWordWrap(true);
  layout->addWidget(ConditionsLabel);
  ErrorLabel = new QLabel(this);
  ErrorLabel->setObjectName(QStringLiteral("Error"));
  ErrorLabel->setWordWrap(true);
  ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
  ErrorLabel->hide();
  layout->addWidget(ErrorLabel);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &FitOptionsDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &FitOptionsDialog::reject);
  layout->addWidget(Buttons);
  Retranslate();
}

void FitOptionsDialog::Retranslate() {
  setWindowTitle(tr("フィッティングの条件"));
  HoldHeading->setText(tr("値に固定するパラメータ (ほかはフィッティングで求めます):"));
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    HoldBoxes[k]->setText(tr("%1 を固定").arg(QLatin1String(kFitParameterNames[k])));
  ConventionHeading->setText(tr("電流の符号の向き:"));
  ConventionBox->setItemText(0, tr("データから判定"));
  ConventionBox->setItemText(1, tr("負荷の向き (光の下で 0 V の電流が負)"));
  ConventionBox->setItemText(2, tr("発電の向き (光の下で 0 V の電流が正)"));
  Buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
  // Both texts go into one arg() call, so a "%2" typed in the S field is shown as it is and not
  // replaced by T.
  ConditionsLabel->setText(tr("S = %1 cm²、T = %2 K (パラメータ欄の値を使います)")
                               .arg(shownS_.left(40), shownT_.left(40)));
}

void FitOptionsDialog::changeEvent(QEvent* event) {
  // Retranslate dereferences the labels, boxes and buttons, so a language change that comes before
  // they all exist must not reach it.
  if (event->type() == QEvent::LanguageChange && Buttons != nullptr) Retranslate();
  QDialog::changeEvent(event);
}

void FitOptionsDialog::Present(const FitOptions& options, const QString& S, const QString& T) {
  options_ = options;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    HoldBoxes[k]->setChecked(options.held[k]);
    HoldValues[k]->setText(options.texts[k]);
    HoldValues[k]->setEnabled(options.held[k]);
  }
  ConventionBox->setCurrentIndex(!options.convention                               ? 0
                                 : *options.convention == CurrentConvention::kLoad ? 1
                                                                                   : 2);
  shownS_ = S;
  shownT_ = T;
  // Has to follow the two assignments above, since the conditions line is built from shownS_ and
  // shownT_.
  Retranslate();
  // A refusal left from an earlier showing would not belong to the values just filled in.
  ErrorLabel->hide();
}

// The first held value that cannot be read ends the method before QDialog::accept, so the dialog
// stays open, accepted is not emitted and options_ is unchanged.
void FitOptionsDialog::accept() {
  FitOptions chosen;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    chosen.held[k] = HoldBoxes[k]->isChecked();
    chosen.texts[k] = HoldValues[k]->text();
    // A parameter that is not held keeps its text but gets no fixed value, so "abc" beside an
    // unticked box does not block OK.
    if (!chosen.held[k]) continue;
    chosen.fixed[k] = ReadHeldValue(static_cast<FitParameter>(k), chosen.texts[k].toStdString());
    if (!chosen.fixed[k]) {
      ErrorLabel->setText(
          tr("%1 の値 \"%2\" は使えません (Jph は数値、Rs は 0 以上、ほかは 0 より大きい数値)。")
              .arg(QLatin1String(kFitParameterNames[k]), chosen.texts[k].left(40)));
      ErrorLabel->show();
      HoldValues[k]->setFocus();
      return;
    }
  }
  // Entry 0 matches neither test and leaves the convention empty, which means detected from the
  // data.
  if (ConventionBox->currentIndex() == 1) chosen.convention = CurrentConvention::kLoad;
  if (ConventionBox->currentIndex() == 2) chosen.convention = CurrentConvention::kGenerator;
  // Stored before QDialog::accept, which emits accepted: a slot reading Options() then must find
  // the new choice.
  options_ = chosen;
  QDialog::accept();
}

}  // namespace velkid
