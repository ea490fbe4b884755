/*
 * Builds the widgets that settings panes share and colours their text by tone. A page's layout
 * ends in a stretch, and section relies on it: each box and footer is inserted before the last
 * item, so sections stand in the order of the calls. Captions take their colour from setTone,
 * which can be called again when a label's meaning changes.
 */
#include "settings/SettingsForm.hpp"

#include "support/StatusColours.hpp"

#include "support/AlertWidth.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// Keeps the whole text apart from the shown one, since each resize overwrites the label's text.
// Shortening starts from the whole text, so a wider label gets letters back.
class MiddleElidedLabel final : public QLabel {
 public:
  MiddleElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setToolTip(full_);
    setMinimumWidth(80);
    // The ignored width keeps a long text from widening the row it stands in.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
  }

 private:
  QString full_;
};

}  // namespace

void SettingsForm::clearLater(QVBoxLayout* layout, int keep) {
  while (layout->count() > keep) {
    // Taking from the front spares the end: with 5 items and `keep` 1, four go and a page's
    // closing stretch stays.
    auto* item = layout->takeAt(0);
    if (auto* widget = item->widget()) {
      // Until the event loop deletes it, a widget out of the layout would still be painted at its
      // old place.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

bool SettingsForm::confirm(QWidget* parent, const QString& title, const QString& message, const QString& action,
                           bool destructive) {
  QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Cancel, parent);
  auto* chosen = box.addButton(action, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  // Return then cancels, so the action needs a deliberate choice. Closing the box also answers
  // false.
  box.setDefaultButton(QMessageBox::Cancel);
  setReadableWidth(box);
  box.exec();
  return box.clickedButton() == chosen;
}

QLabel* SettingsForm::middleElided(const QString& text, QWidget* parent) { return new MiddleElidedLabel(text, parent); }

QWidget* SettingsForm::page(QWidget* parent, QVBoxLayout*& layout) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  layout = new QVBoxLayout(content);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(6);
  layout->addStretch(1);  // keeps the sections at the top
  scroll->setWidget(content);
  return scroll;
}

QGroupBox* SettingsForm::section(QVBoxLayout* layout, const QString& title, const QString& footer,
                                 QLabel** footerLabel) {
  auto* box = new QGroupBox(title);
  auto* rows = new QVBoxLayout(box);
  rows->setSpacing(8);
  // On a new page the count is 1, so the box goes to 0; the count is then 2 and the footer goes to
  // 1, ahead of the stretch.
  layout->insertWidget(layout->count() - 1, box);
  if (!footer.isEmpty()) {
    auto* note = caption(footer, Tone::secondary);
    note->setContentsMargins(4, 0, 4, 8);
    layout->insertWidget(layout->count() - 1, note);
    // Without a footer the caller's pointer is left untouched, so it should be initialised.
    if (footerLabel) *footerLabel = note;
  }
  return box;
}

QLabel* SettingsForm::caption(const QString& text, Tone tone, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() - 1);
  label->setFont(font);
  setTone(label, tone);
  return label;
}

void SettingsForm::setTone(QLabel* label, Tone tone) {
  using Status = StatusColours::Tone;
  switch (tone) {
    case Tone::warning: return StatusColours::tint(label, Status::warning);
    case Tone::failure: return StatusColours::tint(label, Status::failure);
    case Tone::success: return StatusColours::tint(label, Status::success);
    case Tone::secondary: break;
  }
  // A label that carried a warning, failure or success tint must lose it before the plain role can
  // show.
  StatusColours::clearTint(label);
  label->setForegroundRole(QPalette::PlaceholderText);
}

QColor SettingsForm::colour(Tone tone, const QPalette& palette) {
  using Status = StatusColours::Tone;
  switch (tone) {
    case Tone::warning: return StatusColours::of(Status::warning, palette);
    case Tone::failure: return StatusColours::of(Status::failure, palette);
    case Tone::success: return StatusColours::of(Status::success, palette);
    case Tone::secondary: break;
  }
  return palette.color(QPalette::PlaceholderText);
}

QWidget* SettingsForm::busyBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // An empty range makes Qt run the bar without a percentage.
  bar->setRange(0, 0);
  bar->setMaximumSize(60, 10);
  bar->setTextVisible(false);
  return bar;
}

}  // namespace quarnel
