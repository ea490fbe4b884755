#pragma once
// The one line the part choice shows for a part that builds with openXC7:
// whether builds can start, and if not why.

#include "tools/OpenXC7Install.hpp"

#include <optional>
#include <string>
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
  /// The status of a part in the installation; `part` is absent for a
  /// target whose part isn't checked (not a Vivado family, or not a whole
  /// valid part), which is ready once openXC7 is installed. Reads the
  /// installation's inventory.
  static Status status(const std::optional<OpenXC7Install>& install, const std::optional<std::string>& part) {
    if (!install) return Status::notInstalled;
    if (!part) return Status::ready;
    const auto missing = install->missingReason(*part);
    if (!missing) return Status::ready;
    switch (*missing) {
      case OpenXC7Install::Missing::addonNotInstalled: return Status::addonNotInstalled;
      case OpenXC7Install::Missing::addonOutdated: return Status::addonOutdated;
      case OpenXC7Install::Missing::notBuildable: break;
    }
    return Status::notBuildable;
  }
  /// Every status but ready is a warning with a "Toolchains…" button.
  static constexpr bool isWarning(Status status) { return status != Status::ready; }
};

}  // namespace quarnel
