/*
 * Picks pin, port, chip and cell names out of tool messages by named regex groups, and ranks
 * over-used resources. The patterns are function-local statics, compiled on first use and kept for
 * later calls. A message that doesn't match gives nothing or an empty list, not an error. The two
 * port functions share the list pattern and its splitter, and the plural one falls back on the
 * singular one.
 */
#include "flow/InstrumentedBuild.hpp"

#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <array>

namespace quarnel {

namespace {

// Gives nothing when the pattern isn't found, and also when the group took no part in the match.
// The result is a copy, so it may outlive the message.
std::optional<std::string> capture(const Regex& pattern, std::string_view message, std::string_view group) {
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  const auto text = match->group(group);
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

std::optional<std::string> InstrumentedBuild::explainFailure(std::string_view message) {
  // Tried in order, and the first to capture a pin decides. The last one drops an optional prefix:
  // "illegal location assignment PIN_A5" gives A5.
  static const std::array patterns{
      Regex(R"(pin named '(?<pin>[^']+)')"),
      Regex(R"(^Pin (?<pin>\S+) not found)"),
      Regex(R"(constrained to pin '(?<pin>[^']+)', which does not exist)"),
      Regex(R"(^Unknown location '(?<pin>[^']+)')"),
      Regex(R"('(?<pin>[^']+)' is not a valid site or package pin name)"),
      Regex(R"(illegal location assignment (?:PIN_)?(?<pin>\S+))"),
  };
  for (const auto& pattern : patterns)
    if (auto pin = capture(pattern, message, "pin")) return pin;
  return std::nullopt;
}

std::optional<InstrumentedBuild::ChipIDs> InstrumentedBuild::chipIDs(std::string_view message) {
  static const Regex pattern(
      R"(bitstream has (?<bitstream>0x[0-9a-fA-F]+|[0-9a-zA-Z][0-9a-zA-Z-]*) hardware requires (?<hardware>0x[0-9a-fA-F]+))");
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  // Neither group is optional in the pattern, so a match fills both and they need no check.
  // "bitstream has ab-12 hardware requires 0x1F" gives ab-12 and 0x1F.
  return ChipIDs{std::string(*match->group("bitstream")), std::string(*match->group("hardware"))};
}

std::optional<std::string> InstrumentedBuild::quartusPinName(std::string_view message) {
  // Only the word before the underscore ignores case. The name must be capital letters followed by
  // digits, as AB12 in "pin location PIN_AB12".
  static const Regex pattern(R"(pin location (?i:pin)_(?<pin>[A-Z]+[0-9]+))");
  return capture(pattern, message, "pin");
}

namespace {
// "a, b[1:0], c" as its names.
std::vector<std::string> listedNames(std::string_view rest) {
  std::vector<std::string> names;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    // Without a comma, substr takes all that is left. Blank pieces are dropped, so "a, , b," gives
    // a and b.
    if (const auto piece = trimmedBlanks(rest.substr(0, comma)); !piece.empty()) names.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}
const Regex& portListPattern() {
  // The list runs up to the first full stop; a list with none after it doesn't match.
  static const Regex list(R"((?:Problem ports|Ports without a pin location): (?<ports>[^.]+)\.)");
  return list;
}
}  // namespace

std::vector<std::string> InstrumentedBuild::unconstrainedPortNames(std::string_view message) {
  // The list has to be tried first, because unconstrainedPortName keeps only the first name of
  // one.
  if (const auto ports = capture(portListPattern(), message, "ports")) return listedNames(*ports);
  const auto one = unconstrainedPortName(message);
  return one ? std::vector{*one} : std::vector<std::string>{};
}

std::optional<std::string> InstrumentedBuild::unconstrainedPortName(std::string_view message) {
  static const Regex pad(R"(unconstrained IO not supported \(pad (?<port>[^)]+)\))");
  static const Regex net(R"(Unconstrained IO:\s*(?<net>\S+))");
  static const Regex quoted(R"(IO '(?<port>[^']+)' is unconstrained in )");
  if (auto port = capture(pad, message, "port")) return port;
  if (auto port = capture(quoted, message, "port")) return port;
  if (auto ports = capture(portListPattern(), message, "ports")) {
    auto names = listedNames(*ports);
    return names.empty() ? std::nullopt : std::optional(std::move(names.front()));
  }
  auto name = capture(net, message, "net");
  if (!name) return std::nullopt;
  // The net name may carry a buffer's ending, which is cut to get back to the port: led_OBUF and
  // led_OBUF_O both give led. At most one ending is cut, and a name with none stays whole.
  for (std::string_view ending : {"_OBUF_O", "_IBUF_I", "_IOBUF_I", "_OBUF", "_IBUF"})
    if (name->ends_with(ending)) {
      name->erase(name->size() - ending.size());
      break;
    }
  return name;
}

std::optional<InstrumentedBuild::MissingPort> InstrumentedBuild::missingPort(std::string_view message) {
  static const Regex pattern(
      R"(Module `(?<module>[^']*)' referenced in module `[^']*' in cell `(?<cell>[^']*)' does not have a port named '(?<port>[^']*)')");
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  return MissingPort{std::string(*match->group("module")), std::string(*match->group("cell")),
                     std::string(*match->group("port"))};
}

std::vector<BuildReport::Resource> InstrumentedBuild::overusedResources(
    const std::vector<BuildReport::Resource>& resources) {
  std::vector<BuildReport::Resource> over;
  // A resource used exactly to its capacity isn't over-used and is left out.
  std::ranges::copy_if(resources, std::back_inserter(over),
                       [](const BuildReport::Resource& r) { return r.used > r.available; });
  const auto ratio = [](const BuildReport::Resource& r) {
    // Avoids dividing by zero. 12 used of 10 has the ratio 1.2, while 3 used of 0 gets 0 and sorts
    // behind it.
    return r.available > 0 ? double(r.used) / double(r.available) : 0.0;
  };
  // The sort is stable, so resources with equal ratios keep the order they came in.
  std::ranges::stable_sort(over, [&](const auto& a, const auto& b) { return ratio(a) > ratio(b); });
  return over;
}

}  // namespace quarnel
