// File > "グラフを画像で保存(I)..." through the window: the saved picture is the chart as shown
// (its size and zoom, and its pixels at the screen's scale: ctest runs this program again with
// QT_SCALE_FACTOR=2), the name's extension picks the format (PNG, SVG, JPEG or another one Qt
// writes) or, without one, the chosen entry, and a file that cannot be created is reported with
// the old file left as it was.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/form1.h"
#include "app/window_dialogs.h"
#include "chart/chart.h"
#include "test_support.h"

using velkid::TForm1;
using velkid::testing::RecordingDialogs;

class TestSavePicture : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }
  void menuItemFollowsSaveAs();
  void savedPictureIsTheChartAsShown_data();
  void savedPictureIsTheChartAsShown();
  void formatFollowsNameOrEntry_data();
  void formatFollowsNameOrEntry();
  void uncreatableFileIsReported();
  void readOnlyImageFormatIsRefused();
  void cliPlotIsTheWindowsChart_data();
  void cliPlotIsTheWindowsChart();
};

void TestSavePicture::menuItemFollowsSaveAs() {
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  const QList<QAction*> actions = form.N1->actions();
  // open, its conditions, several files at once, save as, picture, exit
  QCOMPARE(actions.size(), 6);
  QCOMPARE(actions.indexOf(form.N5), actions.indexOf(form.N4) + 1);
  QCOMPARE(actions.indexOf(form.Joint1->menuAction()), actions.indexOf(form.N5) + 1);
  QCOMPARE(actions.indexOf(form.N3), actions.indexOf(form.N2) + 1);
  QCOMPARE(form.N3->text(), QStringLiteral("グラフを画像で保存(&I)..."));
}

void TestSavePicture::savedPictureIsTheChartAsShown_data() {
  QTest::addColumn<bool>("zoom");
  QTest::newRow("after START") << false;
  QTest::newRow("after START and a zoom") << true;
}

void TestSavePicture::savedPictureIsTheChartAsShown() {
  QFETCH(bool, zoom);
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.Button1->click();
  if (zoom) {
    const QRect plot = form.Chart1->PlotRectangle();
    form.Chart1->Drag(Qt::LeftButton, plot.topLeft() + QPoint(90, 20),
                      plot.center() + QPoint(60, 40));
    form.Chart1->FinishZoomAnimation();
  }
  const QString file = folder.filePath(QStringLiteral("iv.png"));
  dialogs.saveAnswer = file;
  form.N3->trigger();
  QVERIFY(dialogs.boxes.isEmpty());
  const QImage shown = form.Chart1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage saved = QImage(file).convertToFormat(QImage::Format_RGB32);
  QCOMPARE(saved.size(), (QSizeF(form.Chart1->size()) * form.Chart1->devicePixelRatioF()).toSize());
  QCOMPARE(saved.size(), shown.size());
  QVERIFY(saved == shown);
}

void TestSavePicture::formatFollowsNameOrEntry_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("entry");
  QTest::addColumn<QString>("written");
  QTest::addColumn<QByteArray>("start");
  QTest::newRow("png name") << "a.png" << 2 << "a.png" << QByteArray("\x89PNG");
  QTest::newRow("svg name") << "a.SVG" << 1 << "a.SVG" << QByteArray("<?xml");
  QTest::newRow("no extension, PNG entry") << "a" << 1 << "a.png" << QByteArray("\x89PNG");
  QTest::newRow("no extension, SVG entry") << "a" << 2 << "a.svg" << QByteArray("<?xml");
  QTest::newRow("other extension, SVG entry") << "a.pic" << 2 << "a.pic" << QByteArray("<?xml");
  QTest::newRow("jpg name, PNG entry") << "pic.jpg" << 1 << "pic.jpg" << QByteArray("\xff\xd8\xff");
  QTest::newRow("png name, JPEG entry") << "pic.png" << 3 << "pic.png" << QByteArray("\x89PNG");
  QTest::newRow("svg name, JPEG entry") << "pic.svg" << 3 << "pic.svg" << QByteArray("<?xml");
  QTest::newRow("no extension, JPEG entry") << "a" << 3 << "a.jpg" << QByteArray("\xff\xd8\xff");
  QTest::newRow("JPEG name, SVG entry") << "a.JPEG" << 2 << "a.JPEG" << QByteArray("\xff\xd8\xff");
  QTest::newRow("bmp name, PNG entry") << "a.bmp" << 1 << "a.bmp" << QByteArray("BM");
}

void TestSavePicture::formatFollowsNameOrEntry() {
  QFETCH(QString, typed);
  QFETCH(int, entry);
  QFETCH(QString, written);
  QFETCH(QByteArray, start);
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.SaveDialog2->FilterIndex = entry;
  dialogs.saveAnswer = folder.filePath(typed);
  form.N3->trigger();
  QFile file(folder.filePath(written));
  QVERIFY(file.open(QIODevice::ReadOnly));
  QVERIFY(file.readAll().startsWith(start));
}

void TestSavePicture::uncreatableFileIsReported() {
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  const QString file = folder.filePath(QStringLiteral("missing/iv.png"));
  dialogs.saveAnswer = file;
  form.N3->trigger();
  QCOMPARE(dialogs.boxes.size(), 1);
  QCOMPARE(dialogs.boxes[0].kind, QStringLiteral("error"));
  QCOMPARE(dialogs.boxes[0].text, QStringLiteral("ファイル %1 を作成できません.").arg(file));
}

// pic.gif names a format Qt reads but cannot write: the box says so and no file is made (a PNG
// under that name would not be what it says); an old file of that name stays as it was.
void TestSavePicture::readOnlyImageFormatIsRefused() {
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  const QString old = folder.filePath(QStringLiteral("old.Gif"));
  QFile oldFile(old);
  QVERIFY(oldFile.open(QIODevice::WriteOnly));
  oldFile.write("GIF89a");
  oldFile.close();
  for (const QString& file : {folder.filePath(QStringLiteral("pic.gif")), old}) {
    dialogs.boxes.clear();
    dialogs.saveAnswer = file;
    form.N3->trigger();
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(
        dialogs.boxes[0].text,
        QStringLiteral("GIF 形式の画像は保存できません. 保存できる形式は png, jpg, svg などです."));
  }
  QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("pic.gif"))));
  QVERIFY(oldFile.open(QIODevice::ReadOnly));
  QCOMPARE(oldFile.readAll(), QByteArray("GIF89a"));
}

void TestSavePicture::cliPlotIsTheWindowsChart_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QStringList>("sizeArguments");
  QTest::newRow("the chart's own size") << QSize(345, 321) << QStringList();
  QTest::newRow("--size 640x480") << QSize(640, 480) << QStringList{"--size", "640x480"};
}

// velkid-cli --plot draws without a window what the window's chart shows after START.
void TestSavePicture::cliPlotIsTheWindowsChart() {
  if (qApp->devicePixelRatio() != 1.0) QSKIP("velkid-cli draws at the scale of 1");
  QFETCH(QSize, size);
  QFETCH(QStringList, sizeArguments);
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("cli.png"));
  QProcess cli;
  cli.start(QStringLiteral(VELKID_CLI), QStringList{"--plot", file} + sizeArguments);
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);

  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.Button1->click();
  form.Chart1->resize(size);
  const QImage shown = form.Chart1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage plotted = QImage(file).convertToFormat(QImage::Format_RGB32);
  QCOMPARE(plotted.size(), size);
  QVERIFY(plotted == shown);
}

QTEST_MAIN(TestSavePicture)
#include "save_picture_test.moc"
