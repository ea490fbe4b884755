#pragma once
// Alerts keep a width at which their sentences read as sentences.

class QMessageBox;

namespace quarnel {

/// The width of an alert's text column, beside its icon.
inline constexpr int readableWidth = 360;

/// Gives `alert` a minimum width. A message box is otherwise as narrow as
/// its title line and buttons, and wraps its informative text into a thin
/// column wherever no window manager widens it.
void setReadableWidth(QMessageBox& alert);

}  // namespace quarnel
