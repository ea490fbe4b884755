#pragma once
// The pin planner of a project window: "Pins of <top>" with the board, the
// count of rows to look at, the All / Unassigned / Problems filter and
// Refresh; the pin monitor's bar; the virtual inputs of the last build;
// and the table of every port bit of the top module, one PinRow each,
// with the constraint lines that couldn't be read. Every edit of a row is
// one pin operation of the workspace, whose failure shows in the "Pins"
// alert; the table follows the report the operation leaves.

#include "instruments/VirtualInputControls.hpp"
#include "pins/PinRow.hpp"
#include "workspace/BSDLModel.hpp"
#include "workspace/PinPlannerPresentation.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quarnel {

class DeferredCall;
class LivePinsModel;
class PinMonitorBar;
class ProjectBoardModel;
class VirtualInputsModel;

class PinPlannerView final : public QWidget {
  Q_OBJECT
 public:
  using Filter = PinPlannerPresentation::Filter;

  /// What the planners of the application share: the BSDL files and the
  /// settings window, set once by the application (tests set their own).
  struct Environment {
    std::function<BSDLModel*()> bsdl;
    std::function<void(const std::string& tab)> openSettings;
  };
  static Environment& environment();

  PinPlannerView(WorkspaceContext& model, PinsModel& pins, LivePinsModel& livePins, VirtualInputsModel& virtualInputs,
                 ProjectBoardModel& projectBoard, QWidget* parent = nullptr);
  ~PinPlannerView() override;
  static void registerMaker();

  QLabel* title() const { return title_; }
  QLabel* subtitle() const { return subtitle_; }
  /// The "<n> to look at" / "All ports placed" label; none before a report.
  QWidget* summary() const;
  QAbstractButton* filterButton(Filter filter) const;
  QAbstractButton* refreshButton() const { return refresh_; }
  PinMonitorBar* monitorBar() const { return bar_; }
  /// The virtual-input strip, while the last build has virtual inputs.
  QWidget* virtualInputStrip() const;
  /// The progress indicator, the "No Top Module" state or the table.
  QWidget* content() const;
  /// The titles of the heading line.
  QStringList headings() const;
  const std::vector<PinRow*>& rows() const { return rows_; }
  PinRow* row(const std::string& name) const;
  /// The "Lines Quarnel couldn't read:" block, while there are such lines.
  QWidget* unreadable() const { return unreadable_; }
  /// The sentence that the top's ports hold more bits than any package
  /// has pins, while some are left out of the rows.
  QWidget* leftOut() const { return leftOut_; }
  /// The "Pins" alert while a failure is shown.
  QMessageBox* alert() const { return alert_; }

 private:
  void buildHeader(QVBoxLayout* column);
  /// Draws everything that follows the report, the project and the runs.
  void rebuild();
  void rebuildStrip();
  QWidget* buildTable(const PinReport& report, const std::shared_ptr<const PinRow::Shared>& shared);
  /// Follows a new pin state: the live cells, or the table when the live
  /// column comes or goes.
  void followPins();
  PinRow::Actions actionsFor(const PinReport::Row& row);
  /// Stores a row action's result: a failure shows, success clears it.
  void setError(std::optional<std::string> error);

  WorkspaceContext& model_;
  PinsModel& pins_;
  LivePinsModel& livePins_;
  Filter filter_ = Filter::all;
  std::optional<std::string> error_;
  std::vector<ObserverList::Subscription> subscriptions_;
  std::unique_ptr<DeferredCall> redraw_;
  VirtualInputControls::Drafts drafts_;
  std::unique_ptr<VirtualInputControls> controls_;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* summaryHolder_ = nullptr;
  std::vector<QAbstractButton*> filters_;
  QAbstractButton* refresh_ = nullptr;
  PinMonitorBar* bar_ = nullptr;
  QWidget* stripHolder_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* noTop_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* heading_ = nullptr;
  QWidget* unreadable_ = nullptr;
  QWidget* leftOut_ = nullptr;
  std::vector<PinRow*> rows_;
  bool shownLive_ = false;
  QPointer<QMessageBox> alert_;
};

}  // namespace quarnel
