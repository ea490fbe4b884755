/*
 * Ties a secret to a device by keeping two entries in one store: the secret under its key and the
 * device under pairingKey(key). Both go through the password and set functions, so the pairing
 * logic doesn't depend on what keeps them.
 */
#include "network/NetworkPasswordStore.hpp"

#include "network/KeychainStore.hpp"

#include <cctype>
#include <memory>

namespace quarnel {

// Both functions share one KeychainStore, which lives as long as any copy of either.
NetworkPasswordStore NetworkPasswordStore::keychain() {
  const auto store = std::make_shared<KeychainStore>("org.quarnel.Quarnel.network-boards");
  return {
      .password = [store](const std::string& key) { return store->read(key); },
      .set =
          [store](const std::optional<std::string>& secret, const std::string& key) {
            return secret ? store->write(key, *secret, "Quarnel board upload password") : store->remove(key);
          },
  };
}

// Host "Board-7.LOCAL." with port 3232 gives "board-7.local:3232". Just one trailing dot is taken
// off.
std::string NetworkPasswordStore::device(std::string_view host, std::int64_t port) {
  std::string name(host);
  if (name.ends_with('.')) name.pop_back();
  for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name + ":" + std::to_string(port);
}

std::optional<std::string> NetworkPasswordStore::pairedDevice(const std::string& key) const {
  return password(pairingKey(key));
}

std::optional<std::string> NetworkPasswordStore::secretFor(const std::string& key, const std::string& device) const {
  auto secret = password(key);
  if (!secret) return std::nullopt;
  const auto paired = pairedDevice(key);
  if (!paired) set(device, pairingKey(key));
  else if (*paired != device) return std::nullopt;
  return secret;
}

bool NetworkPasswordStore::keep(const std::optional<std::string>& secret, const std::string& key,
                                const std::string& device) const {
  // A refused secret leaves the pairing as it was, so it still matches the secret kept before.
  if (!set(secret, key)) return false;
  set(secret ? std::optional(device) : std::nullopt, pairingKey(key));
  return true;
}

NetworkPasswordStore NetworkPasswordStore::none() {
  return {.password = [](const std::string&) { return std::optional<std::string>(); },
          .set = [](const std::optional<std::string>&, const std::string&) { return true; }};
}

}  // namespace quarnel
