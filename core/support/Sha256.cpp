#include "support/Sha256.hpp"

#include <nettle/sha2.h>

#include <algorithm>

namespace quarnel {

namespace {
sha256_ctx* ctx(void* p) { return static_cast<sha256_ctx*>(p); }
}  // namespace

Sha256::Sha256() : context_(new sha256_ctx) { sha256_init(ctx(context_)); }

Sha256::~Sha256() { delete ctx(context_); }

void Sha256::update(std::string_view bytes) {
  sha256_update(ctx(context_), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

std::string Sha256::hexDigest() {
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(ctx(context_), sizeof digest, digest);
  return hexString(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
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
