#include "generators/BlockSettingsSection.hpp"

#include "generators/GeneratorFields.hpp"
#include "support/QtText.hpp"

#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quarnel {

BlockSettingsSection::BlockSettingsSection(std::shared_ptr<WorkspaceModel> model, Kind kind, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), kind_(std::move(kind)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(kind_.title, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title);
  header->addStretch(1);
  add_ = new QPushButton(kind_.addTitle, this);
  add_->setAutoDefault(false);
  header->addWidget(add_);
  column->addLayout(header);
  rows_ = new QVBoxLayout;
  column->addLayout(rows_);
  empty_ = new QLabel(kind_.emptyText, this);
  empty_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(empty_);
  failure_ = new QLabel(this);
  failure_->setWordWrap(true);
  QPalette palette = failure_->palette();
  palette.setColor(QPalette::WindowText, QColor(0xc0, 0x70, 0x10));
  failure_->setPalette(palette);
  failure_->hide();
  column->addWidget(failure_);
  connect(add_, &QPushButton::clicked, this, [this] { present(std::nullopt); });
  subscriptions_.push_back(model_->project.observe([this] { fill(); }));
  fill();
}

std::vector<QPushButton*> BlockSettingsSection::rowButtons(const std::string& name) const {
  for (const auto& [row, buttons] : buttons_)
    if (row == name) return buttons;
  return {};
}

std::vector<std::string> BlockSettingsSection::names() const {
  std::vector<std::string> names;
  for (const auto& [name, buttons] : buttons_) names.push_back(name);
  return names;
}

void BlockSettingsSection::fill() {
  while (auto* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  buttons_.clear();
  const auto entries = kind_.entries(*model_);
  empty_->setVisible(entries.empty());
  for (const auto& entry : entries) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(fromUtf8(entry.name), row);
    name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    texts->addWidget(name);
    auto* summary = new QLabel(row);
    summary->setForegroundRole(QPalette::PlaceholderText);
    summary->setText(summary->fontMetrics().elidedText(entry.summary, Qt::ElideMiddle, 360));
    summary->setToolTip(entry.summary);
    texts->addWidget(summary);
    line->addLayout(texts, 1);
    std::vector<QPushButton*> buttons;
    if (entry.instance) {
      auto* copy = new QPushButton(tr("Copy Instance"), row);
      connect(copy, &QPushButton::clicked, this, [text = *entry.instance] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(fromUtf8(text));
      });
      buttons.push_back(copy);
    }
    auto* edit = new QPushButton(tr("Edit…"), row);
    connect(edit, &QPushButton::clicked, this, [this, name = entry.name] { present(name); });
    buttons.push_back(edit);
    auto* remove = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), row);
    remove->setAccessibleName(tr("Remove"));
    remove->setToolTip(tr("Remove"));
    remove->setFlat(true);
    connect(remove, &QPushButton::clicked, this, [this, name = entry.name] { removeBlock(name); });
    buttons.push_back(remove);
    for (auto* button : buttons) {
      button->setAutoDefault(false);
      line->addWidget(button);
    }
    rows_->addWidget(row);
    buttons_.emplace_back(entry.name, std::move(buttons));
  }
}

void BlockSettingsSection::present(const std::optional<std::string>& name) {
  if (sheet_) return;
  sheet_ = kind_.sheet(model_, name, window());
  if (!sheet_) return;
  connect(sheet_, &QDialog::finished, this, [this] {
    sheet_->deleteLater();
    sheet_ = nullptr;
  });
  sheet_->open();
}

void BlockSettingsSection::removeBlock(const std::string& name) {
  if (!GeneratorFields::confirmRemoval(this, name, kind_.removeDetail)) return;
  kind_.remove(*model_, name, [self = QPointer(this)](std::optional<std::string> failure) {
    if (!self) return;
    self->failure_->setText(failure ? QString::fromUtf8("⚠ ") + fromUtf8(*failure) : QString());
    self->failure_->setVisible(failure.has_value());
  });
}

}  // namespace quarnel
