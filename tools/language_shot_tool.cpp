// velkid_language_shots: pictures of every window and dialog of the application in one language,
// for review of the translations.
//
//   velkid_language_shots OUT_FOLDER ja|en
//
// Runs the application with --language, presses START, then in turn opens the About box, the
// comparison window, the fit of START's own listing (its dialog), the language menu, an error
// report (a parameter that is not a number), the program's refusal (S = 0), the Save As dialog,
// the picture dialog and the dialog of a measured file, the fit conditions (Jph and Rsh held), a
// dark curve (START's listing with Jph = 0) fitted on the logarithmic current axis, the File
// menu's joint fits, a joint fit of two light levels (START's listings at two Jph) with its
// residual plot, and the picture size dialog, and saves the screen's windows after each step as
// OUT_FOLDER/NN-step.png. Run under a virtual X server (QT_QPA_PLATFORM=xcb); not installed.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/edit.h"
#include "app/fit_dialog.h"
#include "app/fit_options_dialog.h"
#include "app/form1.h"

namespace {

struct Step {
  const char* name;
  std::function<void()> open;   // opens what the picture shows (a modal dialog: by a timer)
  std::function<void()> close;  // closes it again after the picture
  int waitMs = 900;             // from open to the picture
};

// Answers the file dialog that is up with these names (several: each in quotes), as a user
// types them into its name box.
void AnswerFileDialog(const QString& names) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(names);
      static_cast<QDialog*>(dialog)->accept();
    }
}

// START's listing with this Jph, written to the path.
bool WriteStartListing(velkid::TForm1& form, const QString& jph, const QString& path) {
  const QString kept = form.Edit2->text();
  form.Edit2->setText(jph);
  form.Button1->click();
  QFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(QByteArray::fromStdString(form.ListingText())) >= 0;
  form.Edit2->setText(kept);
  return written;
}

// The part of the screen the visible windows cover.
QPixmap WindowsPicture(QScreen* screen) {
  QRect covered;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) covered |= w->frameGeometry();
  return screen->grabWindow(0, covered.x(), covered.y(), covered.width(), covered.height());
}

void CloseModal() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(w);
        dialog && dialog->isVisible() && dialog->isModal())
      dialog->reject();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velkid_language_shots OUT_FOLDER ja|en\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) return 1;
  const QString listing = out.filePath(QStringLiteral("start-listing.txt"));
  const QString dark = out.filePath(QStringLiteral("dark-listing.txt"));
  const QString bright = out.filePath(QStringLiteral("light-100.txt"));
  const QString dim = out.filePath(QStringLiteral("light-50.txt"));
  const QString picture = out.filePath(QStringLiteral("picture.png"));
  char option[] = "--language";
  char* arguments[] = {argv[0], option, argv[2], nullptr};
  int count = 3;
  int status = 0;
  std::vector<Step> steps;
  std::size_t next = 0;
  std::function<void()> run;

  velkid::RunApplication(count, arguments, [&](velkid::TForm1& form) {
    auto later = [&form](int ms, std::function<void()> f) { QTimer::singleShot(ms, &form, f); };
    auto modal = [later](QAction* action) {
      return [later, action] { later(0, [action] { action->trigger(); }); };
    };
    steps = {
        {"main-window", [&form] { form.Button1->click(); }, {}},
        {"about-box", [&form] { form.About1->trigger(); },
         [] {
           for (QWidget* w : QApplication::topLevelWidgets())
             if (w->objectName() == QLatin1String("AboutBox")) w->hide();
         }},
        {"comparison-window", [&form] { form.Comparison1->trigger(); },
         [&form] { form.ComparisonWindow()->hide(); }},
        {"fit-dialog",
         [&form, listing, later] {
           QFile file(listing);
           if (file.open(QIODevice::WriteOnly))
             file.write(QByteArray::fromStdString(form.ListingText()));
           file.close();
           later(0, [&form] { form.N4->trigger(); });
           // The dialog of a measured file is up: the listing is chosen in it.
           later(300, [listing] {
             for (QWidget* w : QApplication::topLevelWidgets())
               if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                 // Typed into the name box and opened, as a user would.
                 if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                   name->setText(listing);
                 static_cast<QDialog*>(dialog)->accept();
               }
           });
         },
         [&form] {
           if (form.FitDialog() != nullptr) form.FitDialog()->hide();
         }},
        {"language-menu",
         [&form] { form.menuBar()->setActiveAction(form.Language1->menuAction()); },
         [] { CloseModal(); }},
        {"file-menu", [&form] { form.menuBar()->setActiveAction(form.N1->menuAction()); },
         [] { CloseModal(); }},
        {"error-report",
         [&form, later] {
           form.Edit1->setText(QStringLiteral("0.5x"));
           later(0, [&form] { form.Button1->click(); });
         },
         [&form] {
           CloseModal();
           form.Edit1->setText(QStringLiteral("0.5"));
         }},
        {"refusal-message",
         [&form, later] {
           form.Edit1->setText(QStringLiteral("0"));
           later(0, [&form] { form.Button1->click(); });
         },
         [&form] {
           CloseModal();
           form.Edit1->setText(QStringLiteral("0.5"));
         }},
        {"save-as-dialog", modal(form.N2), [] { CloseModal(); }},
        {"picture-dialog", modal(form.N3), [] { CloseModal(); }},
        {"measured-file-dialog", modal(form.N4), [] { CloseModal(); }},
        {"fit-conditions",
         [&form] {
           form.N5->trigger();
           // Jph at 0 for the dark curve, and Rsh, which it needs held as well.
           velkid::FitOptionsDialog* options = form.FitOptionsWindow();
           for (const auto& [parameter, value] : {std::pair{0, "0"}, std::pair{2, "50000"}}) {
             options->HoldBoxes[parameter]->setChecked(true);
             options->HoldValues[parameter]->setText(QString::fromLatin1(value));
           }
         },
         [&form] { form.FitOptionsWindow()->accept(); }},
        {"log-axis-dark",
         [&form, &status, dark, later] {
           if (!WriteStartListing(form, QStringLiteral("0"), dark)) status = 1;
           form.Edit2->setText(QStringLiteral("0"));
           form.Button1->click();
           form.LogCurrent1->setChecked(true);
           later(0, [&form] { form.N4->trigger(); });
           later(300, [dark] { AnswerFileDialog(dark); });
         },
         [&form] {
           if (form.FitDialog() != nullptr) form.FitDialog()->hide();
           form.LogCurrent1->setChecked(false);
           form.Edit2->setText(QStringLiteral("0.01"));
           form.N5->trigger();
           for (QCheckBox* hold : form.FitOptionsWindow()->HoldBoxes) hold->setChecked(false);
           form.FitOptionsWindow()->accept();
         },
         3000},
        {"joint-fit-menu",
         [&form, later] {
           form.menuBar()->setActiveAction(form.N1->menuAction());
           later(300, [&form] { form.N1->setActiveAction(form.Joint1->menuAction()); });
         },
         [] { CloseModal(); }},
        {"joint-fit-result",
         [&form, &status, bright, dim, later] {
           if (!WriteStartListing(form, QStringLiteral("0.01"), bright) ||
               !WriteStartListing(form, QStringLiteral("0.005"), dim))
             status = 1;
           form.Button1->click();
           later(0, [&form] { form.JointLight1->trigger(); });
           later(300, [bright, dim] {
             AnswerFileDialog(QStringLiteral("\"%1\" \"%2\"").arg(bright, dim));
           });
         },
         [&form] {
           if (form.FitDialog() != nullptr) form.FitDialog()->hide();
         },
         3000},
        {"picture-size-dialog",
         [&form, picture, later] {
           later(0, [&form] { form.N3->trigger(); });
           later(300, [picture] { AnswerFileDialog(picture); });
         },
         [] { CloseModal(); }, 1500},
    };
    run = [&, later] {
      if (next == steps.size()) {
        QApplication::exit(0);
        return;
      }
      Step& step = steps[next];
      step.open();
      later(next == 3 ? 3000 : step.waitMs, [&, later] {
        const QString name = QStringLiteral("%1-%2.png")
                                 .arg(next + 1, 2, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(step.name));
        if (!WindowsPicture(form.screen()).save(out.filePath(name), "PNG")) status = 1;
        if (step.close) step.close();
        ++next;
        later(300, run);
      });
    };
    later(300, run);
  });
  return status;
}
