#pragma once
// A number typed in the user's locale, without grouping, with its unit
// beside it: the generator sheets' frequency, size and level fields. Each
// keystroke that leaves a number hands it on; text that isn't one keeps the
// last number and tells the sheet, which offers nothing for it.

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace quarnel {

class NumberField final : public QWidget {
  Q_OBJECT
 public:
  /// `decimals`: at most this many fraction digits shown (0 for whole
  /// numbers, which also refuse a fraction).
  NumberField(double value, int decimals, int width, const QString& unit, QWidget* parent);

  double value() const { return value_; }
  /// Whether the text as typed is a number (an emptied field is not).
  bool holdsNumber() const { return holdsNumber_; }
  /// Shows a value set from outside (not while it is being typed in).
  void setValue(double value);
  QLineEdit* edit() const { return edit_; }
  /// The value as the field writes it.
  static QString text(double value, int decimals);
  /// The typed text as a number, if it is one.
  static std::optional<double> parse(const QString& text, int decimals);

 Q_SIGNALS:
  void valueEdited(double value);
  /// The typed text stopped being a number.
  void numberLost();

 private:
  double value_;
  int decimals_;
  bool holdsNumber_ = true;
  QLineEdit* edit_;
};

}  // namespace quarnel
