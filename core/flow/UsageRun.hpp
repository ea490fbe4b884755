#pragma once

#include "flow/InstanceUsage.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel {

/// The yosys run beside a build that counts the cells of every instance:
/// it writes "build/.usage/netlist.json" and "build/.usage/scopes.json"
/// and reads them back into an `InstanceUsage`.
struct UsageRun {
  struct Result {
    std::optional<InstanceUsage> usage;  ///< absent after any failure
    friend bool operator==(const Result&, const Result&) = default;
  };

  static constexpr std::string_view netlistPath = "build/.usage/netlist.json";
  static constexpr std::string_view scopesPath = "build/.usage/scopes.json";

  /// Runs the usage step in the project folder. Never fails: a tool that
  /// cannot start, a failed or cancelled run or unreadable files give no
  /// usage.
  static Result measure(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                        const std::filesystem::path& folder, std::stop_token stop = {});

  /// Whether this yosys leaves scope cells when it flattens; learnt once
  /// per executable from its help. Nothing when it cannot be asked.
  static std::optional<bool> keepsScopes(const std::filesystem::path& executable);
};

}  // namespace quarnel
