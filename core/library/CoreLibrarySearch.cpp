/*
 * Finds cores by free text. The query and each core's text go through the same folding, the query
 * is cut into words, and a core is found when its family passes and each word occurs somewhere in
 * its text. The overload that takes a language makes the texts itself and hands them to the
 * overload that takes ready ones, which does the matching. Texts and cores are paired by index, so
 * a kept list of texts must follow the order of the cores.
 */
#include "library/CoreLibrary.hpp"

#include "support/SearchText.hpp"

#include <algorithm>

namespace quarnel {
namespace {

std::vector<std::string> searchWords(std::string_view query) {
  const auto folded = foldedForSearch(query);
  std::vector<std::string> words;
  std::string word;
  for (const char c : folded) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // The exchange empties the word for the next one, and the test before it lets a run of
      // blanks add no empty words.
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A tested result is enough by itself. A result marked as not tested, or none, falls through to
// the list of required families, and a core without that list does not pass, even if it would suit
// the family.
bool passesFamily(const CoreManifest& manifest, std::string_view family) {
  if (const auto* result = manifest.result(family); result && result->tested) return true;
  return manifest.requiresFamilies && std::ranges::find(*manifest.requiresFamilies, family) != manifest.requiresFamilies->end();
}

}  // namespace

std::string CoreLibrary::searchText(const LibraryCore& core, const std::optional<std::string>& language) {
  const auto& m = core.manifest;
  // A query word holds no blank, so the blanks between the parts keep a word from matching across
  // the end of one part and the start of the next.
  std::string text = m.id + ' ' + m.name + ' ' + m.description + ' ' + m.licence + ' ' + core.packID;
  for (const auto& keyword : m.keywords.value_or(std::vector<std::string>{})) text += ' ' + keyword;
  if (language && m.localized)
    if (const auto found = m.localized->find(*language); found != m.localized->end())
      text += ' ' + found->second.name + ' ' + found->second.description;
  // Folding never joins two texts into one word: the blanks stay blanks.
  return foldedForSearch(text);
}

std::vector<std::string> CoreLibrary::searchTexts(const std::vector<LibraryCore>& cores,
                                                 const std::optional<std::string>& language) {
  std::vector<std::string> texts;
  texts.reserve(cores.size());
  for (const auto& core : cores) texts.push_back(searchText(core, language));
  return texts;
}

std::vector<const LibraryCore*> CoreLibrary::search(std::string_view query, const std::optional<std::string>& family,
                                                    const std::optional<std::string>& language,
                                                    const std::vector<LibraryCore>& cores) {
  // A query without words takes each core whatever its text is, so empty texts spare the folding.
  // There must still be one per core, because the matching loop ends with the shorter of the two
  // lists.
  return search(query, family, cores, searchWords(query).empty() ? std::vector<std::string>(cores.size())
                                                                  : searchTexts(cores, language));
}

std::vector<const LibraryCore*> CoreLibrary::search(std::string_view query, const std::optional<std::string>& family,
                                                    const std::vector<LibraryCore>& cores,
                                                    const std::vector<std::string>& texts) {
  const auto words = searchWords(query);
  std::vector<const LibraryCore*> found;
  for (std::size_t index = 0; index < cores.size() && index < texts.size(); ++index) {
    const auto& core = cores[index];
    if (family && !passesFamily(core.manifest, *family)) continue;
    const auto& text = texts[index];
    // Words match as substrings, so "art" finds "uart", and their order in the query doesn't
    // matter. With no words all_of is true.
    if (std::ranges::all_of(words, [&](const std::string& word) { return text.find(word) != std::string::npos; }))
      found.push_back(&core);
  }
  return found;
}

}  // namespace quarnel
