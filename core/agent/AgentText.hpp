#pragma once
// Text rules shared by the policy, the titles and the log reader.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Without the tab and Unicode space separators at both ends; line breaks stay.
std::string trimmedOfBlanks(std::string_view text);
/// Lower-cased by Unicode's rules, whatever the locale.
std::string lowerCased(std::string_view text);
/// Without white space and line breaks at both ends.
std::string trimmedOfSpace(std::string_view text);
/// The non-empty pieces between line breaks (LF, CR, CR LF, VT, FF, NEL,
/// LINE SEPARATOR, PARAGRAPH SEPARATOR).
std::vector<std::string_view> nonEmptyLines(std::string_view text);

}  // namespace quarnel
