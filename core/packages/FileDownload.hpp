#pragma once
// The one download of large files over HTTP(S) (and file: URLs for the
// user's own sources): pack archives, toolchain archives, the agent CLI's
// release and BSDL files. The body streams into a temporary file beside
// the destination and is hashed on the way, so a large archive is never
// held in memory nor read twice; the finished file is moved in without
// replacing anything. Comparing the result with what an index promises is
// the caller's task, helped by the size and digest the download answers.
//
// Blocking: run it on a worker thread; a stop request cancels it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct FileDownload {
  /// Why a download or a hash failed. Carries no sentence of its own:
  /// callers build theirs around the `Failed` text.
  struct Failure {
    struct Failed {
      std::string text;  ///< what went wrong, readable
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Cancelled {
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    /// The body passed the size limit the caller set: announced by the
    /// server (`size` is the announced length) or while it streamed in
    /// (`size` is what had arrived when it was stopped).
    struct TooLarge {
      std::int64_t limit = 0;
      std::int64_t size = 0;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    std::variant<Failed, Cancelled, TooLarge> reason;
    /// The `Failed` text, or the case's name for the others.
    std::string text() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Called with (bytes received, total): at most once per MiB received,
  /// then once with (expected size, expected size) when the file is in
  /// place. The total is the length the server announced, else the
  /// expected size. Called on the downloading thread.
  using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

  struct Request {
    std::string url;
    std::filesystem::path destination;  ///< its folder must exist; nothing may be there
    std::int64_t expectedSize = 0;
    /// The most bytes accepted; a longer body (announced or sent) ends the
    /// transfer at once. None: no limit.
    std::optional<std::int64_t> limit;
    /// Whether the file reaches the disk before it is moved in. A scratch
    /// file that is read at once and then removed (a pack's archive) can
    /// do without: a crash leaves it to the next clean-up anyway.
    bool durable = true;
  };

  struct Downloaded {
    std::int64_t size = 0;
    std::string sha256;  ///< of the bytes written, 64 lower-case hexadecimal digits
    friend bool operator==(const Downloaded&, const Downloaded&) = default;
  };

  static constexpr std::int64_t progressStep = 1024 * 1024;

  /// A plain GET of the URL into the destination. Protocols https, http
  /// and file; redirects to http(s) only; a transfer slower than 1 byte/s
  /// for 60 s is given up. An answer outside 200-299 writes nothing.
  static std::expected<Downloaded, Failure> download(const Request& request, const Progress& progress,
                                                     std::stop_token stop);

  /// The SHA-256 of a file in 4 MiB reads, checking for a stop before
  /// each; a file that can't be opened fails with its path as the text.
  static std::expected<std::string, Failure> sha256Hex(const std::filesystem::path& file, std::stop_token stop);

  /// Whether a progress report is due: `received` grew by a MiB or more
  /// since the last report.
  static bool isReportDue(std::int64_t received, std::int64_t lastReport) {
    return received - lastReport >= progressStep;
  }
};

}  // namespace quarnel
