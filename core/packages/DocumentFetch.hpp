#pragma once
// The one fetch of a small document over HTTP(S) into memory: indexes and
// their signatures, the changelog service's JSON, the update feed. Large
// files go through FileDownload instead.
//
// Blocking: run it on a worker thread; a stop request cancels it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel {

struct DocumentFetch {
  struct Request {
    std::string url;
    std::vector<std::string> headers;  ///< "Name: value" lines
    std::chrono::seconds timeout{60};
    std::int64_t limit = 64 * 1024 * 1024;  ///< the most bytes accepted
    /// Refuses every protocol but https, also on redirects.
    bool httpsOnly = false;
  };
  struct Failure {
    std::string text;             ///< what went wrong, readable
    std::optional<long> status;   ///< an HTTP answer outside 200-299
    bool cancelled = false;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static std::expected<std::string, Failure> fetch(const Request& request, std::stop_token stop);
};

}  // namespace quarnel
