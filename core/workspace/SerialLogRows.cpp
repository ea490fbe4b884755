/*
 * Cuts each log entry into byte ranges and later turns one range into text. Hex mode cuts by size
 * alone, while text mode also looks at direction and sender. Rows hold an entry index and offsets,
 * so they must be shown with the log and mode they were laid out for, and laid out again once the
 * log is cleared.
 */
#include "workspace/SerialLogRows.hpp"

#include <algorithm>
#include <cstring>

namespace quarnel {

namespace {

using Source = SerialLog::Source;

// The body runs before the test, so an empty range still gives a row and blank lines stay visible.
// A line of 600 bytes at width 256 gives 0-256, 256-512 and 512-600. `first` is shared between
// calls, so one row per entry carries it.
void addChunks(std::vector<SerialLogRows::Row>& rows, std::size_t entry, std::size_t begin, std::size_t end,
               std::size_t width, bool& first) {
  do {
    const auto stop = std::min(end, begin + width);
    rows.push_back({entry, begin, stop, first});
    first = false;
    begin = stop;
  } while (begin < end);
}

}  // namespace

std::vector<SerialLogRows::Row> SerialLogRows::rows(const SerialLog& log, bool hex) {
  std::vector<Row> rows;
  const auto& entries = log.entries();
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const auto& entry = entries[index];
    const auto size = entry.bytes.size();
    bool first = true;
    if (hex) {
      addChunks(rows, index, 0, size, hexRowBytes, first);
    } else if (entry.direction == SerialLog::Direction::sent) {
      // One row however long the send is, because text mode shows a byte count in place of the
      // bytes.
      if (entry.source == Source::keyboard) rows.push_back({index, 0, size, true});
      else addChunks(rows, index, 0, size, textRowBytes, first);
    } else {
      // Received text: a row per line; a final line feed ends the last row.
      const auto* data = entry.bytes.data();
      std::size_t begin = 0;
      while (begin < size) {
        const auto* feed = static_cast<const std::uint8_t*>(std::memchr(data + begin, '\n', size - begin));
        const auto end = feed ? std::size_t(feed - data) : size;
        addChunks(rows, index, begin, end, textRowBytes, first);
        // Steps over the feed, which belongs to no row: "ab\n\ncd" gives 0-2, an empty 3-3 and
        // 4-6.
        begin = end + 1;
      }
      if (size == 0) rows.push_back({index, 0, 0, true});
    }
  }
  return rows;
}

std::string SerialLogRows::tagText(std::optional<SerialLog::Source> source) {
  switch (source.value_or(Source::user)) {
    case Source::claude: return "Claude \u2192";
    case Source::keyboard: return "Keyboard & Mouse \u2192";
    case Source::user: break;
  }
  return "You \u2192";
}

std::string SerialLogRows::keyboardText(std::size_t bytes) {
  return std::to_string(bytes) + " bytes from the HDMI Input panel";
}

SerialLogRows::Shown SerialLogRows::shown(const SerialLog& log, const Row& row, bool hex) {
  // `at` throws for an index past the log's entries; the offsets must lie within the entry, as
  // `subspan` doesn't check them.
  const auto& entry = log.entries().at(row.entry);
  const auto bytes = std::span(entry.bytes).subspan(row.begin, row.end - row.begin);
  Shown shown;
  shown.sent = entry.direction == SerialLog::Direction::sent;
  if (shown.sent && row.first) shown.tag = entry.source.value_or(Source::user);
  if (hex) shown.text = SerialLog::hexText(bytes);
  else if (shown.sent && entry.source == Source::keyboard) shown.text = keyboardText(entry.bytes.size());
  else if (shown.sent) shown.text = SerialLog::text(bytes, false);
  else shown.text = SerialLog::printableText(bytes);
  return shown;
}

}  // namespace quarnel
