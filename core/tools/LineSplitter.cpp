#include "tools/LineSplitter.hpp"

#include "support/Utf8.hpp"

namespace quarnel {

std::vector<std::string> LineSplitter::append(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<std::string> lines;
  std::size_t lineStart = 0;
  std::size_t at = buffer_.find_first_of("\r\n", searched_);
  for (; at != std::string::npos; at = buffer_.find_first_of("\r\n", at)) {
    if (buffer_[at] == '\n') {
      lines.push_back(Utf8::repaired(std::string_view(buffer_).substr(lineStart, at - lineStart)));
      lineStart = ++at;
      continue;
    }
    if (at + 1 == buffer_.size()) break;  // the line feed of a pair may be on its way
    if (buffer_[at + 1] == '\n') {
      ++at;
      continue;
    }
    // A lone carriage return: a tool rewriting its status line. What came
    // before is delivered now, and the return heads the rewrite.
    const auto piece = std::string_view(buffer_).substr(lineStart, at - lineStart);
    if (!piece.empty() && piece != "\r") lines.push_back(Utf8::repaired(piece));
    lineStart = at++;
  }
  buffer_.erase(0, lineStart);
  searched_ = at == std::string::npos ? buffer_.size() : at - lineStart;
  return lines;
}

std::optional<std::string> LineSplitter::flush() {
  if (buffer_.empty() || buffer_ == "\r") {
    buffer_.clear();
    searched_ = 0;
    return std::nullopt;
  }
  std::string rest = Utf8::repaired(buffer_);
  buffer_.clear();
  searched_ = 0;
  return rest;
}

}  // namespace quarnel
