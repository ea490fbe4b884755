#pragma once
// Lists of names joined as the user's language joins them.

#include <string>
#include <vector>

namespace quarnel {

/// The items as alternatives in the user's language (in English "A",
/// "A or B", "A, B, or C"); empty for no items.
std::string alternativesText(const std::vector<std::string>& items);

/// The items joined as the user's language joins a list (in English "A",
/// "A and B", "A, B, and C"); empty for no items.
std::string conjunctionText(const std::vector<std::string>& items);

}  // namespace quarnel
