/*
 * Turns raw bytes or base64 text into checked Ed25519 keys and derives the ids they are found by;
 * fromBase64 and builtInKeys both lead to make, where length and bytes are tested.
 */
#include "packages/IndexSigningKey.hpp"

#include "packages/BuildSettings.hpp"
#include "support/Base64.hpp"
#include "support/CryptoLibrary.hpp"
#include "support/Sha256.hpp"
#include "support/TextLines.hpp"

namespace quarnel {

std::optional<IndexSigningKey> IndexSigningKey::make(std::string_view publicKey) {
  if (publicKey.size() != 32) return std::nullopt;
  const auto& crypto = CryptoLibrary::shared();
  EVP_PKEY* key = crypto.PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size());
  // The OpenSSL key exists only to test the bytes and is freed at once; the result keeps the raw
  // bytes.
  if (!key) return std::nullopt;
  crypto.PKEY_free(key);
  return IndexSigningKey{keyID(publicKey), std::string(publicKey)};
}

std::optional<IndexSigningKey> IndexSigningKey::fromBase64(std::string_view text) {
  const auto bytes = base64Decode(trimmedOfSpace(text));
  if (!bytes) return std::nullopt;
  return make(*bytes);
}

std::string IndexSigningKey::keyID(std::string_view publicKey) {
  return Sha256::of(publicKey).substr(0, 16);
}

const std::vector<IndexSigningKey>& IndexSigningKey::builtInKeys() {
  // Initialisation of a local static runs once even when threads race, and the reference returned
  // stays valid afterwards.
  static const std::vector<IndexSigningKey> keys = [] {
    std::vector<IndexSigningKey> made;
    if (auto key = fromBase64(BuildSettings::publicKeyText())) made.push_back(std::move(*key));
    return made;
  }();
  return keys;
}

}  // namespace quarnel
