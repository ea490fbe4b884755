/*
 * Shows for one request whether the list of toolchain changes is loading, failed or present. A new
 * request, a show and "Check Now" ask the model to load; its notice of changed states leads to
 * showState, which sets the widgets from what the model holds. The line itself keeps the request
 * and the sheet it last presented.
 */
#include "settings/ToolchainChangesLine.hpp"

#include "settings/SettingsForm.hpp"
#include "settings/ToolchainChangesSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

ToolchainChangesLine::ToolchainChangesLine(ToolchainChangesModel& changes, ToolchainModel& toolchains, QWidget* parent)
    : QWidget(parent), changes_(changes), toolchains_(toolchains) {
  setObjectName("toolchainChangesLine");
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  summary_ = new QLabel(this);
  summary_->setWordWrap(true);
  caption_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  texts->addWidget(summary_);
  texts->addWidget(caption_);
  line->addLayout(texts, 1);
  busy_ = SettingsForm::busyBar(this);
  line->addWidget(busy_, 0, Qt::AlignTop);
  checkNow_ = new QPushButton(tr("Check Now"), this);
  connect(checkNow_, &QPushButton::clicked, this, [this] { changes_.load(request_, true); });
  line->addWidget(checkNow_, 0, Qt::AlignTop);
  show_ = new QPushButton(tr("Show…"), this);
  connect(show_, &QPushButton::clicked, this,
          [this] { sheet_ = ToolchainChangesSheet::present(this, request_, changes_, toolchains_); });
  line->addWidget(show_, 0, Qt::AlignTop);
  // Notices about the model's other fields are ignored, as showState is driven by the states.
  observation_ = changes_.observe([this](ToolchainChangesModel::Field field) {
    if (field == ToolchainChangesModel::Field::states) showState();
  });
  showState();
}

ToolchainChangesSheet* ToolchainChangesLine::sheet() const { return sheet_; }

void ToolchainChangesLine::setRequest(ToolchainChangesModel::Request request) {
  // An equal request needs no second load. The family test lets a request through while the line
  // still holds its initial, empty one.
  if (request == request_ && !request_.family.empty()) return;
  request_ = std::move(request);
  // A hidden line only remembers the request; showEvent loads it later.
  if (isVisible()) changes_.load(request_, false);
  showState();
}

void ToolchainChangesLine::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Before the first setRequest the family is empty and there is nothing to load.
  if (!request_.family.empty()) changes_.load(request_, false);
}

void ToolchainChangesLine::showState() {
  const auto* state = changes_.state(request_);
  const QString host = QString::fromStdString(changes_.host());
  // No state yet counts as loading, so a request that was never loaded doesn't read as a failure.
  const bool loading = !state || std::holds_alternative<ToolchainChangesModel::Loading>(*state);
  const auto* changes = changes_.changes(request_);
  busy_->setVisible(loading);
  checkNow_->setVisible(!loading);
  // Depends on the list, not on loading, so the button stays during a new check if the model still
  // holds a list with entries.
  show_->setVisible(changes && (!changes->notOffered.empty() || !changes->withOffered.empty()));
  // Hidden first, so that each path below that sets no caption leaves none from an earlier state.
  caption_->hide();
  if (loading) {
    summary_->setText(tr("Checking %1…").arg(host));
    return;
  }
  if (!changes) {
    summary_->setText(tr("The list of changes couldn't be loaded from %1.").arg(host));
    return;
  }
  summary_->setText(QString::fromStdString(
      ToolchainChangesModel::headline(*changes, ToolchainChangesSheet::familyLabel(changes->family).toStdString())));
  // Items that name the user's device or board take precedence; the version on offer is mentioned
  // only when there are none.
  if (const auto count = changes->deviceItemCount(); count > 0) {
    caption_->setText(tr("%1 of them name your device or board.").arg(count));
    caption_->show();
  } else if (changes->offered && changes->installed < *changes->offered) {
    caption_->setText(tr("Quarnel offers %1 with some of them.").arg(QString::fromStdString(*changes->offered)));
    caption_->show();
  }
}

}  // namespace quarnel
