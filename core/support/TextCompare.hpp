#pragma once
// Comparison of names as a file manager orders them.

#include <string_view>

namespace quarnel {

/// The localized standard order: letters compared without regard to case
/// or diacritics first, runs of digits by their numeric value. Returns
/// <0, 0 or >0. Uses the user's locale.
int naturalCompare(std::string_view a, std::string_view b);

/// Whether `a` sorts before `b` under naturalCompare.
inline bool naturalLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

}  // namespace quarnel
