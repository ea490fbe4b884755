#include "packages/IndexSignature.hpp"

#include "support/Base64.hpp"
#include "support/Failure.hpp"
#include "support/URLText.hpp"

#include <nettle/eddsa.h>

#include <algorithm>
#include <memory>

namespace quarnel {

namespace {

using SignatureFailure = IndexSignature::Failure;
const std::uint8_t* bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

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
  const auto signature = base64Decode(document->signature);
  if (!signature) return std::unexpected(SignatureFailure{SignatureFailure::Malformed{}});
  if (document->algorithm != "ed25519") return std::unexpected(SignatureFailure{SignatureFailure::UnsupportedAlgorithm{document->algorithm}});
  const auto key = std::ranges::find(trusted, document->keyId, &IndexSigningKey::id);
  if (key == trusted.end()) return std::unexpected(SignatureFailure{SignatureFailure::UnknownKey{document->keyId}});
  if (key->publicKey.size() != ED25519_KEY_SIZE)
    return std::unexpected(SignatureFailure{SignatureFailure::UnknownKey{document->keyId}});
  if (signature->size() != ED25519_SIGNATURE_SIZE ||
      ed25519_sha512_verify(bytes(key->publicKey), index.size(), bytes(index), bytes(*signature)) != 1)
    return std::unexpected(SignatureFailure{SignatureFailure::InvalidSignature{}});
  return *key;
}

std::expected<IndexSignature, std::string> IndexSignature::sign(std::string_view index, std::string_view privateKey) {
  if (privateKey.size() != ED25519_KEY_SIZE) return std::unexpected("The private key isn't an Ed25519 key of 32 bytes.");
  std::string publicKey(ED25519_KEY_SIZE, '\0');
  std::uint8_t* const open = reinterpret_cast<std::uint8_t*>(publicKey.data());
  ed25519_sha512_public_key(open, bytes(privateKey));
  std::uint8_t signature[ED25519_SIGNATURE_SIZE];
  ed25519_sha512_sign(open, bytes(privateKey), index.size(), bytes(index), signature);
  return IndexSignature{"ed25519", IndexSigningKey::keyID(publicKey),
                        base64Encode(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature))};
}

std::string IndexSignature::signatureURL(std::string_view indexURL) { return urlAppendingExtension(indexURL, "sig"); }

}  // namespace quarnel
