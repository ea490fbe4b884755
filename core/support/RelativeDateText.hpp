#pragma once
// A moment told relative to another, in words.

#include "support/Date.hpp"

#include <string>

namespace quarnel {

/// How long ago or ahead `date` is from `now`, in words in the user's
/// locale, naming the day where the language has a name for it: "3 hours
/// ago", "yesterday", "in 2 minutes".
std::string relativeDateText(Date date, Date now);

}  // namespace quarnel
