/*
 * Gathers bytes into a line across calls and hands each non-empty line to the sink when its end
 * arrives. Past the limit it keeps only a byte count and an id scan until that line ends.
 */
#include "bridge/LineReader.hpp"

namespace quarnel::bridge {

LineReader::LineReader(Sink sink, Dropped dropped, std::size_t limit)
    : sink_(std::move(sink)), dropped_(std::move(dropped)), limit_(limit) {}

void LineReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (afterCarriageReturn_ && bytes.front() == '\n') bytes.remove_prefix(1);
    afterCarriageReturn_ = false;
    auto end = bytes.find_first_of("\r\n");
    auto part = bytes.substr(0, end);
    // With a limit of 10, 8 held bytes and a piece of 3 make 11: all 11 are counted and scanned,
    // and later pieces follow them here.
    if (droppedBytes_ || line_.size() + part.size() > limit_) {
      droppedBytes_ += line_.size() + part.size();
      droppedId_.feed(line_);
      droppedId_.feed(part);
      line_.clear();
    } else {
      line_ += part;
    }
    if (end == std::string_view::npos) return;
    afterCarriageReturn_ = bytes[end] == '\r';
    bytes.remove_prefix(end + 1);
    endLine();
  }
}

void LineReader::finish() { endLine(); }

void LineReader::endLine() {
  if (droppedBytes_) {
    droppedId_.finish();
    dropped_(droppedBytes_, droppedId_);
  } else if (!line_.empty()) {
    sink_(line_);
  }
  line_.clear();
  droppedBytes_ = 0;
  droppedId_ = {};
}

}  // namespace quarnel::bridge
