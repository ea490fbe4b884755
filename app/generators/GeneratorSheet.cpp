#include "generators/GeneratorSheet.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

GeneratorSheet::GeneratorSheet(const QString& title, bool saved, QWidget* parent) : QDialog(parent), saved_(saved) {
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  setMinimumWidth(480);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(12);
  auto* heading = new QLabel(title, this);
  QFont font = heading->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  heading->setFont(font);
  stack->addWidget(heading);
  form_ = new QVBoxLayout;
  form_->setSpacing(10);
  stack->addLayout(form_, 1);

  failure_ = new QLabel(this);
  failure_->setObjectName("generatorFailure");
  failure_->setWordWrap(true);
  failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette palette = failure_->palette();
  palette.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
  failure_->setPalette(palette);
  failure_->hide();
  stack->addWidget(failure_);

  auto* buttons = new QDialogButtonBox(this);
  // Only a saved block can be removed.
  if (saved) {
    remove_ = buttons->addButton(tr("Remove…"), QDialogButtonBox::DestructiveRole);
    remove_->setObjectName("generatorRemove");
    remove_->setAutoDefault(false);
    connect(remove_, &QPushButton::clicked, this, &GeneratorSheet::removeRequested);
  }
  buttons->addButton(QDialogButtonBox::Cancel)->setAutoDefault(false);
  create_ = buttons->addButton(saved ? tr("Regenerate") : tr("Create"), QDialogButtonBox::AcceptRole);
  create_->setObjectName("generatorCreate");
  create_->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, &GeneratorSheet::createRequested);
  stack->addWidget(buttons);
}

void GeneratorSheet::showFailure(const std::optional<std::string>& failure) {
  failure_->setText(failure ? QString::fromStdString(*failure) : QString());
  failure_->setVisible(failure.has_value());
}

void GeneratorSheet::setWriting(bool writing) {
  create_->setEnabled(!writing);
  if (remove_) remove_->setEnabled(!writing);
}

}  // namespace quarnel
