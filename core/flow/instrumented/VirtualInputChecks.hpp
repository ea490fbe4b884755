#pragma once
// The virtual-input settings checked against the design and the chip.

#include "boards/BoardDefinition.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/BuildFlow.hpp"
#include "devices/DeviceDatabase.hpp"
#include "generation/clocks/DesignClocks.hpp"
#include "instruments/VirtualInputSettings.hpp"
#include "project/Project.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct VirtualInputChecks {
  /// The clock that carries new values in: the configured one, else the
  /// first of `clocks` that is a port of the top (the virtual-input core
  /// is clocked from one), never a pad a PLL takes.
  static std::optional<std::string> clockCandidates(const std::vector<DesignClock>& clocks,
                                                    const std::optional<std::string>& clock);
  /// Why the part can't have Virtual Inputs at all (its family, or the
  /// vendor tools that build it); none when it can.
  static std::optional<VirtualInputSettings::Issue> partIssue(const DeviceTarget& target, const DeviceDatabase* database,
                                                              std::optional<BuildFlow> buildWith);
  /// `partIssue` of the project's part and build flow: the panel's notice,
  /// and why a build leaves them out.
  static std::optional<VirtualInputSettings::Issue> partIssue(const Project& project, const DeviceDatabase* database);
  /// Every issue, empty when a build can be made; a part built with the
  /// vendor tools gives that issue alone.
  static std::vector<VirtualInputSettings::Issue> validate(const ModuleIndex& index, const std::string& topName,
                                                           const BoardDefinition* board, const DeviceTarget& target,
                                                           const DeviceDatabase* database,
                                                           std::optional<BuildFlow> buildWith, bool enabled,
                                                           const std::vector<VirtualInputSettings::Input>& inputs,
                                                           const std::optional<std::string>& clock,
                                                           const std::vector<ClockRequest>& clockBlocks = {});
  /// `validate` of the settings with the project's top, part, build flow
  /// and clock blocks: what the panel, the agent and the build check.
  static std::vector<VirtualInputSettings::Issue> projectIssues(const VirtualInputSettings& settings,
                                                                const Project& project, const ModuleIndex& index,
                                                                const BoardDefinition* board,
                                                                const DeviceDatabase* database);
};

}  // namespace quarnel
