// The modeless window of 解析 > 厳密解との比較: the figures of the last START beside the model's
// exact figures (the table of output/exact_table.h, in Japanese), and the option that draws the
// exact curve on the chart (off by default). Only what that START computed gets a difference: a
// box left from an earlier START says so, an error stands on the row of the figure that raised
// it, and after a refusal or CLEAR the scan column is empty and the header says why.
#pragma once

#include <QDialog>
#include <QRect>
#include <optional>

#include "model/exact/exact_solution.h"
#include "model/figures.h"
#include "output/exact_table.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velkid {

// What the last START (or the CLEAR after it) left for the comparison.
struct StartRecord {
  ScanColumn scan;                     // in the window's language
  std::optional<CellParameters> cell;  // the parameters, when START read all seven texts
  ExactChords chords;                  // the exact chords through the scan's chord points
  ChordPairs chordPoints;              // those points (none held after CLEAR)
};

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

  // Fills the table for a START (nullopt: no START yet).
  void ShowRecord(const std::optional<StartRecord>& record);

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
  std::optional<StartRecord> shown_;
};

}  // namespace velkid
