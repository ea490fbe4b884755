#pragma once
// The Project tab: the project's own rows (settings, pins, instrument
// panels, programmer) with their badges, then its files by role as folder
// outlines (the top module's file first among the sources), then the files
// the project lists but the folder lacks. Rebuilt from the model whenever
// one of the fields it shows changes; the selection is the model's.

#include "workspace/WorkspaceModel.hpp"

#include <QHash>
#include <QTreeView>

#include <vector>

class QStandardItem;
class QStandardItemModel;

namespace quarnel {

class ProjectGroupsView final : public QTreeView {
  Q_OBJECT
 public:
  static constexpr int pathRole = Qt::UserRole;
  static constexpr int panelRole = Qt::UserRole + 1;  ///< -1 for the settings row
  static constexpr int kindRole = Qt::UserRole + 2;
  enum class RowKind { header, project, file, missing };
  static constexpr const char* missingToolTip = "Listed in the project file, but not found in the folder.";

  explicit ProjectGroupsView(WorkspaceModel& model, QWidget* parent = nullptr);

  QStandardItemModel* rows() const { return rows_; }
  /// The section headers, top to bottom.
  QStringList sectionTitles() const;
  /// Rebuilds the rows from the model.
  void rebuild();
  /// "Remove from Project" of a missing row; a failure goes to the model's fileActionFailure.
  void removeMissing(const std::string& path);

 private:
  void addGroup(const QString& title, const std::vector<std::filesystem::path>& files,
                const std::optional<std::filesystem::path>& first);
  QStandardItem* addSection(const QString& title);
  void activate(const QModelIndex& index);
  void showSelection();

  WorkspaceModel& model_;
  QStandardItemModel* rows_ = nullptr;
  std::vector<int> headerRows_;
  QHash<QString, QStandardItem*> byPath_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
