#pragma once
// The context menu of the navigator's file rows: run a testbench, choose the
// top module among the file's modules, show the item in the file manager,
// rename it or move it to the Trash. Rename and Trash ask through the
// model's file-action request, which the window presents.

#include "workspace/WorkspaceModel.hpp"

#include <filesystem>
#include <optional>

class QMenu;

namespace quarnel {

struct FileActionsMenu {
  /// Adds the items for `url` to `menu`; none for the empty area.
  static void fill(QMenu& menu, WorkspaceModel& model, const std::optional<std::filesystem::path>& url);
};

}  // namespace quarnel
