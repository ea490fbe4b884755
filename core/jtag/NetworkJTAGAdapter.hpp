#pragma once
// A Wi-Fi JTAG adapter announced on the local network as a
// "_quarnel-jtag._tcp" service, and what the tools need to reach it.
//
// Announcements are not authenticated: the host reaches tool arguments and
// URLs only when it reads as a host name or an IP literal.

#include "jtag/JTAGProbe.hpp"

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// A record made from a service announcement; the constructor may decline.
template <typename T>
concept AnnouncedService = std::equality_comparable<T> && requires(T service, const T& constService) {
  { constService.name } -> std::convertible_to<std::string>;
  service.host = std::string();
  service.port = std::int64_t();
  {
    T::fromAnnouncement(std::string(), std::string(), std::int64_t(), std::map<std::string, std::string>())
  } -> std::same_as<std::optional<T>>;
};

struct NetworkJTAGAdapter {
  /// The announced service name: the record's identity in lists.
  std::string name;
  std::string host;
  /// The service's own (http) port.
  std::int64_t port = 0;
  std::optional<std::int64_t> xvcPort;
  std::optional<std::int64_t> vpiPort;
  std::optional<std::string> statusPath;
  bool needsToken = false;

  /// The record from an announcement's TXT keys "v", "xvc", "vpi", "status"
  /// and "auth"; none for a newer announcement version or one without a
  /// usable XVC or VPI port. Host and port are kept as given.
  static std::optional<NetworkJTAGAdapter> fromAnnouncement(std::string name, std::string host, std::int64_t port,
                                                            const std::map<std::string, std::string>& txt);

  /// The host without a link-local zone ("%en0") and without one trailing dot.
  std::string toolHost() const;

  /// openFPGALoader's xvc-client arguments; none without an XVC port or
  /// with a host that is not a host name or IP literal.
  std::optional<std::vector<std::string>> xvcArguments() const;

  /// The "wifi-jtag" probe of the VPI server; none without a VPI port or a
  /// usable host.
  std::optional<JTAGProbe> vpiProbe() const;

  /// "http://host[:port]/path", the path written as a path (a missing
  /// leading "/" is added, other characters percent-encoded) so it can
  /// never change the host; none without a usable host.
  std::optional<std::string> httpURL(std::string_view path) const;

  /// A host name or an IP literal: letters, digits, ".", "-", "_" and ":"
  /// only, not beginning with "-".
  static bool isUsableHost(std::string_view host);

  friend bool operator==(const NetworkJTAGAdapter&, const NetworkJTAGAdapter&) = default;
};

static_assert(AnnouncedService<NetworkJTAGAdapter>);

}  // namespace quarnel

template <>
struct std::hash<quarnel::NetworkJTAGAdapter> {
  std::size_t operator()(const quarnel::NetworkJTAGAdapter& adapter) const noexcept;
};
