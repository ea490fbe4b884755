#pragma once
// Comparison of names as a file manager orders them.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// The localized standard order: letters compared without regard to case
/// or diacritics first, runs of digits by their numeric value. Returns
/// <0, 0 or >0. Uses the user's locale.
int naturalCompare(std::string_view a, std::string_view b);

/// Whether every character of `text` is ASCII.
bool isASCII(std::string_view text);

/// Whether naturalCompare orders `text` without ICU's collator: it is
/// ASCII and the user's locale orders ASCII as ICU's root order does.
bool comparesWithoutCollator(std::string_view text);

/// naturalCompare's answer without ICU's collator, where both texts are
/// ASCII and the user's locale orders ASCII as ICU's root order does;
/// none otherwise.
std::optional<int> asciiNaturalCompare(std::string_view a, std::string_view b);

/// The collator's own answer, which naturalCompare gives in every case.
int collatorCompare(std::string_view a, std::string_view b);

/// A byte string whose plain comparison orders texts as naturalCompare
/// does; cheaper when many texts are sorted.
std::string naturalSortKey(std::string_view text);

/// Whether `a` sorts before `b` under naturalCompare.
inline bool naturalLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

/// The numeric order without locale, for version texts: characters
/// compared one by one, runs of digits by their value (1.9 before 1.10).
/// Returns <0, 0 or >0.
int numericCompare(std::string_view a, std::string_view b);

/// ASCII letters upper- or lower-cased; every other byte unchanged. For
/// the keywords and names of tool files, which are ASCII by definition.
std::string asciiUpper(std::string_view text);
std::string asciiLower(std::string_view text);

/// Whether two texts are equal when ASCII letter case is ignored.
bool equalIgnoringASCIICase(std::string_view a, std::string_view b);

}  // namespace quarnel
