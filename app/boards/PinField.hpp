#pragma once
// A pin typed as text, with a menu of the package's pins by bank beside it
// when the package's pins are known. A pin with a dedicated function shows
// a warning symbol in the menu; choosing a pin replaces the text.

#include "devices/PackagePinTable.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QToolButton;

namespace quarnel {

class PinField final : public QWidget {
  Q_OBJECT
 public:
  PinField(const QString& pin, const std::vector<PackagePinTable::Bank>& banks, std::function<void(const QString&)> edited,
           QWidget* parent = nullptr);

  QLineEdit* text() const { return text_; }
  /// The bank menu's button; none when the package's pins are unknown.
  QToolButton* bankMenu() const { return menu_; }

  /// "B3 · GBIN4 · PCLK": the pin and its functions.
  static QString itemText(const PackagePins::Pin& pin);

 private:
  QLineEdit* text_;
  QToolButton* menu_ = nullptr;
};

}  // namespace quarnel
