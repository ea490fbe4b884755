#pragma once
// The Pins panel: one row per top-level port bit with its pin, bank, board
// signal, I/O standard, pull, drive and status, from the workspace's pin
// report. Editing a row calls the workspace's pin operation, which rewrites
// the constraint file in its own syntax; the rows follow the new report.

#include "pins/PinLiveCell.hpp"
#include "workspace/BSDLModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace quarnel {

class PinPlannerView final : public QWidget {
  Q_OBJECT
 public:
  enum Column { port, direction, pin, live, bank, boardSignal, ioStandard, pull, drive, status, columnCount };

  /// What the planners of the application share: the BSDL files and the
  /// settings window, set once by the application (tests set their own).
  struct Environment {
    std::function<BSDLModel*()> bsdl;
    std::function<void(const std::string& tab)> openSettings;
  };
  static Environment& environment();

  PinPlannerView(WorkspaceModel& model, QWidget* parent = nullptr);
  ~PinPlannerView() override;

  QTableWidget* table() const { return table_; }
  QLabel* message() const { return message_; }
  class PinMonitorBar* monitorBar() const { return bar_; }
  /// The live cell of a row, from the last published pin state.
  const PinLiveCell& liveCell(int row) const;
  /// What an edited cell does: a pin typed or a board signal chosen, or a
  /// setting of the row. An empty choice ("Default") clears the setting.
  void edit(int row, Column column, const QString& value);
  /// The texts the editor of a cell offers.
  QStringList choices(int row, Column column) const;
  static void registerMaker();

 private:
  void fill();
  /// Rebuilds the live cells for a new pin state and repaints their column.
  void followPins();
  void showMessage(const std::optional<std::string>& message);
  std::optional<ConstraintFormat> rowFormat(const PinReport::Row& row) const;

  WorkspaceModel& model_;
  std::vector<ObserverList::Subscription> subscriptions_;
  std::vector<PinReport::Row> rows_;
  QLabel* summary_;
  QLabel* message_;
  QTableWidget* table_;
  class PinMonitorBar* bar_;
  std::vector<PinLiveCell> cells_;
  const PinMonitor::State* shownState_ = nullptr;
  bool filling_ = false;
};

}  // namespace quarnel
