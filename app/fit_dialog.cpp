#include "app/fit_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/japanese_fonts.h"
#include "output/fit_window_texts.h"
#include "output/number_text.h"

namespace velkid {
namespace {

QTableWidget* CreateTable(QWidget* parent, const char* name, int rows,
                          std::initializer_list<const char*> headers) {
  auto* table = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
  table->setObjectName(QLatin1String(name));
  QStringList titles;
  for (const char* h : headers) titles << QString::fromUtf8(h);
  table->setHorizontalHeaderLabels(titles);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return table;
}

// A table as high and as wide as its rows and columns, so that nothing scrolls.
void FitToContents(QTableWidget* table) {
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
  const int frame = 2 * table->frameWidth();
  // Before the dialog is first shown the headers have no size of their own yet: their hints.
  const QHeaderView* rows = table->verticalHeader();
  const QHeaderView* columns = table->horizontalHeader();
  const int rowHeaderWidth = rows->isHidden() ? 0 : rows->sizeHint().width();
  table->setFixedSize(rowHeaderWidth + columns->length() + frame,
                      columns->sizeHint().height() + rows->length() + frame);
}

// One row of texts; the columns from firstNumber on are numbers, aligned right.
void FillRow(QTableWidget* table, int row, std::initializer_list<std::string> cells,
             int firstNumber) {
  int column = 0;
  for (const std::string& text : cells) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    if (column >= firstNumber) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, column++, item);
  }
}

QLabel* Heading(QWidget* parent, const char* text) {
  return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

FitResultDialog::FitResultDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FitResult"));
  setWindowTitle(QString::fromUtf8(kFitDialogTitle));
  setModal(false);
  setFont(WindowFont());

  FileLabel = new QLabel(this);
  FileLabel->setObjectName(QStringLiteral("FileLabel"));
  FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  ParameterTable = CreateTable(this, "ParameterTable", static_cast<int>(kFitParameterCount),
                               {"パラメータ", "値", "標準誤差", "95 % 区間", "区間", "単位"});
  ParameterTable->verticalHeader()->hide();

  CorrelationTable = CreateTable(this, "CorrelationTable", static_cast<int>(kFitParameterCount),
                                 {"Jph", "Rs", "Rsh", "Jo", "n"});
  QStringList rowTitles;
  for (const char* name : kFitParameterNames) rowTitles << QString::fromLatin1(name);
  CorrelationTable->setVerticalHeaderLabels(rowTitles);

  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  FigureTable = CreateTable(this, "FigureTable", static_cast<int>(kExactFigureCount),
                            {"特性値", "単位", "測定データ", "モデル"});
  FigureTable->verticalHeader()->hide();

  ApplyButton = new QPushButton(QString::fromUtf8(kFitApplyCaption), this);
  ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
  ApplyButton->setAutoDefault(false);
  connect(ApplyButton, &QPushButton::clicked, this, &FitResultDialog::ApplyRequested);
  CloseButton = new QPushButton(QStringLiteral("閉じる"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  CloseButton->setAutoDefault(false);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);

  auto* figures = new QVBoxLayout;
  figures->addWidget(Heading(this, "特性値 (測定データとフィットしたモデル)"));
  figures->addWidget(FigureTable);
  figures->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(Heading(this, "パラメータ (S と T は固定)"));
  left->addWidget(ParameterTable);
  left->addWidget(Heading(this, "推定値の相関"));
  left->addWidget(CorrelationTable);
  left->addStretch();
  auto* tables = new QHBoxLayout;
  tables->addLayout(left);
  tables->addSpacing(12);
  tables->addLayout(figures);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ApplyButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FileLabel);
  layout->addLayout(tables);
  layout->addWidget(SummaryLabel);
  layout->addLayout(buttons);
}

void FitResultDialog::ShowResult(const FitResult& result, bool conventionDetected,
                                 const QString& file) {
  FileLabel->setText(QStringLiteral("測定データ: ") + file);
  const auto parameters = FitParameterRows(result);
  for (int r = 0; r < static_cast<int>(parameters.size()); ++r) {
    const FitParameterRow& p = parameters[static_cast<std::size_t>(r)];
    FillRow(ParameterTable, r, {p.name, p.value, p.plusMinus, p.interval, p.intervalKind, p.unit},
            1);
  }
  const auto correlation = FitCorrelationTexts(result);
  for (int r = 0; r < static_cast<int>(correlation.size()); ++r) {
    const auto& row = correlation[static_cast<std::size_t>(r)];
    FillRow(CorrelationTable, r, {row[0], row[1], row[2], row[3], row[4]}, 0);
  }
  const auto figures = FitFigureRows(result);
  for (int r = 0; r < static_cast<int>(figures.size()); ++r) {
    const FitFigureRow& f = figures[static_cast<std::size_t>(r)];
    FillRow(FigureTable, r, {f.name, f.unit, f.measured, f.model}, 2);
  }
  SummaryLabel->setText(QString::fromStdString(FitSummaryText(result, conventionDetected)) +
                        QLatin1Char('\n') +
                        tr("S = %1 cm²、T = %2 K (パラメータ欄の値、固定)")
                            .arg(QString::fromStdString(FloatToStr(result.cell.S)),
                                 QString::fromStdString(FloatToStr(result.cell.T))));
  for (QTableWidget* table : {ParameterTable, CorrelationTable, FigureTable}) {
    FitToContents(table);
    table->setCurrentItem(nullptr);
  }
  adjustSize();
}

}  // namespace velkid
