// TForm1: the main window. It carries the controls of the design (same object names, parents,
// positions and sizes at 96 dpi, absolutely placed), binds the five commands to the menu and the
// buttons and shows the results of Form1Core, which does all the work.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "app/exact_window.h"
#include "app/form1_core.h"
#include "app/form1_view.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace velkid {

class TAboutBox;
class TChart;
class TPanel;
class TSaveDialog;
class WindowDialogs;

class TForm1 : public QMainWindow, public Form1View {
  Q_OBJECT
 public:
  // Outer size 696 × 610 with a 4-pixel frame and a 23-pixel title bar (its top edge included):
  // the window proper, menu bar and client area, is 688 × 583.
  static constexpr int kDesignLeft = 221;
  static constexpr int kDesignTop = 114;
  static constexpr int kDesignWidth = 688;
  static constexpr int kDesignHeight = 583;

  explicit TForm1(WindowDialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // The About box that Help > About shows (created after the window, as at start-up).
  void SetAboutBox(TAboutBox* aboutBox) { aboutBox_ = aboutBox; }

  const Form1Core& Core() const { return core_; }
  // The comparison window, once 解析 > 厳密解との比較 has opened it (else nullptr).
  ExactComparisonWindow* ComparisonWindow() const { return comparison_; }

  // Controls.
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;
  QGroupBox* GroupBox1;
  QMenuBar* MainMenu1;
  QMenu* N1;
  QAction* Exit1;
  QGroupBox* GroupBox2;
  QPushButton* Button1;
  QLineEdit *Edit8, *Edit9, *Edit10, *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16;
  QLabel* Label28;
  QAction* N2;
  QAction* N3;  // File > save the chart as a picture
  TSaveDialog* SaveDialog2;
  QPlainTextEdit* Memo1;
  TSaveDialog* SaveDialog1;
  QPushButton* Button2;
  QMenu* Analysis1;
  QAction* Comparison1;
  QMenu* Help1;
  QAction* About1;
  TChart* Chart1;
  TPanel* Panel1;

 public slots:
  void Exit1Click();
  void Button1Click();
  void N2Click();
  void N3Click();
  void Button2Click();
  void About1Click();
  void Comparison1Click();

 public:
  // Form1View.
  std::string ParameterText(int index) const override;
  void SetResultText(int box, const std::string& text) override;
  void ClearPlot() override;
  void AddPlotPoint(double x, double y) override;
  void ClearListing() override;
  void AppendListingLine(const std::string& line) override;
  std::string ListingText() const override;
  void ShowErrorReport(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void ShowExpOverflowReport(const std::string& text) override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  void CreateMenu();
  void SetTabOrder();
  void SetStartTexts();
  QLineEdit* EditBox(int number) const { return edits_.at(static_cast<std::size_t>(number)); }
  // Lines appended to the listing are collected and go into Memo1 in one edit, so that a START
  // costs one layout of the memo instead of one per point.
  bool ListingEndsWithBreak() const;
  void FlushListing() const;
  // Keeps what START left for the comparison window and the exact curve, and refreshes both.
  void RecordStart();
  void UpdateExactCurve();

  WindowDialogs& dialogs_;
  TAboutBox* aboutBox_ = nullptr;
  std::array<QLineEdit*, 17> edits_{};  // edits_[k] is Edit<k>
  mutable QString pendingListing_;      // text after Memo1's document, "\n" between lines
  Form1Core core_;
  ExactComparisonWindow* comparison_ = nullptr;
  std::optional<StartRecord> lastStart_;
  bool inStart_ = false;
  std::string startMessage_;  // the error report or refusal of the START running now
};

}  // namespace velkid
