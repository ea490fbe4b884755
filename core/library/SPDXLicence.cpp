/*
 * Sorts a licence identifier into a kind by looking it up in a fixed table. kindOf() trims the
 * text, lowers a copy for the lookup and returns the trimmed spelling, with unknown for an id the
 * table lacks. Whole ids alone match, so "MIT OR Apache-2.0" is unknown.
 */
#include "library/SPDXLicence.hpp"

#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <map>
#include <vector>

namespace quarnel {
namespace {

// Line breaks are not in this set, so trimmed() stops at them.
bool isSpaceCharacter(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

const std::map<std::string, SPDXLicence::Kind, std::less<>>& table() {
  using K = SPDXLicence::Kind;
  // Built once, on the first call; the keys are lowered as kindOf() lowers its id, and both must
  // stay alike.
  static const auto lowered = [] {
    const std::pair<K, std::vector<std::string_view>> rows[] = {
        {K::publicDomain, {"CC0-1.0", "Unlicense", "0BSD"}},
        {K::permissive,
         {"MIT", "MIT-0", "ISC", "BSD-2-Clause", "BSD-3-Clause", "Apache-2.0", "Zlib", "Solderpad-0.51", "SHL-0.5",
          "SHL-0.51", "SHL-2.0", "SHL-2.1", "CERN-OHL-P-2.0"}},
        {K::weakCopyleft,
         {"LGPL-2.1-only", "LGPL-2.1-or-later", "LGPL-3.0-only", "LGPL-3.0-or-later", "CERN-OHL-W-2.0", "MPL-2.0",
          "EPL-2.0"}},
        {K::strongCopyleft,
         {"GPL-2.0-only", "GPL-2.0-or-later", "GPL-3.0-only", "GPL-3.0-or-later", "CERN-OHL-S-2.0", "AGPL-3.0-only",
          "AGPL-3.0-or-later", "CERN-OHL-1.2"}},
    };
    std::map<std::string, K, std::less<>> map;
    for (const auto& [kind, ids] : rows)
      for (auto id : ids) map.emplace(asciiLower(id), kind);
    return map;
  }();
  return lowered;
}

}  // namespace

std::string_view SPDXLicence::trimmed(std::string_view text) {
  // Decoding scalar by scalar from each end keeps the bytes in between.
  while (!text.empty()) {
    const auto scalars = Utf8::decode(text.substr(0, Utf8::sequenceLength(text, 0)));
    if (scalars.size() != 1 || !isSpaceCharacter(scalars[0])) break;
    text.remove_prefix(Utf8::sequenceLength(text, 0));
  }
  while (!text.empty()) {
    // Steps back over continuation bytes to the start of the last character: U+00A0 is C2 A0, so
    // A0 is passed, start lands on C2 and both bytes go.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto scalars = Utf8::decode(text.substr(start));
    if (scalars.size() != 1 || !isSpaceCharacter(scalars[0])) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

SPDXLicence SPDXLicence::kindOf(std::string_view licence) {
  const std::string id(trimmed(licence));
  const auto it = table().find(asciiLower(id));
  return {id, it == table().end() ? Kind::unknown : it->second};
}

}  // namespace quarnel
