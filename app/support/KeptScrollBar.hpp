#pragma once
// A scroll bar drawn as the style draws it but from a picture kept until
// its size, range, position or colours change, and drawn in bands of rows
// when it does. The style's bar is a translucent gradient that the raster
// engine blends on a thread pool at every paint, whose wake-ups on a busy
// machine cost a frame: a form that grows as the user types repaints its
// bars at each edit, a diagram panned or zoomed at every frame. Under the
// pointer or dragged, the bar follows the pointer as the style's own does.

#include "support/KeptPicture.hpp"

#include <QScrollBar>
#include <QStyle>

namespace quarnel {

class KeptScrollBar final : public QScrollBar {
  Q_OBJECT
 public:
  KeptScrollBar(Qt::Orientation orientation, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Look {
    QSize size;
    qreal scale = 1;
    qint64 colours = 0;
    int state = 0;
    int minimum = 0, maximum = 0, pageStep = 0, position = 0;
    friend bool operator==(const Look&, const Look&) = default;
  };

  KeptPicture<Look> picture_;
};

}  // namespace quarnel
