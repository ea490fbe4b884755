/*
 * Renders file errors as sentences and failure cases as a name with its payload in parentheses.
 */
#include "support/Failure.hpp"

#include "support/QuotedName.hpp"

#include <fmt/format.h>

namespace quarnel {

std::string FileError::message() const {
  std::string reason = code.message();
  // Without a path there is nothing to quote, so the reason stands alone.
  if (path.empty()) return reason + ".";
  return fmt::format("\u201c{}\u201d: {}.", shownPath(path), reason);
}

std::string quotedPayload(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Backslashes are escaped too, or one at the end would seem to escape the closing quote.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string caseText(std::string_view name) { return std::string(name); }

std::string caseText(std::string_view name, std::int64_t payload) {
  return fmt::format("{}({})", name, payload);
}

std::string caseText(std::string_view name, std::string_view payload) {
  return fmt::format("{}({})", name, quotedPayload(payload));
}

}  // namespace quarnel
