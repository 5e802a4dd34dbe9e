// TPanel: a flat area with an outer and an inner one-pixel bevel (each none, raised or lowered)
// and a caption drawn at its centre. Takes no focus.
#pragma once

#include <QFrame>
#include <QString>

namespace velkid {

class TPanel : public QFrame {
  Q_OBJECT
 public:
  enum class Bevel { None, Raised, Lowered };

  explicit TPanel(QWidget* parent = nullptr);

  void SetBevels(Bevel outer, Bevel inner);
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel outer_ = Bevel::Raised;
  Bevel inner_ = Bevel::None;
  QString caption_;
};

}  // namespace velkid
