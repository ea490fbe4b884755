/*
 * Tracks which announcements stand and turns them, once resolved, into one list with a service per
 * name.
 */
#include "network/ServiceAnnouncements.hpp"

#include <algorithm>

namespace quarnel {

bool ServiceAnnouncements::withdraw(const Key& key) {
  if (announced_.erase(key) == 0) return false;
  // Services are keyed by name alone, so a second interface still announcing the name keeps it
  // listed. A name never resolved erases nothing and gives false.
  const bool stillAnnounced =
      std::ranges::any_of(announced_, [&](const Key& other) { return other.name == key.name; });
  return !stillAnnounced && services_.erase(key.name) > 0;
}

bool ServiceAnnouncements::resolve(const Key& key, ServiceBrowser::Service service) {
  if (!announced_.contains(key)) return false;
  services_.insert_or_assign(key.name, std::move(service));
  return true;
}

std::vector<ServiceBrowser::Service> ServiceAnnouncements::services() const {
  std::vector<ServiceBrowser::Service> list;
  for (const auto& [name, service] : services_) list.push_back(service);
  return list;
}

}  // namespace quarnel
