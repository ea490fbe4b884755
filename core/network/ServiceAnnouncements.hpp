#pragma once
// What a service browser keeps between the daemon's callbacks: each
// announcement by interface, protocol and name (a board on Wi-Fi and on a
// cable is announced twice under one name), and the one resolved service
// per name, which stays listed while any of its announcements does.

#include "network/ServiceBrowser.hpp"

#include <compare>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarnel {

class ServiceAnnouncements {
 public:
  struct Key {
    int interface = 0;
    int protocol = 0;
    std::string name;
    friend auto operator<=>(const Key&, const Key&) = default;
    friend bool operator==(const Key&, const Key&) = default;
  };

  /// A new announcement, to be resolved.
  void announce(Key key) { announced_.insert(std::move(key)); }
  bool isAnnounced(const Key& key) const { return announced_.contains(key); }
  /// An announcement went; true when that took the name's service off the
  /// list (no other announcement of the name is left).
  bool withdraw(const Key& key);
  /// A resolution of an announcement; false (nothing kept) when it was
  /// withdrawn meanwhile.
  bool resolve(const Key& key, ServiceBrowser::Service service);
  /// The resolved services, by name.
  std::vector<ServiceBrowser::Service> services() const;

 private:
  std::set<Key> announced_;
  std::map<std::string, ServiceBrowser::Service> services_;
};

}  // namespace quarnel
