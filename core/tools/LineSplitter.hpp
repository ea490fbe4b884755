#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Cuts a byte stream into lines at each line feed. Bytes already searched
/// are not searched again, so a long line arriving in small pieces costs
/// linear time. Lines are UTF-8 with invalid sequences repaired.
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
