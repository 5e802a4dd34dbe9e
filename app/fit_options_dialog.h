// The dialog フィッティングの条件 (ファイル > フィッティングの条件): which of the five fitted
// parameters to hold at a value (Jph = 0 for a dark curve, a large Rsh for a cell without a
// shunt), the file's sign convention (detected from the data, or chosen), and the S and T the
// fit takes from the parameter fields. The window keeps the choice for every later fit.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <optional>

#include "data/measured_curve.h"
#include "fit/fit.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace velkid {

// What the dialog holds: the texts typed (kept as typed) and the values they read as.
struct FitOptions {
  std::array<bool, kFitParameterCount> held{};
  std::array<QString, kFitParameterCount> texts;
  std::array<std::optional<double>, kFitParameterCount> fixed;  // the held ones
  std::optional<CurrentConvention> convention;                  // none: detected
};

class FitOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FitOptionsDialog(QWidget* parent = nullptr);

  // Shows the options, and S and T as the fields hold them.
  void Present(const FitOptions& options, const QString& S, const QString& T);
  const FitOptions& Options() const { return options_; }

  std::array<QCheckBox*, kFitParameterCount> HoldBoxes{};
  std::array<QLineEdit*, kFitParameterCount> HoldValues{};
  QComboBox* ConventionBox = nullptr;
  QLabel* ConditionsLabel = nullptr;
  QLabel* ErrorLabel = nullptr;

  void accept() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();

  QLabel* HoldHeading = nullptr;
  QLabel* ConventionHeading = nullptr;
  QDialogButtonBox* Buttons = nullptr;  // the last made: the dialog is complete
  FitOptions options_;
  QString shownS_, shownT_;
};

}  // namespace velkid
