#pragma once
// The real instrument builds behind the instrumented build's callables.

#include "boards/BoardDefinition.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/ProjectFile.hpp"

#include <optional>

namespace quarnel {

struct InstrumentBuilders {
  /// The analyzer, virtual-input and wrapper builds of a project with its
  /// board (if any). They index the project's sources once, on first use,
  /// and read declaration lines from the files as they are then.
  static InstrumentedBuild::Instruments bind(const ProjectFile& project, std::optional<BoardDefinition> board,
                                             DeviceDatabase database);
};

}  // namespace quarnel
