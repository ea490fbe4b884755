#pragma once
// The Project menu's entries: titles, shortcuts and enabling rules, read
// from the model of the project window in front (none when no project
// window is). The menu of each window draws these and calls the model.

#include "workspace/WorkspaceModel.hpp"

#include <array>
#include <optional>
#include <string>

namespace quarnel {

struct ProjectCommands {
  enum class Item {
    build, seedSweep, cancel, simulate, simulateTestbench, openLastWaveform, buildAndProgram, programDefault,
    programOther, writeFlashData, addCore, addClock, addMemory, addFIFO, addFilter, addImageROM, addFontROM,
    importSchematic, board, projectSettings, setUpAsProject,
  };
  static constexpr std::size_t count = 21;

  struct Entry {
    Item item = Item::build;
    std::string title;
    std::string shortcut;  ///< in Qt's portable text form, "Ctrl+B"; empty for none
    bool enabled = false;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  /// The entries top to bottom (dividers left to the menu).
  static std::array<Entry, count> entries(const WorkspaceModel* model);
  /// The vendor tool a project's flow needs, if any ("Vivado", "Quartus").
  static std::optional<std::string> requiredVendorTool(const WorkspaceModel& model);
  /// Build first, then program the programmer's own target.
  static bool canProgram(const WorkspaceModel& model);
  static bool canWriteFlashData(const WorkspaceModel& model);
  /// The action of an entry that needs nothing but the model; false for
  /// the entries whose sheets and submenus the window handles.
  static bool perform(Item item, WorkspaceModel& model);
};

}  // namespace quarnel
