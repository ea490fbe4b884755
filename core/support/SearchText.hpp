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

}  // namespace quarnel
