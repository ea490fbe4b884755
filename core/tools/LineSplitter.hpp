#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Cuts a byte stream into lines at each line feed. A lone carriage return
/// (a status line being rewritten) also ends a piece, and the next piece
/// starts with it, so "\r10%\r20%\n" arrives as "\r10%" and "\r20%": a
/// console keeps only the latest. A carriage return before a line feed stays
/// at the end of its line. Bytes already searched are not searched again,
/// so a long line arriving in small pieces costs linear time. Lines are
/// UTF-8 with invalid sequences repaired.
class LineSplitter {
 public:
  std::vector<std::string> append(std::string_view bytes);
  /// The unterminated rest, if any, as one last line.
  std::optional<std::string> flush();

 private:
  std::string buffer_;
  std::size_t searched_ = 0;
};

}  // namespace quarnel
