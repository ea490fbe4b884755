#pragma once
// Where a project window keeps network-board upload passwords and Wi-Fi
// JTAG adapter tokens: a board's under its announced name, an adapter's
// under "jtag:" and its announced name.

#include <functional>
#include <optional>
#include <string>

namespace quarnel {

struct NetworkPasswordStore {
  /// The stored secret of a key; none when there is none.
  std::function<std::optional<std::string>(const std::string& key)> password;
  /// Stores the secret under the key; none removes it. False when the
  /// store refused (no keyring, locked, denied).
  std::function<bool(const std::optional<std::string>& secret, const std::string& key)> set;

  /// The key of an adapter's token.
  static std::string adapterKey(const std::string& adapterName) { return "jtag:" + adapterName; }

  /// The desktop keyring, service "org.quarnel.Quarnel.network-boards";
  /// a keyring failure reads as no secret.
  static NetworkPasswordStore keychain();
  /// Keeps nothing: every run asks (test and preview runs).
  static NetworkPasswordStore none();
};

}  // namespace quarnel
