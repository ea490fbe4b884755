#include "support/Sha256.hpp"

#include "support/CryptoLibrary.hpp"

#include <algorithm>
#include <cstdlib>

namespace quarnel {

namespace {
EVP_MD_CTX* ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

// Fetched once: naming the digest by EVP_sha256() looks it up among the
// providers, under their lock, for every digest taken, and a checkpoint
// takes thousands on several threads.
const EVP_MD* sha256() {
  static const EVP_MD* fetched = CryptoLibrary::shared().MD_fetch(nullptr, "SHA256", nullptr);
  return fetched;
}
}  // namespace

Sha256::Sha256() : context_(CryptoLibrary::shared().MD_CTX_new()) {
  // Only allocation can fail here, and nothing can go on without memory.
  if (!context_ || CryptoLibrary::shared().DigestInit_ex(ctx(context_), sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { CryptoLibrary::shared().MD_CTX_free(ctx(context_)); }

void Sha256::update(std::string_view bytes) {
  CryptoLibrary::shared().DigestUpdate(ctx(context_), bytes.data(), bytes.size());
}

std::string Sha256::hexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  CryptoLibrary::shared().DigestFinal_ex(ctx(context_), digest, &length);
  return hexString(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string hexString(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

std::string Sha256::of(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hexDigest();
}

bool Sha256::isDigestText(std::string_view text) {
  return text.size() == 64 &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace quarnel
