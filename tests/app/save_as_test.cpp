// File > Save As through the window: what it writes, what the dialog is opened with and
// remembers, Cancel, and the error report for a name that cannot be created.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/form1.h"
#include "app/window_dialogs.h"
#include "test_support.h"

using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

// An unreadable file gives a marker text instead of empty bytes, so a missing file cannot pass for
// one saved from an empty listing.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<cannot read>");
  return file.readAll();
}

// The bytes go out as given, without line-end conversion. A failed open is silent, so it shows
// only in the checks that follow.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace

class TestSaveAs : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }
  // Qt Test pairs the two slots by name: the _data slot fills the table first, then the test runs
  // once per row.
  void saveWritesListingAsItStands_data();
  void saveWritesListingAsItStands();
  void saveRemembersNameForNextDialog();
  void cancelChangesNothing();
  void uncreatableFileIsReported();
};

// start, clear and refuse choose the steps before the save, and typed goes into the memo after
// them. size counts the bytes of the whole file, while head is only its beginning.
void TestSaveAs::saveWritesListingAsItStands_data() {
  QTest::addColumn<bool>("start");
  QTest::addColumn<bool>("clear");
  QTest::addColumn<bool>("refuse");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("size");
  QTest::addColumn<QByteArray>("head");
  QTest::newRow("after START") << true << false << false << "" << 35247
                               << QByteArray("-0.2     -5.00304000002968\r\n-0.199     ");
  QTest::newRow("right after start-up") << false << false << false << "" << 0 << QByteArray();
  QTest::newRow("after CLEAR") << true << true << false << "" << 0 << QByteArray();
  // START runs twice here, first with good values and then refused; size 0 means the refusal also
  // leaves no rows of the first run.
  QTest::newRow("after a refused START") << true << false << true << "" << 0 << QByteArray();
  // Line breaks are saved as CR LF and none is added at the end: 3 + 2 + 3 = 8 bytes.
  QTest::newRow("typed text without final line break")
      << false << false << false << "abc\ndef" << 8 << QByteArray("abc\r\ndef");
}

void TestSaveAs::saveWritesListingAsItStands() {
  QFETCH(bool, start);
  QFETCH(bool, clear);
  QFETCH(bool, refuse);
  QFETCH(QString, typed);
  QFETCH(int, size);
  QFETCH(QByteArray, head);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("listing.txt"));
  // This is longer than the 0 and 8 byte results, so a save that did not truncate the file would
  // fail the size check.
  WriteFile(path, "an older and longer content that Save As replaces completely\r\n");

  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  if (start) QTest::mouseClick(form.Button1, Qt::LeftButton);
  if (clear) QTest::mouseClick(form.Button2, Qt::LeftButton);
  if (refuse) {
    form.Edit4->setText(QStringLiteral("0"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
  }
  form.Memo1->setFocus();
  velkid::testing::Type(form.Memo1, typed);
  dialogs.saveAnswer = path;
  form.N2->trigger();

  const QByteArray saved = ReadFile(path);
  QCOMPARE(saved.size(), size);
  // An empty head matches any content; in those rows the size of 0 is the real check.
  QVERIFY2(saved.startsWith(head), saved.left(60).constData());
  QCOMPARE(saved, QByteArray::fromStdString(form.ListingText()));
  QCOMPARE(form.CurrentSession().FileName(), path.toStdString());
  QCOMPARE(dialogs.boxes.size(), refuse ? 1 : 0);  // only the refusal of the values
}

// Each dialog is recorded as it opens, before its answer counts, so the name chosen in one save
// shows up in the record of the next. The third save is there to show the second name.
void TestSaveAs::saveRemembersNameForNextDialog() {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("first.txt"));
  const QString second = dir.filePath(QStringLiteral("second.cpp"));
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  dialogs.saveAnswer = first;
  form.N2->trigger();
  dialogs.saveAnswer = second;
  form.N2->trigger();
  form.N2->trigger();

  QCOMPARE(dialogs.saveDialogs.size(), 3);
  // First use: no name, the text-file entry, the default extension TXT.
  QCOMPARE(dialogs.saveDialogs[0].fileName, QString());
  QCOMPARE(dialogs.saveDialogs[0].filterIndex, 2);
  QCOMPARE(dialogs.saveDialogs[0].defaultExt, QStringLiteral("TXT"));
  QCOMPARE(dialogs.saveDialogs[1].fileName, first);
  QCOMPARE(dialogs.saveDialogs[2].fileName, second);
  QCOMPARE(form.CurrentSession().FileName(), second.toStdString());
  QVERIFY(QFile::exists(first));
  QVERIFY(QFile::exists(second));
}

// The first save writes an empty listing and START then fills it, so a Cancel that still wrote
// would leave a file that is no longer empty.
void TestSaveAs::cancelChangesNothing() {
  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("saved.txt"));
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  dialogs.saveAnswer = saved;
  form.N2->trigger();
  QTest::mouseClick(form.Button1, Qt::LeftButton);  // the listing now differs from the file
  const std::string listing = form.ListingText();

  // An answer without a value stands for Cancel; the dialog is still opened and recorded, hence
  // two records.
  dialogs.saveAnswer.reset();
  form.N2->trigger();
  QCOMPARE(dialogs.saveDialogs.size(), 2);
  QCOMPARE(form.CurrentSession().FileName(), saved.toStdString());
  QCOMPARE(ReadFile(saved), QByteArray());
  QCOMPARE(form.ListingText(), listing);
  QVERIFY(dialogs.boxes.isEmpty());
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.txt")});
}

// The folder "missing" is never made, and opening a file does not create its parent folder, so the
// save must fail.
void TestSaveAs::uncreatableFileIsReported() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("missing/listing.txt"));
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  form.PointListed("-0.2     -5.00304000002968");
  const std::string listing = form.ListingText();
  dialogs.saveAnswer = path;
  form.N2->trigger();

  QCOMPARE(dialogs.boxes.size(), 1);
  QCOMPARE(dialogs.boxes[0].kind, QStringLiteral("error"));
  QCOMPARE(dialogs.boxes[0].caption, velkid::ApplicationTitle());
  QCOMPARE(dialogs.boxes[0].text, QStringLiteral("ファイル %1 を作成できません.").arg(path));
  QVERIFY(!QFile::exists(path));
  QCOMPARE(form.ListingText(), listing);
  // The name is kept: the next dialog offers it again.
  QCOMPARE(form.CurrentSession().FileName(), path.toStdString());
  // Cancelling this time avoids a second failed save; only the name the dialog opens with matters.
  dialogs.saveAnswer.reset();
  form.N2->trigger();
  QCOMPARE(dialogs.saveDialogs.last().fileName, path);
}

QTEST_MAIN(TestSaveAs)
#include "save_as_test.moc"
