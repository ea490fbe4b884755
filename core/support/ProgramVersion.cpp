/*
 * Finds the first major.minor.patch number inside a free text, and writes such a number back as
 * text. The scan goes from one digit run to the next, left to right, until three runs joined by
 * full stops turn up.
 */
#include "support/ProgramVersion.hpp"

#include <fmt/format.h>

#include <charconv>

namespace quarnel {

std::optional<ProgramVersion> ProgramVersion::parse(std::string_view text) {
  const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (!isDigit(start) || (start > 0 && isDigit(start - 1))) continue;
    // Three runs of digits joined by single full stops, found first ...
    std::string_view runs[3];
    std::size_t at = start;
    int found = 0;
    for (; found < 3; ++found) {
      if (found > 0) {
        // A full stop counts only with a digit right after it, so "1.2." ends at two runs.
        if (at >= text.size() || text[at] != '.' || !isDigit(at + 1)) break;
        ++at;
      }
      const std::size_t first = at;
      while (isDigit(at)) ++at;
      runs[found] = text.substr(first, at - first);
    }
    // In "1.2 build 10.4.7" the starts at 1 and 2 find too few runs, so the scan goes on and
    // answers 10.4.7.
    if (found < 3) continue;
    // ... then read: the leftmost match decides, a number beyond 64 bits
    // gives nothing.
    std::int64_t numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
      const auto [end, error] = std::from_chars(runs[i].data(), runs[i].data() + runs[i].size(), numbers[i]);
      if (error != std::errc{} || end != runs[i].data() + runs[i].size()) return std::nullopt;
    }
    return ProgramVersion{numbers[0], numbers[1], numbers[2]};
  }
  return std::nullopt;
}

std::string ProgramVersion::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace quarnel
