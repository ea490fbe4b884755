#pragma once
// The report's usage by instance: one row per instance of the last
// synthesis, in hierarchy order, with the cells of the chosen kind it uses
// alone and with the instances below, and its share of the design. The
// kind is the one setting the navigator's hierarchy shares. Shares are of
// the chip where its datasheet has a figure, else of the design; a click on
// a row shows the instance in the navigator's hierarchy.

#include "flow/InstanceUsage.hpp"
#include "support/Observed.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QTableView;

namespace quarnel {

class Preferences;
class InstanceUsageRows;

class InstanceUsageView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* resourceKindKey = "hierarchyResourceKind";

  using Reveal = std::function<void(const std::string& path)>;
  InstanceUsageView(InstanceUsage usage, std::optional<InstanceUsage::Capacity> capacity, Preferences& preferences,
                    Reveal reveal, QWidget* parent = nullptr);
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
