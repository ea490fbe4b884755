/*
 * Turns recorded pin levels into VCD text: a header that states the scan rate and its limits, one
 * variable per name, then the levels as they change over time. Position ties it together: the
 * name, the identifier code and the level at one index belong to the same signal, so names and
 * levels must come in the same order.
 */
#include "support/PinCaptureVCD.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quarnel {

std::string PinCaptureVCD::identifierCode(std::int64_t index) {
  std::string code;
  for (;;) {
    code += static_cast<char>(33 + index % 94);
    if (index < 94) return code;
    // The minus one makes the two-character codes start at "!!": index 188 gives "!" (188 mod 94 =
    // 0), then 188 / 94 - 1 = 1 gives the double quote.
    index = index / 94 - 1;
  }
}

std::string PinCaptureVCD::referenceName(std::string_view name) {
  std::string compact;
  for (const char c : name)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') compact += c;
  const auto bracket = compact.find('[');
  if (bracket == std::string::npos || compact.back() != ']') return compact;
  return compact.substr(0, bracket) + " " + compact.substr(bracket);
}

std::int64_t PinCaptureVCD::scanRate(std::int64_t scans, double duration) {
  if (scans < 2 || !(duration > 0)) return 0;
  // n scans span n - 1 gaps: 101 scans in 2 s are 50 per second.
  return std::llround(double(scans - 1) / duration);
}

std::string PinCaptureVCD::write(const std::vector<std::string>& names, const std::vector<Change>& changes,
                                 std::int64_t scans, double duration, Date date,
                                 const std::optional<std::string>& source) {
  const auto rate = scanRate(scans, duration);
  std::string out;
  out += "$date " + iso8601(date) + " $end\n";
  out += "$version Quarnel pin capture (JTAG boundary scan, SAMPLE) $end\n";
  out += fmt::format(
      "$comment {} scans in {:.1f} s, about {} scans per second{}. A pin-state monitor, not a logic analyzer: each "
      "scan reads all pins at one moment, unrelated to the design's clock; signals faster than about {} Hz alias. "
      "$end\n",
      scans, duration, rate, source ? " from " + *source : "", rate / 2);
  out += "$timescale 1us $end\n";
  out += fmt::format("$scope module pins_{}Hz $end\n", rate);
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    codes.push_back(identifierCode(std::int64_t(i)));
    out += "$var wire 1 " + codes.back() + " " + referenceName(names[i]) + " $end\n";
  }
  out += "$upscope $end\n$enddefinitions $end\n";
  if (changes.empty()) return out;
  std::uint64_t last = 0;
  const std::vector<bool>* previous = nullptr;
  for (const auto& change : changes) {
    const auto t = std::uint64_t(std::llround(change.time * 1e6));
    // Changes that round to the same microsecond share one time line.
    if (!previous || t != last) out += "#" + std::to_string(t) + "\n";
    last = t;
    if (!previous) out += "$dumpvars\n";
    // The first change writes its level for every named signal, later ones just the levels that
    // differ from the change before.
    for (std::size_t i = 0; i < codes.size() && i < change.levels.size(); ++i)
      if (!previous || i >= previous->size() || (*previous)[i] != change.levels[i])
        out += (change.levels[i] ? "1" : "0") + codes[i] + "\n";
    if (!previous) out += "$end\n";
    previous = &change.levels;
  }
  // A closing time keeps the stretch after the last change in the trace, unless that change
  // already falls at the end.
  const auto end = std::uint64_t(std::llround(duration * 1e6));
  if (end > last) out += "#" + std::to_string(end) + "\n";
  return out;
}

}  // namespace quarnel
