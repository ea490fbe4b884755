#pragma once
// The report's usage by instance: one row per instance of the last
// synthesis, in hierarchy order, with the cells of the chosen kind it uses
// alone and with the instances below, and its share of the design. The
// kind is the one setting the navigator's hierarchy shares.

#include "build/InstanceUsage.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QWidget>

#include <memory>

class QComboBox;
class QTableView;

namespace quarnel {

class Preferences;
class InstanceUsageRows;

class InstanceUsageView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* resourceKindKey = "hierarchyResourceKind";

  InstanceUsageView(InstanceUsage usage, Preferences& preferences, QWidget* parent = nullptr);
  ~InstanceUsageView() override;
  QTableView* table() const { return table_; }
  QComboBox* kinds() const { return kinds_; }

 private:
  void showKind();

  Preferences& preferences_;
  InstanceUsageRows* rows_;
  QComboBox* kinds_;
  QTableView* table_;
};

}  // namespace quarnel
