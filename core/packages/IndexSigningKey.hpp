#pragma once
// An Ed25519 public key that index signatures are checked with, known by
// its key id: the first 8 bytes of the SHA-256 of its 32 raw bytes as 16
// lower-case hexadecimal digits. The same rule names every key, built in
// or given by an index source, and publishers write it into "keyId".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct IndexSigningKey {
  std::string id;
  std::string publicKey;  ///< the 32 raw bytes

  /// The key of 32 raw bytes; none for any other length or bytes that
  /// are no Ed25519 public key.
  static std::optional<IndexSigningKey> make(std::string_view publicKey);
  /// The key whose bytes a base64 text holds, as publishers give it: the
  /// text trimmed of blanks and line breaks at its ends, then decoded
  /// strictly; none when it isn't base64 or no key.
  static std::optional<IndexSigningKey> fromBase64(std::string_view text);
  /// The 16-character id of any key bytes.
  static std::string keyID(std::string_view publicKey);
  /// The keys trusted without being told: the maker's key this build was
  /// configured with, or none when that setting holds no valid key.
  /// Made once, on first use.
  static const std::vector<IndexSigningKey>& builtInKeys();

  friend bool operator==(const IndexSigningKey&, const IndexSigningKey&) = default;
};

}  // namespace quarnel
