#pragma once
// The plan's usage in the Agent panel's footer: a session bar and a week
// bar with their percentages, drawn from the shared usage store as the
// limits stand at the moment of drawing, again every minute.

#include "agent/AgentPanelRules.hpp"
#include "agent/AgentUsageStore.hpp"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace quarnel {

class AgentUsageBars final : public QWidget {
  Q_OBJECT
 public:
  using Clock = std::function<Date()>;
  /// Bars over `store` (none: nothing is drawn) as of `clock`.
  AgentUsageBars(AgentUsageStore* store, Clock clock, QWidget* parent = nullptr);

  /// Draws the bars again for the clock's present moment.
  void refresh();
  /// The bars as last drawn.
  const std::vector<AgentPanelRules::UsageBar>& bars() const { return bars_; }
  /// The drawn bar `index` (its tooltip and accessible name are the help text).
  QWidget* barView(int index) const;
  /// The drawn fill width and colour of bar `index` (for tests).
  int fillWidth(int index) const;
  QColor fillColour(int index) const;
  QLabel* percentLabel(int index) const;

 private:
  class Bar;

  AgentUsageStore* store_;
  Clock clock_;
  QHBoxLayout* row_;
  QTimer minute_;
  std::vector<AgentPanelRules::UsageBar> bars_;
  std::vector<Bar*> views_;
  ObserverList::Subscription subscription_;
};

}  // namespace quarnel
