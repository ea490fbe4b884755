#pragma once

#include "flow/BuildPlan.hpp"
#include "flow/GeneratedInstances.hpp"
#include "flow/InstanceUsage.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

namespace quarnel {

/// The usage of each instance of a build, counted from the build's own
/// netlist and the scope file its scope run wrote beside it.
struct BuildUsage {
  /// Runs the plan's scope run in the project folder; whether it wrote the
  /// scopes. A run that fails or is stopped only means no usage.
  static bool writeScopes(const std::filesystem::path& executable, const BuildPlan::Step& scopeRun,
                          const std::filesystem::path& folder, std::stop_token stop);

  /// Reads both files under the project folder. Nothing when either is
  /// missing or unreadable: the build then shows no usage.
  static std::optional<InstanceUsage> read(const std::filesystem::path& folder, std::string_view netlist,
                                           std::string_view scopes);

  /// The warnings for the instances that the usage shows without a cell,
  /// with the reasons that the plan's block run finds, and for those it
  /// shows without a block RAM whose memory's data the block run finds
  /// unread. It runs only when there is such an instance; a run that fails
  /// leaves the reasons out, and says nothing of memories.
  static std::vector<BuildDiagnostic> removedBlocks(const std::filesystem::path& executable,
                                                    const BuildPlan::Step& blockRun,
                                                    const std::filesystem::path& folder,
                                                    const std::vector<GeneratedInstances::Instance>& instances,
                                                    const InstanceUsage& usage, std::stop_token stop);

  /// Whether this yosys leaves scope cells when it flattens; learnt once
  /// per executable from its help. Nothing when it cannot be asked or
  /// `stop` ends the asking.
  static std::optional<bool> keepsScopes(const std::filesystem::path& executable, std::stop_token stop = {});
};

}  // namespace quarnel
