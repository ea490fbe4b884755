#pragma once
// The "Instance" part of a generator sheet: the block's Verilog instance
// in a selectable monospaced text (or a placeholder while there is none)
// and a footer line. The sheet's Copy Instance, below the form, copies it
// and waits while there is none.

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace quarnel {

class GeneratorSheet;

class InstancePanel final : public QWidget {
  Q_OBJECT
 public:
  /// Offers the sheet's Copy Instance for the text shown here.
  InstancePanel(const QString& placeholder, GeneratorSheet* sheet, QWidget* parent);

  void setInstance(const std::optional<std::string>& text);
  void setFooter(const QString& footer);
  QLabel* textLabel() const { return text_; }
  QLabel* footerLabel() const { return footer_; }
  const std::optional<std::string>& instance() const { return instance_; }

 private:
  QString placeholder_;
  std::optional<std::string> instance_;
  QLabel* text_;
  QLabel* footer_;
  QPushButton* copy_;
};

}  // namespace quarnel
