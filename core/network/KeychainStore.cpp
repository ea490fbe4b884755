#include "network/KeychainStore.hpp"

#include "support/Utf8.hpp"

#include <libsecret/secret.h>

namespace quarnel {

namespace {

// Items are found by their attributes; the schema name only groups them.
const SecretSchema* schema() {
  static const SecretSchema value = [] {
    SecretSchema made{};
    made.name = "org.quarnel.Quarnel.GenericPassword";
    made.flags = SECRET_SCHEMA_NONE;
    made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return &value;
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

}  // namespace

KeychainStore::KeychainStore(std::string service) : service_(std::move(service)) {}

std::optional<std::string> KeychainStore::read(const std::string& account) const {
  ErrorHolder failure;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &failure.error, "service", service_.c_str(),
                                              "account", account.c_str(), nullptr);
  if (!secret) return std::nullopt;
  std::string value(secret);
  secret_password_free(secret);
  if (!Utf8::isValid(value)) return std::nullopt;
  return value;
}

bool KeychainStore::write(const std::string& account, const std::string& secret, const std::string& label) const {
  ErrorHolder failure;
  return secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                    &failure.error, "service", service_.c_str(), "account", account.c_str(),
                                    nullptr) != FALSE;
}

bool KeychainStore::remove(const std::string& account) const {
  ErrorHolder failure;
  secret_password_clear_sync(schema(), nullptr, &failure.error, "service", service_.c_str(), "account",
                             account.c_str(), nullptr);
  return failure.error == nullptr;
}

}  // namespace quarnel
