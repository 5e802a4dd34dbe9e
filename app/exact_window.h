// The modeless window of 解析 > 厳密解との比較: the nine figures of the last START beside the
// model's exact figures (the table of output/exact_table.h, in Japanese), and the option that
// draws the exact curve on the chart (off by default).
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "model/exact_solution.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velkid {

// What one START left for the comparison.
struct StartRecord {
  std::array<std::string, 9> texts;    // Edit8..Edit16 when START returned
  std::string message;                 // the error report or refusal START ended with, or ""
  std::optional<CellParameters> cell;  // the parameters, when START took all seven texts
};

class ExactComparisonWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ExactComparisonWindow(QWidget* parent = nullptr);

  // Fills the table for a START (nullopt: no START yet).
  void ShowRecord(const std::optional<StartRecord>& record);

  QLabel* ParameterLabel;
  QTableWidget* Table;
  QCheckBox* CurveOption;
  QPushButton* CloseButton;

 signals:
  void CurveOptionChanged(bool shown);
};

}  // namespace velkid
