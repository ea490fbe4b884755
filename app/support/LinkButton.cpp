/*
 * Makes a flat push button styled as a link; it has no parent, so the caller must place it.
 */
#include "support/LinkButton.hpp"

namespace quarnel {

QPushButton* linkButton(const QString& title) {
  auto* button = new QPushButton(title);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet("QPushButton { color: palette(link); border: none; padding: 0 2px; }");
  return button;
}

}  // namespace quarnel
