#pragma once
// libcurl, opened the first time a transfer is made: linked, it and what
// it brings (OpenSSL's TLS, GnuTLS through librtmp, LDAP, SSH, HTTP/2)
// were resident in every window from its start, though most sessions
// fetch nothing.

#include <curl/curl.h>

#include <expected>
#include <string>

namespace quarnel {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);

  /// The library, opened and initialised on the first call; or why it can't be.
  static std::expected<const CurlLibrary*, std::string> shared();
  /// The library once shared() has opened it.
  static const CurlLibrary& opened() { return **shared(); }
};

}  // namespace quarnel
