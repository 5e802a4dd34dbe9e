// The modeless dialog フィッティング結果: the fitted parameters with their ± and 95 % intervals,
// the correlation of the estimates, the RMS residual and the sign convention, the measured
// curve's figures beside the fitted model's, and the button that puts the fitted parameters into
// the seven fields. Its texts: tr() here and output/fit_window_texts.h.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "fit/fit.h"

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velkid {

class FitResultDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FitResultDialog(QWidget* parent = nullptr);

  // Fills the dialog for a fitted result of the named file.
  void ShowResult(const FitResult& result, bool conventionDetected, const QString& file);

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

  // A table's selected cells (the whole table when nothing is selected) as tab-separated text
  // with a header row (and the row names first where the table has them), one line per row.
  static QString TableText(const QTableWidget& table);
  // The result shown and its file, or nullptr before the first.
  const FitResult* Result() const { return shown_ ? &shown_->result : nullptr; }
  QString File() const { return shown_ ? shown_->file : QString(); }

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
    FitResult result;
    bool conventionDetected;
    QString file;
  };
  std::optional<Shown> shown_;
};

}  // namespace velkid
