#include "generators/InstancePanel.hpp"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

InstancePanel::InstancePanel(const QString& placeholder, QWidget* parent) : QWidget(parent), placeholder_(placeholder) {
  setObjectName("instancePanel");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QHBoxLayout;
  auto* title = new QLabel(tr("Instance"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  heading->addWidget(title);
  heading->addStretch(1);
  copy_ = new QPushButton(tr("Copy Instance"), this);
  copy_->setObjectName("copyInstance");
  copy_->setAutoDefault(false);
  heading->addWidget(copy_);
  column->addLayout(heading);
  text_ = new QLabel(this);
  text_->setObjectName("instanceText");
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(false);
  column->addWidget(text_);
  footer_ = new QLabel(this);
  footer_->setWordWrap(true);
  footer_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(footer_);
  connect(copy_, &QPushButton::clicked, this, &InstancePanel::copy);
  setInstance(std::nullopt);
}

void InstancePanel::setInstance(const std::optional<std::string>& text) {
  instance_ = text;
  text_->setText(text ? QString::fromStdString(*text) : placeholder_);
  text_->setForegroundRole(text ? QPalette::WindowText : QPalette::PlaceholderText);
  copy_->setEnabled(text.has_value());
}

void InstancePanel::setFooter(const QString& footer) { footer_->setText(footer); }

void InstancePanel::copy() {
  if (!instance_) return;
  QGuiApplication::clipboard()->clear();
  QGuiApplication::clipboard()->setText(QString::fromStdString(*instance_));
  copy_->setText(tr("Copied"));
}

}  // namespace quarnel
