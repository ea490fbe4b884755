#pragma once
// A remote vendor build is one long command, so its generated scripts print
// a marker line when each phase begins and when all is done; the remote run
// follows them to tell the phases apart.

#include "flow/BuildPlan.hpp"

#include <string_view>
#include <variant>

namespace quarnel {

struct RemotePhaseMarkers {
  static constexpr std::string_view prefix = "QUARNEL-PHASE ";

  struct NotAMarker {
    friend bool operator==(const NotAMarker&, const NotAMarker&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  using Marker = std::variant<NotAMarker, BuildPlan::Phase, Done>;
};

/// Reads one output line, already without terminal codes and trailing
/// carriage returns; never fails.
RemotePhaseMarkers::Marker parsePhaseMarker(std::string_view line);

}  // namespace quarnel
