/*
 * Keeps a serial log within a byte limit, merging neighbouring chunks into one entry and dropping
 * the oldest bytes first. The byte count must match the entries' contents after each change, since
 * trimming relies on it alone.
 */
#include "instruments/capture/SerialLog.hpp"

namespace quarnel {

void SerialLog::append(const Bytes& bytes, Direction direction, std::optional<Source> source,
                       std::chrono::system_clock::time_point time) {
  if (bytes.empty()) return;
  // Received bytes join a received entry whatever their source, sent bytes only when both are from
  // the keyboard. A joined entry keeps its first ID and time.
  const bool joins = !entries_.empty() && entries_.back().direction == direction &&
                     (direction == Direction::received ||
                      (source == Source::keyboard && entries_.back().source == Source::keyboard));
  if (joins) entries_.back().bytes.insert(entries_.back().bytes.end(), bytes.begin(), bytes.end());
  else entries_.push_back(Entry{nextID_++, time, direction, source, bytes});
  byteCount_ += static_cast<std::int64_t>(bytes.size());
  trim();
}

void SerialLog::clear() {
  // The ID counter runs on, so IDs from before a clear aren't given out again.
  entries_.clear();
  byteCount_ = 0;
}

void SerialLog::trim() {
  while (byteCount_ > limit_ && !entries_.empty()) {
    auto& first = entries_.front().bytes;
    const auto excess = byteCount_ - limit_;
    // With limit 100 and 110 bytes held, a first entry of 4 bytes is dropped whole, leaving 106;
    // the next, of 50 bytes, then loses its first 6.
    if (excess < static_cast<std::int64_t>(first.size())) {
      first.erase(first.begin(), first.begin() + excess);
      byteCount_ = limit_;
      return;
    }
    byteCount_ -= static_cast<std::int64_t>(first.size());
    entries_.pop_front();
  }
}

}  // namespace quarnel
