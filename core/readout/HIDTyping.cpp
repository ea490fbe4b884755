/*
 * Builds key packets from running text and from combinations such as "ctrl+c"; sending them is
 * left to the caller. Text is looked up one grapheme cluster at a time, while a combination is
 * split at its plus signs into modifiers and a final key. Every press in a finished list has its
 * release, so the list should be sent whole.
 */
#include "readout/HIDTyping.hpp"

#include "readout/HIDKeyMap.hpp"
#include "support/Failure.hpp"
#include "support/Graphemes.hpp"
#include "support/Utf8.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace quarnel {

namespace {

constexpr std::uint8_t shiftUsage = std::uint8_t(HIDKeyMap::Modifier::leftShift);

void pressAndRelease(std::vector<HIDPacket>& packets, std::uint8_t usage) {
  packets.push_back(HIDPacket::key(usage, false));
  packets.push_back(HIDPacket::key(usage, true));
}

// Blanks (every space separator) and tabs at either end; line breaks stay.
bool isTrimmed(char32_t scalar) { return scalar == U'\t' || u_charType(UChar32(scalar)) == U_SPACE_SEPARATOR; }

// Works on scalars, not bytes, because blanks such as the no-break space take several bytes in
// UTF-8.
std::string trimmed(std::string_view part) {
  std::u32string scalars = Utf8::decode(part);
  while (!scalars.empty() && isTrimmed(scalars.front())) scalars.erase(scalars.begin());
  while (!scalars.empty() && isTrimmed(scalars.back())) scalars.pop_back();
  return Utf8::encode(scalars);
}

std::string lowerCased(std::string_view text) {
  std::u32string scalars = Utf8::decode(text);
  for (auto& scalar : scalars) scalar = char32_t(u_tolower(UChar32(scalar)));
  return Utf8::encode(scalars);
}

// Since modifiers are accepted too, "shift" alone is a valid combination that taps the Shift key.
std::optional<std::uint8_t> keyUsage(const std::string& name) {
  if (auto named = HIDKeyMap::namedKey(name)) return named;
  if (auto modifier = HIDKeyMap::modifierNamed(name)) return std::uint8_t(*modifier);
  // Only the usage is passed on, so "?" gives 56, the same as "/".
  if (graphemeCount(name) == 1)
    if (auto character = HIDKeyMap::characterUsage(name)) return character->usage;
  return std::nullopt;
}

}  // namespace

std::string HIDTyping::Failure::message() const { return messageOf(value); }

HIDTyping::Typed HIDTyping::packetsForText(std::string_view text) {
  Typed typed;
  const auto bounds = graphemeBounds(text);
  // Neighbouring bounds enclose one cluster. Adding to i instead of subtracting from the unsigned
  // size keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const auto character = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
    const auto key = HIDKeyMap::characterUsage(character);
    if (!key) {
      typed.skipped.emplace_back(character);
      continue;
    }
    // Shift is held for one character at a time, so "AB" takes eight packets.
    if (key->shift) typed.packets.push_back(HIDPacket::key(shiftUsage, false));
    pressAndRelease(typed.packets, key->usage);
    if (key->shift) typed.packets.push_back(HIDPacket::key(shiftUsage, true));
  }
  return typed;
}

std::expected<std::vector<HIDPacket>, HIDTyping::Failure> HIDTyping::parseCombination(std::string_view combination) {
  const std::string lower = lowerCased(combination);
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const auto plus = lower.find('+', start);
    auto part = trimmed(std::string_view(lower).substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    // Empty parts are dropped: "ctrl++c" reads as "ctrl+c", and "+" alone ends as Empty.
    if (!part.empty()) parts.push_back(std::move(part));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  if (parts.empty()) return std::unexpected(Failure{Failure::Empty{}});
  std::vector<std::uint8_t> modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = HIDKeyMap::modifierNamed(parts[i]);
    if (!modifier) return std::unexpected(Failure{Failure::UnknownKey{parts[i]}});
    modifiers.push_back(std::uint8_t(*modifier));
  }
  const auto key = keyUsage(parts.back());
  if (!key) return std::unexpected(Failure{Failure::UnknownKey{parts.back()}});
  // Reached only when every part is known. "ctrl+c" gives 224 down, 6 down, 6 up, 224 up.
  std::vector<HIDPacket> packets;
  for (const auto modifier : modifiers) packets.push_back(HIDPacket::key(modifier, false));
  pressAndRelease(packets, *key);
  for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
    packets.push_back(HIDPacket::key(*modifier, true));
  return packets;
}

}  // namespace quarnel
