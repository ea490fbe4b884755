#pragma once
// Secrets kept in the desktop's keyring (the Secret Service, through
// libsecret) as generic passwords: one service name, one item per account.
// There is no plain-text fallback: without a keyring nothing is kept.

#include <optional>
#include <string>

namespace quarnel {

class KeychainStore {
 public:
  explicit KeychainStore(std::string service);

  /// The account's secret; none when there is none, the keyring can't be
  /// reached, or the item isn't UTF-8.
  std::optional<std::string> read(const std::string& account) const;
  /// Adds or replaces the account's secret; false when the keyring refused.
  bool write(const std::string& account, const std::string& secret, const std::string& label) const;
  /// Removes the account's secret; a missing item counts as removed.
  bool remove(const std::string& account) const;

  const std::string& service() const { return service_; }

 private:
  std::string service_;
};

}  // namespace quarnel
