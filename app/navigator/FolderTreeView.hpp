#pragma once
// The Files tab: the open folder as a tree (the folder itself is no row),
// a spinner while the first scan runs, and a note while the scan stopped
// at its limit. Its selection is the model's, shared with the Project tab.

#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QTreeView;

namespace quarnel {

class FilesModel;
class GeneratedBlocksModel;
class SimulationModel;
class BusyIndicator;
class FileTreeModel;

class FolderTreeView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* truncationText = "Only part of this folder is shown because it contains too many items.";

  explicit FolderTreeView(WorkspaceContext& model, FilesModel& files, GeneratedBlocksModel& generatedBlocks,
                          SimulationModel& simulation, QWidget* parent = nullptr);

  QTreeView* tree() const { return tree_; }
  FileTreeModel* files() const { return files_; }
  bool isSpinning() const;
  bool showsTruncationNote() const;


 private:
  void showTree();
  void showSelection();

  WorkspaceContext& model_;
  FilesModel& filesModel_;
  GeneratedBlocksModel& generatedBlocks_;
  SimulationModel& simulation_;
  QTreeView* tree_;
  FileTreeModel* files_;
  BusyIndicator* spinner_;
  QLabel* note_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
