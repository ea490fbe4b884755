/*
 * Edits a number as text in the user's locale and tells the sheet when the value changes or the
 * text stops being a number. value_ keeps the last number read, and holdsNumber_ says whether the
 * text still stands for it.
 */
#include "generators/NumberField.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <utility>

namespace quarnel {

namespace {

// Without group separators “1,234” is refused in an English locale instead of being read as 1234.
QLocale ungrouped() {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

}  // namespace

NumberField::NumberField(double value, int decimals, int width, const QString& unit, QWidget* parent)
    : QWidget(parent), value_(value), decimals_(decimals) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  edit_ = new QLineEdit(text(value, decimals), this);
  edit_->setFixedWidth(width);
  edit_->setAlignment(Qt::AlignRight);
  row->addWidget(edit_);
  if (!unit.isEmpty()) {
    auto* shown = new QLabel(unit, this);
    shown->setForegroundRole(QPalette::PlaceholderText);
    shown->setMinimumWidth(30);
    row->addWidget(shown);
  }
  row->addStretch();
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const auto parsed = parse(typed, decimals_);
    if (!parsed) {
      if (std::exchange(holdsNumber_, false)) Q_EMIT numberLost();
      return;
    }
    // The flag is set even when the value is equal. Typing 5, clearing it and typing 5 again emits
    // numberLost, then valueEdited, so the sheet learns that the number is back.
    if (std::exchange(holdsNumber_, true) && *parsed == value_) return;
    value_ = *parsed;
    Q_EMIT valueEdited(value_);
  });
  // A finished edit shows the number as the field writes it; text that is
  // none stays as typed, so the field shows what the sheet goes by.
  connect(edit_, &QLineEdit::editingFinished, this, [this] {
    if (holdsNumber_) edit_->setText(text(value_, decimals_));
  });
}

void NumberField::setValue(double value) {
  // Text that already means this value is left alone, so “2.50” isn't rewritten to “2.5” during
  // typing.
  if (value == value_ && holdsNumber_ && (edit_->hasFocus() || parse(edit_->text(), decimals_) == value)) return;
  value_ = value;
  holdsNumber_ = true;
  edit_->setText(text(value, decimals_));
}

// With 3 decimals, 2.5 is written “2.500” and cut to “2.5”, and 3 loses its point too. Without a
// decimal point nothing is cut, so 100 keeps its zeros.
QString NumberField::text(double value, int decimals) {
  QString written = ungrouped().toString(value, 'f', decimals);
  const QChar point = ungrouped().decimalPoint().front();
  if (decimals > 0 && written.contains(point)) {
    while (written.endsWith('0')) written.chop(1);
    if (written.endsWith(point)) written.chop(1);
  }
  if (written == "-0") written = "0";
  return written;
}

std::optional<double> NumberField::parse(const QString& text, int decimals) {
  bool ok = false;
  const double value = ungrouped().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  if (decimals == 0 && value != std::floor(value)) return std::nullopt;
  return value;
}

}  // namespace quarnel
