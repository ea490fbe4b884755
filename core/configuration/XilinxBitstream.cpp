/*
 * Walks the tagged fields of a ".bit" header until the data field ends the walk, and hands back
 * the texts with a copy of the data. `read` tries `parse` first and takes the bytes as a raw file
 * only when that finds no header; a header cut short is an error with no fallback. `partMatches`
 * then compares the part text with a project's device, both brought to one spelling.
 */
#include "configuration/XilinxBitstream.hpp"

#include "support/Failure.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace quarnel {
namespace {

// Lower case, without a leading "xc" and any "-speed" suffix.
std::string normalisedPart(const std::string& text) {
  // "XC7A35TCSG324-1" becomes "7a35tcsg324".
  auto part = asciiLower(text);
  if (part.starts_with("xc")) part.erase(0, 2);
  if (const auto dash = part.find('-'); dash != std::string::npos) part.erase(dash);
  return part;
}

// The text ends at the first zero byte, or at the field's end when it has none.
std::string fieldText(std::span<const std::uint8_t> bytes) {
  const auto end = std::ranges::find(bytes, std::uint8_t(0));
  return Utf8::repaired(std::string(bytes.begin(), end));
}

}  // namespace

std::string XilinxBitstream::Failure::reason() const {
  return std::visit(Overloaded{
                        [](const NotABitstream&) { return std::string("no .bit header and no sync word"); },
                        [](const Truncated&) { return std::string("its header is cut short"); },
                    },
                    value);
}

std::expected<std::optional<XilinxBitstream>, XilinxBitstream::Failure> XilinxBitstream::parse(
    std::span<const std::uint8_t> bytes) {
  const auto truncated = std::unexpected(Failure{Failure::Truncated{}});
  // The size test comes first because the others index up to byte 12. Bytes 2 to 10 are not
  // compared.
  if (bytes.size() < 13 || bytes[0] != 0x00 || bytes[1] != 0x09 || bytes[11] != 0x00 || bytes[12] != 0x01)
    return std::nullopt;
  std::map<std::uint8_t, std::string> texts;
  std::size_t at = 13;
  while (at < bytes.size()) {
    const std::uint8_t key = bytes[at];
    if (key >= 'a' && key <= 'd') {
      if (bytes.size() - at < 3) return truncated;
      // Lengths are stored high byte first: 0x01 0x02 gives 258.
      const std::size_t length = std::size_t(bytes[at + 1]) << 8 | bytes[at + 2];
      // Comparing with what is left, not adding to `at`, keeps a huge length from wrapping around.
      if (bytes.size() - at - 3 < length) return truncated;
      texts[key] = fieldText(bytes.subspan(at + 3, length));
      at += 3 + length;
    } else if (key == 'e') {
      if (bytes.size() - at < 5) return truncated;
      // Widening before the shift matters: a byte of 0x80 or more shifted by 24 would overflow an
      // int.
      const std::size_t length = std::size_t(bytes[at + 1]) << 24 | std::size_t(bytes[at + 2]) << 16 |
                                 std::size_t(bytes[at + 3]) << 8 | bytes[at + 4];
      if (bytes.size() - at - 5 < length) return truncated;
      // A field that never came stays absent, while an empty one gives an empty string.
      const auto text = [&](std::uint8_t k) -> std::optional<std::string> {
        const auto found = texts.find(k);
        return found == texts.end() ? std::nullopt : std::optional(found->second);
      };
      const auto data = bytes.subspan(at + 5, length);
      return XilinxBitstream{text('a'), text('b'), text('c'), text('d'), Bytes(data.begin(), data.end())};
    } else {
      return std::nullopt;
    }
  }
  // The bytes ended on a field boundary without field e.
  return truncated;
}

std::expected<XilinxBitstream, XilinxBitstream::Failure> XilinxBitstream::read(std::span<const std::uint8_t> bytes) {
  auto parsed = parse(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  if (*parsed) return std::move(**parsed);
  if (std::ranges::search(bytes, syncWord).empty()) return std::unexpected(Failure{Failure::NotABitstream{}});
  XilinxBitstream raw;
  raw.payload.assign(bytes.begin(), bytes.end());
  return raw;
}

bool XilinxBitstream::partMatches(const std::string& device, const std::optional<std::string>& package) const {
  if (!part) return true;
  const auto p = normalisedPart(*part);
  const auto d = normalisedPart(device);
  // With a package known the match is exact: "7a35t" + "csg324" must equal the whole part.
  if (package && !package->empty()) return p == d + asciiLower(*package);
  if (!p.starts_with(d)) return false;
  if (p.size() == d.size()) return true;
  // Without one, the next character must not continue the device name: "7a35ticsg324" is refused
  // for "7a35t", "7a35tcsg324" accepted.
  const unsigned char next = static_cast<unsigned char>(p[d.size()]);
  return !std::isdigit(next) && next != 'i';
}

}  // namespace quarnel
