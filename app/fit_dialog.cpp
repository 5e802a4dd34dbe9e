/*
 * Shows the outcome of a parameter fit: tables of parameters, correlations and figures, a residual
 * plot and a summary, in a dialog that can stay open beside the main window. The constructor
 * builds and lays out the widgets, Retranslate gives them their texts, and ShowResult keeps a copy
 * of the fit in shown_ and fills everything from it. A language change goes through Retranslate
 * back into ShowResult with that copy. The sizes are fixed by hand at the end of ShowResult,
 * tables first, because the texts and the plot under the figure table take its width. Each table
 * also copies itself as tab-separated text, through its own action or the event filter.
 */
#include "app/fit_dialog.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "app/japanese_fonts.h"
#include "chart/chart_painting.h"
#include "output/fit_window_texts.h"
#include "output/number_text.h"
#include "output/residual_plot.h"

namespace velkid {
namespace {

// Both scroll bars are off, so a table shows all its cells only once FitToContents has given it
// its full size; call that after each change of the contents.
QTableWidget* CreateTable(QWidget* parent, const char* name, int rows, int columns) {
  auto* table = new QTableWidget(rows, columns, parent);
  table->setObjectName(QLatin1String(name));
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
  // The frame is drawn on both sides, so its width counts twice in each direction.
  const int frame = 2 * table->frameWidth();
  // Before the dialog is first shown the headers have no size of their own yet: their hints.
  const QHeaderView* rows = table->verticalHeader();
  const QHeaderView* columns = table->horizontalHeader();
  // isHidden() tells a header hidden on purpose from one that is merely not on the screen yet;
  // isVisible() would be false for both before the dialog is shown.
  const int rowHeaderWidth = rows->isHidden() ? 0 : rows->sizeHint().width();
  // With the row header hidden, columns that add up to 420 pixels and a frame 1 pixel wide, the
  // width is 0 + 420 + 2 = 422.
  table->setFixedSize(rowHeaderWidth + columns->length() + frame,
                      columns->sizeHint().height() + rows->length() + frame);
}

// One row of texts; the columns from firstNumber on are numbers, aligned right.
void FillRow(QTableWidget* table, int row, std::initializer_list<std::string> cells,
             int firstNumber) {
  // Passing 0 as firstNumber aligns the whole row right, as the correlation table does. setItem
  // hands the item to the table, which deletes the one it replaces.
  int column = 0;
  for (const std::string& text : cells) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    if (column >= firstNumber) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, column++, item);
  }
}

// One cell of a tab-separated line: a tab or line break in it would split the cell.
QString TsvCell(QString text) {
  // One character is replaced by one blank, so the line break that TwoLineInterval puts in comes
  // out as the single blank it stood for.
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

QString HeaderText(const QTableWidget& table, Qt::Orientation orientation, int section) {
  const QTableWidgetItem* item = orientation == Qt::Horizontal ? table.horizontalHeaderItem(section)
                                                               : table.verticalHeaderItem(section);
  // A section without a header item gives an empty text, which still holds its column's place in
  // the copied line.
  return TsvCell(item != nullptr ? item->text() : QString());
}

// A long interval (a narrow one's ends need up to 17 digits each) on two lines, one end each, so
// that the table stays within a small screen; a copied cell has a blank in place of the break.
std::string TwoLineInterval(std::string interval) {
  // Example: "0.01234567890123, 0.01234567890125" has 34 characters, more than 26. The separator
  // is found at 16, and the blank at 17 becomes the line break, so the comma stays at the end of
  // the first line. A text with neither separator is returned as it is.
  constexpr std::size_t kLongest = 26;
  if (interval.size() <= kLongest) return interval;
  // "; " where the region writes a decimal comma, ", " elsewhere.
  std::size_t ends = interval.find("; ");
  if (ends == std::string::npos) ends = interval.find(", ");
  if (ends != std::string::npos) interval[ends + 1] = '\n';
  return interval;
}

QLabel* Heading(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

}  // namespace

ResidualPlotWidget::ResidualPlotWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ResidualPlot"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResidualPlotWidget::SetResiduals(std::vector<FitResidual> residuals) {
  // The vector is taken by value and moved in, so the widget owns its points; update() schedules
  // the repaint and does not paint at once.
  residuals_ = std::move(residuals);
  update();
}

// The height follows the font: with text lines of 16 pixels it is 144. ShowResult takes this
// height but sets the width from the figure table.
QSize ResidualPlotWidget::sizeHint() const { return {360, 9 * fontMetrics().height()}; }

// The layout is worked out anew on each paint from the present size. The plot code measures its
// labels through the function passed in, so it reserves room for the same font that is drawn here.
void ResidualPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QFontMetrics metrics = fontMetrics();
  const plot::ResidualPlot plot = plot::ResidualPlotFor(
      residuals_, width(), height(), metrics.height(), [&metrics](const std::string& text) {
        return static_cast<double>(metrics.horizontalAdvance(QString::fromStdString(text)));
      });
  const plot::PixelRect& f = plot.frame;
  painter.setPen(QPen(Qt::black, 1));
  // A 1 pixel outline of a QRect falls one pixel beyond its right() and bottom(), so the - 1 puts
  // the lines on f.right and f.bottom, where the ticks start: left 40 and right 300 give a width
  // of 260 and a right line at 300.
  painter.drawRect(QRect(QPoint(f.left, f.top), QPoint(f.right - 1, f.bottom - 1)));
  for (const plot::ResidualLabel& label : plot.residualLabels) {
    const QString text = QString::fromStdString(label.text);
    const int w = metrics.horizontalAdvance(text);
    painter.drawLine(f.left - 3, label.at, f.left, label.at);
    // The text ends 5 pixels left of the frame, clear of the 3 pixel tick; half the ascent below
    // the tick centres the digits on it.
    painter.drawText(f.left - 5 - w, label.at + metrics.ascent() / 2, text);
  }
  for (const plot::ResidualLabel& label : plot.voltageLabels) {
    const QString text = QString::fromStdString(label.text);
    const int w = metrics.horizontalAdvance(text);
    painter.drawLine(label.at, f.bottom, label.at, f.bottom + 3);
    // Centred on its tick but kept inside the widget: at a width of 360, a label 40 wide at 350
    // would start at 330 and is moved to 320. The inner max keeps the upper bound of std::clamp
    // from falling below 0 when the text is wider than the widget.
    painter.drawText(std::clamp(label.at - w / 2, 0, std::max(0, width() - w)),
                     f.bottom + 3 + metrics.ascent(), text);
  }
  painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
  painter.drawLine(f.left, plot.zeroY, f.right, plot.zeroY);
  // Switched on after the frame, ticks and zero line, which stay sharp without it; the markers
  // come last and so lie on top of them.
  painter.setRenderHint(QPainter::Antialiasing);
  for (const plot::ResidualMarker& m : plot.markers) {
    if (m.outlier) {
      painter.setPen(QPen(QColor(220, 0, 0), 2));
      painter.drawLine(m.at.x - 4, m.at.y - 4, m.at.x + 4, m.at.y + 4);
      painter.drawLine(m.at.x - 4, m.at.y + 4, m.at.x + 4, m.at.y - 4);
    } else {
      // Pen and brush are set for each marker, since a cross before this one leaves a red pen that
      // would outline the dot.
      painter.setPen(Qt::NoPen);
      painter.setBrush(MeasuredCurveColor(m.curve));
      painter.drawEllipse(QPoint(m.at.x, m.at.y), 2, 2);
    }
  }
}

FitResultDialog::FitResultDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FitResult"));
  setModal(false);
  setFont(WindowFont());

  FileLabel = new QLabel(this);
  FileLabel->setObjectName(QStringLiteral("FileLabel"));
  FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  ParameterTable = CreateTable(this, "ParameterTable", static_cast<int>(kFitParameterCount), 6);
  ParameterTable->verticalHeader()->hide();

  CorrelationTable = CreateTable(this, "CorrelationTable", static_cast<int>(kFitParameterCount),
                                 static_cast<int>(kFitParameterCount));
  // The same names head the rows and the columns. They are not translated, so they are set here
  // and Retranslate leaves them alone.
  QStringList names;
  for (const char* name : kFitParameterNames) names << QString::fromLatin1(name);
  CorrelationTable->setHorizontalHeaderLabels(names);
  CorrelationTable->setVerticalHeaderLabels(names);

  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  FigureTable = CreateTable(this, "FigureTable", static_cast<int>(kExactFigureCount), 5);
  FigureTable->verticalHeader()->hide();

  ApplyButton = new QPushButton(this);
  ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
  // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
  // it. With this off for all three buttons, Enter in a table does not apply, save or close.
  ApplyButton->setAutoDefault(false);
  connect(ApplyButton, &QPushButton::clicked, this, &FitResultDialog::ApplyRequested);
  SaveButton = new QPushButton(this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  SaveButton->setAutoDefault(false);
  connect(SaveButton, &QPushButton::clicked, this, &FitResultDialog::SaveRequested);
  CloseButton = new QPushButton(this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  CloseButton->setAutoDefault(false);
  // Hiding keeps the widgets and shown_, so the dialog can be shown again with the same result.
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);

  // Has to come before Retranslate, which gives the copy actions their captions.
  for (QTableWidget* table : {ParameterTable, CorrelationTable, FigureTable}) AddCopy(table);

  auto* figures = new QVBoxLayout;
  FigureHeading = Heading(this, "FigureHeading");
  figures->addWidget(FigureHeading);
  figures->addWidget(FigureTable);
  FigureNote = Heading(this, "FigureNote");
  FigureNote->setWordWrap(true);
  figures->addWidget(FigureNote);
  // The residuals under the figures: the column has the room, and the dialog stays low enough
  // for a small screen.
  ResidualHeading = Heading(this, "ResidualHeading");
  ResidualHeading->setWordWrap(true);
  ResidualPlot = new ResidualPlotWidget(this);
  ResidualNote = Heading(this, "ResidualNote");
  ResidualNote->setWordWrap(true);
  figures->addWidget(ResidualHeading);
  figures->addWidget(ResidualPlot);
  figures->addWidget(ResidualNote);
  // The two columns differ in height; the stretch at the end of each takes up the rest and keeps
  // the contents at the top.
  figures->addStretch();
  auto* left = new QVBoxLayout;
  ParameterHeading = Heading(this, "ParameterHeading");
  left->addWidget(ParameterHeading);
  left->addWidget(ParameterTable);
  CorrelationHeading = Heading(this, "CorrelationHeading");
  left->addWidget(CorrelationHeading);
  left->addWidget(CorrelationTable);
  left->addStretch();
  auto* tables = new QHBoxLayout;
  tables->addLayout(left);
  tables->addSpacing(12);
  tables->addLayout(figures);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  buttons->addWidget(ApplyButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FileLabel);
  layout->addLayout(tables);
  layout->addWidget(SummaryLabel);
  layout->addLayout(buttons);
  Retranslate();
}

void FitResultDialog::Retranslate() {
  setWindowTitle(QString::fromStdString(Word(kFitContext, kFitDialogTitle)));
  ParameterTable->setHorizontalHeaderLabels(
      {tr("パラメータ"), tr("値"), tr("標準誤差"), tr("95 % 区間"), tr("区間"), tr("単位")});
  FigureTable->setHorizontalHeaderLabels(
      {tr("特性値"), tr("単位"), tr("測定データ"), tr("測定の標準誤差"), tr("モデル")});
  ResidualHeading->setText(tr("残差 (測定 − モデル、mA) と電圧 (V)"));
  FigureHeading->setText(tr("特性値 (測定データとフィットしたモデル)"));
  FigureNote->setText(
      tr("モデルの値はパラメータから厳密に求めた値です。同じパラメータで START を押すと、"
         "電圧を刻みながら走査した値が出るため、刻みの分だけ異なります"
         " (解析 > 厳密解との比較 で差を確認できます)。"));
  ParameterHeading->setText(tr("パラメータ (S と T は固定)"));
  CorrelationHeading->setText(tr("推定値の相関"));
  ApplyButton->setText(QString::fromStdString(Word(kFitContext, kFitApplyCaption)));
  SaveButton->setText(tr("結果を保存..."));
  CloseButton->setText(tr("閉じる"));
  for (QAction* action : copyActions_) action->setText(tr("コピー"));
  // Must stay last: ShowResult measures the wrapped labels, so the new texts have to be in them
  // already. Before the first result there is nothing to fill.
  if (shown_) ShowResult(shown_->fit, shown_->conventionDetected, shown_->files);
}

// Gives a header line, then one line per row, for the selection or, with nothing selected, for the
// whole table. Rows 1 to 2 and columns 1 to 3 give three lines of three cells, with a row name in
// front of each where the row header is shown.
QString FitResultDialog::TableText(const QTableWidget& table) {
  int top = 0, left = 0, bottom = table.rowCount() - 1, right = table.columnCount() - 1;
  const QList<QTableWidgetSelectionRange> ranges = table.selectedRanges();
  if (!ranges.isEmpty()) {
    // One range in a contiguous selection; for any other, the rectangle holding them all.
    top = table.rowCount();
    left = table.columnCount();
    // The bounds start inside out, so the first range replaces all four and later ones can just
    // widen them.
    bottom = right = -1;
    for (const QTableWidgetSelectionRange& range : ranges) {
      top = std::min(top, range.topRow());
      left = std::min(left, range.leftColumn());
      bottom = std::max(bottom, range.bottomRow());
      right = std::max(right, range.rightColumn());
    }
  }
  const bool rowNames = !table.verticalHeader()->isHidden();
  QStringList lines;
  QStringList header;
  // An empty corner cell, so that the column names stand over their columns and not over the row
  // names.
  if (rowNames) header << QString();
  for (int c = left; c <= right; ++c) header << HeaderText(table, Qt::Horizontal, c);
  lines << header.join(QLatin1Char('\t'));
  for (int r = top; r <= bottom; ++r) {
    QStringList cells;
    if (rowNames) cells << HeaderText(table, Qt::Vertical, r);
    for (int c = left; c <= right; ++c) {
      const QTableWidgetItem* item = table.item(r, c);
      // In a rectangle that joins several ranges, the cells between them are left empty instead of
      // dropped, which keeps the others in their columns.
      const bool taken = ranges.isEmpty() || (item != nullptr && item->isSelected());
      cells << (taken && item != nullptr ? TsvCell(item->text()) : QString());
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void FitResultDialog::AddCopy(QTableWidget* table) {
  // The action is the table's child and goes away with it, so the table pointer held by the lambda
  // below is valid whenever the action fires.
  auto* copy = new QAction(table);
  copy->setObjectName(QStringLiteral("CopyAction"));
  copy->setShortcut(QKeySequence::Copy);
  // Bound to the focused table alone: with a window-wide shortcut the three tables' equal keys
  // would be ambiguous and none would be triggered.
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this,
          [table] { QGuiApplication::clipboard()->setText(TableText(*table)); });
  table->addAction(copy);
  // A right click lists the table's own actions, here the copy action.
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The view's own Ctrl+C copies the current cell alone; where the shortcut did not take the
  // key, the table's text all the same.
  table->installEventFilter(this);
  copyActions_ << copy;
}

bool FitResultDialog::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested first because the cast to QKeyEvent is valid for key events alone.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    if (auto* table = qobject_cast<QTableWidget*>(watched)) {
      QGuiApplication::clipboard()->setText(TableText(*table));
      // Returning true ends the event here; passed on, the view's own copying would overwrite the
      // clipboard with one cell.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FitResultDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

void FitResultDialog::ShowResult(const MeasuredFit& fit, bool conventionDetected,
                                 const QStringList& files) {
  // Retranslate passes the members of shown_ itself, and the address of fit tells that call apart,
  // so nothing is copied then. The test of shown_ comes first because shown_->fit exists only once
  // a result is stored.
  if (!shown_ || &fit != &shown_->fit) shown_ = Shown{fit, conventionDetected, files};
  const FitResult& result = shown_->fit.result;
  if (files.size() <= 1) {
    // value(0) gives an empty name for an empty list, where files[0] would read out of range.
    FileLabel->setText(tr("測定データ: %1").arg(files.value(0)));
  } else {
    // A joint fit: each file with its number, the number of its Jph row and its colour.
    QStringList lines;
    lines << (result.curveJph.empty() ? tr("%1 個のファイルを一組のパラメータでフィット")
                                      : tr("%1 個のファイルをファイルごとの Jph でフィット"))
                 .arg(files.size());
    // The number goes in before the file name: nothing is substituted after the name, so a "%1" in
    // it stays as it is.
    for (int i = 0; i < files.size(); ++i)
      lines << tr("測定データ %1: %2").arg(i + 1).arg(files[i]);
    FileLabel->setText(lines.join(QLatin1Char('\n')));
  }
  const auto parameters = FitParameterTableRows(result);
  // The number of rows can differ from one result to the next, so the count given in the
  // constructor is just a start.
  ParameterTable->setRowCount(static_cast<int>(parameters.size()));
  for (int r = 0; r < static_cast<int>(parameters.size()); ++r) {
    const FitParameterRow& p = parameters[static_cast<std::size_t>(r)];
    FillRow(ParameterTable, r,
            {p.name, p.value, p.plusMinus, TwoLineInterval(p.interval), p.intervalKind, p.unit}, 1);
  }
  const auto correlation = FitCorrelationTexts(result);
  for (int r = 0; r < static_cast<int>(correlation.size()); ++r) {
    const auto& row = correlation[static_cast<std::size_t>(r)];
    // The five cells are written out, so this line has to change together with kFitParameterCount,
    // which sets the table's size.
    FillRow(CorrelationTable, r, {row[0], row[1], row[2], row[3], row[4]}, 0);
  }
  const auto figures = FitFigureRows(result);
  for (int r = 0; r < static_cast<int>(figures.size()); ++r) {
    const FitFigureRow& f = figures[static_cast<std::size_t>(r)];
    FillRow(FigureTable, r, {f.name, f.unit, f.measured, f.measuredError, f.model}, 2);
  }
  // Hands over a copy; shown_ keeps its residuals for the next change of language.
  ResidualPlot->SetResiduals(shown_->fit.residuals);
  const bool outliers = std::any_of(shown_->fit.residuals.begin(), shown_->fit.residuals.end(),
                                    [](const FitResidual& r) { return r.outlier; });
  QStringList notes;
  if (files.size() > 1) notes << tr("点の色はファイルごと (測定データの番号順に緑、青、橙、紫…)");
  if (outliers) notes << tr("赤い × は外れ値 (フィットから除外した点)");
  ResidualNote->setText(notes.join(QLatin1Char('\n')));
  // One file without outliers needs no legend, and the hidden label takes no room.
  ResidualNote->setVisible(!notes.isEmpty());
  SummaryLabel->setText(QString::fromStdString(FitSummaryText(result, conventionDetected)) +
                        QLatin1Char('\n') +
                        tr("S = %1 cm²、T = %2 K (パラメータ欄の値、固定)")
                            .arg(QString::fromStdString(FloatToStr(result.cell.S)),
                                 QString::fromStdString(FloatToStr(result.cell.T))));
  for (QTableWidget* table : {ParameterTable, CorrelationTable, FigureTable}) {
    FitToContents(table);
    table->setCurrentItem(nullptr);
  }
  // The note and the residuals wrap and fit under their table; a wrapped label gets the height
  // of its lines at that width (a dialog's layout sizes it by its one-line hint otherwise, and
  // the column's rows would overlap).
  ResidualPlot->setFixedSize(FigureTable->width(), ResidualPlot->sizeHint().height());
  for (QLabel* below : {FigureNote, ResidualHeading, ResidualNote}) {
    below->setFixedWidth(FigureTable->width());
    // heightForWidth gives -1 for a label that does not wrap, and the max keeps that from becoming
    // a negative height.
    below->setFixedHeight(std::max(0, below->heightForWidth(FigureTable->width())));
  }
  // The fixed sizes above may have grown or shrunk since the last result, so the dialog is fitted
  // to them again.
  adjustSize();
}

}  // namespace velkid
