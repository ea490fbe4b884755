#include "support/AlertWidth.hpp"

#include <QLabel>
#include <QMessageBox>

namespace quarnel {

void setReadableWidth(QMessageBox& alert) {
  // The box fixes its size from its layout's minimum each time it is shown,
  // and rebuilds that layout as its texts are set; its main label stays, so
  // the width is that label's.
  if (auto* label = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly))
    label->setMinimumWidth(readableWidth);
}

}  // namespace quarnel
