/*
 * Shows a few facts about the running session as small labels under the usage bars, and keeps them
 * current. The constructor builds the widgets once and subscribes to the model's transcript and
 * grants; both observers lead to refresh(), which compares a small snapshot with the last one and
 * then sets texts and visibility. Facts the model doesn't have hide their label instead of leaving
 * it blank. "Ask Again" goes the other way: it revokes the grants in the model and leaves it to
 * the grants observer to hide the button.
 */
#include "agent/AgentStatusLine.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentPanelRules.hpp"
#include "agent/AgentSymbols.hpp"
#include "agent/AgentUsageBars.hpp"
#include "support/PaletteFollower.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

AgentStatusLine::AgentStatusLine(std::shared_ptr<AgentPanelModel> model, std::function<Date()> clock,
                                 QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName("agentStatusLine");
  QFont caption = font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  setFont(caption);
  // The colour is written into the style sheet as text, so it can't follow the palette by itself
  // and the sheet is built again here. HexArgb keeps the alpha of the secondary colour, which the
  // plain form of the name would drop.
  PaletteFollower::follow(this, [this] {
    setStyleSheet(QStringLiteral("QLabel { color: %1 }").arg(AgentColours::secondaryOf(palette()).name(QColor::HexArgb)));
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 0, 18, 8);
  column->setSpacing(4);
  usage_ = new AgentUsageBars(model_->usage(), std::move(clock), this);
  column->addWidget(usage_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  column->addLayout(row);
  modelName_ = new QLabel(this);
  cost_ = new QLabel(this);
  cost_->setToolTip(
      tr("Estimated cost of this session as Claude Code reports it; on a subscription it's included"));
  context_ = new QLabel(this);
  grant_ = new QWidget(this);
  auto* grantRow = new QHBoxLayout(grant_);
  grantRow->setContentsMargins(0, 0, 0, 0);
  grantRow->setSpacing(4);
  auto* shield = new QLabel(grant_);
  AgentSymbols::showPixmap(shield, "checkmark.shield", AgentColours::secondaryOf, 12);
  grantRow->addWidget(shield);
  grantRow->addWidget(new QLabel(tr("Not asking this session"), grant_));
  grant_->setToolTip(tr("Every edit, command and tool is allowed until this session ends. Programming the board is "
                        "still confirmed in Quarnel\u2019s window."));
  askAgain_ = new QToolButton(this);
  askAgain_->setText(tr("Ask Again"));
  askAgain_->setAutoRaise(true);
  askAgain_->setCursor(Qt::PointingHandCursor);
  askAgain_->setStyleSheet("QToolButton { color: palette(link); border: none; }");
  connect(askAgain_, &QToolButton::clicked, this, [this] { model_->revokeEverything(); });
  row->addWidget(modelName_);
  row->addWidget(cost_);
  row->addWidget(context_);
  // The stretch takes the spare width, which keeps the grant and its button at the right edge.
  row->addStretch(1);
  row->addWidget(grant_);
  row->addWidget(askAgain_);
  subscriptions_.push_back(model_->transcript.observe([this] { refresh(); }));
  subscriptions_.push_back(model_->grants.observe([this] { refresh(); }));
  // Comes last because refresh() uses the labels made above; it also hides those that have nothing
  // to show yet.
  refresh();
}

void AgentStatusLine::refresh() {
  const auto& transcript = model_->transcript.get();
  // Streamed tokens change the transcript many times a second; the texts
  // here are made again only when what they show changed.
  Shown shown{transcript.model, transcript.costUSD, transcript.contextTokens, model_->allowsEverything()};
  // shown_ is empty before the first call and so equals no snapshot, which lets the constructor's
  // call through. A text that comes to depend on another value needs that value in Shown, or its
  // changes are skipped here.
  if (shown_ == shown) return;
  shown_ = std::move(shown);
  modelName_->setVisible(transcript.model.has_value());
  if (transcript.model) modelName_->setText(QString::fromStdString(*transcript.model));
  const auto cost = AgentPanelRules::costText(transcript.costUSD);
  cost_->setVisible(cost.has_value());
  if (cost) cost_->setText(QString::fromStdString(*cost));
  context_->setVisible(transcript.contextTokens.has_value());
  if (transcript.contextTokens)
    context_->setText(QString::fromStdString(AgentPanelRules::contextText(*transcript.contextTokens)));
  const bool everything = model_->allowsEverything();
  grant_->setVisible(everything);
  askAgain_->setVisible(everything);
}

}  // namespace quarnel
