// The real boxes and the Save As dialog of WindowDialogs: icon, caption, modality and placement
// of the boxes; entries, filters, preselected name, placement and answers of the dialog; the
// application title that the boxes show.
#include "app/window_dialogs.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/form1.h"
#include "test_support.h"

using velkid::TForm1;
using velkid::TSaveDialog;
using velkid::testing::RecordingDialogs;

namespace {

// Runs `act` on the modal widget of type T once it is open.
template <typename T>
void WhenModalOpens(const std::function<void(T&)>& act) {
  // The boxes and the real Save As dialog run their own event loop, so the test cannot act after
  // the call that opens them. This timer is started first and fires inside that loop. Arm it
  // before the blocking call, and keep the locals that `act` refers to alive until that call
  // returns.
  auto* poll = new QTimer;
  poll->setInterval(10);
  // `act` is captured by copy because this function returns long before the first tick.
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    // The cast gives null both when nothing modal is open and when the modal widget is of another
    // type; in either case the next tick tries again.
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopped before `act` runs, so that a tick during `act` cannot run it a second time. The
    // deletion is deferred because the running lambda, with its copy of `act`, belongs to this
    // timer's connection.
    poll->stop();
    poll->deleteLater();
    act(*modal);
  });
  poll->start();
}

void WhenFileDialogOpens(const std::function<void(QFileDialog&)>& act) {
  WhenModalOpens<QFileDialog>(act);
}

}  // namespace

// Qt Test runs the private slots in the order of declaration, initTestCase first. A slot ending in
// _data fills the table for its namesake, which then runs once per row and reads the row with
// QFETCH.
class TestWindowDialogs : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }

  void boxesAreModalWithIconAndCaption_data();
  void boxesAreModalWithIconAndCaption();

  void errorBoxShowsHugeTextElided_data();
  void errorBoxShowsHugeTextElided();
  void nameFiltersFromFilterText_data();
  void nameFiltersFromFilterText();
  void dialogShowsDesignedEntriesAndFilters();
  void dialogPreselectsLastName();
  void dialogPositionOnScreen_data();
  void dialogPositionOnScreen();
  void realDialogAnswers_data();
  void realDialogAnswers();
  void dialogNeverOpensTheFilesItLists();

  void applicationTitleFromExecutableName_data();
  void applicationTitleFromExecutableName();
};

// `kind` uses the same three words that RecordingDialogs records. A false `centredOnScreen` only
// skips the placement check; it does not demand another place.
void TestWindowDialogs::boxesAreModalWithIconAndCaption_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("icon");
  QTest::addColumn<bool>("centredOnScreen");
  QTest::newRow("error report") << "error" << int(QMessageBox::Critical) << false;
  QTest::newRow("program's message") << "message" << int(QMessageBox::NoIcon) << true;
  QTest::newRow("exp overflow report") << "exp overflow" << int(QMessageBox::Critical) << false;
}

void TestWindowDialogs::boxesAreModalWithIconAndCaption() {
  QFETCH(QString, kind);
  QFETCH(int, icon);
  QFETCH(bool, centredOnScreen);
  // An owner window away from the screen's centre.
  QWidget owner;
  // The owner's centre is at (109, 69), so a box centred on its owner is told apart from one
  // centred on the screen.
  owner.setGeometry(10, 10, 200, 120);
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));

  QString caption, text;
  int shownIcon = -1;
  QList<QMessageBox::StandardButton> buttons;
  QPoint centre, screenCentre;
  Qt::WindowModality modality = Qt::NonModal;
  // The lambda only collects values; they are compared after the call returns. A failing QCOMPARE
  // in here would leave just the lambda, without the click on OK, and the box would stay open.
  WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
    caption = box.windowTitle();
    text = box.text();
    shownIcon = box.icon();
    for (QAbstractButton* b : box.buttons()) buttons << box.standardButton(b);
    centre = box.frameGeometry().center();
    screenCentre = box.screen()->geometry().center();
    modality = box.windowModality();
    // The click ends the box's event loop and lets the Show call below return.
    box.button(QMessageBox::Ok)->click();
  });
  velkid::WindowDialogs real;
  if (kind == QLatin1String("error"))
    real.ShowError(&owner, QStringLiteral("Velkid"), QStringLiteral("the text."));
  else if (kind == QLatin1String("message"))
    real.ShowMessage(&owner, QStringLiteral("Velkid"), QStringLiteral("the text."));
  else
    real.ShowExpOverflow(&owner, QStringLiteral("Velkid"), QStringLiteral("the text."));

  QCOMPARE(caption, QStringLiteral("Velkid"));
  QCOMPARE(text, QStringLiteral("the text."));
  QCOMPARE(shownIcon, icon);
  QCOMPARE(buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  // Every window of the application, the About box included, waits for the box.
  QCOMPARE(modality, Qt::ApplicationModal);
  if (centredOnScreen) {
    // Centres are whole pixels, so halves are rounded. A total of 2 allows one pixel each way:
    // (400, 299) against (399, 300) still passes.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
  }
}

// A text up to 1001 characters is shown whole; a longer one (a megabyte of parameter text quoted
// in an error) shows its first and last 500 characters around "…", never half a character.
void TestWindowDialogs::errorBoxShowsHugeTextElided_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");
  const QString quoted = QStringLiteral("' は浮動小数点数ではありません.");
  const QString ellipsis(QChar(0x2026));
  QTest::newRow("short") << "'x" + quoted << "'x" + quoted;
  // The limit is 500 + 1 + 500: an elided text is itself at most 1001 characters long, so eliding
  // a text of this length would save nothing.
  QTest::newRow("at the limit") << QString(1001, QLatin1Char('a'))
                                << QString(1001, QLatin1Char('a'));
  // Of 1002 characters the two in the middle, the last "a" and the first "b", give way to the one
  // ellipsis.
  QTest::newRow("one over the limit")
      << QString(501, QLatin1Char('a')) + QString(501, QLatin1Char('b'))
      << QString(500, QLatin1Char('a')) + ellipsis + QString(500, QLatin1Char('b'));
  // The opening quote and 499 digits make up the first 500 characters. The last 500 hold the whole
  // message, filled up with digits in front, so the reason for the error stays readable.
  QTest::newRow("a megabyte quoted") << "'" + QString(1 << 20, QLatin1Char('7')) + quoted
                                     << "'" + QString(499, QLatin1Char('7')) + ellipsis +
                                            QString(500 - quoted.size(), QLatin1Char('7')) + quoted;
  const QString clef = QString::fromUtf8("𝄞");  // two UTF-16 units
  // The first 500 units would be "a", 249 clefs and half of another. The half is dropped, leaving
  // 499 units in front, while the tail of 500 units is exactly 250 clefs.
  QTest::newRow("cut between two units")
      << "a" + clef.repeated(600) << "a" + clef.repeated(249) + ellipsis + clef.repeated(250);
  // The mirror case: the tail would start with the second half of a clef, so it shrinks to 249
  // clefs and "a", 499 units.
  QTest::newRow("cut at the tail between two units")
      << clef.repeated(600) + "a" << clef.repeated(250) + ellipsis + clef.repeated(249) + "a";
}

void TestWindowDialogs::errorBoxShowsHugeTextElided() {
  QFETCH(QString, text);
  QFETCH(QString, shown);
  QString boxText;
  WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
    boxText = box.text();
    box.button(QMessageBox::Ok)->click();
  });
  velkid::WindowDialogs real;
  real.ShowError(nullptr, QStringLiteral("Velkid"), text);
  // The sizes come first, so that a wrong cut is reported as two numbers and not as two very long
  // texts.
  QCOMPARE(boxText.size(), shown.size());
  QCOMPARE(boxText, shown);
}

// The filter text is a chain of label|patterns pairs. Each pair becomes one Qt filter: the label
// unchanged, even if it has parentheses of its own, then the patterns in parentheses with spaces
// for semicolons. A label with no patterns after it gives no entry.
void TestWindowDialogs::nameFiltersFromFilterText_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("nameFilters");
  QTest::newRow("window's filter")
      << "ソースファイル(*.cpp;*.c;*.h)|*.cpp;*.c;*.h|テキストファイル(*.txt)|*.txt"
      << QStringList{"ソースファイル(*.cpp;*.c;*.h) (*.cpp *.c *.h)",
                     "テキストファイル(*.txt) (*.txt)"};
  QTest::newRow("one entry") << "All|*.*" << QStringList{"All (*.*)"};
  QTest::newRow("label without patterns") << "Lonely" << QStringList{};
  QTest::newRow("empty") << "" << QStringList{};
}

void TestWindowDialogs::nameFiltersFromFilterText() {
  QFETCH(QString, filter);
  QFETCH(QStringList, nameFilters);
  QCOMPARE(velkid::QtNameFilters(filter), nameFilters);
}

void TestWindowDialogs::dialogShowsDesignedEntriesAndFilters() {
  // Declared before the form and therefore destroyed after it. The dialog below is only created
  // and inspected, never run, so nothing here waits for an answer.
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  std::unique_ptr<QFileDialog> dialog = velkid::CreateSaveFileDialog(&form, *form.SaveDialog1);
  // This is the object name inside Qt's own widget dialog; a native dialog would have no such
  // child, hence the check for null.
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  QVERIFY(types != nullptr);
  QCOMPARE(types->count(), 2);
  // The combo shows the bare label, without the pattern group that QtNameFilters appends.
  QCOMPARE(types->itemText(0), QStringLiteral("ソースファイル(*.cpp;*.c;*.h)"));
  QCOMPARE(types->itemText(1), QStringLiteral("テキストファイル(*.txt)"));
  // The combo counts from 0, so 1 is the text file entry.
  QCOMPARE(types->currentIndex(), 1);
  QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
  QCOMPARE(dialog->defaultSuffix(), QStringLiteral("TXT"));
  QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
  QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));

  auto* model = dialog->findChild<QFileSystemModel*>();
  QVERIFY(model != nullptr);
  // The combo's text alone would not prove that the list is filtered; the patterns held by the
  // model do. Selecting the other entry must then replace them with its three patterns.
  QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*.txt")});
  dialog->selectNameFilter(velkid::QtNameFilters(form.SaveDialog1->Filter).first());
  QCOMPARE(model->nameFilters(),
           (QStringList{QStringLiteral("*.cpp"), QStringLiteral("*.c"), QStringLiteral("*.h")}));
}

void TestWindowDialogs::dialogPreselectsLastName() {
  QTemporaryDir dir;
  TSaveDialog settings;
  settings.Filter = QStringLiteral("テキストファイル(*.txt)|*.txt");
  settings.FilterIndex = 1;
  settings.FileName = dir.filePath(QStringLiteral("last.txt"));
  std::unique_ptr<QFileDialog> dialog = velkid::CreateSaveFileDialog(nullptr, settings);
  // Both paths are resolved, so a temporary folder reached through a symbolic link still compares
  // equal.
  QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(name != nullptr);
  QCOMPARE(name->text(), QStringLiteral("last.txt"));
}

void TestWindowDialogs::dialogPositionOnScreen_data() {
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QSize>("dialog");
  QTest::addColumn<QPoint>("position");
  // Half of the free width goes to the left and a third of the free height above: (1024 - 600) / 2
  // = 212 and (768 - 400) / 3 = 122 after rounding down.
  QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << QSize(600, 400) << QPoint(212, 122);
  QTest::newRow("odd free space rounds down")
      << QRect(0, 0, 1024, 768) << QSize(601, 399) << QPoint(211, 123);
  // The screen's own origin is added: 1024 + (1280 - 600) / 2 = 1364, and (1024 - 400) / 3 = 208.
  QTest::newRow("second monitor") << QRect(1024, 0, 1280, 1024) << QSize(600, 400)
                                  << QPoint(1364, 208);
}

void TestWindowDialogs::dialogPositionOnScreen() {
  QFETCH(QRect, screen);
  QFETCH(QSize, dialog);
  QFETCH(QPoint, position);
  QCOMPARE(velkid::SaveDialogPosition(screen, dialog), position);
}

// `entry` and `filterIndex` count from 1, as FilterIndex does. `chosen` is relative to the
// temporary folder.
void TestWindowDialogs::realDialogAnswers_data() {
  QTest::addColumn<int>("entry");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("accept");
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<int>("filterIndex");
  // The typed name has no extension, so DefaultExt is appended in its own upper case.
  QTest::newRow("text file, default extension") << 2 << "listing" << true << "listing.TXT" << 2;
  QTest::newRow("source file entry") << 1 << "main.cpp" << true << "main.cpp" << 1;
  // Another entry is selected and a name typed before cancelling, yet the settings must keep
  // first.txt and index 2.
  QTest::newRow("cancel") << 1 << "ignored" << false << "first.txt" << 2;
}

void TestWindowDialogs::realDialogAnswers() {
  QFETCH(int, entry);
  QFETCH(QString, typed);
  QFETCH(bool, accept);
  QFETCH(QString, chosen);
  QFETCH(int, filterIndex);
  QTemporaryDir dir;
  QWidget owner;
  owner.show();
  TSaveDialog settings;
  settings.Filter =
      QStringLiteral("ソースファイル(*.cpp;*.c;*.h)|*.cpp;*.c;*.h|テキストファイル(*.txt)|*.txt");
  settings.FilterIndex = 2;
  settings.DefaultExt = QStringLiteral("TXT");
  settings.FileName = dir.filePath(QStringLiteral("first.txt"));

  QPoint position;
  QPoint expectedPosition;
  WhenFileDialogOpens([&](QFileDialog& dialog) {
    position = dialog.pos();
    // Worked out while the dialog is open, because its size is not known to the test before.
    expectedPosition = velkid::SaveDialogPosition(owner.screen()->geometry(), dialog.size());
    // The entry is selected before the name is typed, since a Qt save dialog may change the
    // extension of the name when its entry changes.
    dialog.selectNameFilter(velkid::QtNameFilters(settings.Filter)[entry - 1]);
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
    if (accept)
      static_cast<QDialog&>(dialog).accept();  // as the Save button does
    else
      dialog.reject();
  });
  velkid::WindowDialogs real;
  QCOMPARE(real.ExecuteSaveDialog(&owner, settings), accept);
  QCOMPARE(position, expectedPosition);
  QCOMPARE(settings.FileName, dir.filePath(chosen));
  QCOMPARE(settings.FilterIndex, filterIndex);
}

// Browsing a folder must not read the files in it: a file whose reading blocks (/proc/kmsg, a
// named pipe) would freeze the window for good. The folder is watched for any file opened in it;
// a watcher thread also looks, as a writer, whether anybody opened a pipe for reading, and
// releases such a reader, so that the fault fails the test instead of hanging it.
void TestWindowDialogs::dialogNeverOpensTheFilesItLists() {
  QTemporaryDir dir;
  QStringList pipes;
  for (const char* name : {"pipe", "pipe.txt", "notes.cpp", "data.bin"}) {
    pipes << dir.filePath(QLatin1String(name));
    // Opening a pipe for reading blocks until a writer comes, so any attempt to look into one of
    // these would show.
    QVERIFY(mkfifo(QFile::encodeName(pipes.last()).constData(), 0666) == 0);
  }
  // Regular files whose type a name alone does not tell.
  for (const char* name : {"plain", "listing.TXT~", "core"}) {
    QFile regular(dir.filePath(QLatin1String(name)));
    QVERIFY(regular.open(QIODevice::WriteOnly));
    regular.write("0.1     2.3\r\n");
  }
  // The watch starts after the files are written, so the test's own opening of them is not
  // reported. IN_NONBLOCK lets the reading loop at the end stop at an empty queue instead of
  // waiting for more events.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  QVERIFY(watch >= 0);
  QVERIFY(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN) >= 0);

  // Both are shared with the watcher thread: `done` tells it to finish, `opened` counts the
  // readers it met.
  std::atomic<bool> done{false};
  std::atomic<int> opened{0};
  std::thread watcher([&] {
    while (!done) {
      for (const QString& pipe : pipes) {
        // Opening for writing without blocking succeeds only while a reader has the pipe open
        // (or waits in opening it); closing again gives that reader an end of file.
        int fd = open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          ++opened;
          close(fd);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  TSaveDialog settings;
  settings.Filter =
      QStringLiteral("ソースファイル(*.cpp;*.c;*.h)|*.cpp;*.c;*.h|テキストファイル(*.txt)|*.txt");
  settings.FilterIndex = 2;
  settings.FileName = dir.filePath(QStringLiteral("out.txt"));
  std::unique_ptr<QFileDialog> dialog = velkid::CreateSaveFileDialog(nullptr, settings);
  // Shown without a nested event loop, so the test keeps control and lets events run through
  // qWait.
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  // Every entry shown with its icon and type, in the list and in the detail view, under both
  // file-type entries and with all files.
  for (const QString& filter : {velkid::QtNameFilters(settings.Filter)[0],
                                velkid::QtNameFilters(settings.Filter)[1], QStringLiteral("*")}) {
    dialog->selectNameFilter(filter);
    // "*" is not among the dialog's filters and cannot simply be selected, so it replaces the
    // whole list. It must therefore come last in the loop.
    if (filter == QLatin1String("*")) dialog->setNameFilter(filter);
    for (auto mode : {QFileDialog::Detail, QFileDialog::List}) {
      dialog->setViewMode(mode);
      // The model gathers its entries in the background and needs the event loop to take them
      // over; the pause also gives the watcher several rounds over the pipes.
      QTest::qWait(400);
      auto* model = dialog->findChild<QFileSystemModel*>();
      QVERIFY(model != nullptr);
      const QModelIndex folder = model->index(dir.path());
      for (int row = 0; row < model->rowCount(folder); ++row)
        for (int column = 0; column < model->columnCount(folder); ++column) {
          // Asks for the text and icon of each column directly, so that cells the current view
          // does not paint are covered too.
          const QModelIndex entry = model->index(row, column, folder);
          model->data(entry, Qt::DisplayRole);
          model->data(entry, Qt::DecorationRole);
        }
    }
  }
  dialog->reject();
  // The thread is joined before the count is read, so no late round can change it.
  done = true;
  watcher.join();
  QCOMPARE(opened.load(), 0);
  QStringList openedFiles;
  // One read may return several events packed one after another; the alignment makes it valid to
  // view the buffer as inotify_event.
  alignas(inotify_event) char events[8192];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Listing the folder opens the folder itself, which is allowed. Such events carry IN_ISDIR
      // or no name and are left out.
      if (!(event->mask & IN_ISDIR) && event->len > 0)
        openedFiles << QFile::decodeName(event->name);
      // Events vary in length: the name, with its padding, follows the fixed part and is counted
      // in `len`.
      at += sizeof(inotify_event) + event->len;
    }
  close(watch);
  // Comparing lists rather than a count makes a failure name the file that was opened.
  QCOMPARE(openedFiles, QStringList());
}

// The title is the name up to its first dot, with everything after the first character in lower
// case. The first character stays as it is, so "VELKID.EXE" gives "Velkid" but "vELKID" gives
// "velkid".
void TestWindowDialogs::applicationTitleFromExecutableName_data() {
  QTest::addColumn<QString>("executable");
  QTest::addColumn<QString>("title");
  QTest::newRow("plain") << "Velkid"
                         << "Velkid";
  QTest::newRow("upper case with extension") << "VELKID.EXE"
                                             << "Velkid";
  QTest::newRow("up to the first dot") << "velkid.bin.x86"
                                       << "velkid";
  QTest::newRow("first character kept") << "vELKID"
                                        << "velkid";
  QTest::newRow("one character") << "V.exe"
                                 << "V";
}

void TestWindowDialogs::applicationTitleFromExecutableName() {
  QFETCH(QString, executable);
  QFETCH(QString, title);
  QCOMPARE(velkid::ApplicationTitle(executable), title);
}

// Supplies main() with the QApplication that the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestWindowDialogs)
#include "window_dialogs_test.moc"
