#pragma once
// The "Instance" part of a generator sheet: the block's Verilog instance
// in a selectable monospaced text (or a placeholder while there is none),
// a footer line, and Copy Instance, which puts the text on the clipboard
// and says "Copied" from then on.

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace quarnel {

class InstancePanel final : public QWidget {
  Q_OBJECT
 public:
  InstancePanel(const QString& placeholder, QWidget* parent);

  void setInstance(const std::optional<std::string>& text);
  void setFooter(const QString& footer);
  QLabel* textLabel() const { return text_; }
  QLabel* footerLabel() const { return footer_; }
  QPushButton* copyButton() const { return copy_; }

 private:
  void copy();

  QString placeholder_;
  std::optional<std::string> instance_;
  QLabel* text_;
  QLabel* footer_;
  QPushButton* copy_;
};

}  // namespace quarnel
