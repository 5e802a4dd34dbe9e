#include "app/window_dialogs.h"

#include <QAbstractFileIconProvider>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMimeType>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include "app/picture_size_dialog.h"

namespace velkid {
namespace {

// Icons and type names of the files the Save As dialog lists, told by name alone. Qt's own
// provider reads a file to guess its type when the name is not enough, and a file whose reading
// blocks (/proc/kmsg, a named pipe) would freeze the window for good as soon as the dialog
// lists its folder.
class FileTypesByName : public QAbstractFileIconProvider {
 public:
  using QAbstractFileIconProvider::icon;

  QIcon icon(const QFileInfo& info) const override {
    if (!info.isFile()) return QAbstractFileIconProvider::icon(info);  // no file is read
    const QMimeType type = TypeOf(info);
    QIcon themed = QIcon::fromTheme(type.iconName());
    if (themed.isNull()) themed = QIcon::fromTheme(type.genericIconName());
    return themed.isNull() ? icon(IconType::File) : themed;
  }

  QString type(const QFileInfo& info) const override {
    // Qt's Japanese translation has no word for a folder.
    if (info.isDir()) return QCoreApplication::translate("velkid::WindowDialogs", "フォルダー");
    if (!info.isFile()) return QAbstractFileIconProvider::type(info);  // no file is read
    const QMimeType type = TypeOf(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
  }

 private:
  QMimeType TypeOf(const QFileInfo& info) const {
    return mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }

  QMimeDatabase mimeTypes_;
};

// The dates and sizes of the dialog's detail view in Japanese, whatever the system's locale:
// Qt's file model writes them in the system's locale, which a program cannot change.
class JapaneseFileDetails : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    if (index.column() == kSizeColumn && !files->isDir(source))
      return japanese.formattedDataSize(files->size(source));
    if (index.column() == kDateColumn)
      return japanese.toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kSizeColumn = 1;  // QFileSystemModel's columns: name, size, type, date
  static constexpr int kDateColumn = 3;
};

}  // namespace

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

namespace {

// Qt's own widget dialog: it shows the entry labels exactly and can be placed before it opens;
// its file types are told by name alone and its details are in Japanese.
std::unique_ptr<QFileDialog> CreateFileDialog(QWidget* owner, QFileDialog::Options options) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setOptions(QFileDialog::DontUseNativeDialog | options);
  dialog->setSizeGripEnabled(true);
  static FileTypesByName fileTypes;  // lives as long as any dialog, which does not own it
  dialog->setIconProvider(&fileTypes);
  dialog->setProxyModel(new JapaneseFileDetails(dialog.get()));
  // The Japanese titles and texts of the detail view are wider than the English ones Qt's
  // column widths are made for: the columns take the width of what they show.
  if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  return dialog;
}

}  // namespace

std::unique_ptr<QFileDialog> CreateMeasuredFileDialog(QWidget* owner, const QString& lastFile) {
  auto dialog = CreateFileDialog(owner, {});
  dialog->setWindowTitle(QCoreApplication::translate("velkid::WindowDialogs", "測定データを開く"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters(
      {QCoreApplication::translate("velkid::WindowDialogs", "測定データ (*.csv *.tsv *.txt *.dat)"),
       QCoreApplication::translate("velkid::WindowDialogs", "すべてのファイル (*)")});
  if (!lastFile.isEmpty()) dialog->selectFile(lastFile);
  return dialog;
}

std::unique_ptr<QFileDialog> CreateSaveFileDialog(QWidget* owner, const TSaveDialog& settings) {
  auto dialog = CreateFileDialog(owner, QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  const QStringList nameFilters = QtNameFilters(settings.Filter);
  dialog->setNameFilters(nameFilters);
  if (settings.FilterIndex >= 1 && settings.FilterIndex <= nameFilters.size())
    dialog->selectNameFilter(nameFilters[settings.FilterIndex - 1]);
  dialog->setDefaultSuffix(settings.DefaultExt);
  if (!settings.FileName.isEmpty()) dialog->selectFile(settings.FileName);
  return dialog;
}

QString BoxText(const QString& text) {
  if (text.size() <= kBoxTextLimit) return text;
  const qsizetype keep = (kBoxTextLimit - 1) / 2;
  qsizetype headEnd = keep, tailStart = text.size() - keep;
  // Never cut a character written as two UTF-16 units in half.
  if (text[headEnd - 1].isHighSurrogate()) --headEnd;
  if (text[tailStart].isLowSurrogate()) ++tailStart;
  return text.left(headEnd) + QChar(0x2026) + text.mid(tailStart);
}

QPoint SaveDialogPosition(const QRect& screen, const QSize& dialog) {
  return QPoint(screen.x() + (screen.width() - dialog.width()) / 2,
                screen.y() + (screen.height() - dialog.height()) / 3);
}

namespace {

// A box without an owner opens in the centre of the screen. Qt places a dialog before the box
// has laid itself out for its text, and so too high; the box is placed again once it has its
// final size, before it appears.
class TMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // takes the size for the text
    if (parentWidget() != nullptr || screen() == nullptr) return;
    const QRect area = screen()->geometry();
    const QSize size = frameGeometry().size();
    move(area.x() + (area.width() - size.width()) / 2,
         area.y() + (area.height() - size.height()) / 2);
  }
};

QMessageBox::StandardButton ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text) {
  TMessageBox box(icon, caption, BoxText(text), QMessageBox::Ok, owner);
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

namespace {

// Shows a file dialog modally where the Save As dialog goes; true when it was accepted.
bool ExecuteFileDialog(QWidget* owner, QFileDialog& dialog) {
  dialog.resize(dialog.sizeHint());
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) dialog.move(SaveDialogPosition(screen->geometry(), dialog.size()));
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

QString WindowDialogs::ChooseMeasuredFile(QWidget* owner, const QString& lastFile) {
  std::unique_ptr<QFileDialog> dialog = CreateMeasuredFileDialog(owner, lastFile);
  if (!ExecuteFileDialog(owner, *dialog)) return QString();
  const QStringList chosen = dialog->selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList WindowDialogs::ChooseMeasuredFiles(QWidget* owner, const QString& lastFile) {
  std::unique_ptr<QFileDialog> dialog = CreateMeasuredFileDialog(owner, lastFile);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  if (!ExecuteFileDialog(owner, *dialog)) return {};
  return dialog->selectedFiles();
}

bool WindowDialogs::ExecuteSaveDialog(QWidget* owner, TSaveDialog& settings) {
  std::unique_ptr<QFileDialog> dialog = CreateSaveFileDialog(owner, settings);
  if (!ExecuteFileDialog(owner, *dialog)) return false;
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

bool WindowDialogs::ChoosePictureSettings(QWidget* owner, PictureSettings& settings, bool drawing) {
  PictureSizeDialog dialog(owner);
  dialog.Present(settings, drawing);
  if (dialog.exec() != QDialog::Accepted) return false;
  settings = dialog.Settings();
  return true;
}

}  // namespace velkid
