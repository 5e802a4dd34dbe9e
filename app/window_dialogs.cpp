#include "app/window_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

namespace velkid {

QString ApplicationTitle(const QString& executableFileName) {
  QString title = executableFileName.section(QLatin1Char('.'), 0, 0);
  if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
  return title;
}

QString ExecutableFileName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString ApplicationTitle() { return ApplicationTitle(ExecutableFileName()); }

TSaveDialog::TSaveDialog(QObject* parent) : QObject(parent) {}

QStringList QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList nameFilters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    nameFilters.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
  }
  return nameFilters;
}

std::unique_ptr<QFileDialog> CreateSaveFileDialog(QWidget* owner, const TSaveDialog& settings) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  // Qt's own dialog: it shows the entry labels exactly and can be placed before it opens.
  dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setSizeGripEnabled(true);
  const QStringList nameFilters = QtNameFilters(settings.Filter);
  dialog->setNameFilters(nameFilters);
  if (settings.FilterIndex >= 1 && settings.FilterIndex <= nameFilters.size())
    dialog->selectNameFilter(nameFilters[settings.FilterIndex - 1]);
  dialog->setDefaultSuffix(settings.DefaultExt);
  if (!settings.FileName.isEmpty()) dialog->selectFile(settings.FileName);
  return dialog;
}

QPoint SaveDialogPosition(const QRect& screen, const QSize& dialog) {
  return QPoint(screen.x() + (screen.width() - dialog.width()) / 2,
                screen.y() + (screen.height() - dialog.height()) / 3);
}

namespace {

QMessageBox::StandardButton ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void WindowDialogs::ShowError(QWidget* owner, const QString& caption, const QString& text) {
  ShowBox(owner, QMessageBox::Critical, caption, text);
}

void WindowDialogs::ShowMessage(QWidget* /*owner*/, const QString& caption, const QString& text) {
  // Without an owner the box opens in the centre of the screen.
  ShowBox(nullptr, QMessageBox::NoIcon, caption, text);
}

void WindowDialogs::ShowExpOverflow(QWidget* owner, const QString& caption, const QString& text) {
  ShowBox(owner, QMessageBox::Critical, caption, text);
}

bool WindowDialogs::ExecuteSaveDialog(QWidget* owner, TSaveDialog& settings) {
  std::unique_ptr<QFileDialog> dialog = CreateSaveFileDialog(owner, settings);
  dialog->resize(dialog->sizeHint());
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) dialog->move(SaveDialogPosition(screen->geometry(), dialog->size()));
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return false;
  settings.FileName = chosen.first();
  // With the details hidden, QFileDialog answers with the whole name filter or only its label.
  const QString selected = dialog->selectedNameFilter();
  const QStringList parts = settings.Filter.split(QLatin1Char('|'));
  const QStringList nameFilters = QtNameFilters(settings.Filter);
  for (qsizetype entry = 0; entry < nameFilters.size(); ++entry)
    if (selected == nameFilters[entry] || selected == parts[2 * entry])
      settings.FilterIndex = static_cast<int>(entry) + 1;
  return true;
}

}  // namespace velkid
