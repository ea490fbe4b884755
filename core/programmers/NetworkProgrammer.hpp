#pragma once
// Loads a built bitstream into a network board: one HTTP POST of the file
// to the board's upload path, then the board's status followed until the
// FPGA runs the new design, refuses it or the time allowed runs out. The
// attempt is recorded as a programming run of its own, with its log under
// build/.reports/program/.

#include "flow/BuildRun.hpp"
#include "programmers/HTTPExchange.hpp"
#include "programmers/NetworkBoard.hpp"
#include "project/ProjectFile.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct NetworkProgrammer {
  using Transport = HTTPExchange::Transport;

  /// The board's answer to an accepted upload; absent keys stay absent.
  struct UploadAnswer {
    std::optional<std::int64_t> upload;
    std::optional<std::string> message;
    friend bool operator==(const UploadAnswer&, const UploadAnswer&) = default;
  };
  /// The board's status answer.
  struct Status {
    std::optional<bool> configured;
    std::optional<bool> loaded;
    std::optional<bool> loading;
    std::optional<std::int64_t> loadedUpload;
    friend bool operator==(const Status&, const Status&) = default;
  };
  /// None when the text isn't a JSON object or a key holds another type.
  static std::optional<UploadAnswer> decodeUploadAnswer(const std::string& text);
  static std::optional<Status> decodeStatus(const std::string& text);

  struct Failure {
    /// The bitstream file can't be read; the path as the caller gave it.
    struct NoBitstream {
      std::string path;
      friend bool operator==(const NoBitstream&, const NoBitstream&) = default;
    };
    /// The path leaves the project, or names no plain file of bitstream
    /// size; the reading's own sentence.
    struct Refused {
      std::string text;
      friend bool operator==(const Refused&, const Refused&) = default;
    };
    std::variant<NoBitstream, Refused> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The largest file an upload reads as a bitstream.
  static constexpr std::int64_t readLimit = std::int64_t(256) << 20;

  /// How waiting for the board to load the upload ended.
  struct LoadOutcome {
    struct Reported {
      Status status;
      friend bool operator==(const Reported&, const Reported&) = default;
    };
    struct Rejected {
      friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct NoStatus {
      friend bool operator==(const NoStatus&, const NoStatus&) = default;
    };
    struct TimedOut {
      friend bool operator==(const TimedOut&, const TimedOut&) = default;
    };
    struct Cancelled {
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Reported, Rejected, NoStatus, TimedOut, Cancelled> value;
    friend bool operator==(const LoadOutcome&, const LoadOutcome&) = default;
  };

  /// Gets each line the moment it is made, on the uploading thread.
  using Log = std::function<void(const std::string&)>;

  Transport transport = HTTPExchange::sessionTransport();
  std::chrono::milliseconds pollInterval{500};
  std::chrono::milliseconds loadTimeout{20000};

  /// Uploads the bitstream (relative to the project folder) and returns
  /// `run`, or a new run, with its new program report, also saved in the
  /// run history. Fails only when the bitstream can't be read, before
  /// anything else; every other problem is a diagnostic of the report. A
  /// password is sent only when given; it is never logged.
  std::expected<BuildRun, Failure> upload(const ProjectFile& project, const std::string& bitstream,
                                          const NetworkBoard& board, const std::optional<std::string>& password,
                                          std::optional<BuildRun> run, const Log& log, std::stop_token stop = {}) const;

  /// Follows the board's status after an accepted upload; each new status
  /// text is logged once.
  LoadOutcome waitForLoad(std::optional<std::int64_t> uploadNumber, const NetworkBoard& board, const Log& log,
                          std::stop_token stop = {}) const;

  /// The tool name of the diagnostics of an upload.
  static constexpr std::string_view toolName = "Quarnel (Wi-Fi)";
};

}  // namespace quarnel
