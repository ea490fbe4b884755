#include "network/NetworkPasswordStore.hpp"

#include "network/KeychainStore.hpp"

#include <memory>

namespace quarnel {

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

NetworkPasswordStore NetworkPasswordStore::none() {
  return {.password = [](const std::string&) { return std::optional<std::string>(); },
          .set = [](const std::optional<std::string>&, const std::string&) { return true; }};
}

}  // namespace quarnel
