#pragma once
// The one line the part choice shows for a part that builds with openXC7:
// whether builds can start, and if not why. Working out the status from
// the target and the installation comes with the openXC7 flow; these are
// its five outcomes and their texts.

#include <string_view>

namespace quarnel {

struct OpenXC7Note {
  enum class Status { ready, notInstalled, addonNotInstalled, addonOutdated, notBuildable };

  static constexpr std::string_view text(Status status) {
    switch (status) {
      case Status::ready: return "Builds with openXC7 on this computer.";
      case Status::notInstalled:
        return "This part builds with openXC7 on this computer. openXC7 isn't installed yet, so builds can't start.";
      case Status::addonNotInstalled:
        return "This part builds with openXC7 and Quarnel's openXC7 add-on, which isn't installed yet. Install it, "
               "or choose Build With \u25B8 Vivado.";
      case Status::addonOutdated:
        return "This part needs a newer openXC7 add-on. Update the openXC7 add-on, or choose Build With \u25B8 Vivado.";
      case Status::notBuildable: return "The installed openXC7 can't build this part. Update it, or build with Vivado.";
    }
    return {};
  }
  /// Every status but ready is a warning with a "Toolchains…" button.
  static constexpr bool isWarning(Status status) { return status != Status::ready; }
};

}  // namespace quarnel
