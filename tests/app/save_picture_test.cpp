// File > "グラフを画像で保存(I)..." through the window: the saved picture is the chart as shown
// (its size and zoom, and its pixels at the screen's scale: ctest runs this program again with
// QT_SCALE_FACTOR=2), the name's extension picks the format (PNG, SVG, JPEG or another one Qt
// writes) or, without one, the chosen entry, and a file that cannot be created is reported with
// the old file left as it was.
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/edit.h"
#include "app/form1.h"
#include "app/language.h"
#include "app/picture_size_dialog.h"
#include "app/window_dialogs.h"
#include "chart/chart.h"
#include "chart/chart_image.h"
#include "test_support.h"

using velkid::PictureSettings;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

Q_DECLARE_METATYPE(velkid::PictureSettings)

namespace QTest {
template <>
char* toString(const velkid::PictureSettings& s) {
  return qstrdup(QStringLiteral("%1x%2 x%3 %4 dpi")
                     .arg(s.width)
                     .arg(s.height)
                     .arg(s.scale)
                     .arg(s.dpi)
                     .toUtf8());
}
}  // namespace QTest

class TestSavePicture : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    velkid::testing::SilenceOffscreenPluginWarnings();
    QVERIFY(velkid::testing::UseOwnSettings(settingsHome_));
  }
  // Each case starts with no picture settings kept.
  void init() { QSettings(QStringLiteral("Velkid"), QStringLiteral("Velkid")).remove("picture"); }
  void menuItemFollowsSaveAs();
  void savedPictureIsTheChartAsShown_data();
  void savedPictureIsTheChartAsShown();
  void formatFollowsNameOrEntry_data();
  void formatFollowsNameOrEntry();
  void uncreatableFileIsReported();
  void readOnlyImageFormatIsRefused();
  void cliPlotIsTheWindowsChart_data();
  void cliPlotIsTheWindowsChart();
  void pictureHasTheChosenSizeAndResolution_data();
  void pictureHasTheChosenSizeAndResolution();
  void sizeDialogProposesTheLastSettings();
  void cancelledSizeDialogWritesNothing();
  void sizeDialogShowsThePicturesPixels();
  void suggestedNameFollowsTheChart_data();
  void suggestedNameFollowsTheChart();

 private:
  QTemporaryDir settingsHome_;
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
  QTest::addColumn<bool>("logCurrent");
  QTest::newRow("the chart's own size") << QSize(345, 321) << QStringList() << false;
  QTest::newRow("--size 640x480") << QSize(640, 480) << QStringList{"--size", "640x480"} << false;
  QTest::newRow("--log-current") << QSize(345, 321) << QStringList{"--log-current"} << true;
  QTest::newRow("--log-current of a dark cell, 800x600")
      << QSize(800, 600) << QStringList{"--size", "800x600", "--log-current", "0.5", "0",
                                        "10",     "50000",   "1e-13",         "1",   "300"}
      << true;
}

// velkid-cli --plot draws without a window what the window's chart shows after START.
void TestSavePicture::cliPlotIsTheWindowsChart() {
  if (qApp->devicePixelRatio() != 1.0) QSKIP("velkid-cli draws at the scale of 1");
  QFETCH(QSize, size);
  QFETCH(QStringList, sizeArguments);
  QFETCH(bool, logCurrent);
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("cli.png"));
  QProcess cli;
  cli.start(QStringLiteral(VELKID_CLI), QStringList{"--plot", file} + sizeArguments);
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);

  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  const qsizetype parameters = sizeArguments.indexOf(QStringLiteral("0.5"));
  velkid::TEdit* fields[] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4,
                             form.Edit5, form.Edit6, form.Edit7};
  if (parameters >= 0)
    for (int i = 0; i < 7; ++i) fields[i]->setText(sizeArguments[parameters + i]);
  form.Button1->click();
  form.LogCurrent1->setChecked(logCurrent);
  form.Chart1->resize(size);
  const QImage shown = form.Chart1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage plotted = QImage(file).convertToFormat(QImage::Format_RGB32);
  QCOMPARE(plotted.size(), size);
  QVERIFY(plotted == shown);
}

void TestSavePicture::pictureHasTheChosenSizeAndResolution_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<PictureSettings>("chosen");
  QTest::addColumn<QSize>("pixels");
  QTest::newRow("1200x900 at 300 dpi")
      << "big.png" << PictureSettings{1200, 900, 1.0, 300} << QSize(1200, 900);
  QTest::newRow("the chart at scale 2")
      << "sharp.png" << PictureSettings{345, 321, 2.0, 192} << QSize(690, 642);
  QTest::newRow("scale 1.5 rounds half up")
      << "half.png" << PictureSettings{345, 321, 1.5, 144} << QSize(518, 482);
  QTest::newRow("JPEG at 150 dpi")
      << "photo.jpg" << PictureSettings{800, 600, 1.5, 150} << QSize(1200, 900);
  QTest::newRow("BMP at 72 dpi") << "old.bmp" << PictureSettings{640, 480, 1.0, 72}
                                 << QSize(640, 480);
  QTest::newRow("SVG") << "drawing.svg" << PictureSettings{1200, 900, 3.0, 600} << QSize(1200, 900);
}

// The picture is the chart laid out at the chosen size (its texts keep their size, as with
// velkid-cli --size), drawn at the chosen scale, with the chosen resolution in the file.
void TestSavePicture::pictureHasTheChosenSizeAndResolution() {
  QFETCH(QString, name);
  QFETCH(PictureSettings, chosen);
  QFETCH(QSize, pixels);
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.Button1->click();
  const QString file = folder.filePath(name);
  dialogs.saveAnswer = file;
  dialogs.pictureAnswer = chosen;
  form.N3->trigger();
  QVERIFY2(dialogs.boxes.isEmpty(), qPrintable(dialogs.boxes.value(0).text));
  QCOMPARE(dialogs.pictureDialogs.size(), 1);
  const bool drawing = name.endsWith(QLatin1String(".svg"));
  QCOMPARE(dialogs.pictureDialogsForDrawing.value(0), drawing);
  if (drawing) {
    QFile svg(file);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains(
        QStringLiteral("viewBox=\"0 0 %1 %2\"").arg(pixels.width()).arg(pixels.height()).toUtf8()));
    return;
  }
  const QImage saved(file);
  QCOMPARE(saved.size(), pixels);
  const int dotsPerMeter = velkid::DotsPerMeter(chosen.dpi);
  // JPEG keeps whole dots per inch: 150 dpi reads back as 5905 or 5906 dots per metre.
  QVERIFY2(std::abs(saved.dotsPerMeterX() - dotsPerMeter) <= 1 &&
               std::abs(saved.dotsPerMeterY() - dotsPerMeter) <= 1,
           qPrintable(QString::number(saved.dotsPerMeterX())));
  if (name.endsWith(QLatin1String(".jpg"))) return;  // lossy
  const QImage drawn = velkid::RenderChartImage(form.Chart1->Scene(),
                                                QSize(chosen.width, chosen.height), chosen.scale)
                           .convertToFormat(QImage::Format_RGB32);
  QVERIFY(saved.convertToFormat(QImage::Format_RGB32) == drawn);
}

// The dialog proposes the chart as it is on screen at first, then what was chosen last (also
// after a restart: QSettings); a drawing leaves the scale and resolution kept as they were;
// settings changed by hand come back fitted into their ranges.
void TestSavePicture::sizeDialogProposesTheLastSettings() {
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  const qreal screenScale = [&] {
    TForm1 form(dialogs);
    form.Button1->click();
    dialogs.saveAnswer = folder.filePath(QStringLiteral("a.png"));
    dialogs.pictureAnswer = PictureSettings{1200, 900, 1.0, 300};
    form.N3->trigger();
    dialogs.saveAnswer = folder.filePath(QStringLiteral("b.svg"));
    dialogs.pictureAnswer = PictureSettings{800, 600, 3.0, 600};
    form.N3->trigger();
    return form.Chart1->devicePixelRatioF();
  }();
  QCOMPARE(dialogs.pictureDialogs.size(), 2);
  QCOMPARE(dialogs.pictureDialogs[0],
           (PictureSettings{345, 321, screenScale, qRound(96 * screenScale)}));
  QCOMPARE(dialogs.pictureDialogs[1], (PictureSettings{1200, 900, 1.0, 300}));
  {
    TForm1 form(dialogs);  // as after a restart
    dialogs.pictureAnswer.reset();
    dialogs.saveAnswer = folder.filePath(QStringLiteral("c.png"));
    form.N3->trigger();
    QCOMPARE(dialogs.pictureDialogs[2], (PictureSettings{800, 600, 1.0, 300}));
    QCOMPARE(QImage(folder.filePath(QStringLiteral("c.png"))).size(), QSize(800, 600));
  }
  {
    QSettings settings(QStringLiteral("Velkid"), QStringLiteral("Velkid"));
    settings.setValue("picture/width", 99999);
    settings.setValue("picture/height", 50);
    settings.setValue("picture/scale", "many");
    settings.setValue("picture/dpi", 100000);
  }
  TForm1 form(dialogs);
  dialogs.pictureCancel = true;
  form.N3->trigger();
  QCOMPARE(dialogs.pictureDialogs[3], (PictureSettings{4096, 100, 1.0, 2400}));
}

void TestSavePicture::cancelledSizeDialogWritesNothing() {
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  dialogs.saveAnswer = folder.filePath(QStringLiteral("a.png"));
  dialogs.pictureCancel = true;
  form.N3->trigger();
  QCOMPARE(dialogs.pictureDialogs.size(), 1);
  QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("a.png"))));
  QVERIFY(dialogs.boxes.isEmpty());
  // Nothing chosen, nothing kept: the next dialog proposes the chart on screen again.
  dialogs.pictureCancel = false;
  form.N3->trigger();
  QCOMPARE(dialogs.pictureDialogs[1], dialogs.pictureDialogs[0]);
}

// The dialog itself: the picture's pixels as the values change, OK off while too large, the
// scale and resolution off for a drawing, its texts in either language.
void TestSavePicture::sizeDialogShowsThePicturesPixels() {
  velkid::PictureSizeDialog dialog;
  QPushButton* ok = dialog.Buttons->button(QDialogButtonBox::Ok);
  dialog.Present({1200, 900, 1.0, 300}, false);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("画像の大きさ"));
  QCOMPARE(dialog.PixelsLabel->text(), QStringLiteral("画像: 1200 × 900 ピクセル、300 dpi"));
  QVERIFY(ok->isEnabled());
  dialog.ScaleBox->setValue(4.0);
  QCOMPARE(dialog.PixelsLabel->text(),
           QStringLiteral("画像: 4800 × 3600 ピクセル。大きすぎます (各辺 4096 ピクセルまで)"));
  QVERIFY(!ok->isEnabled());
  dialog.WidthBox->setValue(1024);
  dialog.HeightBox->setValue(768);
  QVERIFY(ok->isEnabled());  // 4096 x 3072
  QCOMPARE(dialog.Settings(), (PictureSettings{1024, 768, 4.0, 300}));
  dialog.WidthBox->setValue(5000);  // beyond its range
  QCOMPARE(dialog.Settings().width, 4096);

  // A drawing: any scale, only the size counts.
  dialog.Present({1200, 900, 3.0, 600}, true);
  QVERIFY(!dialog.ScaleBox->isEnabled() && !dialog.DpiBox->isEnabled());
  QVERIFY(ok->isEnabled());
  QCOMPARE(dialog.PixelsLabel->text(),
           QStringLiteral("SVG の図: 1200 × 900 (拡大率と解像度は使いません)"));

  velkid::SetLanguage(velkid::Language::English);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Picture Size"));
  QCOMPARE(dialog.PixelsLabel->text(),
           QStringLiteral("SVG drawing: 1200 × 900 (scale and resolution not used)"));
  QCOMPARE(dialog.Buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
  velkid::SetLanguage(velkid::Language::Japanese);
  QCOMPARE(dialog.Buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

void TestSavePicture::suggestedNameFollowsTheChart_data() {
  QTest::addColumn<bool>("start");
  QTest::addColumn<bool>("clear");
  QTest::addColumn<int>("entry");
  QTest::addColumn<QString>("suggested");
  QTest::newRow("nothing drawn") << false << false << 1 << "iv.png";
  QTest::newRow("after START") << true << false << 1
                               << "iv_S0.5_Jph0.01_Rs10_Rsh50000_Jo1e-13_n1_T300.png";
  QTest::newRow("after START, SVG entry")
      << true << false << 2 << "iv_S0.5_Jph0.01_Rs10_Rsh50000_Jo1e-13_n1_T300.svg";
  QTest::newRow("after START, JPEG entry")
      << true << false << 3 << "iv_S0.5_Jph0.01_Rs10_Rsh50000_Jo1e-13_n1_T300.jpg";
  QTest::newRow("after START and CLEAR") << true << true << 1 << "iv.png";
}

// The save dialog offers a name from what the chart shows (the measured file's name is the
// chart window test's), and after a save the folder of that picture.
void TestSavePicture::suggestedNameFollowsTheChart() {
  QFETCH(bool, start);
  QFETCH(bool, clear);
  QFETCH(int, entry);
  QFETCH(QString, suggested);
  QTemporaryDir folder;
  RecordingDialogs dialogs;
  TForm1 form(dialogs);
  form.SaveDialog2->FilterIndex = entry;
  if (start) form.Button1->click();
  if (clear) form.Button2->click();
  form.N3->trigger();  // cancelled
  QCOMPARE(dialogs.saveDialogs.size(), 1);
  QCOMPARE(dialogs.saveDialogs[0].fileName, suggested);
  dialogs.saveAnswer = folder.filePath(QStringLiteral("sub.png"));
  form.N3->trigger();
  form.N3->trigger();
  QCOMPARE(dialogs.saveDialogs[2].fileName, QDir(folder.path()).filePath(suggested));
}

QTEST_MAIN(TestSavePicture)
#include "save_picture_test.moc"
