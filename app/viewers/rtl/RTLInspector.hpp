#pragma once
// The panel over the RTL canvas that describes the selection: a node's
// inputs and outputs, or a net's driver and loads, as links that walk
// the netlist. It is rebuilt from the graph and the selection each time.

#include "rtl/RTLGraph.hpp"
#include "rtl/RTLSelection.hpp"
#include "workspace/ProbeAction.hpp"

#include <QFrame>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quarnel {

class RTLInspector final : public QFrame {
  Q_OBJECT
 public:
  static constexpr int maximumWidth = 420;

  explicit RTLInspector(QWidget* parent = nullptr);

  /// Shows the selection of the graph; hides the panel without one.
  void show(const RTLGraph* graph, const std::optional<RTLSelection>& selection);
  /// Called with the link's target, or none from the close button.
  std::function<void(const std::optional<RTLSelection>&)> onSelect;
  /// The workspace's probe and drive actions; none shows neither.
  std::optional<ProbeAction> probeSignal;

 private:
  void clear();
  void addCaption(const QString& text);
  void addLink(const QString& text, const RTLSelection& target, const QString& prefix = {});
  void addSignalActions(const std::string& signal, const std::string& module);

  QVBoxLayout* rows_;
};

}  // namespace quarnel
