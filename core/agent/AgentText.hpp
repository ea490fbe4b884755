#pragma once
// Text rules of the agent panel's search.

#include <string>
#include <string_view>

namespace quarnel {

/// Lower-cased by Unicode's rules, whatever the locale.
std::string lowerCased(std::string_view text);

}  // namespace quarnel
