/*
 * Turns the dialog's finished signal into a single call of the answer callback. The buttons,
 * Escape and closing the window all end in that signal, and answered_ lets only the first one
 * through. withdraw() sets the flag beforehand, so its own close stays silent.
 */
#include "support/ConfirmationSheet.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace quarnel {

ConfirmationSheet::ConfirmationSheet(Uuid id, std::function<void(bool)> answer, QWidget* parent)
    : QDialog(parent), id_(id), answer_(std::move(answer)) {
  setWindowModality(Qt::WindowModal);
  connect(this, &QDialog::finished, this, [this](int result) {
    // The flag is set before the callback runs, so a callback that ends up finishing the sheet
    // again gets no second call.
    if (std::exchange(answered_, true)) return;
    if (answer_) answer_(result == QDialog::Accepted);
  });
}

QPushButton* ConfirmationSheet::addAnswerButtons(QVBoxLayout* layout, const QString& acceptTitle,
                                                 const QString& acceptName) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancel");
  auto* accept = new QPushButton(acceptTitle, this);
  accept->setObjectName(acceptName);
  // Neither button takes Return: accepting is a click.
  for (auto* button : {cancel_, accept}) {
    // Push buttons in a dialog start out auto-default, which alone would let a focused one take
    // Return.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  buttons->addWidget(cancel_);
  buttons->addWidget(accept);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(accept, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  return accept;
}

void ConfirmationSheet::withdraw() {
  answered_ = true;
  close();
}

void ConfirmationSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return event->accept();
  QDialog::keyPressEvent(event);
}

}  // namespace quarnel
