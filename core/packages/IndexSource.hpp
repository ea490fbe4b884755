#pragma once
// Where a package index of packs lives, with the public key its publisher
// signs it with, if any. Two sources are built in (the maker's board and
// core indexes, trusted with the built-in keys); the user adds others.

#include "packages/IndexSigningKey.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct IndexSource {
  std::string url;  ///< the index file's address, normally ending in "index.json"
  std::optional<std::string> publicKey;  ///< base64 of the publisher's 32-byte Ed25519 key

  /// The sources trusted with built-in keys, and those keys: the build's,
  /// or stand-ins that tests serve from a loopback server.
  struct BuiltIn {
    std::vector<IndexSource> sources;
    std::vector<IndexSigningKey> keys;
    /// The maker's board and core indexes with the build's keys.
    static const BuiltIn& standard();
  };

  /// The board index: "fpgaboards/index.json" on the maker's index site.
  static IndexSource defaultBoards();
  /// The core index: "fpgacores/index.json" on the same site.
  static IndexSource defaultCores();
  /// The two, in this order.
  static std::vector<IndexSource> defaults();

  /// Whether the source's URL is that of a built-in source.
  bool isBuiltIn(const BuiltIn& builtIn = BuiltIn::standard()) const;
  /// The keys its index must be signed with: the built-in keys for a
  /// built-in source (whatever key it names), else the one key of
  /// `publicKey`, else none; none means the index is used unverified.
  std::vector<IndexSigningKey> trustedKeys(const BuiltIn& builtIn = BuiltIn::standard()) const;
  /// Whether the source names a key that can't be used: such a source is
  /// refused when the user adds it.
  bool hasUnusableKey(const BuiltIn& builtIn = BuiltIn::standard()) const;

  friend bool operator==(const IndexSource&, const IndexSource&) = default;
  friend auto operator<=>(const IndexSource&, const IndexSource&) = default;
};

/// {"url": …, "publicKey": …}, the key left out when absent; a "url" that
/// doesn't read as a URL fails the whole document.
void readJson(JsonIn& in, IndexSource& source);
void writeJson(JsonOut& out, const IndexSource& source);

}  // namespace quarnel
