// The window's two languages: the switch reaches every open window at once and is kept in the
// user's settings, --language overrides it for one run, no text is left in Japanese in English,
// the listing and the figures do not depend on the language, and in both languages every caption
// fits its fixed control.
#include "app/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>

#include "app/edit.h"
#include "app/exact_window.h"
#include "app/fit_dialog.h"
#include "app/form1.h"
#include "app/help.h"
#include "chart/chart.h"
#include "model/parameters/separators.h"
#include "output/wording.h"
#include "test_support.h"

using velkid::Language;
using velkid::TForm1;
using velkid::testing::RecordingDialogs;

namespace {

struct Window {
  RecordingDialogs dialogs;
  TForm1 form{dialogs};
  velkid::TAboutBox about;
  QTemporaryDir folder;
  Window() {
    form.SetAboutBox(&about);
    form.show();
  }
  // START, the comparison window, the About box and the fit of START's own listing: every
  // window up, each with something in it.
  bool OpenEverything() {
    form.Button1->click();
    form.Comparison1->trigger();
    form.About1->trigger();
    const QString path = folder.filePath(QStringLiteral("listing.txt"));
    QFile file(path);
    const QByteArray listing = QByteArray::fromStdString(form.ListingText());
    if (!file.open(QIODevice::WriteOnly) || file.write(listing) != listing.size()) return false;
    file.close();
    dialogs.measuredAnswer = path;
    form.N4->trigger();
    return QTest::qWaitFor([this] { return !form.FitRunning(); }, 20000) &&
           form.FitDialog() != nullptr;
  }
  QList<QWidget*> Windows() {
    QList<QWidget*> windows{&form, &about};
    if (form.ComparisonWindow() != nullptr) windows << form.ComparisonWindow();
    if (form.FitDialog() != nullptr) windows << form.FitDialog();
    return windows;
  }
};

// Every text a window shows: its title, labels, buttons, group titles, menu items, table
// headers and cells.
QStringList TextsOf(QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (auto* label : window->findChildren<QLabel*>()) texts << label->text();
  for (auto* button : window->findChildren<QAbstractButton*>()) texts << button->text();
  for (auto* group : window->findChildren<QGroupBox*>()) texts << group->title();
  for (auto* action : window->findChildren<QAction*>()) texts << action->text();
  for (auto* table : window->findChildren<QTableWidget*>()) {
    for (int c = 0; c < table->columnCount(); ++c)
      if (auto* header = table->horizontalHeaderItem(c)) texts << header->text();
    for (int r = 0; r < table->rowCount(); ++r)
      for (int c = 0; c < table->columnCount(); ++c)
        if (auto* item = table->item(r, c)) texts << item->text();
  }
  return texts;
}

// Kana, kanji and full-width forms.
const QRegularExpression kJapanese(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff01}-\\x{ff5e}]"));

}  // namespace

class TestLanguage : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    velkid::testing::SilenceOffscreenPluginWarnings();
    // The settings go to a folder of the test's own, never the user's.
    QVERIFY(settingsHome_.isValid());
    qputenv("XDG_CONFIG_HOME", settingsHome_.path().toLocal8Bit());
  }
  void cleanup() { velkid::SetLanguage(Language::Japanese); }

  void switchReachesEveryOpenWindowAtOnce() {
    Window w;
    QVERIFY(w.OpenEverything());
    QCOMPARE(w.form.N1->title(), QStringLiteral("ファイル(&F)"));
    w.form.English1->trigger();
    QCOMPARE(velkid::CurrentLanguage(), Language::English);
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Solar Cell I-V (Darnesh)"));
    QCOMPARE(w.form.N1->title(), QStringLiteral("&File"));
    QCOMPARE(w.form.GroupBox1->title(), QStringLiteral("Parameters"));
    QCOMPARE(w.about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(w.form.ComparisonWindow()->windowTitle(),
             QStringLiteral("Comparison with the Exact Solution"));
    QCOMPARE(w.form.FitDialog()->windowTitle(), QStringLiteral("Fit Result"));
    QCOMPARE(w.form.FitDialog()->CloseButton->text(), QStringLiteral("Close"));
    QVERIFY(w.form.English1->isChecked() && !w.form.Japanese1->isChecked());
    w.form.Japanese1->trigger();
    QCOMPARE(w.form.N1->title(), QStringLiteral("ファイル(&F)"));
    QCOMPARE(w.form.FitDialog()->windowTitle(), QStringLiteral("フィッティング結果"));
    QCOMPARE(w.form.ComparisonWindow()->windowTitle(), QStringLiteral("厳密解との比較"));
  }

  // The English the build writes into the output layer for velkid-cli and Python is the
  // window's (Qt's translator reading velkid_en.qm), text for text: both come from the one .ts.
  void builtInEnglishIsTheWindowsTranslation() {
    velkid::SetLanguage(Language::English);
    const std::span<const velkid::CatalogueEntry> catalogue = velkid::EnglishCatalogue();
    QVERIFY(!catalogue.empty());
    for (const velkid::CatalogueEntry& entry : catalogue)
      QCOMPARE(QCoreApplication::translate(entry.context, entry.source),
               QString::fromUtf8(entry.english));
    QCOMPARE(QString::fromStdString(velkid::English("ExactTable", "%1 傾き")),
             QStringLiteral("%1 slope"));
    QCOMPARE(QString::fromStdString(velkid::English("ExactTable", "not a source text")),
             QStringLiteral("not a source text"));
  }

  // Every text in English, the comparison's and the fit's rows included: a text that does not
  // go through the catalogue stays Japanese and fails here. The language menu's own item names
  // Japanese in Japanese on purpose.
  void englishLeavesNoJapaneseText() {
    Window w;
    QVERIFY(w.OpenEverything());
    velkid::SetLanguage(Language::English);
    for (QWidget* window : w.Windows())
      for (const QString& text : TextsOf(window))
        if (text != QStringLiteral("日本語"))
          QVERIFY2(!text.contains(kJapanese),
                   qPrintable(window->objectName() + QStringLiteral(": ") + text));
    // The chart's legend of the measured points follows too.
    QVERIFY(w.form.Chart1->MeasuredNote().startsWith(QStringLiteral("Measured: listing.txt")));
  }

  // A switch after START words the comparison's scan column and the fit dialog again.
  void messagesAndBoxesFollowTheLanguage_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("text");
    QTest::newRow("ja") << false << QStringLiteral("'x' は浮動小数点数ではありません.");
    QTest::newRow("en") << true << QStringLiteral("'x' is not a valid floating point value.");
  }
  void messagesAndBoxesFollowTheLanguage() {
    QFETCH(bool, english);
    QFETCH(QString, text);
    velkid::SetLanguage(english ? Language::English : Language::Japanese);
    Window w;
    w.form.Edit1->setText(QStringLiteral("x"));
    w.form.Button1->click();
    QCOMPARE(w.dialogs.boxes.size(), 1);
    QCOMPARE(w.dialogs.boxes[0].text, text);
  }

  // The listing, the figures and the number texts are the same bytes in both languages.
  void listingAndFiguresDoNotDependOnTheLanguage() {
    QStringList figures[2];
    std::string listings[2];
    for (int english = 0; english < 2; ++english) {
      velkid::SetLanguage(english ? Language::English : Language::Japanese);
      Window w;
      w.form.Button1->click();
      listings[english] = w.form.ListingText();
      for (velkid::TEdit* e :
           {w.form.Edit8, w.form.Edit9, w.form.Edit10, w.form.Edit11, w.form.Edit12, w.form.Edit13,
            w.form.Edit14, w.form.Edit15, w.form.Edit16})
        figures[english] << e->text();
    }
    QVERIFY(!listings[0].empty());
    QVERIFY(listings[0] == listings[1]);
    QCOMPARE(figures[1], figures[0]);
  }

  // The menu's choice is kept; --language overrides it for one run and keeps nothing.
  void choiceIsKeptAndTheOptionOverridesIt() {
    Window w;
    w.form.English1->trigger();
    QCOMPARE(velkid::SavedLanguage(), Language::English);
    QString error;
    QCOMPARE(velkid::StartLanguage({"Velkid"}, &error), std::optional(Language::English));
    QCOMPARE(velkid::StartLanguage({"Velkid", "--language", "ja"}, &error),
             std::optional(Language::Japanese));
    QCOMPARE(velkid::StartLanguage({"Velkid", "--language=ja"}, &error),
             std::optional(Language::Japanese));
    QCOMPARE(velkid::SavedLanguage(), Language::English);
    QCOMPARE(velkid::StartLanguage({"Velkid", "--language", "fr"}, &error), std::nullopt);
    QVERIFY(error.contains(QStringLiteral("'fr'")));
    QCOMPARE(velkid::StartLanguage({"Velkid", "--language"}, &error), std::nullopt);
    w.form.Japanese1->trigger();
    QCOMPARE(velkid::SavedLanguage(), Language::Japanese);
  }

  // No caption is wider than its control, in either language: a label runs neither past its
  // parent nor into the control right of it on its row; a button's and a group box's caption
  // fits inside its frame; the menu bar's items fit the window's width. The Japanese captions
  // are the design: where one of them already reaches a pixel under its neighbour (Pmax= in the
  // IPA Gothic face), the English may reach as far and no farther.
  void captionsFitTheirControls() {
    QHash<QString, int> japaneseReach;
    for (const bool english : {false, true}) {
      velkid::SetLanguage(english ? Language::English : Language::Japanese);
      const QString language = english ? QStringLiteral("en: ") : QStringLiteral("ja: ");
      Window w;
      w.about.Present();
      for (QWidget* window : QList<QWidget*>{&w.form, &w.about}) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
          if (label->text().isEmpty() || !label->isVisibleTo(window)) continue;
          const QRect box = label->geometry();
          QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= box.width(),
                   qPrintable(language + label->objectName()));
          int limit = label->parentWidget()->width();
          QList<QRect> others;
          for (QObject* child : label->parentWidget()->children())
            if (auto* other = qobject_cast<QWidget*>(child);
                other != nullptr && other != label && other->isVisibleTo(window))
              others << other->geometry();
          // The parameter edits lie on the window, over the group box.
          if (label->parentWidget() == w.form.GroupBox1)
            for (velkid::TEdit* edit : w.form.findChildren<velkid::TEdit*>())
              others << QRect(label->parentWidget()->mapFromGlobal(edit->mapToGlobal(QPoint(0, 0))),
                              edit->size());
          for (const QRect& g : others)
            if (g.left() > box.left() && g.top() < box.bottom() && g.bottom() > box.top())
              limit = std::min(limit, g.left());
          // The ink of the text (the advance adds the last glyph's blank bearing).
          const int reach =
              box.left() + label->fontMetrics().boundingRect(label->text()).right() + 1;
          const QString key = window->objectName() + label->objectName();
          if (!english) {
            japaneseReach[key] = reach;
            limit = std::max(limit, reach);
          }
          QVERIFY2(reach <= std::max(limit, japaneseReach.value(key)),
                   qPrintable(language + QStringLiteral("%1 \"%2\" reaches %3, room to %4")
                                             .arg(label->objectName(), label->text())
                                             .arg(reach)
                                             .arg(limit)));
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
          QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
                   qPrintable(language + button->objectName()));
        for (QGroupBox* group : window->findChildren<QGroupBox*>())
          QVERIFY2(group->fontMetrics().horizontalAdvance(group->title()) + 16 <= group->width(),
                   qPrintable(language + group->objectName()));
      }
      QVERIFY(w.form.menuBar()->sizeHint().width() <= TForm1::kDesignWidth);
      QCOMPARE(w.form.size(), QSize(TForm1::kDesignWidth, TForm1::kDesignHeight));
    }
  }

  // Where the region writes decimals with a comma, the window shows its start texts with it and
  // START reads them back (it used to refuse '0.5'), with the figures in the same symbol.
  void commaRegionReadsTheStartTexts() {
    const velkid::Separators region = velkid::CurrentSeparators();
    velkid::SetCurrentSeparators(velkid::Separators{",", "."});
    Window w;
    const QStringList shown{w.form.Edit1->text(), w.form.Edit2->text(), w.form.Edit5->text()};
    w.form.Button1->click();
    const QString voc = w.form.Edit8->text();
    const int boxes = static_cast<int>(w.dialogs.boxes.size());
    velkid::SetCurrentSeparators(region);
    QCOMPARE(shown, QStringList({"0,5", "0,01", "1e-13"}));
    QCOMPARE(boxes, 0);
    QCOMPARE(voc, QStringLiteral("0,656"));
  }

  // The fit dialog's intervals: the ends are set apart by a mark that is not the decimal symbol
  // the numbers are written with (under a comma locale, tests/i18n/comma_locale_test.sh).
  void intervalEndsAreNotTakenForDecimals() {
    Window w;
    QVERIFY(w.OpenEverything());
    const QChar decimal = QLatin1Char(std::localeconv()->decimal_point[0]);
    QTableWidget* table = w.form.FitDialog()->ParameterTable;
    int intervals = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
      const QString cell = table->item(r, 3)->text();
      if (!cell.startsWith(QLatin1Char('['))) continue;
      ++intervals;
      const QStringList ends = cell.mid(1, cell.size() - 2).split(QStringLiteral("; "));
      QVERIFY2(decimal == QLatin1Char(',') ? ends.size() == 2 : !cell.contains(QLatin1Char(';')),
               qPrintable(cell));
    }
    QVERIFY(intervals > 0);
  }

 private:
  QTemporaryDir settingsHome_;
};

QTEST_MAIN(TestLanguage)
#include "language_test.moc"
