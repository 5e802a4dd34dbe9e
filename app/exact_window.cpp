#include "app/exact_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/run.h"
#include "output/exact_table.h"

namespace velkid {
namespace {

constexpr char kTitle[] = "厳密解との比較";
constexpr char kNoStart[] = "START がまだ押されていません。";
constexpr char kCurveOption[] = "厳密解の曲線をグラフに重ねて表示する (青の破線)";
// %1 and %2: the model's q and k, written as the table writes its numbers.
constexpr char kNote[] =
    "厳密解: 同じ単一ダイオードモデル (q = %1, k = %2) を Lambert W 関数と"
    "ニュートン法で解いた値 (有効数字 15 桁)。差 = スキャン − 厳密解。";

QString NoteText() {
  return QString::fromUtf8(kNote).arg(QString::fromStdString(ExactNumberText(kElementaryCharge)),
                                      QString::fromStdString(ExactNumberText(kBoltzmann)));
}

QString ParametersText(const CellParameters& c) {
  auto n = [](double v) { return QString::fromStdString(ExactNumberText(v)); };
  return QStringLiteral(
             "S = %1 cm^2,  Jph = %2 A/cm^2,  Rs = %3 Ω,  Rsh = %4 Ω,  "
             "Jo = %5 A/cm^2,  n = %6,  T = %7 K")
      .arg(n(c.S), n(c.Jph), n(c.Rs), n(c.Rsh), n(c.Jo), n(c.n), n(c.T));
}

}  // namespace

ExactComparisonWindow::ExactComparisonWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ExactComparison"));
  setWindowTitle(QString::fromUtf8(kTitle));
  setModal(false);

  ParameterLabel = new QLabel(this);
  ParameterLabel->setObjectName(QStringLiteral("ParameterLabel"));
  ParameterLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  const auto headers = ComparisonHeaders(TableLanguage::Japanese);
  Table = new QTableWidget(static_cast<int>(kExactFigureCount), 6, this);
  Table->setObjectName(QStringLiteral("Table"));
  QStringList titles;
  for (const char* h : headers) titles << QString::fromUtf8(h);
  Table->setHorizontalHeaderLabels(titles);
  Table->verticalHeader()->hide();
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Table->horizontalHeader()->setStretchLastSection(true);

  auto* note = new QLabel(NoteText(), this);
  note->setWordWrap(true);

  CurveOption = new QCheckBox(QString::fromUtf8(kCurveOption), this);
  CurveOption->setObjectName(QStringLiteral("CurveOption"));
  CurveOption->setChecked(false);
  connect(CurveOption, &QCheckBox::toggled, this, &ExactComparisonWindow::CurveOptionChanged);

  CloseButton = new QPushButton(QStringLiteral("閉じる"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CurveOption);
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ParameterLabel);
  layout->addWidget(Table);
  layout->addWidget(note);
  layout->addLayout(buttons);

  ShowRecord(std::nullopt);
  resize(760, 400);
}

void ExactComparisonWindow::ShowRecord(const std::optional<StartRecord>& record) {
  if (!record) {
    ParameterLabel->setText(QString::fromUtf8(kNoStart));
    Table->clearContents();
    return;
  }
  ExactFigures exact;
  if (record->cell) {
    ParameterLabel->setText(ParametersText(*record->cell));
    exact = ExactModel(*record->cell).Figures();
  } else {
    ParameterLabel->setText(
        QString::fromUtf8(ExactGapText(ExactGap::Refused, TableLanguage::Japanese)));
    for (ExactValue& v : exact.values) v.gap = ExactGap::Refused;
  }
  const auto rows = CompareWithScan(record->texts, record->message, exact, TableLanguage::Japanese);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ExactComparisonRow& row = rows[static_cast<std::size_t>(r)];
    const std::string cells[6] = {row.figure, row.unit,       row.scan,
                                  row.exact,  row.difference, row.relative};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      Table->setItem(r, c, item);
    }
  }
  Table->resizeColumnsToContents();
  Table->setCurrentItem(nullptr);
}

}  // namespace velkid
