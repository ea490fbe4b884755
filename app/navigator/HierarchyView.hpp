#pragma once
// The Hierarchy tab: the design's instance tree from the top module with
// the last build's usage per instance, the modules nothing reaches, and
// the design's issues, as one list drawn by a delegate. The tree is
// flattened once per hierarchy value; folding and selecting change only the
// rows concerned. A click selects a row and opens its source place; a
// reveal request on the model unfolds the ancestors, selects and centres.
// Folding and the selection live as long as the tab.

#include "workspace/HierarchyOutline.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QListView>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QComboBox;
class QFontMetrics;
class QLabel;
class QMenu;

namespace quarnel {

class BuildModel;
class FilesModel;
class GeneratedBlocksModel;
class LogicAnalyzerModel;
class ProblemsModel;
class ProjectCoresModel;
class VirtualInputsModel;
class BusyIndicator;
class HierarchyRowsModel;
struct HierarchyEntry;
class Preferences;

class HierarchyView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* resourceKindKey = "hierarchyResourceKind";

  HierarchyView(WorkspaceContext& model, BuildModel& builds, FilesModel& files, ProblemsModel& problems,
                ProjectCoresModel& projectCores, VirtualInputsModel& virtualInputs,
                GeneratedBlocksModel& generatedBlocks, LogicAnalyzerModel& logicAnalyzer, Preferences& preferences,
                QWidget* parent = nullptr);
  ~HierarchyView() override;
  /// Stops following the model: a view on its way out (deleted later) must
  /// not take a reveal meant for the one that replaces it.
  void retire();

  /// Selects the row and opens its source place.
  void select(const std::string& id);
  void toggle(const std::string& id);
  /// Carries out the model's pending reveal request, if any.
  void reveal();

  const std::optional<std::string>& selectedRow() const { return selected_; }
  const std::set<std::string>& collapsed() const { return collapsed_; }
  /// The ids of the rows as shown ("header:…" for section headers).
  std::vector<std::string> rowIds() const;
  QListView* list() const { return list_; }
  QComboBox* kindMenu() const { return kinds_; }
  bool isSpinning() const;
  /// What the tab says while it waits for the design.
  QLabel* waitingNote() const { return waiting_; }
  /// A row's "instance : module" shortened to a width: the module's name
  /// first, then the instance's.
  static QString elidedName(const QString& name, const QFontMetrics& metrics, int width);
  /// The tool tip of the row with this id.
  QString toolTipOf(const std::string& id) const;

  /// The context menu of a node row; "Set as Top Module" only where offered
  /// (the roots of "Not in the Design").
  void fillNodeMenu(QMenu& menu, const DesignHierarchy::Node& node, bool offersSetTopModule);
  /// "Drive Signal": the instance's own signals virtual inputs can drive.
  void addSignalMenus(QMenu& menu, const DesignHierarchy::Node& node);
  /// What supplies a module no file declares: the project's unbuilt files
  /// that declare it, and creating it.
  void fillMissingModuleMenu(QMenu& menu, const DesignHierarchy::Node& node);
  /// The menu of an issue row: the missing-module items of its module's
  /// first missing node in the design; nothing for other issues.
  void fillIssueMenu(QMenu& menu, const std::string& issueID);
  /// The context menu of the row with this id (empty when it has none).
  void fillMenu(QMenu& menu, const std::string& id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class HierarchyRowsModel;
  void rebuild();
  void showWaiting();
  void refreshUsage();
  std::vector<HierarchyEntry> instrumentEntries() const;
  void clicked(const QModelIndex& index, const QPoint& position);

  WorkspaceContext& model_;
  BuildModel& builds_;
  FilesModel& files_;
  ProblemsModel& problems_;
  ProjectCoresModel& projectCores_;
  VirtualInputsModel& virtualInputs_;
  GeneratedBlocksModel& generatedBlocks_;
  LogicAnalyzerModel& logicAnalyzer_;
  Preferences& preferences_;
  std::optional<std::string> selected_;
  std::set<std::string> collapsed_;
  QListView* list_;
  HierarchyRowsModel* rows_;
  QComboBox* kinds_;
  QWidget* header_;
  BusyIndicator* spinner_;
  QLabel* waiting_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
