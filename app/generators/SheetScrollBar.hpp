#pragma once
// The scroll bar of a sheet's form, drawn as the style draws it but from a
// picture kept until its size, range, position or colours change. The
// style's bar is a translucent gradient that the raster engine blends on a
// thread pool at every paint, and a form that grows or shrinks as the user
// types repaints its scroll bar at each edit. Under the pointer or dragged,
// the bar is the style's own, so that it follows the pointer.

#include "support/KeptPicture.hpp"

#include <QScrollBar>
#include <QStyle>

namespace quarnel {

class SheetScrollBar final : public QScrollBar {
  Q_OBJECT
 public:
  SheetScrollBar(Qt::Orientation orientation, QWidget* parent);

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
