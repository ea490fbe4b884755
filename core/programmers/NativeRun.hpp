#pragma once
// What the native programmers share around their engines: the bitstream
// read from inside the project only, every line kept for the log as it is
// handed on, and the run record with its `program` report saved to the
// run history.

#include "flow/BuildRun.hpp"
#include "project/Project.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct NativeRun {
  /// Why no run was made at all; nothing was written then.
  struct Failure {
    /// The file cannot be read; `path` as the caller gave it.
    struct NoBitstream {
      std::string path;
      std::string message() const;
      friend bool operator==(const NoBitstream&, const NoBitstream&) = default;
    };
    /// The path leads out of the project folder, directly or through a link.
    struct OutsideProject {
      std::string path;
      std::string message() const;
      friend bool operator==(const OutsideProject&, const OutsideProject&) = default;
    };
    /// A folder, device or other entry that is not a plain file, or a file
    /// far larger than any bitstream.
    struct NotABitstreamFile {
      std::string path;
      std::string message() const;
      friend bool operator==(const NotABitstreamFile&, const NotABitstreamFile&) = default;
    };
    std::variant<NoBitstream, OutsideProject, NotABitstreamFile> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  using LineHandler = std::function<void(const std::string& line)>;

  /// Every line of a run: handed on to the caller at once, kept for the log.
  class Lines {
   public:
    explicit Lines(LineHandler output) : output_(std::move(output)) {}
    void add(const std::string& line);
    std::vector<std::string> copy() const;

   private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LineHandler output_;
  };

  /// How a run ends besides success: one failure sentence with its
  /// diagnostic, or a cancellation, each logged as a line.
  struct Ending {
    Lines& lines;
    std::string_view tool;
    std::vector<BuildDiagnostic> diagnostics;
    bool cancelled = false;

    void fail(const std::string& sentence, BuildDiagnostic::Code code);
    /// "Cancelled.": a status of its own, no failure.
    void cancel();
  };

  /// The file's bytes, refused before reading when the path leaves the
  /// project (also through a link) or names anything but a plain file of
  /// at most `limit` bytes.
  static std::expected<std::string, Failure> readBitstream(const std::filesystem::path& folder, const std::string& path,
                                                           std::int64_t limit);

  /// `run`, or a new record of the project's when there is none.
  static BuildRun recordFor(const std::optional<BuildRun>& run, const Project& project);
  /// The programming run's own record of `run`, after the log was written
  /// and the record saved.
  static BuildRun finish(BuildRun run, const std::filesystem::path& folder, Ending ending,
                         std::vector<std::string> commandLine, std::chrono::steady_clock::time_point started);
  /// "6 MHz", "2.5 MHz": up to three decimals in the user's locale.
  static std::string megahertzText(std::uint32_t hertz);
  /// "2,192,012": a count in the user's locale.
  static std::string grouped(std::int64_t value);
};

}  // namespace quarnel
