/*
 * Decides which character each slot of a font ROM holds and whether the request can be built. The
 * chosen set leads either to a fixed table or code range, or to the decoded custom text, and
 * characterCodes turns it into one entry per slot. firstCode gives the offset that links a
 * character code to its slot, so the two must change together. issues checks the settings that
 * readJson has filled in without range checks, and Issue::message words each finding.
 */
#include "generators/FontROMRequest.hpp"

#include "support/QuotedName.hpp"
#include "support/TextLines.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <set>

namespace quarnel {
namespace {

// Code page 437 from its control-picture glyphs (1 to 31), ASCII, the
// house at 127 and the upper half; position 0 holds nothing.
const std::vector<std::optional<char32_t>>& codePage437() {
  // Built once, on the first call, and shared from then on. The parts add up to 256 entries (1
  // empty, 31 glyphs, 95 ASCII, the house, 128 upper), so an entry's index is its code: "A" lands
  // at 32 + (65 - 32) = 65. Adding or dropping an entry would shift every later code.
  static const auto table = [] {
    std::vector<std::optional<char32_t>> codes{std::nullopt};
    for (char32_t c : std::u32string_view(U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")) codes.emplace_back(c);
    for (char32_t c = 32; c <= 126; ++c) codes.emplace_back(c);
    codes.emplace_back(U'\u2302');
    static constexpr char32_t upper[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
        0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    };
    for (char32_t c : upper) codes.emplace_back(c);
    return codes;
  }();
  return table;
}

std::vector<std::optional<char32_t>> range(char32_t first, char32_t last) {
  std::vector<std::optional<char32_t>> codes;
  // Both ends are included, so 32 to 126 gives 95 slots.
  for (char32_t c = first; c <= last; ++c) codes.emplace_back(c);
  return codes;
}

}  // namespace

std::string FontROMRequest::Issue::message() const {
  return std::visit(
      [](const auto& issue) -> std::string {
        using T = std::decay_t<decltype(issue)>;
        // The final else words NoCharacters, so a new kind of issue needs its own branch or it
        // would get that sentence.
        if constexpr (std::is_same_v<T, RepeatedCharacter>)
          return "The character " + quotedName(issue.character) + " is in the list more than once.";
        else if constexpr (std::is_same_v<T, TooManyCharacters>)
          return "A font ROM holds at most 256 characters, not " + std::to_string(issue.count) + ".";
        else if constexpr (std::is_same_v<T, NoSource>)
          return "Choose a font file.";
        else if constexpr (std::is_same_v<T, CustomTooLong>)
          return "The characters are " + std::to_string(issue.bytes) + " bytes long; a font ROM's take at most " +
                 std::to_string(customBytes) + " bytes.";
        else
          return "Enter the characters the ROM should hold.";
      },
      value);
}

std::optional<FontROMRequest::Characters> FontROMRequest::charactersNamed(std::string_view text) {
  // The argument only selects the jsonNames overload by its type; its value is not used. Names
  // must match exactly, including case.
  for (const auto& [value, name] : jsonNames(Characters{}))
    if (name == text) return value;
  return std::nullopt;
}

std::vector<std::optional<char32_t>> FontROMRequest::characterCodes() const {
  switch (characters) {
    case Characters::ascii: return range(32, 126);
    case Characters::latin1: {
      auto codes = range(32, 255);
      // The control codes 127 to 159 are emptied rather than removed, so later characters keep
      // their place: code 160 stays in slot 160 - 32 = 128.
      for (char32_t c = 127; c <= 159; ++c) codes[c - 32] = std::nullopt;
      return codes;
    }
    case Characters::cp437: return codePage437();
    case Characters::custom: break;
  }
  std::vector<std::optional<char32_t>> codes;
  // Slots follow the order of the text. Repeats and excess characters are kept here, as issues is
  // what reports them; an absent text gives no slots.
  for (char32_t c : Utf8::decode(custom.value_or(""))) codes.emplace_back(c);
  return codes;
}

std::int64_t FontROMRequest::firstCode() const {
  // The slot is the code minus this value, so "A" is in slot 33 of the ASCII set. In the code page
  // the slot is the code itself, and in a custom set it is the position in the text.
  return characters == Characters::ascii || characters == Characters::latin1 ? 32 : 0;
}

std::vector<FontROMRequest::Issue> FontROMRequest::issues() const {
  std::vector<Issue> found;
  // A source of nothing but blanks counts as missing.
  if (trimmedOfBlanks(source).empty()) found.push_back({Issue::NoSource{}});
  // The byte limit applies to every set because the text is stored whichever one is chosen.
  // Returning here also keeps an overlong text from being decoded: 1,024 bytes pass, 1,025 stop.
  if (const auto bytes = std::int64_t(custom.value_or("").size()); bytes > customBytes) {
    found.push_back({Issue::CustomTooLong{bytes}});
    return found;
  }
  if (characters != Characters::custom) return found;
  const auto scalars = Utf8::decode(custom.value_or(""));
  if (scalars.empty()) {
    found.push_back({Issue::NoCharacters{}});
    return found;
  }
  // insert reports false for a character already seen. Only the first repeat is reported, however
  // many there are.
  std::set<char32_t> seen;
  for (char32_t c : scalars)
    if (!seen.insert(c).second) {
      found.push_back({Issue::RepeatedCharacter{Utf8::encode(std::u32string(1, c))}});
      break;
    }
  // The byte limit doesn't cover this: 300 ASCII characters take just 300 bytes yet exceed 256
  // slots. Repeats count towards the total.
  if (scalars.size() > 256) found.push_back({Issue::TooManyCharacters{std::int64_t(scalars.size())}});
  return found;
}

void readJson(JsonIn& in, FontROMRequest& request) {
  in.required("name", request.name);
  in.required("source", request.source);
  in.required("characters", request.characters);
  in.optional("custom", request.custom);
  // Left absent when the key is missing, and readLatency then gives 1 clock. Filling in a default
  // of true would change the latency of an existing ROM.
  in.optional("rowRegister", request.rowRegister);
}

void writeJson(JsonOut& out, const FontROMRequest& request) {
  out.put("name", request.name);
  out.put("source", request.source);
  out.put("characters", request.characters);
  out.put("custom", request.custom);
  out.put("rowRegister", request.rowRegister);
}

}  // namespace quarnel
