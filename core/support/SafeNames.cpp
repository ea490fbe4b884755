/*
 * Checks ids with a pattern that must match the whole text, and versions character by character,
 * both against fixed ASCII sets.
 */
#include "support/SafeNames.hpp"

#include "support/Regex.hpp"

#include <algorithm>

namespace quarnel {

namespace {
bool isASCIIAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

bool isSafeIdentifier(std::string_view id) {
  static const Regex rule("[a-z0-9]+([._-][a-z0-9]+)*");
  return rule.matchWhole(id).has_value();
}

bool isSafeVersionString(std::string_view version) {
  // The empty test must come first, since front() of an empty view is undefined.
  if (version.empty() || version.size() > 64 || version.front() == '.') return false;
  if (version.find("..") != std::string_view::npos) return false;
  return std::ranges::all_of(version, [](char c) {
    return isASCIIAlphanumeric(c) || c == '.' || c == '-' || c == '+' || c == '_';
  });
}

}  // namespace quarnel
