#include "app/fit_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/japanese_fonts.h"
#include "session/measured_fit.h"
#include "session/single_diode_fit.h"

namespace velkid {

FitOptionsDialog::FitOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FitOptions"));
  setWindowTitle(tr("フィッティングの条件"));
  setFont(WindowFont());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(tr("値に固定するパラメータ (ほかはフィッティングで求めます):"), this));
  auto* grid = new QGridLayout;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const int row = static_cast<int>(k);
    HoldBoxes[k] = new QCheckBox(tr("%1 を固定").arg(QLatin1String(kFitParameterNames[k])), this);
    HoldBoxes[k]->setObjectName(QStringLiteral("Hold%1").arg(QLatin1String(kFitParameterNames[k])));
    HoldValues[k] = new QLineEdit(this);
    HoldValues[k]->setObjectName(
        QStringLiteral("HoldValue%1").arg(QLatin1String(kFitParameterNames[k])));
    HoldValues[k]->setEnabled(false);
    connect(HoldBoxes[k], &QCheckBox::toggled, HoldValues[k], &QLineEdit::setEnabled);
    QString unit = QString::fromUtf8(kFitParameterUnits[k]);
    if (unit == QLatin1String("Ohm")) unit = QStringLiteral("Ω");
    if (unit == QLatin1String("1")) unit.clear();
    grid->addWidget(HoldBoxes[k], row, 0);
    grid->addWidget(HoldValues[k], row, 1);
    grid->addWidget(new QLabel(unit, this), row, 2);
  }
  layout->addLayout(grid);
  auto* conventionRow = new QHBoxLayout;
  conventionRow->addWidget(new QLabel(tr("電流の符号の向き:"), this));
  ConventionBox = new QComboBox(this);
  ConventionBox->setObjectName(QStringLiteral("Convention"));
  ConventionBox->addItem(tr("データから判定"));
  ConventionBox->addItem(tr("負荷の向き (光の下で 0 V の電流が負)"));
  ConventionBox->addItem(tr("発電の向き (光の下で 0 V の電流が正)"));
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
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &FitOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FitOptionsDialog::reject);
  layout->addWidget(buttons);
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
  ConditionsLabel->setText(
      tr("S = %1 cm²、T = %2 K (パラメータ欄の値を使います)").arg(S.left(40), T.left(40)));
  ErrorLabel->hide();
}

void FitOptionsDialog::accept() {
  FitOptions chosen;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    chosen.held[k] = HoldBoxes[k]->isChecked();
    chosen.texts[k] = HoldValues[k]->text();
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
  if (ConventionBox->currentIndex() == 1) chosen.convention = CurrentConvention::kLoad;
  if (ConventionBox->currentIndex() == 2) chosen.convention = CurrentConvention::kGenerator;
  options_ = chosen;
  QDialog::accept();
}

}  // namespace velkid
