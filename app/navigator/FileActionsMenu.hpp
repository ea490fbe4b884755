#pragma once
// The context menu of the navigator's file rows: run a testbench, choose the
// top module among the file's modules, make a new file in a folder, show the
// item in the file manager, rename it or move it to the Trash; on the empty
// area, a new file or files added from elsewhere. Rename, Trash and New File
// ask through the model's requests, which the window presents.

#include "workspace/WorkspaceContext.hpp"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace quarnel {

class FilesModel;
class GeneratedBlocksModel;
class SimulationModel;

struct FileActionsMenu {
  /// The parts of the window the items act on.
  struct Window {
    WorkspaceContext& context;
    FilesModel& files;
    GeneratedBlocksModel& generatedBlocks;
    SimulationModel& simulation;
  };

  /// Adds the items for `url` to `menu`; none for the empty area.
  static void fill(QMenu& menu, const Window& window, const std::optional<std::filesystem::path>& url);

  /// Asks for files and folders to copy into the project (nothing when
  /// cancelled), then opens the Add Files sheet for them.
  static void addFiles(FilesModel& files, QWidget* parent);

  /// "Edit Clock…" and the like, reopening the block's sheet, when a
  /// generator made `file` (recognised by its exact generated path).
  static void addEditBlockItem(QMenu& menu, GeneratedBlocksModel& blocks, const std::filesystem::path& file);
};

}  // namespace quarnel
