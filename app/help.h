// TAboutBox: the modeless version box that Help > "バージョン情報" shows. One instance lives for
// the whole run; OK, Enter and the title-bar close button only hide it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velkid {

class TPanel;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // Makes the box visible and brings it to the front; the first time it is centred on the
  // screen, later it opens where it was when hidden.
  void Present();

  TPanel* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPushButton* OKButton;

 public slots:
  void OKButtonClick();

 protected:
  // The box has no cancel button: Escape does not close it.
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The caption and the product name in the window's language.
  void Retranslate();
  bool placed_ = false;
};

}  // namespace velkid
