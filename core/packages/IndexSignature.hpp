#pragma once
// The detached signature of a package index: a JSON document published
// beside the index (its URL with ".sig" added) that holds the Ed25519
// signature of the index file's exact bytes and the id of the key that
// made it. An index is trusted only when it checks out against a key the
// caller trusts.

#include "packages/IndexSigningKey.hpp"
#include "support/Json.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct IndexSignature {
  std::string algorithm;  ///< exactly "ed25519"
  std::string keyId;
  std::string signature;  ///< standard base64 of the 64 signature bytes, one line

  /// Why an index's signature was refused; callers word it themselves.
  struct Failure {
    struct UnsupportedAlgorithm {
      std::string algorithm;
      friend bool operator==(const UnsupportedAlgorithm&, const UnsupportedAlgorithm&) = default;
    };
    struct UnknownKey {
      std::string keyId;
      friend bool operator==(const UnknownKey&, const UnknownKey&) = default;
    };
    struct Malformed {
      friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    struct InvalidSignature {
      friend bool operator==(const InvalidSignature&, const InvalidSignature&) = default;
    };
    std::variant<UnsupportedAlgorithm, UnknownKey, Malformed, InvalidSignature> reason;
    /// The case's text form: unknownKey("…"), malformed, …
    std::string caseText() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Checks the signature document against the index bytes with the first
  /// trusted key of the document's key id, and answers that key. The
  /// document is read first, then its base64, then the algorithm and the
  /// key are looked at; no second key of the same id is tried.
  static std::expected<IndexSigningKey, Failure> verify(std::string_view index, std::string_view signatureDocument,
                                                        const std::vector<IndexSigningKey>& trusted);

  /// The signature document of an index's bytes made with a private key
  /// (32 raw bytes): what the signing script writes, and what tests sign
  /// their indexes with.
  static std::expected<IndexSignature, std::string> sign(std::string_view index, std::string_view privateKey);
  /// The URL of an index's signature: its path with ".sig" added.
  static std::string signatureURL(std::string_view indexURL);

  friend bool operator==(const IndexSignature&, const IndexSignature&) = default;
};

void readJson(JsonIn& in, IndexSignature& signature);
void writeJson(JsonOut& out, const IndexSignature& signature);

}  // namespace quarnel
