// The chart's views through the window's menu: 解析 > 電流の対数軸 puts |I| on decades fitted to
// the markers and the curves, counts the markers of zero current out of view in the note, and
// goes back to the linear axes unchecked; the picture of a measured curve is offered under the
// file's name beside it.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "app/form1.h"
#include "chart/chart.h"
#include "output/plot_geometry.h"
#include "test_support.h"

using velkid::TForm1;
using velkid::testing::RecordingDialogs;
namespace plot = velkid::plot;

namespace {

// A dark curve in amperes: -4 uA at -0.2 V to 12 mA at 0.8 V, exactly 0 at 0 V; 51 points.
QByteArray DarkCurve() {
  QByteArray text = "V,I\n";
  for (int k = 0; k <= 50; ++k) {
    const double V = (-200 + 20 * k) / 1000.0;
    const double I = k == 10 ? 0.0 : 2e-5 * V + 4.4e-16 * (std::exp(V / 0.025852) - 1.0);
    text += QByteArray::number(V, 'g', 17) + ',' + QByteArray::number(I, 'g', 17) + '\n';
  }
  return text;
}

struct Window {
  RecordingDialogs dialogs;
  TForm1 form{dialogs};
  QTemporaryDir folder;

  QString Write(const QString& name, const QByteArray& text) {
    return velkid::testing::WriteFile(folder, name, text);
  }
  bool Open(const QString& path) {
    dialogs.measuredAnswer = path;
    form.N4->trigger();
    return QTest::qWaitFor([this] { return !form.FitRunning(); }, 20000);
  }
  plot::AxisRange DataDecades() const {
    std::vector<std::span<const plot::SeriesPoint>> curves{form.Chart1->Points()};
    return plot::LogCurrentRange(form.Chart1->MeasuredPoints(), curves);
  }
};

}  // namespace

class TestChartWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    velkid::testing::SilenceOffscreenPluginWarnings();
    QVERIFY(velkid::testing::UseOwnSettings(settingsHome_));
  }

  void menuEntryBesideTheFittedView() {
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    const QList<QAction*> actions = form.Analysis1->actions();
    QCOMPARE(actions.indexOf(form.LogCurrent1), actions.indexOf(form.FitView1) + 1);
    QVERIFY(form.LogCurrent1->isCheckable());
    QVERIFY(!form.LogCurrent1->isChecked());
    QCOMPARE(form.LogCurrent1->text(), QStringLiteral("電流の対数軸(&L)"));
    QVERIFY(!form.Chart1->LogCurrent());
  }

  // The markers on decades of |I|, the one of zero current counted out; START's curve joins the
  // decades; unchecked, the linear axes (fitted or designed) come back with every marker counted.
  void darkCurveOnTheLogarithmicAxis() {
    Window w;
    QVERIFY(w.Open(w.Write(QStringLiteral("dark.csv"), DarkCurve())));
    QCOMPARE(w.form.Chart1->MeasuredPoints().size(), std::size_t{51});
    const std::size_t linearInView = w.form.Chart1->MeasuredPointsInView();

    w.form.LogCurrent1->setChecked(true);
    QVERIFY(w.form.Chart1->LogCurrent());
    QVERIFY(!w.form.Chart1->IsZoomedOrScrolled());
    const plot::PlotRanges logRanges = w.form.Chart1->BaseRanges();
    QCOMPARE(logRanges.bottom, plot::kDesignRanges.bottom);  // the voltage as designed
    QCOMPARE(logRanges.left, (plot::AxisRange{-5.0, 2.0}));  // 4e-3 .. 12 mA
    QCOMPARE(w.form.Chart1->MeasuredPointsInView(), std::size_t{50});
    QCOMPARE(w.form.Chart1->MeasuredNote(), QStringLiteral("測定: dark.csv (50 / 51 点)"));

    // With the fitted view as well, the voltage fits the markers too.
    w.form.FitView1->setChecked(true);
    QVERIFY(w.form.Chart1->LogCurrent());
    QVERIFY(w.form.Chart1->BaseRanges().bottom.maximum < 1.0);
    QCOMPARE(w.form.Chart1->BaseRanges().left, (plot::AxisRange{-5.0, 2.0}));

    // START's curve within the markers' voltages joins the decades.
    w.form.Button1->click();
    QVERIFY(w.form.Chart1->LogCurrent());
    QCOMPARE(w.form.Chart1->BaseRanges().left, w.DataDecades());

    // A zoom on the decades ends with the switch back.
    const QRect plotRect = w.form.Chart1->PlotRectangle();
    w.form.Chart1->Drag(Qt::LeftButton, plotRect.topLeft() + QPoint(60, 30),
                        plotRect.topLeft() + QPoint(200, 150));
    w.form.Chart1->FinishZoomAnimation();
    QVERIFY(w.form.Chart1->IsZoomedOrScrolled());
    w.form.LogCurrent1->setChecked(false);
    QVERIFY(!w.form.Chart1->LogCurrent());
    QVERIFY(!w.form.Chart1->IsZoomedOrScrolled());
    QVERIFY(w.form.Chart1->BaseRanges().left.minimum < 0.0);  // the fitted linear view, in mA
    QCOMPARE(w.form.Chart1->MeasuredPointsInView(), std::size_t{51});
    w.form.FitView1->setChecked(false);
    QCOMPARE(w.form.Chart1->BaseRanges(), plot::kDesignRanges);
    QCOMPARE(w.form.Chart1->MeasuredPointsInView(), linearInView);
  }

  // Without markers, the default decades, then those of START's curve.
  void startCurveAloneOnTheLogarithmicAxis() {
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.LogCurrent1->setChecked(true);
    QCOMPARE(form.Chart1->BaseRanges().left, plot::kLogCurrentDefaultRange);
    form.Button1->click();
    const plot::AxisRange decades = form.Chart1->BaseRanges().left;
    // Whole decades, the top the first above the largest |I| (with a little to spare), the
    // bottom a decade below the decade of the smallest |I| above zero, or eight decades down.
    double largest = 0.0, smallest = INFINITY;
    for (const plot::SeriesPoint& p : form.Chart1->Points())
      if (p.y != 0.0)
        largest = std::max(largest, std::abs(p.y)), smallest = std::min(smallest, std::abs(p.y));
    QVERIFY(largest > 0.0);
    QCOMPARE(decades.maximum, std::ceil(std::log10(largest) + plot::kLogCurrentSpare));
    QCOMPARE(decades.minimum, std::max(std::floor(std::log10(smallest)) - 1.0,
                                       decades.maximum - plot::kLogCurrentMostDecades));
    form.Button2->click();
    QCOMPARE(form.Chart1->BaseRanges().left, decades);  // CLEAR keeps the axes
  }

  // The picture of a measured curve: its name and folder, "_log" on the logarithmic axis.
  void pictureNamedAfterTheMeasuredFile() {
    Window w;
    const QString path = w.Write(QStringLiteral("cell 7.dark.csv"), DarkCurve());
    QVERIFY(w.Open(path));
    w.form.N3->trigger();  // cancelled
    w.form.LogCurrent1->setChecked(true);
    w.form.N3->trigger();
    QCOMPARE(w.dialogs.saveDialogs.size(), 2);
    QCOMPARE(w.dialogs.saveDialogs[0].fileName,
             w.folder.filePath(QStringLiteral("cell 7.dark_iv.png")));
    QCOMPARE(w.dialogs.saveDialogs[1].fileName,
             w.folder.filePath(QStringLiteral("cell 7.dark_iv_log.png")));
    // CLEAR takes the markers: the name no longer comes from their file.
    w.form.Button2->click();
    w.form.N3->trigger();
    QCOMPARE(w.dialogs.saveDialogs[2].fileName, QStringLiteral("iv_log.png"));
  }

 private:
  QTemporaryDir settingsHome_;
};

QTEST_MAIN(TestChartWindow)
#include "chart_window_test.moc"
