#pragma once
// The recent traffic of one serial port: runs of bytes in one direction,
// holding exactly the newest `limit` bytes. Plain value code; its owner
// serialises access.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarnel {

class SerialLog {
 public:
  using Bytes = std::vector<std::uint8_t>;
  enum class Direction { received, sent };
  /// Who sent the bytes: the serial monitor, the agent's serial tool or
  /// the keyboard and mouse forwarding.
  enum class Source { user, claude, keyboard };
  struct Entry {
    std::int64_t id = 0;
    std::chrono::system_clock::time_point time;
    Direction direction = Direction::received;
    std::optional<Source> source;
    Bytes bytes;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  static constexpr std::int64_t defaultLimit = 262'144;
  explicit SerialLog(std::int64_t limit = defaultLimit) : limit_(limit) {}

  /// Received bytes join a received last entry, as do keyboard sends a
  /// keyboard last entry; anything else starts an entry. Then the oldest
  /// bytes beyond the limit go.
  void append(const Bytes& bytes, Direction direction, std::optional<Source> source,
              std::chrono::system_clock::time_point time);
  /// Empties the log; ids keep rising.
  void clear();

  // Renderings of any bytes (an entry's, an exchange's reply).
  /// Printable ASCII and whole UTF-8 characters as themselves; tab, CR,
  /// LF and backslash as \t \r \n \\ (a real line feed after \n when
  /// `lineBreaks`); every other byte as \xNN.
  static std::string text(std::span<const std::uint8_t> bytes, bool lineBreaks);
  /// For the monitor: CR dropped, LF and tab real, one backslash for a
  /// backslash, other bytes as \xNN.
  static std::string printableText(std::span<const std::uint8_t> bytes);
  /// "0D 0A": two upper-case digits a byte, one blank between.
  static std::string hexText(std::span<const std::uint8_t> bytes);
  /// Nine in ten bytes or more are printable ASCII, tab, LF, CR or 0x80
  /// and above (no bytes count as text).
  static bool looksLikeText(std::span<const std::uint8_t> bytes);

  const std::deque<Entry>& entries() const { return entries_; }
  std::int64_t byteCount() const { return byteCount_; }
  std::int64_t limit() const { return limit_; }
  friend bool operator==(const SerialLog&, const SerialLog&) = default;

 private:
  void trim();

  std::deque<Entry> entries_;
  std::int64_t byteCount_ = 0;
  std::int64_t nextID_ = 0;
  std::int64_t limit_;
};

}  // namespace quarnel
