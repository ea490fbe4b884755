/*
 * Performs one blocking HTTP request with a libcurl handle of its own and returns the body and
 * status, or a sentence saying why none came. During the transfer `collect` fills the answer and
 * `watchStop` polls the stop token, both through pointers to variables of `send`. The handle and
 * the header list have owners that free them on every return.
 */
#include "programmers/HTTPExchange.hpp"

#include "packages/CurlHandle.hpp"

#include <memory>

namespace quarnel {

namespace {

// Appends one piece of the body. Returning anything but the full size would make libcurl fail the
// transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which `send` reports as
// cancelled.
int watchStop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

std::expected<HTTPExchange::Answer, HTTPExchange::Error> send(const HTTPExchange::Request& request,
                                                              const std::optional<std::string>& body,
                                                              std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(HTTPExchange::Error{"Cancelled.", true});
  const auto library = CurlLibrary::shared();
  if (!library) return std::unexpected(HTTPExchange::Error{library.error() + "."});
  const CurlLibrary& api = **library;
  const std::unique_ptr<CURL, void (*)(CURL*)> handle(api.easy_init(), api.easy_cleanup);
  if (!handle) return std::unexpected(HTTPExchange::Error{"libcurl couldn't start a request."});
  CURL* curl = handle.get();
  curl_slist* headers = nullptr;
  // Boards take the body at once; they don't answer "100 Continue".
  headers = api.slist_append(headers, "Expect:");
  for (const auto& [name, value] : request.headers) headers = api.slist_append(headers, (name + ": " + value).c_str());
  const std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, api.slist_free_all);
  HTTPExchange::Answer answer;
  // Starts out empty, so an empty text after a failure shows that libcurl wrote no details and its
  // general message is used.
  char errorText[CURL_ERROR_SIZE] = {};
  api.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  api.easy_setopt(curl, CURLOPT_NOPROXY, "*");
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (body) {
    // libcurl doesn't copy these bytes, so `body` must outlive the transfer. The explicit size
    // lets it contain zero bytes.
    api.easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else if (request.method == "GET") {
    api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode code = performCurlTransfer(curl, {&collect, &answer.body, &watchStop, &stop});
  if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(HTTPExchange::Error{"Cancelled.", true});
  if (code != CURLE_OK)
    return std::unexpected(HTTPExchange::Error{errorText[0] ? std::string(errorText) : api.easy_strerror(code)});
  // Stays 0 when no HTTP status was received, and `answer.status` is then left absent.
  long status = 0;
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status > 0) answer.status = static_cast<int>(status);
  return answer;
}

}  // namespace

HTTPExchange::Transport HTTPExchange::sessionTransport() { return &send; }

}  // namespace quarnel
