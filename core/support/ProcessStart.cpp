#include "support/ProcessStart.hpp"

#include "support/Files.hpp"

#include <charconv>
#include <string>
#include <string_view>

namespace quarnel {

std::optional<std::uint64_t> processStartTime(pid_t process) {
  // Not a file stream: one whose process ends between the open and the
  // read throws from the read (ESRCH) where this is simply gone.
  const auto text = readFile("/proc/" + std::to_string(process) + "/stat");
  if (!text) return std::nullopt;
  // The name in parentheses may hold anything: the fields follow its last ')'.
  const auto close = text->rfind(')');
  if (close == std::string::npos || close + 2 > text->size()) return std::nullopt;
  std::string_view rest = std::string_view(*text).substr(close + 2);
  // After the name: the state is field 3, the start time field 22.
  for (int field = 3; field < 22; ++field) {
    const auto space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space + 1);
  }
  std::uint64_t start = 0;
  if (std::from_chars(rest.data(), rest.data() + rest.size(), start).ec != std::errc{}) return std::nullopt;
  return start;
}

}  // namespace quarnel
