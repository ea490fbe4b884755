/*
 * Prepares, runs and explains the transfers of DocumentFetch and FileDownload. makeCurlHandle()
 * comes first, because it finds out whether libcurl can be opened at all; the transfer and error
 * functions take that for granted. Callers may adjust options on the handle before
 * performCurlTransfer(), which blocks until the transfer ends.
 */
#include "packages/CurlHandle.hpp"

#include <fmt/format.h>

#include <map>

namespace quarnel {

CurlPointer makeCurlHandle(const std::string& url, char* errorText) {
  const auto library = CurlLibrary::shared();
  // The deleter is a plain function pointer without a default, so even a null handle has to be
  // given one.
  if (!library) return {nullptr, [](CURL*) {}};
  const CurlLibrary& api = **library;
  CurlPointer handle(api.easy_init(), api.easy_cleanup);
  if (!handle) return handle;
  CURL* curl = handle.get();
  // libcurl may leave the buffer untouched when it has nothing to say; the empty text lets
  // curlErrorText() fall back to the code's general sentence.
  errorText[0] = '\0';
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // file: serves the user's own index sources on this computer.
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http,file");
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Narrower than the list above: a server must not redirect a transfer to a local file.
  api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https,http");
  // Transfers run on worker threads, where libcurl's use of signals for time-outs would disturb
  // the whole process.
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
  // A stalled transfer ends after a minute below 1 byte/s; a slow but
  // moving one of a large archive may take as long as it needs.
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  api.easy_setopt(curl, CURLOPT_USERAGENT, "Quarnel");
  return handle;
}

CURLcode performCurlTransfer(CURL* curl, const CurlCallbacks& callbacks) {
  const CurlLibrary& api = CurlLibrary::opened();
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, callbacks.write);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, callbacks.writeData);
  // libcurl calls the progress function only with this set to 0; without it a stop request would
  // go unnoticed there.
  api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, callbacks.progress);
  api.easy_setopt(curl, CURLOPT_XFERINFODATA, callbacks.progressData);
  return api.easy_perform(curl);
}

std::string curlErrorText(CURLcode code, const char* errorText) {
  return errorText && errorText[0] ? std::string(errorText) : std::string(CurlLibrary::opened().easy_strerror(code));
}

std::string httpStatusText(long status) {
  static const std::map<long, std::string_view> reasons{
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {304, "Not Modified"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {408, "Request Timeout"}, {410, "Gone"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
      {504, "Gateway Timeout"}};
  const auto found = reasons.find(status);
  if (found == reasons.end()) return fmt::format("the server answered {}", status);
  return fmt::format("the server answered {} ({})", status, found->second);
}

}  // namespace quarnel
