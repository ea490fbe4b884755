#pragma once
// Loads what changed upstream for one family between the installed
// toolchain build and the offered one: the family's history (the one
// document a load needs), the service index, the build index and the
// histories of nextpnr's shared core and openFPGALoader, fetched at once
// and handed to ToolchainChangelog::changes. Every transport and HTTP
// failure becomes one of four cases.
//
// Blocking: run it on a worker thread; a stop request ends every fetch.

#include "packages/DocumentFetch.hpp"
#include "tools/ToolchainChangelog.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct ToolchainChangelogLoader {
  /// What to load; the key of the changes model's states.
  struct Request {
    std::string family;
    std::string arch;
    std::string installed;
    std::optional<std::string> offered;
    std::vector<std::string> deviceKeys;
    friend bool operator==(const Request&, const Request&) = default;
    friend auto operator<=>(const Request&, const Request&) = default;
  };

  struct Failure {
    struct Unsupported {
      std::int64_t schema = 0;
      friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct Malformed {
      std::string text;
      friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    /// No answer: no connection, a time-out, another transport error or an
    /// HTTP status other than 404 and 410.
    struct Offline {
      friend bool operator==(const Offline&, const Offline&) = default;
    };
    /// The service has no history for the family on the architecture.
    struct NotFound {
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    std::variant<Unsupported, Malformed, Offline, NotFound> value;
    std::string caseText() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Fetches one document: the URL and whether every cache is bypassed.
  /// May be called from several threads at once.
  using Download =
      std::function<std::expected<std::string, DocumentFetch::Failure>(const std::string& url, bool refresh,
                                                                       std::stop_token stop)>;

  /// The service's base address from the build settings ("…/v1/").
  static std::string defaultBaseURL();
  static std::string indexURL(const std::string& base);
  static std::string buildIndexURL(const std::string& base, std::string_view arch);
  static std::string familyURL(const std::string& base, std::string_view family, std::string_view arch);
  static std::string buildURL(const std::string& base, std::string_view build, std::string_view arch);

  /// A GET with "Accept: application/json" and 15 s to answer; `refresh`
  /// asks every cache on the way to fetch anew.
  static std::expected<std::string, DocumentFetch::Failure> request(const std::string& url, bool refresh,
                                                                   std::stop_token stop);
  /// Fails every fetch as if there were no connection (tests).
  static Download offlineDownload();
  /// 404 and 410 are notFound; every other failure is offline.
  static Failure failure(const DocumentFetch::Failure& fetch);

  static std::expected<ToolchainChangelog::Changes, Failure> load(const Request& request, bool refresh,
                                                                 const Download& download, const std::string& base,
                                                                 std::stop_token stop);
};

}  // namespace quarnel
