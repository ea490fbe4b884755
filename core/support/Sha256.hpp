#pragma once
// SHA-256 digests through OpenSSL's EVP interface, as lower-case hex text.

#include <string>
#include <string_view>

namespace quarnel {

/// An incremental digest: feed bytes in pieces, then take the hex text.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  /// The 64 lower-case hexadecimal digits; the digest cannot be fed after.
  std::string hexDigest();

  /// The digest of `bytes` in one call.
  static std::string of(std::string_view bytes);
  /// Whether `text` has the form of a digest: 64 lower-case hex digits.
  static bool isDigestText(std::string_view text);

 private:
  void* context_;  // EVP_MD_CTX, kept out of this header
};

/// Bytes as lower-case hexadecimal text, two digits a byte, no separator:
/// how digests and key ids are written.
std::string hexString(std::string_view bytes);

}  // namespace quarnel
