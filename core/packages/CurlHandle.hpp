#pragma once
// The libcurl setup that every fetch of this area shares: the protocols a
// source may use, redirects to http(s) only, nothing kept between
// transfers, and a transfer that stalls given up instead of a time-out.

#include "packages/CurlLibrary.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace quarnel {

using CurlPointer = std::unique_ptr<CURL, void (*)(CURL*)>;

/// A handle for a plain GET of `url`; errors are written to `errorText`
/// (CURL_ERROR_SIZE bytes), which must outlive the handle. Null when
/// libcurl can't be opened or can't make one.
CurlPointer makeCurlHandle(const std::string& url, char* errorText);

/// What a transfer hands its data to, and asks from time to time whether
/// to go on (a non-zero answer ends it), each with its own data.
struct CurlCallbacks {
  curl_write_callback write = nullptr;
  void* writeData = nullptr;
  curl_xferinfo_callback progress = nullptr;
  void* progressData = nullptr;
};

/// Sets the callbacks on `curl` and runs its transfer.
CURLcode performCurlTransfer(CURL* curl, const CurlCallbacks& callbacks);

/// The transfer's own sentence: the error buffer, else libcurl's text.
std::string curlErrorText(CURLcode code, const char* errorText);

/// "the server answered 404 (Not Found)": the status with its reason.
std::string httpStatusText(long status);

/// Whether a status counts as success; transfers without HTTP (file:)
/// report none (0) and pass.
inline bool isSuccessStatus(long status) { return status == 0 || (status >= 200 && status <= 299); }

}  // namespace quarnel
