/*
 * Places and fills the modeless window that sets the last scan's figures beside the exact
 * solution. ComparisonPlacement is plain geometry on rectangles and touches no widget. The
 * constructor builds the widgets without texts; Retranslate writes these in the current language
 * and ends in ShowRecord, which stores the comparison in shown_ and rewrites the labels and the
 * table from it. A language change runs the same path with the stored record, so the caller need
 * not pass it again. Closing hides the window, which keeps its record and the state of the curve
 * option.
 */
#include "app/exact_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/japanese_fonts.h"
#include "model/scan/run.h"
#include "output/exact_table.h"
#include "output/parameter_units.h"

namespace velkid {
namespace {

constexpr int kPlacementGap = 8;      // pixels between the two windows
constexpr int kMinPlacedWidth = 320;  // narrower than this the table is of no use
constexpr int kMinPlacedHeight = 200;
constexpr int kScanColumn = 2;
constexpr int kExactColumn = 3;
constexpr int kTextColumnMaxWidth = 190;  // pixels; longer texts wrap

// "S = 0.5 cm^2,  Jph = 0.01 A/cm^2,  ...,  n = 1,  T = 300 K", in the window's units.
QString ParametersText(const CellParameters& c) {
  // One index runs through values, kParameterNames and the Parameter enumerators, so the order S,
  // Jph, Rs, Rsh, Jo, n, T must be the same in all three.
  const double values[kParameterCount] = {c.S, c.Jph, c.Rs, c.Rsh, c.Jo, c.n, c.T};
  std::string text;
  for (int i = 0; i < kParameterCount; ++i) {
    const char* unit = UnitOf(static_cast<Parameter>(i)).unit;
    // The blank goes in together with a unit, so a parameter whose unit is empty ends at its
    // number.
    text += (i == 0 ? "" : ",  ") + std::string(kParameterNames[i]) + " = " +
            ExactNumberText(values[i]) + (*unit != '\0' ? " " : "") + unit;
  }
  return QString::fromStdString(text);
}

}  // namespace

// Tries four spots in order and returns the first that lies wholly on the screen, at full size.
// QRect's right() and bottom() are the last pixels inside, hence the + 1: a main frame with left
// 100 and width 800 has right() 899, so the window starts at 899 + 1 + 8 = 908.
QRect ComparisonPlacement(const QRect& screen, const QRect& mainFrame, const QRect& chart,
                          const QSize& size) {
  const int w = size.width(), h = size.height();
  // Beside the main window, slid along its side to stay on the screen.
  auto clampY = [&](int y) { return std::max(screen.top(), std::min(y, screen.bottom() + 1 - h)); };
  // The outer max wins where the window is wider than the screen: it is pinned to the left edge,
  // and contains() then turns the spot down.
  auto clampX = [&](int x) { return std::max(screen.left(), std::min(x, screen.right() + 1 - w)); };
  const QRect beside[] = {
      {mainFrame.right() + 1 + kPlacementGap, clampY(mainFrame.top()), w, h},
      {mainFrame.left() - kPlacementGap - w, clampY(mainFrame.top()), w, h},
      {clampX(mainFrame.left()), mainFrame.bottom() + 1 + kPlacementGap, w, h},
      {clampX(mainFrame.left()), mainFrame.top() - kPlacementGap - h, w, h},
  };
  for (const QRect& place : beside)
    if (screen.contains(place)) return place;
  // No room beside the main window: the largest free band of the screen beside the chart.
  const QRect bands[] = {
      QRect(QPoint(chart.right() + 1 + kPlacementGap, screen.top()), screen.bottomRight()),
      QRect(screen.topLeft(), QPoint(chart.left() - 1 - kPlacementGap, screen.bottom())),
      QRect(QPoint(screen.left(), chart.bottom() + 1 + kPlacementGap), screen.bottomRight()),
      QRect(screen.topLeft(), QPoint(screen.right(), chart.top() - 1 - kPlacementGap)),
  };
  QRect best;
  // With a screen of 1366 pixels from 0 and chart.right() at 700, the right band runs from 709 to
  // 1365, which is 657 pixels, and a window 700 wide is cut to 657. A chart that reaches the
  // screen's edge leaves a band without positive width, which the size test drops.
  for (const QRect& band : bands) {
    // The top follows the main window's as far as the band allows; a window taller than the band
    // starts at the band's top and has its height cut.
    const QRect place(
        band.left(), std::max(band.top(), std::min(clampY(mainFrame.top()), band.bottom() + 1 - h)),
        std::min(w, band.width()), std::min(h, band.height()));
    // The limit is the smaller of the window's own size and the minimum, so a window 250 pixels
    // wide may still go into a band of 250.
    if (place.width() < std::min(w, kMinPlacedWidth) ||
        place.height() < std::min(h, kMinPlacedHeight))
      continue;
    // Strictly larger, so of equal areas the earlier band stays: right, left, below, above.
    if (best.isNull() || place.width() * place.height() > best.width() * best.height())
      best = place;
  }
  // A screen too small for any band: the window's own size at the screen's corner.
  return best.isNull() ? QRect(screen.topLeft(), size) : best;
}

ExactComparisonWindow::ExactComparisonWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ExactComparison"));
  // A separate window does not take its parent's font: it gets the main window's own.
  setFont(WindowFont());
  setModal(false);

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StatusLabel->setWordWrap(true);
  StatusLabel->setStyleSheet(QStringLiteral("color: #b00000"));

  ParameterLabel = new QLabel(this);
  ParameterLabel->setObjectName(QStringLiteral("ParameterLabel"));
  ParameterLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // The row count is set here once and ShowRecord just fills cells, so kComparisonRowCount has to
  // match the number of rows CompareWithScan returns.
  Table = new QTableWidget(static_cast<int>(kComparisonRowCount), 6, this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->verticalHeader()->hide();
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Table->horizontalHeader()->setStretchLastSection(true);
  // Long explanations in the scan column wrap onto a second line instead of widening the table.
  Table->setWordWrap(true);
  // The row height until a record is shown; ShowRecord then fits each row to its wrapped text.
  Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);

  ChordLabel = new QLabel(this);
  ChordLabel->setObjectName(QStringLiteral("ChordLabel"));
  ChordLabel->setWordWrap(true);
  ChordLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  NoteLabel = new QLabel(this);
  NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
  NoteLabel->setWordWrap(true);

  CurveOption = new QCheckBox(this);
  CurveOption->setObjectName(QStringLiteral("CurveOption"));
  CurveOption->setChecked(false);
  connect(CurveOption, &QCheckBox::toggled, this, &ExactComparisonWindow::CurveOptionChanged);

  CloseButton = new QPushButton(this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CurveOption);
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StatusLabel);
  layout->addWidget(ParameterLabel);
  layout->addWidget(Table);
  layout->addWidget(ChordLabel);
  layout->addWidget(NoteLabel);
  layout->addLayout(buttons);

  // Comes after all widgets exist, since it writes to them. shown_ is still empty here, so the
  // window starts with the message that START has not been pressed.
  Retranslate();
  resize(700, 450);
}

void ExactComparisonWindow::Retranslate() {
  setWindowTitle(tr("厳密解との比較"));
  QStringList titles;
  for (const std::string& h : ComparisonHeaders(TableLanguage::Installed))
    titles << QString::fromStdString(h);
  Table->setHorizontalHeaderLabels(titles);
  // %1 and %2: the model's q and k, written as the table writes its numbers.
  NoteLabel->setText(tr("厳密解: 同じ単一ダイオードモデル (q = %1, k = %2) を Lambert W 関数と"
                        "ニュートン法で解いた値 (有効数字 15 桁)。差 = スキャン − 厳密解。")
                         .arg(QString::fromStdString(ExactNumberText(kElementaryCharge)),
                              QString::fromStdString(ExactNumberText(kBoltzmann))));
  CurveOption->setText(tr("厳密解の曲線をグラフに重ねて表示する (青の破線)"));
  CloseButton->setText(tr("閉じる"));
  // The record's texts depend on the language too, so they are built again from the stored
  // comparison.
  ShowRecord(shown_);
}

void ExactComparisonWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

void ExactComparisonWindow::ShowRecord(const std::optional<ExactComparison>& record) {
  // Retranslate passes shown_ itself; comparing addresses spares copying the record onto itself.
  if (&record != &shown_) shown_ = record;
  if (!record) {
    StatusLabel->hide();
    ParameterLabel->setText(tr("START がまだ押されていません。"));
    ChordLabel->clear();
    // Removes the cells but keeps the headers and the row count, which the next record relies on.
    Table->clearContents();
    return;
  }
  constexpr TableLanguage kWindow = TableLanguage::Installed;
  const QString summary = QString::fromStdString(ScanSummaryText(record->scan, kWindow));
  StatusLabel->setText(summary);
  // A hidden label takes no room in the layout, so an empty summary leaves no gap at the top.
  StatusLabel->setVisible(!summary.isEmpty());
  ParameterLabel->setText(record->cell ? ParametersText(*record->cell)
                                       : tr("パラメータが読めなかったため、厳密解もありません。"));
  ChordLabel->setText(record->scan.Empty()
                          ? QString()
                          : QString::fromStdString(ChordPointsText(record->chordPoints, kWindow)));
  auto rows = CompareWithScan(record->scan, record->exact, record->chords, kWindow);
  // Parameters that did not read have no exact figures to speak of; the header says why.
  if (!record->cell)
    for (ExactComparisonRow& row : rows) row.exact.assign(1, '-');
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ExactComparisonRow& row = rows[static_cast<std::size_t>(r)];
    const std::string cells[6] = {row.figure, row.unit,       row.scan,
                                  row.exact,  row.difference, row.relative};
    for (int c = 0; c < 6; ++c) {
      // The table owns the item and deletes the one it replaces, so repeated calls do not pile up
      // items.
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      Table->setItem(r, c, item);
    }
  }
  // The order matters: columns get their natural width, the two text columns are capped, and the
  // rows are measured last. A scan text 300 pixels wide is cut to 190 and wraps, and a row
  // measured before that would be too low for it.
  Table->resizeColumnsToContents();
  for (const int column : {kScanColumn, kExactColumn})
    if (Table->columnWidth(column) > kTextColumnMaxWidth)
      Table->setColumnWidth(column, kTextColumnMaxWidth);
  Table->resizeRowsToContents();
  Table->setCurrentItem(nullptr);
}

}  // namespace velkid
