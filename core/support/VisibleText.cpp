/*
 * Finds and shows what a reader can't see in a text: invisible characters, names that mix scripts,
 * and names that look like a neighbour's. Escaping and the hidden check walk the text through
 * Utf8::scalarAt and share isHidden. The name checks use two ICU checkers, one for mixed scripts
 * and one for skeletons, and scriptsOf describes the names they pick out. When ICU fails, a name
 * is not reported, so an empty answer doesn't prove that nothing is there.
 */
#include "support/VisibleText.hpp"

#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace quarnel {

namespace {

// Checks only the scripts a text mixes; ICU's checkers may be shared by
// threads once set up.
const USpoofChecker* restrictionChecker() {
  // Set up once, on first use, and kept until the process ends. A failed set-up is kept too: the
  // pointer stays null and mixesScripts then answers false.
  static const USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* made = uspoof_open(&status);
    uspoof_setChecks(made, USPOOF_RESTRICTION_LEVEL, &status);
    // This level accepts a single script and the usual Latin mixtures with Chinese, Japanese or
    // Korean writing, but not Latin with Cyrillic or Greek.
    uspoof_setRestrictionLevel(made, USPOOF_HIGHLY_RESTRICTIVE);
    if (U_SUCCESS(status)) return const_cast<const USpoofChecker*>(made);
    uspoof_close(made);
    return static_cast<const USpoofChecker*>(nullptr);
  }();
  return checker;
}

bool isAscii(std::string_view name) {
  return std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only the skeleton is asked of it, which needs no checks.
const USpoofChecker* skeletonChecker() {
  static const USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* made = uspoof_open(&status);
    if (U_SUCCESS(status)) return const_cast<const USpoofChecker*>(made);
    uspoof_close(made);
    return static_cast<const USpoofChecker*>(nullptr);
  }();
  return checker;
}

bool mixesScripts(std::string_view name) {
  // ASCII letters are all Latin, so such a name can't mix scripts and needs no ICU call.
  if (isAscii(name)) return false;
  const auto* checker = restrictionChecker();
  if (!checker) return false;
  UErrorCode status = U_ZERO_ERROR;
  const auto result = uspoof_checkUTF8(checker, name.data(), static_cast<int32_t>(name.size()), nullptr, &status);
  return U_SUCCESS(status) && (result & USPOOF_RESTRICTION_LEVEL) != 0;
}

// The scripts of a name's characters, the most used first, and the
// characters of all but that one.
VisibleText::MixedName scriptsOf(std::string_view name) {
  struct Count {
    std::size_t count = 0;
    // Index in characters of the script's first one; it breaks ties between equally used scripts.
    std::size_t first = 0;
  };
  std::map<UScriptCode, Count> counts;
  std::vector<std::pair<char32_t, UScriptCode>> characters;
  for (std::size_t i = 0; i < name.size();) {
    char32_t scalar = 0;
    // An invalid byte has length 0 and leaves scalar at 0. The max steps over it, and U+0000
    // belongs to the common script, so it isn't counted.
    const std::size_t length = std::max<std::size_t>(Utf8::scalarAt(name, i, scalar), 1);
    i += length;
    UErrorCode status = U_ZERO_ERROR;
    const auto script = uscript_getScript(static_cast<UChar32>(scalar), &status);
    // Digits, punctuation and combining marks go with any script and say nothing about a mixture.
    if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
    auto& count = counts.try_emplace(script, Count{0, characters.size()}).first->second;
    ++count.count;
    characters.emplace_back(scalar, script);
  }
  std::vector<std::pair<UScriptCode, Count>> ranked(counts.begin(), counts.end());
  std::ranges::sort(ranked, [](const auto& a, const auto& b) {
    return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.first < b.second.first;
  });
  VisibleText::MixedName mixed{std::string(name), {}, {}};
  for (const auto& [script, count] : ranked) mixed.scripts.emplace_back(uscript_getName(script));
  // For "c", U+0430, "t" the scripts are Latin (2) and Cyrillic (1), and others holds just U+0430.
  // A repeated character is listed once.
  for (const auto& [character, script] : characters)
    if (!ranked.empty() && script != ranked.front().first && std::ranges::find(mixed.others, character) == mixed.others.end())
      mixed.others.push_back(character);
  return mixed;
}

}  // namespace

bool VisibleText::isHidden(char32_t character) {
  // Only the plain space counts as visible; other space separators, such as U+00A0, fall under the
  // cases below.
  if (character == U' ') return false;
  const auto c = static_cast<UChar32>(character);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED: return true;
    default: break;
  }
  // Variation selectors, the Hangul fillers and the like show nothing either.
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
}

std::string VisibleText::escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t scalar = 0;
    const std::size_t length = Utf8::scalarAt(text, i, scalar);
    if (length == 0) {
      shown += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    // Newlines and tabs are escaped as well, so the result is a single line. A backslash is
    // doubled only where it would read as the start of an escape: a literal "\x1b" in the text
    // comes out as "\\x1b", apart from a real escape character.
    if (scalar < 0x20 || scalar == 0x7f)
      shown += fmt::format("\\x{:02x}", static_cast<unsigned>(scalar));
    else if (isHidden(scalar))
      shown += scalar > 0xFFFF ? fmt::format("\\U{:08X}", static_cast<unsigned>(scalar))
                               : fmt::format("\\u{:04X}", static_cast<unsigned>(scalar));
    else if (scalar == '\\' && i + 1 < text.size() && std::string_view("xuU\\").find(text[i + 1]) != std::string_view::npos)
      shown += "\\\\";
    else
      shown.append(text.substr(i, length));
    i += length;
  }
  return shown;
}

bool VisibleText::holdsHidden(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t scalar = 0;
    const std::size_t length = Utf8::scalarAt(text, i, scalar);
    // Control characters are hidden by isHidden's rule, so a text with a newline or tab gives
    // true.
    if (length == 0 || isHidden(scalar)) return true;
    i += length;
  }
  return false;
}

std::vector<VisibleText::MixedName> VisibleText::mixedNames(std::string_view text) {
  std::vector<MixedName> names;
  std::size_t start = 0;
  while (start < text.size()) {
    // Splits at slashes and blanks, so each part of a path is judged alone and a Latin folder with
    // a Cyrillic file name is no mixture.
    const auto end = std::min(text.find_first_of("/ \t\r\n", start), text.size());
    const auto name = text.substr(start, end - start);
    start = end + 1;
    if (name.empty() || !mixesScripts(name) ||
        std::ranges::any_of(names, [&](const MixedName& known) { return known.name == name; }))
      continue;
    // A flagged name is kept only if at least two scripts can be named for it.
    if (auto mixed = scriptsOf(name); mixed.scripts.size() > 1) names.push_back(std::move(mixed));
  }
  return names;
}

std::string VisibleText::skeleton(std::string_view name) {
  const auto* checker = skeletonChecker();
  // Below this limit the buffer size of three times the name plus 16 still fits the int32_t that
  // ICU takes.
  if (!checker || name.size() > std::size_t(INT32_MAX / 4)) return {};
  const auto length = static_cast<int32_t>(name.size());
  std::string skeleton(name.size() * 3 + 16, '\0');
  for (int tries = 0; tries < 2; ++tries) {
    UErrorCode status = U_ZERO_ERROR;
    const auto needed = uspoof_getSkeletonUTF8(checker, 0, name.data(), length, skeleton.data(),
                                               static_cast<int32_t>(skeleton.size()), &status);
    // On overflow ICU reports the length it needs, and the second try uses exactly that. The
    // missing room for a terminator is only a warning, which U_FAILURE lets pass.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      skeleton.assign(std::size_t(needed), '\0');
      continue;
    }
    if (U_FAILURE(status)) return {};
    skeleton.resize(std::size_t(needed));
    return skeleton;
  }
  return {};
}

std::optional<VisibleText::MixedName> VisibleText::readsAsNeighbour(std::string_view name,
                                                                    const std::vector<std::string>& neighbours) {
  if (isAscii(name)) return std::nullopt;
  const auto own = skeleton(name);
  // An empty skeleton means failure; going on would match any neighbour whose skeleton failed too.
  if (own.empty()) return std::nullopt;
  const auto alike = std::ranges::find_if(neighbours, [&](const std::string& other) {
    return other != name && skeleton(other) == own;
  });
  if (alike == neighbours.end()) return std::nullopt;
  auto named = scriptsOf(name);
  // scriptsOf leaves out the main script's characters, so a wholly Cyrillic name would list none.
  // All characters beyond ASCII are gathered instead.
  named.others.clear();
  for (std::size_t i = 0; i < name.size();) {
    char32_t scalar = 0;
    i += std::max<std::size_t>(Utf8::scalarAt(name, i, scalar), 1);
    if (scalar >= 0x80 && std::ranges::find(named.others, scalar) == named.others.end()) named.others.push_back(scalar);
  }
  named.readsAs = *alike;
  return named;
}

}  // namespace quarnel
