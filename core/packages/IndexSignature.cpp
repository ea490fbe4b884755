/*
 * Verifies and makes detached Ed25519 signatures over raw index bytes, calling OpenSSL through
 * CryptoLibrary. Verifying narrows step by step from JSON to base64 to algorithm to key to the
 * cryptographic check, and the first step that fails decides the Failure reason. Signing names its
 * key through IndexSigningKey::keyID, so the document leads verify back to the matching public
 * key. OpenSSL objects sit in unique_ptrs, so the early returns release them.
 */
#include "packages/IndexSignature.hpp"

#include "support/Base64.hpp"
#include "support/CryptoLibrary.hpp"
#include "support/Failure.hpp"
#include "support/URLText.hpp"

#include <algorithm>
#include <memory>

namespace quarnel {

namespace {

using SignatureFailure = IndexSignature::Failure;
using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Null when OpenSSL doesn't accept the bytes, so the caller must test the result before use.
KeyPointer publicKeyOf(std::string_view raw) {
  const auto& crypto = CryptoLibrary::shared();
  return KeyPointer(crypto.PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                   reinterpret_cast<const unsigned char*>(raw.data()), raw.size()),
                    crypto.PKEY_free);
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

void readJson(JsonIn& in, IndexSignature& s) {
  in.required("algorithm", s.algorithm);
  in.required("keyId", s.keyId);
  in.required("signature", s.signature);
}

void writeJson(JsonOut& out, const IndexSignature& s) {
  out.put("algorithm", s.algorithm);
  out.put("keyId", s.keyId);
  out.put("signature", s.signature);
}

std::string IndexSignature::Failure::caseText() const {
  // The qualified name is needed because the member caseText hides the free function. Overloaded
  // gets one lambda per alternative, so a new alternative without one doesn't compile.
  return std::visit(Overloaded{[](const UnsupportedAlgorithm& f) { return quarnel::caseText("unsupportedAlgorithm", f.algorithm); },
                               [](const UnknownKey& f) { return quarnel::caseText("unknownKey", f.keyId); },
                               [](const Malformed&) { return quarnel::caseText("malformed"); },
                               [](const InvalidSignature&) { return quarnel::caseText("invalidSignature"); }},
                    reason);
}

std::expected<IndexSigningKey, SignatureFailure> IndexSignature::verify(std::string_view index,
                                                               std::string_view signatureDocument,
                                                               const std::vector<IndexSigningKey>& trusted) {
  const auto document = decodeJsonText<IndexSignature>(signatureDocument);
  if (!document) return std::unexpected(SignatureFailure{SignatureFailure::Malformed{}});
  // Decoded before the algorithm is looked at: a document that names "rsa" and has broken base64
  // ends as Malformed, not as UnsupportedAlgorithm.
  const auto signature = base64Decode(document->signature);
  if (!signature) return std::unexpected(SignatureFailure{SignatureFailure::Malformed{}});
  if (document->algorithm != "ed25519") return std::unexpected(SignatureFailure{SignatureFailure::UnsupportedAlgorithm{document->algorithm}});
  // The document's key id only picks among the caller's keys. The comparison is exact, so an id in
  // upper-case digits doesn't match a lower-case one.
  const auto key = std::ranges::find(trusted, document->keyId, &IndexSigningKey::id);
  if (key == trusted.end()) return std::unexpected(SignatureFailure{SignatureFailure::UnknownKey{document->keyId}});
  const KeyPointer publicKey = publicKeyOf(key->publicKey);
  // A listed key whose bytes OpenSSL refuses counts as unknown.
  if (!publicKey) return std::unexpected(SignatureFailure{SignatureFailure::UnknownKey{document->keyId}});
  const auto& crypto = CryptoLibrary::shared();
  const ContextPointer context(crypto.MD_CTX_new(), crypto.MD_CTX_free);
  // The null test of the context must come first. No digest is named because Ed25519 hashes the
  // message itself and takes it in one call. Only 1 means success; 0 and negative results both end
  // as InvalidSignature, as does a signature that isn't 64 bytes long.
  if (!context || crypto.DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1 ||
      crypto.DigestVerify(context.get(), bytes(*signature), signature->size(), bytes(index), index.size()) != 1)
    return std::unexpected(SignatureFailure{SignatureFailure::InvalidSignature{}});
  return *key;
}

std::expected<IndexSignature, std::string> IndexSignature::sign(std::string_view index, std::string_view privateKey) {
  const auto& crypto = CryptoLibrary::shared();
  const KeyPointer key(crypto.PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(privateKey), privateKey.size()),
                       crypto.PKEY_free);
  if (!key) return std::unexpected("The private key isn't an Ed25519 key of 32 bytes.");
  std::string publicKey(32, '\0');
  // Both lengths go in as the buffer's capacity and come back as the bytes written.
  std::size_t publicLength = publicKey.size();
  unsigned char signature[64];
  std::size_t signatureLength = sizeof signature;
  const ContextPointer context(crypto.MD_CTX_new(), crypto.MD_CTX_free);
  if (crypto.PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &publicLength) != 1 ||
      !context || crypto.DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      crypto.DigestSign(context.get(), signature, &signatureLength, bytes(index), index.size()) != 1)
    return std::unexpected("OpenSSL couldn't sign the index.");
  // The id is computed from the public key derived from the private one, so the caller can't pass
  // a mismatched id.
  return IndexSignature{"ed25519", IndexSigningKey::keyID(publicKey),
                        base64Encode(std::string_view(reinterpret_cast<const char*>(signature), signatureLength))};
}

std::string IndexSignature::signatureURL(std::string_view indexURL) { return urlAppendingExtension(indexURL, "sig"); }

}  // namespace quarnel
