#pragma once
// Whether a newer release of the application is out: the channel's appcast
// (an RSS feed with one item per release) is fetched over HTTPS only, read
// with expat (no external entities, no DTD), and its newest release
// compared with the running version. Nothing is downloaded or run: the
// user is told, with the release's page.
//
// Blocking: run it on a worker thread.

#include "packages/DocumentFetch.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct AppUpdateCheck {
  struct Release {
    std::string version;  ///< the marketing version
    std::string link;     ///< the release's page, else its download
    friend bool operator==(const Release&, const Release&) = default;
  };
  struct Failure {
    struct NotHTTPS {
      std::string url;
      std::string message() const;
      friend bool operator==(const NotHTTPS&, const NotHTTPS&) = default;
    };
    struct Fetch {
      std::string text;
      std::string message() const;
      friend bool operator==(const Fetch&, const Fetch&) = default;
    };
    struct Malformed {
      std::string text;
      std::string message() const;
      friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    std::variant<NotHTTPS, Fetch, Malformed> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  using Fetcher = std::function<std::expected<std::string, DocumentFetch::Failure>(const std::string& url, std::stop_token)>;

  /// The releases of an appcast, in document order.
  static std::expected<std::vector<Release>, Failure> parseAppcast(std::string_view xml);
  /// The newest release of the feed when it is newer than `running`; none
  /// when the running version is the newest.
  static std::expected<std::optional<Release>, Failure> check(const std::string& feedURL, std::string_view running,
                                                              const Fetcher& fetch, std::stop_token stop);
  /// The fetch of the feed: HTTPS only, also on redirects, 30 s.
  static std::expected<std::string, DocumentFetch::Failure> fetchFeed(const std::string& url, std::stop_token stop);
};

}  // namespace quarnel
