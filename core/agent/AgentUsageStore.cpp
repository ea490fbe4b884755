/*
 * Holds the merged limits in an observed value and copies each change to the settings store, if
 * there is one. A new store starts from the limits passed in, or else from the saved copy.
 */
#include "agent/AgentUsageStore.hpp"

#include "support/SettingsStore.hpp"

namespace quarnel {

AgentUsageStore::AgentUsageStore(SettingsStore* defaults, std::optional<AgentUsageLimits> initial)
    : defaults_(defaults) {
  if (!initial && defaults_) initial = defaults_->get<AgentUsageLimits>(std::string(settingsKey));
  limits.set(std::move(initial));
}

AgentUsageLimits AgentUsageStore::merged(const std::optional<AgentUsageLimits>& held, const AgentUsageLimits& report) {
  if (!held) return report;
  AgentUsageLimits result = report;
  // With session 0.9 held, a report giving only week 0.4 yields both windows.
  if (!result.session) result.session = held->session;
  if (!result.week) result.week = held->week;
  return result;
}

void AgentUsageStore::load(const AgentUsageLimits& report) {
  auto result = merged(limits.get(), report);
  if (!limits.set(result)) return;
  // A failed write keeps the new limits in memory and the old saved copy.
  if (defaults_) (void)defaults_->set(std::string(settingsKey), result);
}

}  // namespace quarnel
