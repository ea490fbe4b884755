/*
 * Puts a pin's text field and an optional bank menu in one row and reports both ways of changing
 * the pin, typing and choosing, through the same callback. The menu is built once, in the
 * constructor, from the banks given there.
 */
#include "boards/PinField.hpp"

#include "build/BuildLook.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace quarnel {

PinField::PinField(const QString& pin, const std::vector<PackagePinTable::Bank>& banks,
                   std::function<void(const QString&)> edited, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  text_ = new QLineEdit(pin, this);
  text_->setObjectName("pinText");
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setFrame(false);
  row->addWidget(text_, 1);
  // textEdited is emitted for typing but not for setText, so the menu's handler below has to call
  // the callback itself, and a choice is reported once.
  connect(text_, &QLineEdit::textEdited, this, edited);
  // Without banks, menu_ stays null and the text field fills the row.
  if (banks.empty()) return;

  menu_ = new QToolButton(this);
  menu_->setObjectName("pinBanks");
  menu_->setText(symbolGlyph("chevron.down"));
  menu_->setAutoRaise(true);
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setStyleSheet("QToolButton::menu-indicator { image: none; }");
  menu_->setToolTip(tr("The package's pins by bank"));
  auto* menu = new QMenu(menu_);
  menu->setObjectName("pinBankMenu");
  const QIcon warning = glyphIcon("exclamationmark.triangle", palette().color(QPalette::WindowText));
  for (const auto& bank : banks) {
    menu->addSection(tr("Bank %1").arg(qText(bank.name)));
    for (const auto& entry : bank.pins) {
      auto* action = menu->addAction(itemText(entry));
      // The bare pin name, since the action's text also lists the functions.
      action->setData(qText(entry.pin));
      if (PackagePinTable::hasDedicatedFunction(entry)) action->setIcon(warning);
      // The name is copied because the banks belong to the caller and may be gone when the action
      // is triggered.
      connect(action, &QAction::triggered, this, [this, edited, name = qText(entry.pin)] {
        text_->setText(name);
        edited(name);
      });
    }
  }
  menu_->setMenu(menu);
  row->addWidget(menu_);
}

// A pin without functions gives its name alone, with no separator after it.
QString PinField::itemText(const PackagePins::Pin& pin) {
  QStringList parts{qText(pin.pin)};
  for (const auto& function : pin.functions.value_or(std::vector<std::string>{})) parts << qText(function);
  return parts.join(QString::fromUtf8(" · "));
}

}  // namespace quarnel
