/*
 * Looks up libcrypto's functions by name at run time and keeps them in one table of pointers for
 * the whole process. The first call of `shared()` fills the table and later calls return the same
 * one; a failed lookup ends the process there, so callers need no check.
 */
#include "support/CryptoLibrary.hpp"

#include "support/SystemLibrary.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <expected>

namespace quarnel {

namespace {

// The lookups are not checked one by one: `missing()` is asked once, after the last. A new member
// needs its `find` line before that check, or it stays null from the initialization.
std::expected<CryptoLibrary, std::string> openCrypto() {
  auto library = SystemLibrary::open("libcrypto.so.3");
  if (!library) return std::unexpected(library.error());
  CryptoLibrary crypto{};
  library->find(crypto.MD_fetch, "EVP_MD_fetch");
  library->find(crypto.MD_CTX_new, "EVP_MD_CTX_new");
  library->find(crypto.MD_CTX_free, "EVP_MD_CTX_free");
  library->find(crypto.DigestInit_ex, "EVP_DigestInit_ex");
  library->find(crypto.DigestUpdate, "EVP_DigestUpdate");
  library->find(crypto.DigestFinal_ex, "EVP_DigestFinal_ex");
  library->find(crypto.EncodeBlock, "EVP_EncodeBlock");
  library->find(crypto.DecodeBlock, "EVP_DecodeBlock");
  library->find(crypto.PKEY_new_raw_public_key, "EVP_PKEY_new_raw_public_key");
  library->find(crypto.PKEY_new_raw_private_key, "EVP_PKEY_new_raw_private_key");
  library->find(crypto.PKEY_get_raw_public_key, "EVP_PKEY_get_raw_public_key");
  library->find(crypto.PKEY_free, "EVP_PKEY_free");
  library->find(crypto.DigestVerifyInit, "EVP_DigestVerifyInit");
  library->find(crypto.DigestVerify, "EVP_DigestVerify");
  library->find(crypto.DigestSignInit, "EVP_DigestSignInit");
  library->find(crypto.DigestSign, "EVP_DigestSign");
  if (const auto& missing = library->missing()) return std::unexpected(fmt::format("libcrypto.so.3 has no {}", *missing));
  return crypto;
}

}  // namespace

const CryptoLibrary& CryptoLibrary::shared() {
  // A local static is initialized once, even when several threads arrive together.
  static const std::expected<CryptoLibrary, std::string> library = openCrypto();
  if (!library) {
    std::fprintf(stderr, "Quarnel needs OpenSSL's libcrypto (Debian package libssl3): %s.\n", library.error().c_str());
    std::abort();
  }
  return *library;
}

}  // namespace quarnel
