#pragma once
// The note under a part choice that builds with openXC7: whether builds
// can start, and if not why, with a way to the Toolchains settings. It
// follows the installed openXC7, its add-ons and the chosen nextpnr-xilinx,
// and shows nothing for other flows.

#include "devices/DeviceDatabase.hpp"
#include "settings/NoteRow.hpp"
#include "tools/ToolchainModel.hpp"

#include <optional>
#include <string>

namespace quarnel {

class OpenXC7NoteView final : public NoteRow {
  Q_OBJECT
 public:
  OpenXC7NoteView(ToolchainModel& toolchains, QWidget* parent = nullptr);

  void setTarget(const DeviceTarget& target, std::optional<BuildFlow> flow, const DeviceDatabase& database);

 private:
  void refresh();

  ToolchainModel& toolchains_;
  std::optional<BuildFlow> flow_;
  std::optional<std::string> part_;
  Observers<ToolchainComponentModel::Field>::Token toolchainObservation_;
  Observers<ToolchainComponentModel::Field>::Token addonObservation_;
  Observers<ToolchainModel::Field>::Token modelObservation_;
};

}  // namespace quarnel
