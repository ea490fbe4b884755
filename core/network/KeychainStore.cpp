#include "network/KeychainStore.hpp"

#include "support/SystemLibrary.hpp"
#include "support/Utf8.hpp"

#include <libsecret/secret.h>

#include <optional>

namespace quarnel {

namespace {

// libsecret is opened on the first password asked for or kept: linked, it
// and GIO, GObject and libmount under it were resident in every window
// from its start, over a megabyte, for a store few sessions touch.
struct SecretLibrary {
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_clear_sync) clear = nullptr;
  decltype(&secret_password_free) free = nullptr;
  decltype(&g_error_free) freeError = nullptr;

  /// None when libsecret isn't there: no password is then kept or found.
  static const SecretLibrary* shared() {
    static const std::optional<SecretLibrary> library = [] () -> std::optional<SecretLibrary> {
      auto opened = SystemLibrary::open("libsecret-1.so.0");
      if (!opened) return std::nullopt;
      SecretLibrary found;
      opened->find(found.lookup, "secret_password_lookup_sync");
      opened->find(found.store, "secret_password_store_sync");
      opened->find(found.clear, "secret_password_clear_sync");
      opened->find(found.free, "secret_password_free");
      opened->find(found.freeError, "g_error_free");
      if (opened->missing()) return std::nullopt;
      return found;
    }();
    return library ? &*library : nullptr;
  }
};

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
    if (error) SecretLibrary::shared()->freeError(error);
  }
};

}  // namespace

KeychainStore::KeychainStore(std::string service) : service_(std::move(service)) {}

std::optional<std::string> KeychainStore::read(const std::string& account) const {
  const auto* library = SecretLibrary::shared();
  if (!library) return std::nullopt;
  ErrorHolder failure;
  gchar* secret = library->lookup(schema(), nullptr, &failure.error, "service", service_.c_str(),
                                              "account", account.c_str(), nullptr);
  if (!secret) return std::nullopt;
  std::string value(secret);
  library->free(secret);
  if (!Utf8::isValid(value)) return std::nullopt;
  return value;
}

bool KeychainStore::write(const std::string& account, const std::string& secret, const std::string& label) const {
  const auto* library = SecretLibrary::shared();
  if (!library) return false;
  ErrorHolder failure;
  return library->store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &failure.error,
                        "service", service_.c_str(), "account", account.c_str(), nullptr) != FALSE;
}

bool KeychainStore::remove(const std::string& account) const {
  const auto* library = SecretLibrary::shared();
  if (!library) return false;
  ErrorHolder failure;
  library->clear(schema(), nullptr, &failure.error, "service", service_.c_str(), "account", account.c_str(), nullptr);
  return failure.error == nullptr;
}

}  // namespace quarnel
