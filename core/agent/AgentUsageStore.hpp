#pragma once
// The application's one copy of the plan usage limits that the CLI reports:
// every panel hands it each rate-limit event's limits, it merges them into
// what it holds and keeps the result in the settings so that the usage bars
// show the last report after a restart.

#include "agent/AgentUsageLimits.hpp"
#include "support/Observed.hpp"

#include <optional>
#include <string_view>

namespace quarnel {

class SettingsStore;

class AgentUsageStore {
 public:
  static constexpr std::string_view settingsKey = "agentUsageLimits";

  /// A store saving to `defaults` (none: in memory only). Without `limits`
  /// it starts from the saved copy; a copy that cannot be read gives none.
  explicit AgentUsageStore(SettingsStore* defaults, std::optional<AgentUsageLimits> limits = std::nullopt);
  AgentUsageStore(const AgentUsageStore&) = delete;
  AgentUsageStore& operator=(const AgentUsageStore&) = delete;

  /// The last known limits; the views observe them. Changed only by `load`.
  Observed<std::optional<AgentUsageLimits>> limits;

  /// Merges one report: a window it lacks keeps the held one, status and
  /// overage come from the report. An unchanged result is neither
  /// published nor written.
  void load(const AgentUsageLimits& report);
  static AgentUsageLimits merged(const std::optional<AgentUsageLimits>& held, const AgentUsageLimits& report);

 private:
  SettingsStore* defaults_;
};

}  // namespace quarnel
