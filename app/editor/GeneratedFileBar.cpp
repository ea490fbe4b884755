#include "editor/GeneratedFileBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quarnel {

GeneratedFileBar::GeneratedFileBar(std::shared_ptr<WorkspaceModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName("generatedFileBar");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(8);
  auto* gear = new QLabel(QStringLiteral("\u2699"), this);
  gear->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(gear);
  notice_ = new QLabel(this);
  notice_->setObjectName("generatedFileNotice");
  notice_->setWordWrap(true);
  row->addWidget(notice_, 1);
  edit_ = new QPushButton(this);
  edit_->setObjectName("generatedFileEdit");
  row->addWidget(edit_);
  connect(edit_, &QPushButton::clicked, this, [this] {
    if (block_ && !model_->isClosed()) model_->editGeneratedBlock(*block_);
  });
  subscriptions_.push_back(model_->document.observe([this] { refresh(); }));
  subscriptions_.push_back(model_->project.observe([this] { refresh(); }));
  refresh();
}

void GeneratedFileBar::refresh() {
  const auto& document = model_->document.get();
  block_ = document ? model_->generatedBlockKind(document->url) : std::nullopt;
  setVisible(block_.has_value());
  if (!block_) return;
  notice_->setText(QString::fromStdString(WorkspaceModel::generatedFileNotice(block_->name, block_->kind)));
  edit_->setText(QString::fromStdString(WorkspaceModel::editGeneratedBlockTitle(block_->kind)));
  // Memories and ROMs have no sheet in this build yet.
  edit_->setEnabled(block_->kind == GeneratedBlockKind::clock || block_->kind == GeneratedBlockKind::fifo ||
                    block_->kind == GeneratedBlockKind::filter);
}

}  // namespace quarnel
