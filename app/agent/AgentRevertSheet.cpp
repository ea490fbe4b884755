/*
 * Lists what a revert would do to each file and hands the user's choices to the model. The
 * constructor builds the whole sheet from the pending plan, one group per kind of outcome, and the
 * plan is not read again afterwards. Check boxes hold the choices until Revert is clicked, when
 * they are collected and passed to confirmRevert. Cancel and reject() both just clear the model's
 * pendingRevert.
 */
#include "agent/AgentRevertSheet.hpp"

#include "support/StatusColours.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentSymbols.hpp"
#include "support/QtText.hpp"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

AgentRevertSheet::AgentRevertSheet(std::shared_ptr<AgentPanelModel> model, AgentPanelModel::PendingRevert pending,
                                   QWidget* parent)
    : QDialog(parent), model_(std::move(model)), pending_(std::move(pending)) {
  setObjectName("agentRevertSheet");
  setWindowModality(Qt::WindowModal);
  setFixedWidth(460);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  // The text comes from pending_, because the pending parameter has already been moved from here.
  auto* title = new QLabel(tr("Revert to Before Message %1?").arg(pending_.turn), this);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  layout->addWidget(title);
  setWindowTitle(title->text());

  const auto& plan = pending_.plan;
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget(scroll);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // Adds a heading and one row per path, or nothing at all for an empty list. The cast gives both
  // returns the same type, which the lambda's deduced return type requires. The returned layout
  // lets the caller append to a group that is already in the column.
  const auto addGroup = [&](const QString& heading, const std::vector<std::string>& paths, std::string_view symbol) {
    if (paths.empty()) return static_cast<QVBoxLayout*>(nullptr);
    auto* group = new QVBoxLayout;
    group->setSpacing(4);
    auto* label = new QLabel(heading, list);
    label->setStyleSheet("font-weight: 600");
    group->addWidget(label);
    for (const auto& path : paths) {
      auto* row = new QHBoxLayout;
      row->setSpacing(6);
      auto* icon = new QLabel(list);
      AgentSymbols::showPixmap(icon, std::string(symbol), AgentColours::secondaryOf, 14);
      row->addWidget(icon);
      // Without a record of the turn's result the user confirms each file.
      const bool asks = std::ranges::find(plan.needsConfirmation, path) != plan.needsConfirmation.end();
      if (asks) {
        auto* box = new QCheckBox(fromUtf8(path), list);
        box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // Boxes start unticked, so a file that needs confirmation is left out unless the user
        // acts. The map is what the Revert handler and confirmation() look the box up in.
        confirmations_[path] = box;
        row->addWidget(box, 1);
      } else {
        auto* name = new QLabel(fromUtf8(path), list);
        name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(name, 1);
      }
      group->addLayout(row);
    }
    column->addLayout(group);
    return group;
  };
  addGroup(tr("Restored"), plan.restore, "arrow.uturn.backward");
  // The toggle exists only when there are files to remove; otherwise deleteCreated_ stays null,
  // and code that uses it has to check.
  if (auto* group = addGroup(tr("Created by Claude, deleted"), plan.remove, "trash")) {
    deleteCreated_ = new QCheckBox(tr("Delete the files Claude created"), list);
    deleteCreated_->setChecked(true);
    group->addWidget(deleteCreated_);
  }
  addGroup(tr("Kept: you changed them after Claude\u2019s turn"), plan.keep, "person");
  addGroup(tr("Can\u2019t be restored: the checkpoint doesn\u2019t hold them"), plan.cannotRestore,
           "exclamationmark.triangle");
  if (!plan.needsConfirmation.empty()) {
    auto* warning = new QLabel(tr("Quarnel has no record of how Claude\u2019s turn left these files, so it can\u2019t "
                                  "tell its changes from yours. Tick each file to put back; the others stay as "
                                  "they are."),
                               list);
    warning->setWordWrap(true);
    StatusColours::tint(warning, StatusColours::Tone::warning);
    column->addWidget(warning);
  }
  column->addStretch(1);
  scroll->setWidget(list);
  // The area is as tall as its content up to 360 pixels: a list 200 high gets a minimum of 200,
  // one 900 high gets 360 for both limits and scrolls.
  scroll->setMaximumHeight(360);
  scroll->setMinimumHeight(std::min(360, list->sizeHint().height()));
  layout->addWidget(scroll);

  auto* note = new QLabel(tr("Claude is told about the revert with your next message."), this);
  note->setWordWrap(true);
  AgentColours::showSecondary(note);
  layout->addWidget(note);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(tr("Cancel"), this);
  // Without this Cancel would become the default button on gaining focus; Return stays with
  // Revert.
  cancel_->setAutoDefault(false);
  revert_ = new QPushButton(tr("Revert"), this);
  revert_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(revert_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { model_->pendingRevert.set(std::nullopt); });
  connect(revert_, &QPushButton::clicked, this, [this] {
    // With boxes for a.v and b.v and only a.v ticked, the set is {a.v}. Without a delete toggle
    // true is passed, as the plan's remove list was empty.
    std::set<std::string> confirmed;
    for (const auto& [path, box] : confirmations_)
      if (box->isChecked()) confirmed.insert(path);
    model_->confirmRevert(deleteCreated_ ? deleteCreated_->isChecked() : true, confirmed);
  });
}

QCheckBox* AgentRevertSheet::confirmation(const std::string& path) const {
  const auto found = confirmations_.find(path);
  return found == confirmations_.end() ? nullptr : found->second;
}

// Escape and closing the window arrive here too, through QDialog. The base reject() is not called,
// so this clears the pending revert but does not hide the dialog itself.
void AgentRevertSheet::reject() { model_->pendingRevert.set(std::nullopt); }

}  // namespace quarnel
