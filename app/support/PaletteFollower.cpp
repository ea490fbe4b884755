#include "support/PaletteFollower.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace quarnel {

namespace {

// A child of the widget, so that it goes with it.
class Follower final : public QObject {
 public:
  Follower(QWidget* widget, std::function<void()> show) : QObject(widget), show_(std::move(show)) {
    widget->installEventFilter(this);
  }

  void show() {
    // Setting the palette from `show` is a palette change again.
    if (showing_) return;
    showing_ = true;
    show_();
    showing_ = false;
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) show();
    return false;
  }

 private:
  std::function<void()> show_;
  bool showing_ = false;
};

// Fusion draws a checked button only a shade darker, which the dark
// buttons hide.
void showChoice(QAbstractButton* button) {
  if (!button->isChecked()) return button->setPalette(QPalette());
  const QPalette around = button->parentWidget()->palette();
  QPalette chosen;
  chosen.setColor(QPalette::Button, around.color(QPalette::Highlight));
  chosen.setColor(QPalette::ButtonText, around.color(QPalette::HighlightedText));
  button->setPalette(chosen);
}

}  // namespace

void PaletteFollower::showChosen(QAbstractButton* button) {
  QObject::connect(button, &QAbstractButton::toggled, button, [button] { showChoice(button); });
  follow(button, [button] { showChoice(button); });
}

void PaletteFollower::follow(QWidget* widget, std::function<void()> show) { (new Follower(widget, std::move(show)))->show(); }

}  // namespace quarnel
