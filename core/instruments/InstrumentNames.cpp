/*
 * Decides which names may be spliced into generated Verilog and script lines. A path is cut at its
 * dots, each segment at its first bracket, and the part before that must pass the same identifier
 * test that module names do.
 */
#include "instruments/InstrumentNames.hpp"

#include "design/VerilogLexer.hpp"

#include <fmt/format.h>

namespace quarnel::InstrumentNames {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifier(std::string_view name) {
  if (name.empty() || !isLetter(name.front())) return false;
  for (const char c : name)
    if (!isLetter(c) && !isDigit(c) && c != '$') return false;
  // Only ASCII characters get this far, so widening them one by one gives correct UTF-16 for the
  // lexer, which rules out keywords.
  const std::u16string wide(name.begin(), name.end());
  return VerilogLexer::classifyWord(wide) == TokenKind::identifier;
}

// One segment: an identifier and any number of "[digits]".
bool isSegment(std::string_view segment) {
  const auto bracket = segment.find('[');
  if (!isIdentifier(segment.substr(0, bracket))) return false;
  std::string_view rest = bracket == std::string_view::npos ? std::string_view() : segment.substr(bracket);
  while (!rest.empty()) {
    if (rest.front() != '[') return false;
    const auto close = rest.find(']');
    // A bracket that closes at position 1 is the empty index "[]", which is refused like an
    // unclosed one.
    if (close == std::string_view::npos || close == 1) return false;
    for (const char c : rest.substr(1, close - 1))
      if (!isDigit(c)) return false;
    rest.remove_prefix(close + 1);
  }
  return true;
}

}  // namespace

bool isModuleName(std::string_view name) { return isIdentifier(name); }

bool isSignalPath(std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t start = 0;;) {
    const auto dot = path.find('.', start);
    if (!isSegment(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot, as in "a.", the next segment is empty and isSegment refuses it.
    start = dot + 1;
  }
}

std::optional<std::string> tooLong(const std::vector<std::pair<std::string, std::string_view>>& names) {
  // A name of exactly 1024 bytes still fits.
  for (const auto& [argument, name] : names)
    if (name.size() > longestName)
      return fmt::format("\"{}\" is {} bytes long; a signal's name may have at most {} bytes.", argument, name.size(),
                         longestName);
  return std::nullopt;
}

}  // namespace quarnel::InstrumentNames
