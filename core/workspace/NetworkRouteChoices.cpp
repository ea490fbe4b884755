/*
 * Keeps the route chosen for each folder in a map read from the settings, answers lookups from
 * that copy, and writes the whole map back on a change.
 */
#include "workspace/NetworkRouteChoices.hpp"

namespace quarnel {

NetworkRouteChoices::NetworkRouteChoices(SettingsStore* settings) : settings_(settings), routes_(stored()) {}

// A stored value of another shape reads as no choices.
std::map<std::string, std::string> NetworkRouteChoices::stored() const {
  if (!settings_) return {};
  return settings_->get<std::map<std::string, std::string>>(settingsKey).value_or(std::map<std::string, std::string>{});
}

std::string NetworkRouteChoices::key(const std::filesystem::path& folder) {
  // “/work/./blinky/” becomes “/work/blinky”, so both spellings share one entry. The path is
  // compared as text; links aren't followed.
  auto path = folder.lexically_normal().string();
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

std::optional<std::string> NetworkRouteChoices::route(const std::filesystem::path& folder) const {
  const auto found = routes_.find(key(folder));
  if (found == routes_.end()) return std::nullopt;
  return found->second;
}

void NetworkRouteChoices::remember(const std::string& route, const std::filesystem::path& folder) {
  // Without a store routes_ is the only record, and rereading would empty it.
  if (settings_) routes_ = stored();
  routes_.insert_or_assign(key(folder), route);
  if (settings_) settings_->set(settingsKey, routes_);
}

}  // namespace quarnel
