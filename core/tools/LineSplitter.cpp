#include "tools/LineSplitter.hpp"

#include "support/Utf8.hpp"

namespace quarnel {

std::vector<std::string> LineSplitter::append(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<std::string> lines;
  std::size_t lineStart = 0;
  for (std::size_t feed = buffer_.find('\n', searched_); feed != std::string::npos;
       feed = buffer_.find('\n', lineStart)) {
    lines.push_back(Utf8::repaired(std::string_view(buffer_).substr(lineStart, feed - lineStart)));
    lineStart = feed + 1;
  }
  buffer_.erase(0, lineStart);
  searched_ = buffer_.size();
  return lines;
}

std::optional<std::string> LineSplitter::flush() {
  if (buffer_.empty()) return std::nullopt;
  std::string rest = Utf8::repaired(buffer_);
  buffer_.clear();
  searched_ = 0;
  return rest;
}

}  // namespace quarnel
