#pragma once
// OpenSSL's libcrypto, opened the first time a digest, a signature or a
// base64 text is made: linked, it was mapped and relocated in every window
// from its start (1.4 MiB resident), and its providers, set up by the
// first call, held 2 MiB more, though a window at rest takes no digest.

#include <openssl/evp.h>

namespace quarnel {

struct CryptoLibrary {
  decltype(&::EVP_MD_fetch) MD_fetch;
  decltype(&::EVP_MD_CTX_new) MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) MD_CTX_free;
  decltype(&::EVP_DigestInit_ex) DigestInit_ex;
  decltype(&::EVP_DigestUpdate) DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) DigestFinal_ex;
  decltype(&::EVP_EncodeBlock) EncodeBlock;
  decltype(&::EVP_DecodeBlock) DecodeBlock;
  decltype(&::EVP_PKEY_new_raw_public_key) PKEY_new_raw_public_key;
  decltype(&::EVP_PKEY_new_raw_private_key) PKEY_new_raw_private_key;
  decltype(&::EVP_PKEY_get_raw_public_key) PKEY_get_raw_public_key;
  decltype(&::EVP_PKEY_free) PKEY_free;
  decltype(&::EVP_DigestVerifyInit) DigestVerifyInit;
  decltype(&::EVP_DigestVerify) DigestVerify;
  decltype(&::EVP_DigestSignInit) DigestSignInit;
  decltype(&::EVP_DigestSign) DigestSign;

  /// The library, opened on the first call. Without it no digest can be
  /// taken, so a system that lacks it (the package depends on it) ends
  /// the process with a sentence that names it.
  static const CryptoLibrary& shared();
};

}  // namespace quarnel
