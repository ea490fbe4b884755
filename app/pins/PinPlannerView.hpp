#pragma once
// The Pins panel: one row per top-level port bit with its pin, bank, board
// signal, I/O standard, pull, drive and status, from the workspace's pin
// report. Editing a row calls the workspace's pin operation, which rewrites
// the constraint file in its own syntax; the rows follow the new report.

#include "workspace/WorkspaceModel.hpp"

#include <QWidget>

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
  enum Column { port, direction, pin, bank, boardSignal, ioStandard, pull, drive, status, columnCount };

  PinPlannerView(WorkspaceModel& model, QWidget* parent = nullptr);
  ~PinPlannerView() override;

  QTableWidget* table() const { return table_; }
  QLabel* message() const { return message_; }
  /// What an edited cell does: a pin typed or a board signal chosen, or a
  /// setting of the row. An empty choice ("Default") clears the setting.
  void edit(int row, Column column, const QString& value);
  /// The texts the editor of a cell offers.
  QStringList choices(int row, Column column) const;
  static void registerMaker();

 private:
  void fill();
  void showMessage(const std::optional<std::string>& message);
  std::optional<ConstraintFormat> rowFormat(const PinReport::Row& row) const;

  WorkspaceModel& model_;
  std::vector<ObserverList::Subscription> subscriptions_;
  std::vector<PinReport::Row> rows_;
  QLabel* summary_;
  QLabel* message_;
  QTableWidget* table_;
  bool filling_ = false;
};

}  // namespace quarnel
