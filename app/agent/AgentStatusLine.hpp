#pragma once
// The foot of the Agent panel in small grey text: the plan's usage bars,
// and under them the session's model, its cost so far, how full the
// context is, and whether questions are off for this session, with "Ask
// Again".

#include "agent/AgentPanelModel.hpp"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
  struct Shown {
    std::optional<std::string> model;
    double costUSD = 0;
    std::optional<std::int64_t> contextTokens;
    bool allowsEverything = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::optional<Shown> shown_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
