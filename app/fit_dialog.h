// The modeless dialog フィッティング結果: the fitted parameters with their ± and 95 % intervals,
// the correlation of the estimates, the RMS residual and the sign convention, the measured
// curve's figures beside the fitted model's, and the button that puts the fitted parameters into
// the seven fields. Its texts: tr() here and output/fit_window_texts.h.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "fit/fit.h"
#include "session/measured_fit.h"

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velkid {

// The residuals against the voltage (output/residual_plot.h's geometry): a marker for each
// point, in its file's colour, a cross for an outlier the fit left out, and the zero line.
class ResidualPlotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ResidualPlotWidget(QWidget* parent = nullptr);
  void SetResiduals(std::vector<FitResidual> residuals);
  const std::vector<FitResidual>& Residuals() const { return residuals_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<FitResidual> residuals_;
};

class FitResultDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FitResultDialog(QWidget* parent = nullptr);

  // Fills the dialog for a fitted result of the named files (several for a joint fit, in the
  // fit's order).
  void ShowResult(const MeasuredFit& fit, bool conventionDetected, const QStringList& files);

  QLabel* FileLabel;
  QTableWidget* ParameterTable;
  QTableWidget* CorrelationTable;
  QLabel* SummaryLabel;
  QTableWidget* FigureTable;
  QPushButton* ApplyButton;
  QPushButton* SaveButton;
  QPushButton* CloseButton;
  QLabel* ParameterHeading;
  QLabel* CorrelationHeading;
  QLabel* FigureHeading;
  // Why the model's exact figures differ from those START's scan finds.
  QLabel* FigureNote;
  QLabel* ResidualHeading;
  ResidualPlotWidget* ResidualPlot;
  QLabel* ResidualNote;  // what the markers' colours and crosses mean

  // A table's selected cells (the whole table when nothing is selected) as tab-separated text
  // with a header row (and the row names first where the table has them), one line per row.
  static QString TableText(const QTableWidget& table);
  // The result shown and its file, or nullptr before the first.
  const FitResult* Result() const { return shown_ ? &shown_->fit.result : nullptr; }
  const std::vector<FitResidual>* Residuals() const {
    return shown_ ? &shown_->fit.residuals : nullptr;
  }
  // The first file (the one a saved report is named after) and all of them.
  QString File() const { return shown_ ? shown_->files.value(0) : QString(); }
  QStringList Files() const { return shown_ ? shown_->files : QStringList(); }

 signals:
  void ApplyRequested();
  void SaveRequested();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Every text in the window's language, the result shown included.
  void Retranslate();
  // Ctrl+C and the context menu's コピー on the table: its text on the clipboard.
  void AddCopy(QTableWidget* table);
  QList<QAction*> copyActions_;
  struct Shown {
    MeasuredFit fit;
    bool conventionDetected;
    QStringList files;
  };
  std::optional<Shown> shown_;
};

}  // namespace velkid
