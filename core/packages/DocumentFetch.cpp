/*
 * Fetches a document into a string through one blocking libcurl transfer. The write callback
 * collects the body up to the limit and the progress callback watches for a stop; both share one
 * FetchedBody on the stack of fetch(), which sorts out the reason for a failure afterwards.
 */
#include "packages/DocumentFetch.hpp"

#include "packages/CurlHandle.hpp"

#include <memory>

namespace quarnel {

namespace {

struct FetchedBody {
  std::string bytes;
  std::int64_t limit = 0;
  std::stop_token stop;
  bool tooLarge = false;
};

std::size_t collectDocumentBytes(char* data, std::size_t one, std::size_t count, void* userData) {
  auto& body = *static_cast<FetchedBody*>(userData);
  const std::size_t size = one * count;
  // The limit itself is still accepted: with a limit of 10 and 8 bytes held, 2 more pass and 3
  // more are refused.
  if (std::int64_t(body.bytes.size() + size) > body.limit) {
    body.tooLarge = true;
    // Taking fewer bytes than offered makes libcurl end the transfer with a write error.
    return 0;
  }
  body.bytes.append(data, size);
  return size;
}

int stopDocumentFetch(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<FetchedBody*>(userData)->stop.stop_requested() ? 1 : 0;
}

}  // namespace

std::expected<std::string, DocumentFetch::Failure> DocumentFetch::fetch(const Request& request, std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(Failure{"cancelled", std::nullopt, true});
  char errorText[CURL_ERROR_SIZE];
  auto handle = makeCurlHandle(request.url, errorText);
  if (!handle) return std::unexpected(Failure{"libcurl couldn't start a transfer."});
  FetchedBody body{.limit = request.limit, .stop = stop};
  const CurlLibrary& api = CurlLibrary::opened();
  curl_slist* headers = nullptr;
  for (const auto& header : request.headers) headers = api.slist_append(headers, header.c_str());
  // libcurl doesn't copy the list, so it has to live until the transfer is over. With no headers
  // the pointer is null and nothing is freed.
  const std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, api.slist_free_all);
  if (headers) api.easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers);
  if (request.httpsOnly) {
    // Replaces the wider protocol lists that makeCurlHandle() set.
    api.easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "https");
    api.easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  // Caps the whole transfer, in addition to the stall rule of makeCurlHandle().
  api.easy_setopt(handle.get(), CURLOPT_TIMEOUT, long(request.timeout.count()));
  const CURLcode code = performCurlTransfer(handle.get(), {&collectDocumentBytes, &body, &stopDocumentFetch, &body});
  // The order matters: a stop wins even over a finished body, and tooLarge is asked before the
  // code, which would only report a write error.
  if (code == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested())
    return std::unexpected(Failure{"cancelled", std::nullopt, true});
  if (body.tooLarge) return std::unexpected(Failure{"the document is larger than it may be"});
  if (code != CURLE_OK) return std::unexpected(Failure{curlErrorText(code, errorText)});
  long status = 0;
  api.easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  if (!isSuccessStatus(status)) return std::unexpected(Failure{httpStatusText(status), status});
  return std::move(body.bytes);
}

}  // namespace quarnel
