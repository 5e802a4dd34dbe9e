// TForm1: the main window. It carries the controls of the design (same object names, parents,
// positions and sizes at 96 dpi, absolutely placed), binds the five commands to the menu and the
// buttons to the session (session/session.h), which does all the work, and shows what it did.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "app/edit.h"
#include "app/exact_window.h"
#include "app/fit_options_dialog.h"
#include "app/language.h"
#include "output/chart_image_format.h"
#include "session/measured_fit.h"
#include "session/session.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QTimer;

namespace velkid {

class FitResultDialog;
class FitOptionsDialog;
class MeasuredFitJob;
class TAboutBox;
class TChart;
class TPanel;
class TSaveDialog;
class WindowDialogs;

class TForm1 : public QMainWindow, public RunObserver {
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

  const Session& CurrentSession() const { return session_; }
  // The comparison window, once 解析 > 厳密解との比較 has opened it (else nullptr).
  ExactComparisonWindow* ComparisonWindow() const { return comparison_; }
  // The dialog フィッティング結果, once a fit has succeeded (else nullptr).
  FitResultDialog* FitDialog() const { return fitDialog_; }
  // The dialog フィッティングの条件, once opened (else nullptr), and the conditions it holds.
  FitOptionsDialog* FitOptionsWindow() const { return fitOptionsDialog_; }
  const FitOptions& CurrentFitOptions() const { return fitOptions_; }
  // While a measured file is read and fitted: its progress dialog (else nullptr).
  QProgressDialog* FitProgress() const { return fitProgress_; }
  bool FitRunning() const { return fitJob_ != nullptr; }

  // Controls.
  TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;
  QGroupBox* GroupBox1;
  QMenuBar* MainMenu1;
  QMenu* N1;
  QAction* Exit1;
  QGroupBox* GroupBox2;
  QPushButton* Button1;
  TEdit *Edit8, *Edit9, *Edit10, *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16;
  QLabel* Label28;
  QAction* N2;
  QAction* N3;  // File > save the chart as a picture
  QAction* N4;  // File > open a measured curve and fit it
  QAction* N5;  // File > the fit's conditions (held parameters, sign convention)
  // File > several measured files of one device fitted together: the same parameters (repeated
  // sweeps), or Rs, Rsh, Jo and n shared with a Jph of each file's own (light levels).
  QMenu* Joint1;
  QAction* JointSame1;
  QAction* JointLight1;
  TSaveDialog* SaveDialog2;
  TSaveDialog* FitReportDialog;  // the fit dialog's 結果を保存: JSON or CSV
  QPlainTextEdit* Memo1;
  TSaveDialog* SaveDialog1;
  QPushButton* Button2;
  QMenu* Analysis1;
  QAction* Comparison1;
  QAction* FitView1;     // Analysis > axes fitted to the data (checked) or the designed axes
  QAction* LogCurrent1;  // Analysis > |I| on a logarithmic current axis (checked) or linear
  QAction* FitResult1;   // Analysis > the last fit's result dialog again, once closed
  QMenu* Language1;      // 言語 Language: one item per language, each in its own words
  QAction* Japanese1;
  QAction* English1;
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
  void N4Click();
  // Joint1's entries: a multi-select Open, then the files fitted together.
  void JointFitClick(FitRequest::Joint joint);
  void N5Click();
  // Puts the fitted parameters of the fit dialog into Edit1..Edit7.
  void ApplyFittedParameters();
  // Saves the fit dialog's result as JSON (velkid-cli fit --json's object) or as CSV.
  void SaveFitReport();
  // Shows the dialog of the last fit's result again (nothing before a result).
  void FitResult1Click();

 public:
  // The listing's whole text as Save As writes it, CR LF between lines.
  std::string ListingText() const;

  // RunObserver: START shows its curve, figures and listing as it goes.
  void CurveCleared() override;
  void PointPlotted(double V, double plotmA) override;
  void FigureShown(Figure figure, const std::string& text) override;
  void PointListed(const std::string& line) override;
  void ExpOverflowReported() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  // Every text of the window in the language now installed (app/language.h).
  void Retranslate();
  static void ChooseLanguage(Language language);
  QString MeasuredNote() const;
  void RefreshMeasuredNote();
  void UpdateBaseRanges();
  // Whether the base ranges follow the data (a fitted view or the logarithmic current axis).
  bool AxesFollowData() const;
  void PlaceBesideWindow(QWidget* window);
  QString SuggestedPictureFile(const ChartImageFormat& format) const;
  void CreateMenu();
  void SetTabOrder();
  void SetStartTexts();
  TEdit* EditBox(int number) const { return edits_.at(static_cast<std::size_t>(number)); }
  // The result boxes are Edit8 (Voc) .. Edit16 (Rsc).
  static constexpr int EditNumber(Figure figure) {
    return 8 + static_cast<int>(FigureIndex(figure));
  }
  TEdit* ResultEdit(Figure box) const { return EditBox(EditNumber(box)); }
  void ClearListing();
  void ShowErrorReport(const std::string& text);
  void ShowMessage(const std::string& text);
  // Lines appended to the listing are collected and go into Memo1 in one edit, so that a START
  // costs one layout of the memo instead of one per point.
  bool ListingEndsWithBreak() const;
  void FlushListing() const;
  // Keeps what START left for the comparison window and the exact curve, and refreshes both.
  void RecordStart(const RunResult& run);
  // Shows the last START in the comparison window, when it is open.
  void RefreshComparison();
  void UpdateExactCurve();
  // The seven parameter texts as the boxes show them.
  ParameterTexts ShownParameterTexts() const;
  // The steps of a measured file's fit, in the window's thread.
  // Reads and fits the files (one, or several together) in a job of their own.
  void StartFit(const QStringList& paths, FitRequest::Joint joint);
  // One fit at a time: the entries that start one are off while it runs.
  void SetFitEntriesEnabled(bool enabled);
  void MeasuredCurvesRead(const std::vector<MeasuredOpenResult>& opened);
  void MeasuredCurveFitted(const MeasuredFit& fit);
  void EndFitJob();

  WindowDialogs& dialogs_;
  TAboutBox* aboutBox_ = nullptr;
  std::array<TEdit*, 17> edits_{};  // edits_[k] is Edit<k>
  mutable QString pendingListing_;  // text after Memo1's document, "\n" between lines
  Session session_;
  ExactComparisonWindow* comparison_ = nullptr;
  std::optional<ExactComparison> lastStart_;  // worded by the comparison window in its language
  MeasuredFitJob* fitJob_ = nullptr;
  QProgressDialog* fitProgress_ = nullptr;
  QTimer* fitProgressTimer_ = nullptr;  // shows fitProgress_ once a fit takes a while
  FitResultDialog* fitDialog_ = nullptr;
  FitOptionsDialog* fitOptionsDialog_ = nullptr;
  FitOptions fitOptions_;
  QString measuredFile_;       // the last measured file read (full path; the first of several)
  QStringList measuredFiles_;  // all the files of the markers shown
  // The parameter texts of the last START that read them (the suggested picture name).
  std::optional<ParameterTexts> startTexts_;
  QString pictureFolder_;  // where the last picture was saved
  std::size_t measuredPoints_ = 0;
  bool conventionDetected_ = true;
  std::optional<FitResult> lastFit_;
};

}  // namespace velkid
