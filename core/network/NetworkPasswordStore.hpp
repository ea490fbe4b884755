#pragma once
// Where a project window keeps network-board upload passwords and Wi-Fi
// JTAG adapter tokens: a board's under its announced name, an adapter's
// under "jtag:" and its announced name. Anything on the network can
// announce a name, so each secret is paired with the device (host and
// port) it was first given to, and goes to no other without asking.

#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

struct NetworkPasswordStore {
  /// The stored secret of a key; none when there is none.
  std::function<std::optional<std::string>(const std::string& key)> password;
  /// Stores the secret under the key; none removes it. False when the
  /// store refused (no keyring, locked, denied).
  std::function<bool(const std::optional<std::string>& secret, const std::string& key)> set;

  /// The key of an adapter's token.
  static std::string adapterKey(const std::string& adapterName) { return "jtag:" + adapterName; }
  /// The key under which the device a secret was paired with is kept.
  static std::string pairingKey(const std::string& key) { return "paired:" + key; }
  /// A device as pairing compares it: "host:port", the host in lower case
  /// without a trailing dot.
  static std::string device(std::string_view host, std::int64_t port);

  /// The secret of `key` for `device`; none when it was paired with
  /// another device. A secret kept before pairing pairs with this one now.
  std::optional<std::string> secretFor(const std::string& key, const std::string& device) const;
  /// The device the key's secret is paired with, if any.
  std::optional<std::string> pairedDevice(const std::string& key) const;
  /// Keeps the secret paired with `device`; none forgets both.
  bool keep(const std::optional<std::string>& secret, const std::string& key, const std::string& device) const;

  /// The desktop keyring, service "org.quarnel.Quarnel.network-boards";
  /// a keyring failure reads as no secret.
  static NetworkPasswordStore keychain();
  /// Keeps nothing: every run asks (test and preview runs).
  static NetworkPasswordStore none();
};

}  // namespace quarnel
