#pragma once
// Reads value-change dumps (VCD) into a Waveform. Tolerant: what cannot be
// used is counted in `Waveform::skippedLines`, the first of it kept with
// its line, and so are timestamps earlier than one before them (left out
// with their changes), timestamps rounded to the decimals the dump's times
// can keep, and values cut to their width; only a file that is too large,
// unreadable, not a dump at all, cut off inside its definitions, or
// declares an absurdly wide signal fails.

#include "simulation/Waveform.hpp"
#include "support/CoreReadings.hpp"
#include "support/Failure.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel::VCDParser {

/// The widest signal read, in bits: above what Verilator allows (65536) and
/// what Icarus designs use in practice.
constexpr std::int64_t widestSignal = std::int64_t(1) << 19;

struct Failure {
  struct TooLarge {
    std::int64_t bytes = 0;
    std::int64_t limit = 0;
    std::string message() const;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  struct Unreadable {
    std::string text;  ///< the system's description of the error
    std::string message() const { return "The waveform file could not be read: " + text; }
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };
  /// No variable, or no "$enddefinitions" and no variable before the end.
  struct NotVCD {
    std::string message() const { return "The file is not a VCD waveform file."; }
    friend bool operator==(const NotVCD&, const NotVCD&) = default;
  };
  /// Variables are declared, but the file ends before "$enddefinitions".
  struct DefinitionsCut {
    std::int64_t line = 0;  ///< the file's last line
    std::string message() const;
    friend bool operator==(const DefinitionsCut&, const DefinitionsCut&) = default;
  };

  /// A declaration wider than any simulator writes: reading its values
  /// would take memory in proportion to a width the file merely claims.
  struct TooWide {
    std::int64_t line = 0;
    std::string size;  ///< the declared size as written
    std::int64_t limit = 0;
    std::string message() const;
    friend bool operator==(const TooWide&, const TooWide&) = default;
  };

  std::variant<TooLarge, Unreadable, NotVCD, DefinitionsCut, TooWide, Cancelled> value;
  std::string message() const { return messageOf(value); }
  friend bool operator==(const Failure&, const Failure&) = default;
};

/// What a caller is told while a file is read, at the edges of the windows
/// it is read in (the last at the end), on the reading thread.
struct Progress {
  /// The share of the file read so far, from 0 to 1, at every window.
  std::function<void(double share)> onRead;
  /// Now and then a copy of the model read so far, `endTime` the latest
  /// time read: the first once the read has taken `firstPart`, then each
  /// time the bytes read have grown `partGrowth` times, the last once
  /// `lastPart` of the file is read. Each part is a whole copy, and the
  /// last one shown is held beside the whole model as it is finished, so
  /// the last comes early enough to stay small beside it.
  std::function<void(std::shared_ptr<const Waveform> part)> onPart;
  std::chrono::steady_clock::duration firstPart = std::chrono::milliseconds(100);
  double partGrowth = 2;
  double lastPart = 0.2;
  /// A part is made only while the rest of the read, at the pace so far,
  /// is expected to take this long: a dump read in a moment is shown
  /// whole, without a copy held beside it.
  std::chrono::steady_clock::duration restWorthAPart = std::chrono::milliseconds(500);
  /// Cores the caller keeps for its drawing, which the reading leaves to it.
  std::size_t drawingThreads = 0;
};

/// Reads a file, refusing one larger than `limit` bytes before reading it.
/// The file is read in chunks, never held whole, and each chunk's changes
/// are read on a few threads: for a large file `loadingThreads` of the
/// cores this process can get, else as many as it may use up to eight,
/// either asked at each load; `stop` ends the reading at the next chunk
/// with `Cancelled`. Safe to call from any thread.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit,
                                      std::stop_token stop = {});
/// `load` telling `progress` how far it has come.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, const Progress& progress,
                                      std::stop_token stop = {});
/// `load` reading about `chunkBytes` at a time, so that tests meet chunk edges.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::stop_token stop = {});
/// `load` reading about `chunkBytes` at a time on `threads` threads, each
/// chunk's changes cut into as many pieces as they share, however small:
/// the result is the same whatever the two are.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::size_t threads, std::stop_token stop = {});
/// That `load` telling `progress` how far it has come.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::size_t threads, const Progress& progress, std::stop_token stop = {});

/// `load` of a large file on `threads` threads whatever the machine's
/// load, so that reads on different counts can be compared.
std::expected<Waveform, Failure> loadOnThreads(const std::filesystem::path& file, std::int64_t limit,
                                               std::size_t threads);

std::expected<Waveform, Failure> parse(std::string_view data, std::int64_t limit);

/// The threads a large file is read on, from what the system tells of the
/// cores: those the process may use (its affinity and its control group's
/// quota) that other threads leave idle now (the run queue, else the load
/// average), two at least where two may be used, sixteen at most; `drawing`
/// cores left to a window that draws while the file is read (its own thread
/// among them), down to four.
std::size_t loadingThreads(const CoreReadings& cores, std::size_t drawing = 0);

/// "10 ps", "1ns", "244 ns", ...: a whole magnitude and a lower-case unit,
/// one tick of at most 2^63 - 1 fs.
std::optional<Waveform::Timescale> parseTimescale(std::string_view text);

}  // namespace quarnel::VCDParser
