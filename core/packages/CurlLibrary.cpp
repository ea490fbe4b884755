/*
 * Loads libcurl at run time and fills a table of its functions, which the rest of the code calls
 * instead of linked symbols. shared() does this once and keeps the result.
 */
#include "packages/CurlLibrary.hpp"

#include "support/SystemLibrary.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

std::expected<CurlLibrary, std::string> openLibrary() {
  auto library = SystemLibrary::open("libcurl.so.4");
  if (!library) return std::unexpected(library.error());
  CurlLibrary curl{};
  library->find(curl.global_init, "curl_global_init");
  library->find(curl.easy_init, "curl_easy_init");
  library->find(curl.easy_cleanup, "curl_easy_cleanup");
  library->find(curl.easy_setopt, "curl_easy_setopt");
  library->find(curl.easy_perform, "curl_easy_perform");
  library->find(curl.easy_getinfo, "curl_easy_getinfo");
  library->find(curl.easy_strerror, "curl_easy_strerror");
  library->find(curl.slist_append, "curl_slist_append");
  library->find(curl.slist_free_all, "curl_slist_free_all");
  // Checked once after all lookups, so a table with a null entry is never handed out.
  if (const auto& missing = library->missing()) return std::unexpected(fmt::format("libcurl has no {}", *missing));
  curl.global_init(CURL_GLOBAL_DEFAULT);
  return curl;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> CurlLibrary::shared() {
  // A failure is kept as well: later calls answer the same error without trying again. The static
  // also keeps global_init to a single run, before any easy_init.
  static const std::expected<CurlLibrary, std::string> library = openLibrary();
  if (!library) return std::unexpected(library.error());
  return &*library;
}

}  // namespace quarnel
