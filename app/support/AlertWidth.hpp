#pragma once
// Alerts keep a width at which their sentences read as sentences.

class QMessageBox;

namespace quarnel {

/// Gives `alert` a minimum width. A message box is otherwise as narrow as
/// its title line and buttons, and wraps its informative text into a thin
/// column wherever no window manager widens it.
void setReadableWidth(QMessageBox& alert);

}  // namespace quarnel
