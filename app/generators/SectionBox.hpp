#pragma once
// A titled section of a sheet, drawn as the style draws a group box but
// from a picture kept until its size, title or colours change. The style's
// frame is a translucent picture stretched over the whole section, which
// the raster engine blends on a thread pool on every paint; a sheet that
// redraws a chart or a row as the user types repaints its sections often.

#include "support/KeptPicture.hpp"

#include <QFont>
#include <QGroupBox>

namespace quarnel {

class SectionBox final : public QGroupBox {
  Q_OBJECT
 public:
  SectionBox(const QString& title, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Look {
    QSize size;
    qreal scale = 1;
    qint64 colours = 0;
    QRgb behind = 0;
    QFont font;
    QString title;
    bool enabled = true;
    bool flat = false;
    friend bool operator==(const Look&, const Look&) = default;
  };
  QColor behind() const;
  Look look() const;

  KeptPicture<Look> picture_;
};

}  // namespace quarnel
