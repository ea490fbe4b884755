#pragma once
// The row of tab buttons across the top of the Project Settings sheet: a
// symbol over each tab's title, the shown tab highlighted, and an orange
// dot on every tab whose fields have a problem.

#include "workspace/WorkspaceRecords.hpp"

#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <string_view>

class QAbstractButton;

namespace quarnel {

class ProjectSettingsTabBar final : public QWidget {
  Q_OBJECT
 public:
  /// `select` hears of a tab the user picked other than the shown one.
  explicit ProjectSettingsTabBar(std::function<void(ProjectSettingsTab)> select, QWidget* parent = nullptr);

  void setSelection(ProjectSettingsTab tab);
  ProjectSettingsTab selection() const { return selection_; }
  void setProblems(std::set<ProjectSettingsTab> problems);
  const std::set<ProjectSettingsTab>& problems() const { return problems_; }
  QAbstractButton* button(ProjectSettingsTab tab) const { return buttons_.at(tab); }

  static QString title(ProjectSettingsTab tab);
  static QString help(ProjectSettingsTab tab);
  /// The name of the tab's symbol ("cpu", "hammer", …).
  static std::string_view symbol(ProjectSettingsTab tab);

 private:
  class Button;

  std::function<void(ProjectSettingsTab)> select_;
  std::map<ProjectSettingsTab, QAbstractButton*> buttons_;
  ProjectSettingsTab selection_ = ProjectSettingsTab::general;
  std::set<ProjectSettingsTab> problems_;
};

}  // namespace quarnel
