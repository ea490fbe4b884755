#pragma once
// Reads value-change dumps (VCD) into a Waveform. Tolerant: what cannot be
// used is counted in `Waveform::skippedLines`; only a file that is too
// large, unreadable, not a dump at all, or declares an absurdly wide signal
// fails.

#include "simulation/Waveform.hpp"
#include "support/Failure.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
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
  /// No "$enddefinitions" or no variable.
  struct NotVCD {
    std::string message() const { return "The file is not a VCD waveform file."; }
    friend bool operator==(const NotVCD&, const NotVCD&) = default;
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

  std::variant<TooLarge, Unreadable, NotVCD, TooWide, Cancelled> value;
  std::string message() const { return messageOf(value); }
  friend bool operator==(const Failure&, const Failure&) = default;
};

/// Reads a file, refusing one larger than `limit` bytes before reading it.
/// The file is read in chunks, never held whole, and each chunk's changes
/// are read on a few threads: for a large file `loadingThreads` of the
/// cores this process may use and the machine's load, else as many as it
/// may use up to eight; `stop` ends the reading at the next chunk with
/// `Cancelled`. Safe to call from any thread.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit,
                                      std::stop_token stop = {});
/// `load` reading about `chunkBytes` at a time, so that tests meet chunk edges.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::stop_token stop = {});
/// `load` reading about `chunkBytes` at a time on `threads` threads, each
/// chunk's changes cut into as many pieces as they share, however small:
/// the result is the same whatever the two are.
std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::size_t threads, std::stop_token stop = {});

std::expected<Waveform, Failure> parse(std::string_view data, std::int64_t limit);

/// The threads a large file is read on, from the cores this process may
/// use, the machine's cores and its load average of the last minute (none
/// when unknown): the cores that other work leaves idle, but four at least
/// where four may be used, one core left to the window from eight on, and
/// sixteen at most.
std::size_t loadingThreads(std::size_t usable, std::size_t online, std::optional<double> load);

/// "10 ps", "1ns", ...: magnitude 1, 10 or 100 and a lower-case unit.
std::optional<Waveform::Timescale> parseTimescale(std::string_view text);

}  // namespace quarnel::VCDParser
