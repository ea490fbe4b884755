#pragma once
// The foot of the Agent panel in small grey text: the plan's usage bars,
// and under them the session's model, its cost so far, how full the
// context is, and whether questions are off for this session, with "Ask
// Again".

#include "agent/AgentPanelModel.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace quarnel {

class AgentUsageBars;

class AgentStatusLine final : public QWidget {
  Q_OBJECT
 public:
  /// `clock`: the moment the usage bars are drawn for.
  explicit AgentStatusLine(std::shared_ptr<AgentPanelModel> model,
                           std::function<Date()> clock = [] { return std::chrono::system_clock::now(); },
                           QWidget* parent = nullptr);

  AgentUsageBars* usageBars() const { return usage_; }
  QLabel* modelLabel() const { return modelName_; }
  QLabel* costLabel() const { return cost_; }
  QLabel* contextLabel() const { return context_; }
  QWidget* grantLabel() const { return grant_; }
  QToolButton* askAgainButton() const { return askAgain_; }

 private:
  void refresh();

  std::shared_ptr<AgentPanelModel> model_;
  AgentUsageBars* usage_;
  QLabel* modelName_;
  QLabel* cost_;
  QLabel* context_;
  QWidget* grant_;
  QToolButton* askAgain_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
