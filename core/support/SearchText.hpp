#pragma once
// Text matching as a search field does it: without regard to case,
// diacritics or character width, the same in every locale.

#include <string>
#include <string_view>

namespace quarnel {

/// The text with case, diacritics and width folded away (an accented
/// letter becomes its base letter, a full-width one its ordinary form),
/// lower-cased.
std::string foldedForSearch(std::string_view text);

/// Whether `text` contains `part` once both are folded.
bool containsFolded(std::string_view text, std::string_view part);

/// The text upper-cased (full Unicode upper-casing) with everything but
/// letters and numbers dropped: "LFE5U-85F" gives "LFE5U85F". A key by
/// which names written with other separators compare equal.
std::string upperLettersAndNumbers(std::string_view text);

/// How many characters of the text carry the Unicode numeric property
/// (not only ASCII digits), and how many characters it has in all.
struct NumericCount {
  std::size_t numeric = 0;
  std::size_t characters = 0;
};
NumericCount numericCharacters(std::string_view text);

}  // namespace quarnel
