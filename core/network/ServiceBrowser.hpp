#pragma once
// Browsing the local network for announced (DNS-SD) services, behind a small
// interface of our own: the real one runs over the Avahi daemon, tests use
// a fake. A browser reports the whole resolved list each time it changes,
// and a failure once; both may come on any thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

class ServiceBrowser {
 public:
  /// One announced service, resolved to an IPv4 host and a port.
  struct Service {
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::map<std::string, std::string> txt;
    friend bool operator==(const Service&, const Service&) = default;
  };
  struct Failure {
    std::string reason;
    std::string message() const { return "Network services can't be browsed: " + reason + "."; }
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  using Changed = std::function<void(std::vector<Service>)>;
  using Failed = std::function<void(Failure)>;
  /// Starts browsing `type` (such as "_quarnel-fpga._tcp"); a failure when
  /// browsing can't start at all.
  using Start =
      std::function<std::expected<std::unique_ptr<ServiceBrowser>, Failure>(const std::string& type, Changed, Failed)>;

  /// Ends browsing: no report comes after the destructor returns.
  virtual ~ServiceBrowser() = default;

  /// Makes libdbus's thread set-up, which the Avahi client shares with
  /// every other libdbus user of the process (Qt's D-Bus thread): called
  /// before any other thread starts. libdbus makes its global locks on the
  /// first call that needs them, and a thread that finds them made doesn't
  /// synchronise with the one that made them.
  static void prepareThreads();

  /// Browsing over the Avahi daemon, IPv4 only; "not available" when no
  /// daemon runs.
  static std::expected<std::unique_ptr<ServiceBrowser>, Failure> startAvahi(const std::string& type, Changed changed,
                                                                            Failed failed);
};

}  // namespace quarnel
