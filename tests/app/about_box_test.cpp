// The About box (one modeless instance, hidden by OK, Enter and the title-bar close, shown again
// where it was left), Exit with the box open, and the application icon.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/app_icon.h"
#include "app/form1.h"
#include "app/help.h"
#include "app/japanese_fonts.h"
#include "app/panel.h"
#include "app/window_dialogs.h"
#include "chart/chart.h"
#include "test_support.h"

using velkid::TAboutBox;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

// The main window with its About box, as at start-up.
struct Application {
  // The dialogs stand before the form because the form is built with a reference to them; members
  // are destroyed in reverse order, so they also outlive it.
  RecordingDialogs dialogs;
  TForm1 form{dialogs};
  TAboutBox aboutBox;

  Application() {
    // The box is given to the form before any test triggers About1, so that the menu entry shows
    // this very instance and the tests can compare pointers with it.
    form.SetAboutBox(&aboutBox);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
  }
};

// Looks through all top-level widgets of the application, not just the known box, so that a second
// box opened by a repeated About would turn up in the list.
QList<TAboutBox*> VisibleAboutBoxes() {
  QList<TAboutBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<TAboutBox*>(widget); box != nullptr && box->isVisible())
      boxes << box;
  return boxes;
}

}  // namespace

// Each test that needs a box or a main window builds its own, so no position or visibility carries
// over from one test to the next.
class TestAboutBox : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { velkid::testing::SilenceOffscreenPluginWarnings(); }
  void aboutBoxMatchesDesign_data();
  void aboutBoxMatchesDesign();
  void aboutBoxIsFixedModelessWithDefaultOk();
  void aboutTwiceShowsOneBoxCentredOnScreen();
  void waysToHideTheBox_data();
  void waysToHideTheBox();
  void boxReappearsWhereItWasLeft();
  void mainWindowWorksWhileBoxIsOpen();

  void iconMatchesInstalledPicture();
  void iconUsesSixteenColours();
  void themeIconsAreTheToolsPictures_data();
  void themeIconsAreTheToolsPictures();

  // Qt Test runs the slots in the order of their declaration, so the test that runs and ends the
  // message loop comes last.
  void exitWithBoxOpenEndsApplication();
};

void TestAboutBox::aboutBoxMatchesDesign_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QPoint>("position");
  QTest::addColumn<QSize>("size");  // empty: sized to its text
  QTest::addColumn<QString>("text");
  QTest::newRow("Panel1") << "Panel1"
                          << "AboutBox" << QPoint(8, 8) << QSize(281, 161) << "";
  QTest::newRow("ProgramIcon") << "ProgramIcon"
                               << "Panel1" << QPoint(8, 8) << QSize(65, 57) << "";
  QTest::newRow("ProductName") << "ProductName"
                               << "Panel1" << QPoint(88, 16) << QSize()
                               << "太陽電池のI-V特性 (Darnesh)";
  QTest::newRow("Version") << "Version"
                           << "Panel1" << QPoint(88, 40) << QSize() << "Version 1.1";
  QTest::newRow("Copyright") << "Copyright"
                             << "Panel1" << QPoint(8, 80) << QSize()
                             << "Copyright (C) 2026 Velkid developers";
  QTest::newRow("Comments") << "Comments"
                            << "Panel1" << QPoint(8, 104) << QSize() << "Comments";
  QTest::newRow("OKButton") << "OKButton"
                            << "AboutBox" << QPoint(111, 180) << QSize(75, 25) << "OK";
}

void TestAboutBox::aboutBoxMatchesDesign() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QPoint, position);
  QFETCH(QSize, size);
  QFETCH(QString, text);
  TAboutBox box;
  // The search by object name goes through all levels below the box, so finding the control does
  // not yet show where it sits; the parent's name is compared for that. Positions count from that
  // parent.
  auto* control = box.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->pos(), position);
  // A default QSize is -1 by -1 and therefore not valid, which skips this check for the labels
  // that are sized to their text.
  if (size.isValid()) QCOMPARE(control->size(), size);
  if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !text.isEmpty()) {
    QCOMPARE(label->text(), text);
    // The label must be at least as wide as its text in the font really used, or the caption would
    // be cut off.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
}

void TestAboutBox::aboutBoxIsFixedModelessWithDefaultOk() {
  TAboutBox box;
  QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報"));
  QCOMPARE(box.size(), QSize(298, 209));
  // Equal minimum and maximum sizes are what keep the user from resizing the box.
  QCOMPARE(box.minimumSize(), box.maximumSize());
  QVERIFY(!box.isModal());
  QVERIFY(!box.isVisible());
  QVERIFY(!box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!box.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(box.OKButton->isDefault());
  QCOMPARE(box.font().family(), velkid::GothicFamily());
  // Qt reports -1 here for a font set in points, so this also checks that the size was given in
  // pixels.
  QCOMPARE(box.font().pixelSize(), 12);
  // The 32 × 32 picture stretched over the 65 × 57 area.
  QCOMPARE(box.ProgramIcon->pixmap().size(), QSize(32, 32));
  QVERIFY(box.ProgramIcon->hasScaledContents());
  QCOMPARE(box.Panel1->focusPolicy(), Qt::NoFocus);
}

void TestAboutBox::aboutTwiceShowsOneBoxCentredOnScreen() {
  Application app;
  app.form.About1->trigger();
  app.form.About1->trigger();
  QCOMPARE(VisibleAboutBoxes(), QList<TAboutBox*>{&app.aboutBox});
  // The focus widget belongs to the active window, so the test waits for the box to become active
  // before it asks for the focus.
  QVERIFY(QTest::qWaitForWindowActive(&app.aboutBox));
  QCOMPARE(QApplication::activeModalWidget(), nullptr);  // modeless
  QCOMPARE(QApplication::focusWidget(), app.aboutBox.OKButton);
  // The frame, title bar included, is what is centred. The halves are whole numbers: a 298 × 209
  // frame on an 800 × 800 screen goes to 251, 295.
  const QRect screen = app.aboutBox.screen()->geometry();
  const QSize box = app.aboutBox.frameGeometry().size();
  QCOMPARE(app.aboutBox.frameGeometry().topLeft(),
           QPoint((screen.width() - box.width()) / 2, (screen.height() - box.height()) / 2));
}

void TestAboutBox::waysToHideTheBox_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("hides");
  QTest::newRow("OK button") << "OK" << true;
  QTest::newRow("Enter") << "Enter" << true;
  QTest::newRow("title-bar close") << "close" << true;
  QTest::newRow("Escape does nothing") << "Escape" << false;
}

void TestAboutBox::waysToHideTheBox() {
  QFETCH(QString, way);
  QFETCH(bool, hides);
  Application app;
  app.form.About1->trigger();
  QVERIFY(QTest::qWaitForWindowActive(&app.aboutBox));
  // Enter and Escape are sent to the box itself, not to its button, so the Enter row shows that
  // the box passes the key on to its default button.
  if (way == QLatin1String("OK"))
    QTest::mouseClick(app.aboutBox.OKButton, Qt::LeftButton);
  else if (way == QLatin1String("Enter"))
    QTest::keyClick(&app.aboutBox, Qt::Key_Return);
  else if (way == QLatin1String("close"))
    app.aboutBox.close();
  else
    QTest::keyClick(&app.aboutBox, Qt::Key_Escape);
  QCOMPARE(app.aboutBox.isVisible(), !hides);
  QVERIFY(app.form.isVisible());
  // The box is kept for the next About.
  app.form.About1->trigger();
  // Holds for each row: a hidden box is shown again, and the one Escape left open is not joined by
  // a second.
  QCOMPARE(VisibleAboutBoxes(), QList<TAboutBox*>{&app.aboutBox});
}

void TestAboutBox::boxReappearsWhereItWasLeft() {
  Application app;
  app.form.About1->trigger();
  // The move comes after the first About because that one centres the box; the second must not
  // centre it again.
  app.aboutBox.move(40, 50);
  QTest::mouseClick(app.aboutBox.OKButton, Qt::LeftButton);
  QVERIFY(!app.aboutBox.isVisible());
  app.form.About1->trigger();
  QVERIFY(app.aboutBox.isVisible());
  QCOMPARE(app.aboutBox.pos(), QPoint(40, 50));
}

void TestAboutBox::mainWindowWorksWhileBoxIsOpen() {
  Application app;
  app.form.About1->trigger();
  // START with the form's initial parameters plots 984 points and CLEAR takes them away, both with
  // the box still on show.
  QTest::mouseClick(app.form.Button1, Qt::LeftButton);
  QCOMPARE(app.form.Chart1->PointCount(), 984);
  QCOMPARE(app.form.Edit8->text(), QStringLiteral("0.656"));
  QTest::mouseClick(app.form.Button2, Qt::LeftButton);
  QCOMPARE(app.form.Chart1->PointCount(), 0);
  QVERIFY(app.aboutBox.isVisible());
}

void TestAboutBox::iconMatchesInstalledPicture() {
  const QImage installed(QStringLiteral(VELKID_ICON_PNG));
  QVERIFY2(!installed.isNull(), VELKID_ICON_PNG);
  // Both pictures are brought to one pixel format first, so that the comparison is about the
  // pixels and not about how each image stores them.
  QCOMPARE(installed.convertToFormat(QImage::Format_ARGB32),
           velkid::ApplicationIconImage().convertToFormat(QImage::Format_ARGB32));
}

void TestAboutBox::iconUsesSixteenColours() {
  const QImage icon = velkid::ApplicationIconImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(icon.size(), QSize(32, 32));
  const QSet<QRgb> palette = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  int opaque = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb pixel = icon.pixel(x, y);
      // A fully transparent pixel has no visible colour to judge; any other must be fully opaque,
      // so half-transparent edges fail.
      if (qAlpha(pixel) == 0) continue;
      QCOMPARE(qAlpha(pixel), 255);
      // The palette's entries carry full alpha, as qRgb gives it: qRgb(128, 0, 0) is 0xff800000.
      // The pixel needs the same top byte to be found in the set.
      QVERIFY2(palette.contains(pixel | 0xff000000u), qPrintable(QString::number(pixel, 16)));
      ++opaque;
    }
  // More than 512 of the 1024 pixels must be opaque, since an empty picture would pass the colour
  // checks without one being made.
  QVERIFY(opaque > 32 * 32 / 2);
}

// The icon theme's pictures are committed (app/icons/, installed as they are): each must be what
// velkid_icon draws at its size, pixel for pixel, so that a change of the drawing renews them.
void TestAboutBox::themeIconsAreTheToolsPictures_data() {
  QTest::addColumn<int>("size");
  // Both places of the pattern take the same number, so a size of 48 would make the row "48x48",
  // the form the folder names have too.
  for (const int size : {VELKID_ICON_SIZES})
    QTest::newRow(qPrintable(QStringLiteral("%1x%1").arg(size))) << size;
}

void TestAboutBox::themeIconsAreTheToolsPictures() {
  QFETCH(int, size);
  const QString committedFile = QStringLiteral(VELKID_ICON_DIR "/%1x%1/velkid.png").arg(size);
  const QImage committed(committedFile);
  QVERIFY2(!committed.isNull(), qPrintable(committedFile));
  QCOMPARE(committed.size(), QSize(size, size));

  // The tool draws into a temporary folder, which is removed at the end of the test, so the
  // committed pictures are not overwritten.
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString drawnFile = folder.filePath(QStringLiteral("velkid.png"));
  QProcess tool;
  tool.start(QStringLiteral(VELKID_ICON_TOOL), {drawnFile, QString::number(size)});
  // This is also false when the tool could not be started, not only after 30 seconds without an
  // end.
  QVERIFY(tool.waitForFinished(30000));
  // The exit code means something only after a normal exit, so the status is checked first.
  QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
  QCOMPARE(tool.exitCode(), 0);
  const QImage drawn(drawnFile);
  QVERIFY2(!drawn.isNull(), qPrintable(drawnFile));
  QCOMPARE(drawn.convertToFormat(QImage::Format_ARGB32),
           committed.convertToFormat(QImage::Format_ARGB32));
}

// Runs the message loop as the application does: closing the main window with File > Exit ends
// it although the About box is still open.
void TestAboutBox::exitWithBoxOpenEndsApplication() {
  Application app;
  app.form.About1->trigger();
  // The zero timer fires once the loop below is running; an Exit triggered before that would have
  // no loop to end.
  QTimer::singleShot(0, app.form.Exit1, &QAction::trigger);
  QTimer watchdog;  // ends a loop that did not end by itself
  watchdog.setSingleShot(true);
  // The code 1 tells a loop ended by the watchdog from one ended by Exit, which returns 0.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
  watchdog.start(5000);
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(!app.form.isVisible());
}

QTEST_MAIN(TestAboutBox)
#include "about_box_test.moc"
