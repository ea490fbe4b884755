#pragma once
// One page of a tool's log as an agent pages through it: numbered lines,
// optionally only those holding a text.

#include "flow/BuildReport.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::AgentSummary {

struct LogPage {
  BuildReport::Phase phase = BuildReport::Phase::synthesis;
  std::int64_t totalLines = 0;
  std::optional<std::int64_t> matchingLines;
  std::int64_t offset = 0;
  std::vector<std::string> lines;
  std::optional<std::int64_t> nextOffset;
  friend bool operator==(const LogPage&, const LogPage&) = default;
};

/// Where each line of a log lies, in bytes: its text without the line end.
/// Made once per log, so that a page reads only its own bytes.
struct LogLines {
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> ends;
  std::int64_t count() const { return std::int64_t(starts.size()); }
  /// Lines end at LF, CR, CR LF, VT, FF, U+0085, U+2028 and U+2029; the
  /// empty piece after a final line end is no line.
  static LogLines split(std::string_view text);
  friend bool operator==(const LogLines&, const LogLines&) = default;

  /// `split` over a log read piece by piece, so that indexing a large log
  /// never holds all of it.
  class Scanner {
   public:
    /// Takes the bytes of the log from `offset` on and answers where the
    /// next piece must start: a line end cut off at the end of `bytes` is
    /// left for it, unless `last` says the log ends there.
    std::uint64_t scan(std::string_view bytes, std::uint64_t offset, bool last);
    /// The lines of a log of `size` bytes, all of them scanned.
    LogLines finish(std::uint64_t size) &&;

   private:
    std::vector<std::uint64_t> starts_;
    std::vector<std::uint64_t> ends_;
    std::uint64_t lineStart_ = 0;
  };
};

inline constexpr std::int64_t logPageLimit = 400;
inline constexpr std::size_t logLineLength = 300;

/// The byte range [first, last) that a page without a filter shows.
std::pair<std::uint64_t, std::uint64_t> pageBytes(const LogLines& lines, std::int64_t offset, std::int64_t limit);
/// The page of `lines`, whose texts are read from `bytes`, the log's bytes
/// from `bytesStart` on (the whole log when a filter is given, else at
/// least the page's range).
LogPage logPage(const LogLines& lines, std::string_view bytes, std::uint64_t bytesStart, BuildReport::Phase phase,
                std::int64_t offset, std::int64_t limit, const std::optional<std::string>& filter);
LogPage logPage(std::string_view text, BuildReport::Phase phase, std::int64_t offset, std::int64_t limit,
                const std::optional<std::string>& filter);

void readJson(JsonIn& in, LogPage& value);
void writeJson(JsonOut& out, const LogPage& value);

}  // namespace quarnel::AgentSummary
