#include "app/form1.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <array>
#include <limits>
#include <span>
#include <vector>

#include "app/edit.h"
#include "app/fit_dialog.h"
#include "app/help.h"
#include "app/japanese_fonts.h"
#include "app/language.h"
#include "app/measured_fit_job.h"
#include "app/measured_problem_text.h"
#include "app/panel.h"
#include "app/picture_size_dialog.h"
#include "app/window_dialogs.h"
#include "chart/chart.h"
#include "chart/chart_image.h"
#include "model/parameters/separators.h"
#include "output/atomic_file.h"
#include "output/exact_curve.h"
#include "output/fit_report.h"
#include "output/fit_window_texts.h"
#include "output/messages.h"
#include "output/parameter_units.h"
#include "output/picture_settings.h"
#include "output/window_texts.h"
#include "session/exact_comparison.h"

namespace velkid {
namespace {

// The texts of the window's own catalogue context (tr() of TForm1).
constexpr char kFormContext[] = "velkid::TForm1";

QString Translated(const char* source) { return QCoreApplication::translate(kFormContext, source); }

constexpr char kSaveFilter[] = QT_TRANSLATE_NOOP(
    "velkid::TForm1", "ソースファイル(*.cpp;*.c;*.h)|*.cpp;*.c;*.h|テキストファイル(*.txt)|*.txt");

// A fit that ends sooner shows no progress dialog.
constexpr int kFitProgressDelayMs = 400;

constexpr char kPictureFilter[] = QT_TRANSLATE_NOOP(
    "velkid::TForm1",
    "PNG 画像(*.png)|*.png|SVG 画像(*.svg)|*.svg|JPEG 画像(*.jpg;*.jpeg)|*.jpg;*.jpeg");

// The formats of kPictureFilter's entries, in its order.
const ChartImageFormat& PictureEntryFormat(int filterIndex) {
  static const ChartImageFormat kJpeg = *ChartImageFormat::Named("jpg");
  switch (filterIndex) {
    case 2:
      return ChartImageFormat::kSvg;
    case 3:
      return kJpeg;
    default:
      return ChartImageFormat::kPng;
  }
}

// The label tables are constexpr, so they hold a face; CreateLabel asks for the matching font
// family at run time.
enum class Face { Gothic, Mincho };

// A label of the design: it sizes itself to its text in its font. The text is a source text of
// the catalogue (TForm1's context, the title's its own), worded at every change of language.
struct LabelDesign {
  // Becomes the Qt object name, by which CreateControls finds Label28 again.
  const char* name;
  // Relative to the parent widget, so the labels of a group box count from that box's corner.
  int left, top;
  const char* text;
  int pixels;  // character height; 12 is the window font
  bool bold;
  Face face;
};

// Labels directly on the window, in front of everything but the panel and chart.
constexpr LabelDesign kWindowLabels[] = {
    {"Label28", 8, 16, kWindowTitle, 35, false, Face::Mincho},
    {"Label32", 328, 384, "[V (V)]", 16, true, Face::Gothic},
    {"Label33", 416, 384, "[I (mA)]", 16, true, Face::Gothic},
    {"Label34", 392, 384, "-", 16, true, Face::Gothic},
};

constexpr LabelDesign kParameterLabels[] = {
    {"Label1", 16, 24, "S  =", 15, false, Face::Gothic},
    {"Label2", 8, 48, "Jph =", 15, false, Face::Gothic},
    {"Label3", 8, 72, "Rs  =", 15, false, Face::Gothic},
    {"Label4", 8, 96, "Rsh =", 15, false, Face::Gothic},
    {"Label5", 8, 120, "Jo  =", 15, false, Face::Gothic},
    {"Label6", 16, 144, QT_TRANSLATE_NOOP("velkid::TForm1", "ｎ  ="), 15, false, Face::Gothic},
    {"Label7", 16, 168, "T  =", 15, false, Face::Gothic},
    {"Label8", 160, 24, UnitOf(Parameter::S).caption, 12, false, Face::Gothic},
    {"Label9", 160, 48, UnitOf(Parameter::Jph).caption, 12, false, Face::Gothic},
    {"Label10", 160, 72, UnitOf(Parameter::Rs).caption, 12, false, Face::Gothic},
    {"Label11", 160, 96, UnitOf(Parameter::Rsh).caption, 12, false, Face::Gothic},
    {"Label12", 160, 120, UnitOf(Parameter::Jo).caption, 12, false, Face::Gothic},
    {"Label13", 160, 168, UnitOf(Parameter::T).caption, 12, false, Face::Gothic},
};

constexpr LabelDesign kResultLabelDesigns[] = {
    {"Label14", 8, 24, ResultLabelOf(Figure::Voc).label, 15, false, Face::Gothic},
    {"Label15", 8, 48, ResultLabelOf(Figure::Isc).label, 15, false, Face::Gothic},
    {"Label16", 8, 72, ResultLabelOf(Figure::Pmax).label, 13, false, Face::Gothic},
    {"Label17", 8, 96, ResultLabelOf(Figure::Vmax).label, 13, false, Face::Gothic},
    {"Label18", 8, 120, ResultLabelOf(Figure::Imax).label, 13, false, Face::Gothic},
    {"Label19", 16, 144, ResultLabelOf(Figure::FF).label, 15, false, Face::Gothic},
    {"Label20", 16, 168, ResultLabelOf(Figure::Eta).label, 15, false, Face::Gothic},
    {"Label21", 8, 192, ResultLabelOf(Figure::Roc).label, 15, false, Face::Gothic},
    {"Label22", 8, 216, ResultLabelOf(Figure::Rsc).label, 15, false, Face::Gothic},
    {"Label23", 160, 32, ResultLabelOf(Figure::Voc).unit, 12, false, Face::Gothic},
    {"Label24", 160, 56, ResultLabelOf(Figure::Isc).unit, 12, false, Face::Gothic},
    {"Label25", 160, 80, ResultLabelOf(Figure::Pmax).unit, 12, false, Face::Gothic},
    {"Label26", 160, 104, ResultLabelOf(Figure::Vmax).unit, 12, false, Face::Gothic},
    {"Label27", 160, 128, ResultLabelOf(Figure::Imax).unit, 12, false, Face::Gothic},
    // FF has no unit label.
    {"Label29", 160, 176, ResultLabelOf(Figure::Eta).unit, 12, false, Face::Gothic},
    {"Label30", 160, 200, ResultLabelOf(Figure::Roc).unit, 12, false, Face::Gothic},
    {"Label31", 160, 224, ResultLabelOf(Figure::Rsc).unit, 12, false, Face::Gothic},
};

QString LabelText(const LabelDesign& design) {
  return design.text == kWindowTitle ? QCoreApplication::translate(kWindowContext, kWindowTitle)
                                     : Translated(design.text);
}

QLabel* CreateLabel(QWidget* parent, const LabelDesign& design) {
  auto* label = new QLabel(LabelText(design), parent);
  label->setObjectName(QLatin1String(design.name));
  if (design.pixels != 12 || design.bold || design.face != Face::Gothic)
    label->setFont(PixelFont(design.face == Face::Mincho ? MinchoFamily() : GothicFamily(),
                             design.pixels, design.bold));
  label->move(design.left, design.top);
  label->adjustSize();
  return label;
}

// N is deduced from the table, so a label can be added to a table without changing a count.
template <std::size_t N>
void CreateLabels(QWidget* parent, const LabelDesign (&designs)[N]) {
  for (const LabelDesign& design : designs) CreateLabel(parent, design);
}

// The labels' texts in the window's language, each sized to its text again.
template <std::size_t N>
void RetranslateLabels(QWidget* parent, const LabelDesign (&designs)[N]) {
  for (const LabelDesign& design : designs) {
    auto* label =
        parent->findChild<QLabel*>(QLatin1String(design.name), Qt::FindDirectChildrenOnly);
    if (label == nullptr) continue;
    label->setText(LabelText(design));
    label->adjustSize();
  }
}

TEdit* CreateEdit(QWidget* parent, int number, int left, int top) {
  auto* edit = new TEdit(parent);
  const QString name = QStringLiteral("Edit%1").arg(number);
  edit->setObjectName(name);
  edit->setText(name);  // the design text; the constructor replaces it by the start text
  edit->setGeometry(left, top, 105, 20);
  edit->setMaxLength(std::numeric_limits<int>::max());  // no length limit
  return edit;
}

// Only the left edge differs between the two buttons. START covers 328 to 481 and CLEAR 488 to
// 641, so together they span the width of Memo1, which runs from 328 to 641.
QPushButton* CreateButton(QWidget* parent, const char* name, const char* caption, int left) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(left, 480, 153, 49);
  // The window has no default button: Enter does not press START or CLEAR.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

TForm1::TForm1(WindowDialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setFont(WindowFont());
  CreateMenu();
  CreateControls();
  Retranslate();
  SetTabOrder();
  move(kDesignLeft, kDesignTop);
  resize(kDesignWidth, kDesignHeight);
  SetStartTexts();
  Edit1->setFocus();
}

TForm1::~TForm1() {
  // A fit still running is cancelled and let go: the window does not wait for its thread.
  if (fitJob_ != nullptr) fitJob_->Abandon();
}

void TForm1::CreateMenu() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  setMenuBar(MainMenu1);

  // The captions come with Retranslate().
  N1 = MainMenu1->addMenu(QString());
  N1->setObjectName(QStringLiteral("N1"));
  N4 = N1->addAction(QString());
  N4->setObjectName(QStringLiteral("N4"));
  N5 = N1->addAction(QString());
  N5->setObjectName(QStringLiteral("N5"));
  Joint1 = N1->addMenu(QString());
  Joint1->setObjectName(QStringLiteral("Joint1"));
  JointSame1 = Joint1->addAction(QString());
  JointSame1->setObjectName(QStringLiteral("JointSame1"));
  JointLight1 = Joint1->addAction(QString());
  JointLight1->setObjectName(QStringLiteral("JointLight1"));
  N2 = N1->addAction(QString());
  N2->setObjectName(QStringLiteral("N2"));
  N3 = N1->addAction(QString());
  N3->setObjectName(QStringLiteral("N3"));
  Exit1 = N1->addAction(QString());
  Exit1->setObjectName(QStringLiteral("Exit1"));

  Analysis1 = MainMenu1->addMenu(QString());
  Analysis1->setObjectName(QStringLiteral("Analysis1"));
  Comparison1 = Analysis1->addAction(QString());
  Comparison1->setObjectName(QStringLiteral("Comparison1"));
  FitView1 = Analysis1->addAction(QString());
  FitView1->setObjectName(QStringLiteral("FitView1"));
  FitView1->setCheckable(true);
  LogCurrent1 = Analysis1->addAction(QString());
  LogCurrent1->setObjectName(QStringLiteral("LogCurrent1"));
  LogCurrent1->setCheckable(true);
  FitResult1 = Analysis1->addAction(QString());
  FitResult1->setObjectName(QStringLiteral("FitResult1"));
  FitResult1->setEnabled(false);

  // Each language names itself, so that a person who reads only one finds it.
  Language1 = MainMenu1->addMenu(QString());
  Language1->setObjectName(QStringLiteral("Language1"));
  auto* languages = new QActionGroup(this);
  Japanese1 = Language1->addAction(QStringLiteral("日本語"));
  Japanese1->setObjectName(QStringLiteral("Japanese1"));
  English1 = Language1->addAction(QStringLiteral("English"));
  English1->setObjectName(QStringLiteral("English1"));
  for (QAction* choice : {Japanese1, English1}) {
    choice->setCheckable(true);
    languages->addAction(choice);
  }
  connect(Japanese1, &QAction::triggered, this, [] { ChooseLanguage(Language::Japanese); });
  connect(English1, &QAction::triggered, this, [] { ChooseLanguage(Language::English); });

  Help1 = MainMenu1->addMenu(QString());
  Help1->setObjectName(QStringLiteral("Help1"));
  About1 = Help1->addAction(QString());
  About1->setObjectName(QStringLiteral("About1"));

  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  connect(N3, &QAction::triggered, this, &TForm1::N3Click);
  connect(N4, &QAction::triggered, this, &TForm1::N4Click);
  connect(N5, &QAction::triggered, this, &TForm1::N5Click);
  connect(JointSame1, &QAction::triggered, this,
          [this] { JointFitClick(FitRequest::Joint::kSameParameters); });
  connect(JointLight1, &QAction::triggered, this,
          [this] { JointFitClick(FitRequest::Joint::kOwnJph); });
  connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
  connect(About1, &QAction::triggered, this, &TForm1::About1Click);
  connect(Comparison1, &QAction::triggered, this, &TForm1::Comparison1Click);
  connect(FitView1, &QAction::toggled, this, [this] { UpdateBaseRanges(); });
  connect(LogCurrent1, &QAction::toggled, this, [this] { UpdateBaseRanges(); });
  connect(FitResult1, &QAction::triggered, this, &TForm1::FitResult1Click);

  fitProgressTimer_ = new QTimer(this);
  fitProgressTimer_->setSingleShot(true);
  connect(fitProgressTimer_, &QTimer::timeout, this, [this] {
    if (fitProgress_ != nullptr) fitProgress_->show();
  });

  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->FilterIndex = 2;
  SaveDialog1->DefaultExt = QStringLiteral("TXT");

  SaveDialog2 = new TSaveDialog(this);
  SaveDialog2->setObjectName(QStringLiteral("SaveDialog2"));
  SaveDialog2->FilterIndex = 1;

  FitReportDialog = new TSaveDialog(this);
  FitReportDialog->setObjectName(QStringLiteral("FitReportDialog"));
  FitReportDialog->FilterIndex = 1;
}

void TForm1::ChooseLanguage(Language language) {
  SaveLanguage(language);
  if (language != CurrentLanguage()) SetLanguage(language);
}

void TForm1::Retranslate() {
  setWindowTitle(QString::fromStdString(WordedWindowCaption()));
  N1->setTitle(tr("ファイル(&F)"));
  N4->setText(tr("測定データを開く(&O)..."));
  N5->setText(tr("フィッティングの条件(&C)..."));
  Joint1->setTitle(tr("複数の測定データを同時にフィット(&M)"));
  JointSame1->setText(tr("同じパラメータで (繰り返しの掃引)(&S)..."));
  JointLight1->setText(tr("ファイルごとの Jph で (光の強さ違い)(&L)..."));
  N2->setText(tr("名前を付けて保存(&A)"));
  N3->setText(tr("グラフを画像で保存(&I)..."));
  Exit1->setText(tr("終了(&X)"));
  Analysis1->setTitle(tr("解析(&A)"));
  Comparison1->setText(tr("厳密解との比較(&R)..."));
  Language1->setTitle(tr("言語 Language(&L)"));
  (CurrentLanguage() == Language::English ? English1 : Japanese1)->setChecked(true);
  Help1->setTitle(tr("ヘルプ(&H)"));
  About1->setText(QCoreApplication::translate(kWindowContext, kAboutTitle));
  SaveDialog1->Filter = Translated(kSaveFilter);
  SaveDialog2->Filter = Translated(kPictureFilter);
  GroupBox1->setTitle(tr("パラメータ"));
  GroupBox2->setTitle(tr("結果"));
  QWidget* client = centralWidget();
  RetranslateLabels(client, kWindowLabels);
  RetranslateLabels(GroupBox1, kParameterLabels);
  RetranslateLabels(GroupBox2, kResultLabelDesigns);
  FitView1->setText(tr("データに合わせた軸(&F)"));
  LogCurrent1->setText(tr("電流の対数軸(&L)"));
  FitResult1->setText(tr("フィッティング結果を表示(&S)"));
  RefreshMeasuredNote();
  Chart1->update();
}

QString TForm1::MeasuredNote() const {
  QString file = QFileInfo(measuredFile_).fileName();
  if (measuredFiles_.size() > 1)
    // The files are named under the note, each in its markers' colour: the note counts them.
    file = tr("%1 ファイル").arg(measuredFiles_.size());
  const std::size_t inView = Chart1->MeasuredPointsInView();
  // Markers outside the axes shown are counted, so that the note never claims them.
  if (inView < measuredPoints_)
    return tr("測定: %1 (%2 / %3 点)").arg(file).arg(inView).arg(measuredPoints_);
  return tr("測定: %1 (%2 点)").arg(file).arg(measuredPoints_);
}

void TForm1::RefreshMeasuredNote() {
  if (!Chart1->MeasuredPoints().empty()) Chart1->SetMeasuredNote(MeasuredNote());
}

bool TForm1::AxesFollowData() const { return FitView1->isChecked() || LogCurrent1->isChecked(); }

// The view fitted to the markers and the curves drawn over them, or the designed axes; on the
// logarithmic current axis the decades of |I| always fit the data.
void TForm1::UpdateBaseRanges() {
  plot::PlotRanges ranges = plot::kDesignRanges;
  std::vector<std::span<const plot::SeriesPoint>> curves{Chart1->Points()};
  for (const auto& piece : Chart1->ExactPieces()) curves.emplace_back(piece);
  if (FitView1->isChecked()) ranges = plot::DataRanges(Chart1->MeasuredPoints(), curves);
  const bool logCurrent = LogCurrent1->isChecked();
  if (logCurrent) ranges.left = plot::LogCurrentRange(Chart1->MeasuredPoints(), curves);
  Chart1->SetLogCurrent(logCurrent, ranges);
  RefreshMeasuredNote();
}

// Controls are created bottom to top: later siblings lie in front, so the parameter edits cover
// GroupBox1 and the chart covers Panel1.
void TForm1::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(client);

  CreateLabels(client, kWindowLabels);
  Label28 = client->findChild<QLabel*>(QStringLiteral("Label28"));

  Panel1 = new TPanel(client);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->SetCaption(QStringLiteral("Panel1"));
  Panel1->SetBevels(TPanel::Bevel::Raised, TPanel::Bevel::None);
  Panel1->setGeometry(312, 40, 361, 337);

  GroupBox1 = new QGroupBox(client);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(48, 72, 225, 201);
  CreateLabels(GroupBox1, kParameterLabels);
  // The parameter edits belong to the window and lie over the group box, on their label's row.
  for (int number = 1; number <= 7; ++number)
    edits_[number] = CreateEdit(client, number, 96, 96 + 24 * (number - 1));

  GroupBox2 = new QGroupBox(client);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(48, 288, 225, 249);
  CreateLabels(GroupBox2, kResultLabelDesigns);
  for (Figure box : kFigures)
    edits_[EditNumber(box)] =
        CreateEdit(GroupBox2, EditNumber(box), 48, 24 + 24 * static_cast<int>(FigureIndex(box)));

  Edit1 = edits_[1], Edit2 = edits_[2], Edit3 = edits_[3], Edit4 = edits_[4];
  Edit5 = edits_[5], Edit6 = edits_[6], Edit7 = edits_[7];
  Edit8 = edits_[8], Edit9 = edits_[9], Edit10 = edits_[10], Edit11 = edits_[11];
  Edit12 = edits_[12], Edit13 = edits_[13], Edit14 = edits_[14], Edit15 = edits_[15];
  Edit16 = edits_[16];

  Button1 = CreateButton(client, "Button1", "START", 328);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  Memo1 = new QPlainTextEdit(client);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(328, 408, 313, 65);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setTabChangesFocus(true);  // Tab moves on to CLEAR, as in every other box

  Button2 = CreateButton(client, "Button2", "CLEAR", 488);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  Chart1 = new TChart(client);
  Chart1->setObjectName(QStringLiteral("Chart1"));
  Chart1->setGeometry(320, 48, 345, 321);
  Chart1->setFocusPolicy(Qt::NoFocus);  // the chart takes no focus by Tab
  connect(Chart1, &TChart::RangesChanged, this, [this] { RefreshMeasuredNote(); });
}

void TForm1::SetTabOrder() {
  QWidget* cycle[] = {Edit1,  Edit2,  Edit3,   Edit4,  Edit5,  Edit6,  Edit7,
                      Edit8,  Edit9,  Edit10,  Edit11, Edit12, Edit13, Edit14,
                      Edit15, Edit16, Button1, Memo1,  Button2};
  // Links neighbours in pairs, so 19 widgets make 18 links; the bound i + 1 keeps the last pair
  // inside the array.
  for (std::size_t i = 0; i + 1 < std::size(cycle); ++i)
    QWidget::setTabOrder(cycle[i], cycle[i + 1]);
}

void TForm1::SetStartTexts() {
  for (int number = 1; number <= 7; ++number)
    EditBox(number)->setText(QString::fromStdString(StartTextInRegion(number - 1)));
  for (Figure box : kFigures) ResultEdit(box)->setText(QString());
}

void TForm1::Exit1Click() { close(); }

ParameterTexts TForm1::ShownParameterTexts() const {
  ParameterTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i)
    texts[i] = EditBox(static_cast<int>(i) + 1)->text().toStdString();
  return texts;
}

void TForm1::Button1Click() {
  const RunResult run = session_.Start(ShownParameterTexts(), this);
  FlushListing();
  const std::optional<EndReport> end = EndReportOf(run);
  if (end && end->isError)
    ShowErrorReport(end->text);
  else if (end)
    ShowMessage(end->text);
  RecordStart(run);
  if (run.parametersRead)
    startTexts_ = ShownParameterTexts();
  else
    startTexts_.reset();
  if (AxesFollowData()) UpdateBaseRanges();
}

void TForm1::RecordStart(const RunResult& run) {
  lastStart_ = ExactComparisonOf(run, session_.Fields());
  RefreshComparison();
  UpdateExactCurve();
}

void TForm1::RefreshComparison() {
  if (comparison_ != nullptr && comparison_->isVisible()) comparison_->ShowRecord(lastStart_);
}

// The curve needs three things: a comparison window that has been created, its option ticked, and
// a last START with a cell. Visibility is not tested, so the curve stays on the chart when the
// comparison window is closed.
void TForm1::UpdateExactCurve() {
  const bool shown = comparison_ != nullptr && comparison_->CurveOption->isChecked() &&
                     lastStart_ && lastStart_->cell;
  if (shown)
    Chart1->SetExactCurve(ExactCurvePieces(*lastStart_->cell));
  else if (Chart1->HasExactCurve())
    Chart1->SetExactCurve({});
}

void TForm1::Comparison1Click() {
  const bool opening = comparison_ == nullptr || !comparison_->isVisible();
  if (comparison_ == nullptr) {
    comparison_ = new ExactComparisonWindow(this);
    connect(comparison_, &ExactComparisonWindow::CurveOptionChanged, this,
            [this] { UpdateExactCurve(); });
  }
  if (opening) {
    PlaceBesideWindow(comparison_);
  }
  comparison_->show();
  RefreshComparison();
  comparison_->raise();
  comparison_->activateWindow();
}

// Beside the main window's frame, clear of the chart, wholly on the screen (made smaller where
// the screen has no room).
void TForm1::PlaceBesideWindow(QWidget* window) {
  const QScreen* screen = this->screen();
  const QRect chart(Chart1->mapToGlobal(QPoint(0, 0)), Chart1->size());
  const QSize decoration = window->frameGeometry().size() - window->size();
  const QRect place = ComparisonPlacement(screen->availableGeometry(), frameGeometry(), chart,
                                          window->size() + decoration);
  window->resize(place.size() - decoration);
  window->move(place.topLeft());
}

void TForm1::N2Click() {
  if (!dialogs_.ExecuteSaveDialog(this, *SaveDialog1)) return;
  const SaveResult saved = session_.SaveListing(SaveDialog1->FileName.toStdString(), ListingText());
  if (!saved.saved) ShowErrorReport(saved.errorReport);
}

// The name a picture is offered under: from the measured file shown, else from the parameters
// START drew, in the folder of the last picture saved (else of the measured file).
QString TForm1::SuggestedPictureFile(const ChartImageFormat& format) const {
  const bool measured = !Chart1->MeasuredPoints().empty() && !measuredFile_.isEmpty();
  const std::string stem =
      measured ? QFileInfo(measuredFile_).completeBaseName().toStdString() : std::string();
  std::span<const std::string> texts;
  if (startTexts_ && Chart1->PointCount() > 0) texts = *startTexts_;
  const QString name = QString::fromStdString(
      SuggestedPictureName(stem, texts, Chart1->LogCurrent(), format.Name()));
  QString folder = pictureFolder_;
  if (folder.isEmpty() && measured) folder = QFileInfo(measuredFile_).absolutePath();
  return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

void TForm1::N3Click() {
  SaveDialog2->FileName = SuggestedPictureFile(PictureEntryFormat(SaveDialog2->FilterIndex));
  if (!dialogs_.ExecuteSaveDialog(this, *SaveDialog2)) return;
  // The extension chooses the format whenever it names one that can be written (pic.jpg is a
  // JPEG whichever entry was chosen); a name without one gets that of the chosen entry, and a
  // name with another one is written in the entry's format as it is, except an image format that
  // can only be read (pic.gif): that file would not be what its name says, and nothing is written.
  const ChartImageFormat& entryFormat = PictureEntryFormat(SaveDialog2->FilterIndex);
  QString name = SaveDialog2->FileName;
  if (QFileInfo(name).suffix().isEmpty())
    name += QLatin1Char('.') + QString::fromStdString(entryFormat.Name());
  const std::string fileName = name.toStdString();
  const std::optional<ChartImageFormat> named = ChartImageFormatOf(fileName);
  if (named && IsReadOnlyImageFormat(*named)) {
    ShowErrorReport(ErrorReportText(
        FormatMessage(Word(kMessagesContext, kMsgPictureFormatNotWritable).c_str(),
                      QString::fromStdString(named->Name()).toUpper().toStdString())));
    return;
  }
  const ChartImageFormat format = named && IsWritableChartFormat(*named) ? *named : entryFormat;
  // The size and scale last chosen; at first the chart exactly as it is on screen: its size, and
  // its pixels at the screen's scale (twice as many each way at a device pixel ratio of 2).
  const double screenScale = Chart1->devicePixelRatioF();
  const PictureSettings onScreen = FittedPictureSettings(
      {Chart1->width(), Chart1->height(), screenScale, qRound(96 * screenScale)});
  PictureSettings settings = SavedPictureSettings(onScreen);
  const PictureSettings proposed = settings;
  if (!dialogs_.ChoosePictureSettings(this, settings, format.IsSvg())) return;
  settings = FittedPictureSettings(settings);
  // A drawing uses neither scale nor resolution: those kept stay the ones last chosen.
  if (format.IsSvg()) settings.scale = proposed.scale, settings.dpi = proposed.dpi;
  SavePictureSettings(settings);
  pictureFolder_ = QFileInfo(name).absolutePath();
  try {
    // The chart's zoom and fonts, laid out at the size chosen.
    SaveChartImage(fileName, Chart1->Scene(), QSize(settings.width, settings.height), format,
                   settings.scale, settings.dpi);
  } catch (const Error& error) {
    ShowErrorReport(ErrorReportText(error.WordedMessage()));
  }
}

void TForm1::Button2Click() {
  session_.Clear();
  Chart1->Clear();
  for (Figure box : kFigures) ResultEdit(box)->setText(QString());
  ClearListing();
  // The chart is empty again; the exact curve returns with the next START, the measured points
  // with the next file.
  if (Chart1->HasExactCurve()) Chart1->SetExactCurve({});
  // The comparison has no scan left to show; the exact side stays that of the last parameters.
  if (lastStart_) {
    ClearComparison(*lastStart_);
    RefreshComparison();
  }
  Chart1->SetMeasuredPoints({}, QString());
}

// ---- Measured data ----------------------------------------------------------------------------

// The file is read and fitted in a thread of the job's: the window goes on painting, and the
// progress dialog (window-modal, so no field changes meanwhile) cancels the fit. One fit at a
// time: the menu entry is off while one runs.
void TForm1::N4Click() {
  const QString path = dialogs_.ChooseMeasuredFile(this, measuredFile_);
  if (path.isEmpty()) return;
  StartFit({path}, FitRequest::Joint::kSameParameters);
}

// One file chosen is fitted as 測定データを開く fits it.
void TForm1::JointFitClick(FitRequest::Joint joint) {
  const QStringList paths = dialogs_.ChooseMeasuredFiles(this, measuredFile_);
  if (paths.isEmpty()) return;
  StartFit(paths, joint);
}

void TForm1::StartFit(const QStringList& paths, FitRequest::Joint joint) {
  const FitConditionsRead read = ReadFitConditions(ShownParameterTexts());
  if (read.refusal) {
    ShowErrorReport(FitConditionsRefusalText(read.refusal->parameter == Parameter::S ? "S" : "T",
                                             read.refusal->text));
    return;
  }
  FitConditions conditions = *read.conditions;
  conditions.fixed = fitOptions_.fixed;
  conditions.convention = fitOptions_.convention;
  std::vector<std::string> files;
  for (const QString& path : paths) files.push_back(path.toStdString());
  fitJob_ = new MeasuredFitJob(std::move(files), conditions, joint);
  fitJob_->curvesRead = [this](const std::vector<MeasuredOpenResult>& opened) {
    MeasuredCurvesRead(opened);
  };
  fitJob_->fitted = [this](const MeasuredFit& fit) { MeasuredCurveFitted(fit); };

  fitProgress_ = new QProgressDialog(this);
  fitProgress_->setObjectName(QStringLiteral("FitProgress"));
  fitProgress_->setWindowTitle(QString::fromStdString(Word(kFitContext, kFitDialogTitle)));
  QStringList names;
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  fitProgress_->setLabelText(QString::fromStdString(Word(kFitContext, kFitProgressText)) +
                             QLatin1Char('\n') + names.join(QLatin1Char('\n')));
  fitProgress_->setCancelButtonText(QString::fromStdString(Word(kFitContext, kFitCancelCaption)));
  fitProgress_->setRange(0, 0);  // no measure of progress: a busy bar
  fitProgress_->setWindowModality(Qt::WindowModal);
  fitProgress_->setAutoClose(false);
  fitProgress_->setAutoReset(false);
  // A quick fit ends before the dialog shows. QProgressDialog shows itself only as its value
  // advances, and a fit has no value to give: the dialog is shown by a timer of its own.
  fitProgress_->setMinimumDuration(std::numeric_limits<int>::max());
  // The timer is stopped when the job ends: a dialog shown after a quick failure would lie over
  // the error box and, being modal, take its keys and clicks.
  fitProgressTimer_->start(kFitProgressDelayMs);
  // キャンセル ends the job for the window at once; the fit's thread ends on its own.
  connect(fitProgress_, &QProgressDialog::canceled, this, &TForm1::EndFitJob);
  SetFitEntriesEnabled(false);
  fitJob_->Start();
}

// The conditions are kept for every later fit; the dialog shows S and T as the fields hold them.
void TForm1::N5Click() {
  if (fitOptionsDialog_ == nullptr) {
    fitOptionsDialog_ = new FitOptionsDialog(this);
    connect(fitOptionsDialog_, &QDialog::accepted, this,
            [this] { fitOptions_ = fitOptionsDialog_->Options(); });
  }
  fitOptionsDialog_->Present(fitOptions_, Edit1->text(), Edit7->text());
  fitOptionsDialog_->open();
}

void TForm1::MeasuredCurvesRead(const std::vector<MeasuredOpenResult>& files) {
  if (files.empty()) return;
  if (const MeasuredOpenResult& failed = files.back(); !failed.Read()) {
    // Nothing changes: the markers of an earlier file stay. A read the user cancelled needs no
    // message.
    EndFitJob();
    if (failed.problem->kind != MeasuredProblemKind::kCancelled)
      ShowErrorReport(
          MeasuredReadFailureText(failed.file, failed.problem->line,
                                  MeasuredProblemReasonText(*failed.problem).toStdString()));
    return;
  }
  const MeasuredOpenResult& opened = files.front();
  // New data: the last file's result no longer belongs to what the chart shows.
  lastFit_.reset();
  FitResult1->setEnabled(false);
  if (fitDialog_ != nullptr) fitDialog_->hide();
  measuredFile_ = QString::fromStdString(opened.file);
  conventionDetected_ = opened.curve->conventionDetected;
  measuredFiles_.clear();
  measuredPoints_ = 0;
  // Every file's markers; a joint fit's curve through them is each file's own (its Jph).
  std::vector<plot::SeriesPoint> markers;
  std::vector<std::size_t> ends;
  QStringList names;
  for (const MeasuredOpenResult& file : files) {
    measuredFiles_ << QString::fromStdString(file.file);
    measuredPoints_ += file.curve->points.size();
    const std::vector<plot::SeriesPoint> points = MeasuredPlotPoints(*file.curve);
    markers.insert(markers.end(), points.begin(), points.end());
    ends.push_back(markers.size());
    names << QFileInfo(QString::fromStdString(file.file)).fileName();
  }
  Chart1->SetMeasuredPoints(std::move(markers), QString());
  // Each file's markers in its own colour (those of the result's residual plot), named under
  // the note.
  if (files.size() > 1) Chart1->SetMeasuredCurves(std::move(ends), std::move(names));
  if (AxesFollowData())
    UpdateBaseRanges();
  else
    RefreshMeasuredNote();
}

void TForm1::MeasuredCurveFitted(const MeasuredFit& fit) {
  const FitResult& result = fit.result;
  EndFitJob();
  if (result.status == FitStatus::kCancelled) return;  // the user asked for it: no box
  if (!result.Fitted()) {
    ShowErrorReport(FitFailureText(result));
    return;
  }
  lastFit_ = result;
  FitResult1->setEnabled(true);
  if (fitDialog_ == nullptr) {
    fitDialog_ = new FitResultDialog(this);
    connect(fitDialog_, &FitResultDialog::ApplyRequested, this, &TForm1::ApplyFittedParameters);
    connect(fitDialog_, &FitResultDialog::SaveRequested, this, &TForm1::SaveFitReport);
  }
  const bool placed = fitDialog_->isVisible();
  fitDialog_->ShowResult(fit, conventionDetected_, measuredFiles_);
  // Beside the main window, never over the markers it is about; once moved, where the user put
  // it.
  if (!placed) PlaceBesideWindow(fitDialog_);
  fitDialog_->show();
  fitDialog_->raise();
  fitDialog_->activateWindow();
}

void TForm1::FitResult1Click() {
  // The dialog still holds the result it showed; it is hidden whenever that result goes.
  if (!lastFit_ || fitDialog_ == nullptr) return;
  if (!fitDialog_->isVisible()) PlaceBesideWindow(fitDialog_);
  fitDialog_->show();
  fitDialog_->raise();
  fitDialog_->activateWindow();
}

void TForm1::SaveFitReport() {
  const FitResult* result = fitDialog_ != nullptr ? fitDialog_->Result() : nullptr;
  if (result == nullptr) return;
  // A name beside the measured file: "cell 1.csv" -> "cell 1_fit.json" (or .csv, the entry last
  // chosen).
  const bool csvEntry = FitReportDialog->FilterIndex == 2;
  const QFileInfo measured(fitDialog_->File());
  FitReportDialog->Filter = tr("JSON ファイル(*.json)|*.json|CSV ファイル(*.csv)|*.csv");
  FitReportDialog->DefaultExt = csvEntry ? QStringLiteral("csv") : QStringLiteral("json");
  FitReportDialog->FileName =
      measured.dir().filePath(measured.completeBaseName() + "_fit." + FitReportDialog->DefaultExt);
  if (!dialogs_.ExecuteSaveDialog(fitDialog_, *FitReportDialog)) return;
  // The extension chooses the format where it names one; otherwise the chosen entry's, and a
  // name without an extension gets the entry's.
  QString name = FitReportDialog->FileName;
  const QString suffix = QFileInfo(name).suffix().toLower();
  if (suffix.isEmpty())
    name += FitReportDialog->FilterIndex == 2 ? QStringLiteral(".csv") : QStringLiteral(".json");
  const bool csv = suffix == QLatin1String("csv") ||
                   (suffix != QLatin1String("json") && FitReportDialog->FilterIndex == 2);
  // JSON: velkid-cli fit --json --residuals's object. CSV: the parameters' table, and the
  // residuals' beside it in a file of their own ("cell 1_fit_residuals.csv"): two tables of
  // different columns in one file would read as neither in a spreadsheet or a CSV reader.
  const std::vector<FitResidual>& residuals = *fitDialog_->Residuals();
  const std::string bytes =
      csv ? FitParameterCsv(*result) : FitJson(*result, &residuals).Text() + '\n';
  try {
    WriteFileAtomically(name.toStdString(), bytes);
    if (csv) {
      const QFileInfo saved(name);
      WriteFileAtomically(
          saved.dir().filePath(saved.completeBaseName() + "_residuals.csv").toStdString(),
          FitResidualCsv(residuals));
    }
  } catch (const Error& error) {
    ShowErrorReport(ErrorReportText(error.WordedMessage()));
  }
}

void TForm1::EndFitJob() {
  fitProgressTimer_->stop();
  if (fitProgress_ != nullptr) {
    fitProgress_->hide();
    fitProgress_->deleteLater();  // EndFitJob may run in its canceled signal
    fitProgress_ = nullptr;
  }
  // Finished or cancelled, the job goes once its thread has ended, without the window waiting.
  if (fitJob_ != nullptr) fitJob_->Abandon();
  fitJob_ = nullptr;
  SetFitEntriesEnabled(true);
}

void TForm1::SetFitEntriesEnabled(bool enabled) {
  N4->setEnabled(enabled);
  Joint1->setEnabled(enabled);
}

void TForm1::ApplyFittedParameters() {
  if (!lastFit_) return;
  // Each box gets the most digits (of the listing's 15, never fewer than the dialog's 6) that
  // it shows whole, so that the leading digits and the exponent ("E-14") are both in view.
  constexpr int kMostDigits = 15, kFewestDigits = 6;
  std::array<ParameterTexts, kMostDigits + 1> byDigits;
  for (int digits = kFewestDigits; digits <= kMostDigits; ++digits)
    byDigits[digits] = FittedParameterTexts(*lastFit_, digits);
  for (std::size_t i = 0; i < byDigits[kMostDigits].size(); ++i) {
    TEdit* edit = EditBox(static_cast<int>(i) + 1);
    int digits = kMostDigits;
    while (digits > kFewestDigits && !edit->ShowsWhole(QString::fromStdString(byDigits[digits][i])))
      --digits;
    edit->setText(QString::fromStdString(byDigits[digits][i]));
    edit->setCursorPosition(0);  // a text still too long shows its leading digits
  }
}

void TForm1::About1Click() {
  // Until SetAboutBox has been called the command does nothing. The box is not owned here.
  if (aboutBox_ != nullptr) aboutBox_->Present();
}

void TForm1::CurveCleared() {
  Chart1->Clear();
  ClearListing();
}

void TForm1::PointPlotted(double V, double plotmA) { Chart1->AddXY(V, plotmA); }

void TForm1::FigureShown(Figure figure, const std::string& text) {
  ResultEdit(figure)->setText(QString::fromStdString(text));
}

void TForm1::ClearListing() {
  // Collected lines must be dropped too, or the next flush would put them into the emptied memo.
  pendingListing_.clear();
  Memo1->clear();
}

// Pending text comes after the document, so when there is any, it alone decides. Otherwise the
// document does: "ab" counts 3 characters and index 1 gives "b", so the answer is no; with a break
// after it the count is 4 and index 2 is the separator.
bool TForm1::ListingEndsWithBreak() const {
  if (!pendingListing_.isEmpty()) return pendingListing_.endsWith(QLatin1Char('\n'));
  const QTextDocument* document = Memo1->document();
  // characterCount() counts the paragraph separator that closes the last block.
  const int count = document->characterCount();
  if (count <= 1) return true;  // empty text
  const QChar last = document->characterAt(count - 2);
  return last == QChar::ParagraphSeparator || last == QChar::LineSeparator;
}

void TForm1::PointListed(const std::string& line) {
  const QString text = QString::fromStdString(line);
  if (ListingEndsWithBreak())
    pendingListing_ += text + QLatin1Char('\n');
  else
    pendingListing_ += QLatin1Char('\n') + text;
}

// Const, with pendingListing_ mutable, because ListingText is a const read that must include the
// collected lines. With nothing pending it returns before touching the undo history or the caret.
void TForm1::FlushListing() const {
  if (pendingListing_.isEmpty()) return;
  // The program's own insertion is no step of the user's to undo: Ctrl+Z must not take the
  // listing back out. Turning undo off and on again forgets the steps before it, which the
  // emptying at START (QPlainTextEdit::clear) has already forgotten.
  QTextDocument* document = Memo1->document();
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  // insertText turns each "\n" into a new paragraph; the edit block makes them a single change to
  // the document.
  cursor.beginEditBlock();
  cursor.insertText(pendingListing_);
  cursor.endEditBlock();
  document->setUndoRedoEnabled(true);
  pendingListing_.clear();
  // Appending leaves the caret after the last line, scrolled into view.
  Memo1->setTextCursor(cursor);
}

// Reads the raw text because toPlainText would turn no-break spaces into ordinary ones. Two
// paragraphs "a" and "b" come out as "a\r\nb".
std::string TForm1::ListingText() const {
  FlushListing();
  // The document separates blocks with U+2029 and keeps Shift+Enter breaks as U+2028; both are
  // line breaks of the listing, CR LF in its text.
  QString text = Memo1->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
  text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
  return text.toStdString();
}

void TForm1::ShowErrorReport(const std::string& text) {
  FlushListing();
  dialogs_.ShowError(this, ApplicationTitle(), QString::fromStdString(text));
}

void TForm1::ShowMessage(const std::string& text) {
  FlushListing();
  dialogs_.ShowMessage(this, ApplicationTitle(), QString::fromStdString(text));
}

void TForm1::ExpOverflowReported() {
  FlushListing();
  dialogs_.ShowExpOverflow(this, ExecutableFileName(), QString::fromUtf8(kMsgExpOverflow));
}

void TForm1::changeEvent(QEvent* event) {
  // The user changed the regional settings: the number texts follow the new separators.
  if (event->type() == QEvent::LocaleChange) SetCurrentSeparators(ReadLocaleSeparators());
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QMainWindow::changeEvent(event);
}

}  // namespace velkid
