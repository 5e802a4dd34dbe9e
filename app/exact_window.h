// The modeless window of 解析 > 厳密解との比較: the figures of the last START beside the model's
// exact figures (the comparison the session built, session/exact_comparison.h, worded as the
// table of output/exact_table.h in the window's language), and the option that draws the
// exact curve on the chart (off by default). Only what that START computed gets a difference: a
// box left from an earlier START says so, an error stands on the row of the figure that raised
// it, and after a refusal or CLEAR the scan column is empty and the header says why.
#pragma once

#include <QDialog>
#include <QRect>
#include <optional>

#include "output/exact_table.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velkid {

// Where the comparison window of the given frame size goes: beside the main window's frame, to
// its right, else its left, below or above, wholly on the screen; where none of these fits, in
// the widest part of the screen beside the chart, made smaller if need be. Never over the chart
// while the screen has room beside it.
QRect ComparisonPlacement(const QRect& screen, const QRect& mainFrame, const QRect& chart,
                          const QSize& size);

class ExactComparisonWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ExactComparisonWindow(QWidget* parent = nullptr);

  // Fills the table with the comparison of a START (nullopt: no START yet).
  void ShowRecord(const std::optional<ExactComparison>& record);

  QLabel* StatusLabel;     // how the START ended, when not plainly (an error, a refusal, CLEAR)
  QLabel* ParameterLabel;  // the parameters the exact figures are solved for
  QTableWidget* Table;
  QLabel* ChordLabel;  // the listed points the chords run through
  QLabel* NoteLabel;   // what the exact figures are
  QCheckBox* CurveOption;
  QPushButton* CloseButton;

 signals:
  void CurveOptionChanged(bool shown);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Every text in the window's language, the record shown included.
  void Retranslate();
  std::optional<ExactComparison> shown_;
};

}  // namespace velkid
