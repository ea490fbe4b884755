/*
 * Turns a service announcement into an adapter record and derives from it the tool arguments,
 * probe and URL. fromAnnouncement decides which records exist. xvcArguments, vpiProbe and httpURL
 * each reduce the host with toolHost and then test it with isUsableHost, so the record keeps the
 * host as announced and the check happens at each use. The hash covers the same fields that
 * equality compares.
 */
#include "jtag/NetworkJTAGAdapter.hpp"

#include "support/DecimalText.hpp"

#include <algorithm>
#include <cctype>
#include <functional>

namespace quarnel {
namespace {

// The view points into the map's string, so it lasts only as long as the map; fromAnnouncement
// copies the status path for that reason.
std::optional<std::string_view> txtValue(const std::map<std::string, std::string>& txt, std::string_view key) {
  const auto found = txt.find(std::string(key));
  if (found == txt.end()) return std::nullopt;
  return found->second;
}

// A port outside 1 to 65535 or an unreadable one counts as absent, so one bad key doesn't spoil a
// record whose other port is usable.
std::optional<std::int64_t> txtPort(const std::map<std::string, std::string>& txt, std::string_view key) {
  const auto value = txtValue(txt, key);
  if (!value) return std::nullopt;
  const auto port = parseSignedDecimal(*value);
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return port;
}

bool isPathCharacter(unsigned char c) {
  return std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@/").contains(static_cast<char>(c));
}

// Works byte by byte: "a b" becomes "/a%20b". A percent sign is encoded too, so "%20" comes out as
// "%2520"; pass plain paths.
std::string pathComponent(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text = path.starts_with('/') ? "" : "/";
  for (unsigned char c : path) {
    if (isPathCharacter(c)) {
      text += static_cast<char>(c);
    } else {
      text += '%';
      text += hex[c >> 4];
      text += hex[c & 0xF];
    }
  }
  return text;
}

}  // namespace

std::optional<NetworkJTAGAdapter> NetworkJTAGAdapter::fromAnnouncement(std::string name, std::string host,
                                                                       std::int64_t port,
                                                                       const std::map<std::string, std::string>& txt) {
  // Only a readable number above 1 declines the record; a missing or unreadable version passes.
  if (const auto version = txtValue(txt, "v"))
    if (const auto number = parseSignedDecimal(*version); number && *number > 1) return std::nullopt;
  NetworkJTAGAdapter adapter;
  adapter.name = std::move(name);
  adapter.host = std::move(host);
  adapter.port = port;
  adapter.xvcPort = txtPort(txt, "xvc");
  adapter.vpiPort = txtPort(txt, "vpi");
  if (!adapter.xvcPort && !adapter.vpiPort) return std::nullopt;
  // A status path that is relative or holds a space is dropped, but the record is kept.
  if (const auto status = txtValue(txt, "status"); status && status->starts_with('/') && !status->contains(' '))
    adapter.statusPath = std::string(*status);
  adapter.needsToken = txtValue(txt, "auth") == "token";
  return adapter;
}

std::string NetworkJTAGAdapter::toolHost() const {
  std::string text = host.substr(0, host.find('%'));
  if (text.ends_with('.')) text.pop_back();
  return text;
}

bool NetworkJTAGAdapter::isUsableHost(std::string_view host) {
  // A leading "-" could make a tool read the host as an option.
  if (host.empty() || host.starts_with('-')) return false;
  return std::ranges::all_of(host, [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':'; });
}

std::optional<std::vector<std::string>> NetworkJTAGAdapter::xvcArguments() const {
  const auto toolHost = this->toolHost();
  if (!xvcPort || !isUsableHost(toolHost)) return std::nullopt;
  return std::vector<std::string>{"-c", "xvc-client", "--ip", toolHost, "--port", std::to_string(*xvcPort)};
}

std::optional<JTAGProbe> NetworkJTAGAdapter::vpiProbe() const {
  auto toolHost = this->toolHost();
  if (!vpiPort || !isUsableHost(toolHost)) return std::nullopt;
  return JTAGProbe{"wifi-jtag", 0, 0, 0, 0, 0, 0, false, {JTAGProbe::Driver::JTAGVPI{std::move(toolHost), *vpiPort}}};
}

std::optional<std::string> NetworkJTAGAdapter::httpURL(std::string_view path) const {
  const auto toolHost = this->toolHost();
  if (!isUsableHost(toolHost)) return std::nullopt;
  std::string url = "http://";
  url += toolHost.contains(':') ? "[" + toolHost + "]" : toolHost;
  if (port != 80) url += ":" + std::to_string(port);
  return url + pathComponent(path);
}

}  // namespace quarnel

std::size_t std::hash<quarnel::NetworkJTAGAdapter>::operator()(const quarnel::NetworkJTAGAdapter& adapter) const noexcept {
  std::size_t seed = 0;
  const auto feed = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  const auto feedOptional = [&feed](const auto& value) {
    // The presence flag goes in first, so an absent value and a present zero feed different
    // sequences.
    feed(value.has_value());
    if (value) feed(std::hash<std::remove_cvref_t<decltype(*value)>>{}(*value));
  };
  feed(std::hash<std::string>{}(adapter.name));
  feed(std::hash<std::string>{}(adapter.host));
  feed(std::hash<std::int64_t>{}(adapter.port));
  feedOptional(adapter.xvcPort);
  feedOptional(adapter.vpiPort);
  feedOptional(adapter.statusPath);
  feed(adapter.needsToken);
  return seed;
}
