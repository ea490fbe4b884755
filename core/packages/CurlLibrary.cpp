#include "packages/CurlLibrary.hpp"

#include <fmt/format.h>

#include <dlfcn.h>

namespace quarnel {

namespace {

std::expected<CurlLibrary, std::string> openLibrary() {
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::unexpected(fmt::format("libcurl can't be opened: {}", ::dlerror()));
  std::string missing;
  const auto find = [&]<class Function>(Function*& to, const char* name) {
    to = reinterpret_cast<Function*>(::dlsym(library, name));
    if (!to) missing = name;
  };
  CurlLibrary curl{};
  find(curl.global_init, "curl_global_init");
  find(curl.easy_init, "curl_easy_init");
  find(curl.easy_cleanup, "curl_easy_cleanup");
  find(curl.easy_setopt, "curl_easy_setopt");
  find(curl.easy_perform, "curl_easy_perform");
  find(curl.easy_getinfo, "curl_easy_getinfo");
  find(curl.easy_strerror, "curl_easy_strerror");
  find(curl.slist_append, "curl_slist_append");
  find(curl.slist_free_all, "curl_slist_free_all");
  if (!missing.empty()) return std::unexpected(fmt::format("libcurl has no {}", missing));
  curl.global_init(CURL_GLOBAL_DEFAULT);
  return curl;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> CurlLibrary::shared() {
  static const std::expected<CurlLibrary, std::string> library = openLibrary();
  if (!library) return std::unexpected(library.error());
  return &*library;
}

}  // namespace quarnel
