#include "app/help.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/app_icon.h"
#include "app/japanese_fonts.h"
#include "app/panel.h"
#include "output/window_texts.h"

namespace velkid {
namespace {

QLabel* CreateLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setFont(WindowFont());
  setFixedSize(298, 209);
  setModal(false);
  // Closing the main window ends the application even while this box is open.
  setAttribute(Qt::WA_QuitOnClose, false);

  Panel1 = new TPanel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->SetBevels(TPanel::Bevel::Lowered, TPanel::Bevel::Raised);
  Panel1->setGeometry(8, 8, 281, 161);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(8, 8, 65, 57);
  ProgramIcon->setPixmap(QPixmap::fromImage(ApplicationIconImage()));
  ProgramIcon->setScaledContents(true);  // the 32 × 32 picture stretched over the area

  ProductName = CreateLabel(Panel1, "ProductName", QString(), 88, 16);
  Version = CreateLabel(Panel1, "Version", QString::fromUtf8(kVersionText), 88, 40);
  Copyright = CreateLabel(Panel1, "Copyright",
                          QStringLiteral("Copyright (C) 2026 Velkid developers"), 8, 80);
  Comments = CreateLabel(Panel1, "Comments", QStringLiteral("Comments"), 8, 104);
  // Word wrap keeps the width the text has on one line and breaks only longer texts.
  Comments->setWordWrap(true);
  Comments->resize(Comments->fontMetrics().horizontalAdvance(Comments->text()),
                   Comments->fontMetrics().height());

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(111, 180, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
  OKButton->setFocus();
  Retranslate();
}

void TAboutBox::Retranslate() {
  setWindowTitle(QCoreApplication::translate(kWindowContext, kAboutTitle));
  ProductName->setText(QString::fromStdString(WordedWindowCaption()));
  ProductName->adjustSize();
}

void TAboutBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

void TAboutBox::Present() {
  show();
  if (!placed_) {
    // Placed once it is up, when the size of its frame is known.
    placed_ = true;
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      const QRect area = screen->geometry();
      const QSize box = frameGeometry().size();
      move(area.x() + std::max(0, (area.width() - box.width()) / 2),
           area.y() + std::max(0, (area.height() - box.height()) / 2));
    }
  }
  raise();
  activateWindow();
}

void TAboutBox::OKButtonClick() {
  // The modal result of a box shown without a modal loop matters to no one; accept() hides it.
  accept();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace velkid
