/*
 * Turns BSDL text into a checked BSDL value in three stages. statements() strips comments and cuts
 * the text at top-level semicolons, noting the line where a statement starts. readStatement() then
 * picks a reader by the first word, and the readers fill one shared Reading; a statement with an
 * unknown first word is passed over. Last, checked() compares the collected parts with each other,
 * which has to wait for the end because statements may come in any order. The first failure ends
 * the parse, with a line number when it comes from a statement and without one when it concerns
 * the whole file.
 */
#include "jtag/BSDLParser.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

namespace quarnel {
namespace {

using Failure = BSDLParser::Failure;

// The length of the line break at `i` (CR LF counts as one), or 0.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
  // `i` must be below text.size(), since the byte is read without a test. The result is the number
  // of bytes to skip, so the caller can count one line however long the break is.
  char c = text[i];
  if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  auto rest = text.substr(i);
  // These are the UTF-8 bytes of U+0085 and, below, of U+2028 and U+2029.
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// std::isalnum is undefined for negative values, so bytes above 0x7F must pass through unsigned
// char first.
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The result is a view into the caller's text, as in trimmedAll() and wordsOf(), so that text has
// to outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trimmedAll(std::string_view text) {
  while (!text.empty() && isWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && isWhite(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t findIgnoringCase(std::string_view text, std::string_view word, std::size_t from = 0) {
  if (word.size() > text.size()) return std::string_view::npos;
  // A `from` too close to the end for the word to fit skips the loop and gives npos, which lets
  // callers resume at `at + 1` without a test of their own.
  for (auto i = from; i + word.size() <= text.size(); ++i)
    if (equalIgnoringASCIICase(text.substr(i, word.size()), word)) return i;
  return std::string_view::npos;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && isWhite(text[i])) ++i;
    auto start = i;
    while (i < text.size() && !isWhite(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Where "port" followed by optional white space and "(" starts as a word:
// the position of that "(".
std::optional<std::size_t> portClause(std::string_view text) {
  for (auto at = findIgnoringCase(text, "port"); at != std::string_view::npos;
       at = findIgnoringCase(text, "port", at + 1)) {
    // Rejects a match inside a longer word: in "report (" the match is at 2 and the character
    // before it is "e". The right side needs no such test, because anything but white space before
    // the "(" fails below.
    if (at > 0 && isWordCharacter(text[at - 1])) continue;
    auto i = at + 4;
    while (i < text.size() && isWhite(text[i])) ++i;
    if (i < text.size() && text[i] == '(') return i;
  }
  return std::nullopt;
}

// The end of the first "is" that stands as a word of its own.
std::optional<std::size_t> afterIs(std::string_view text) {
  for (auto at = findIgnoringCase(text, "is"); at != std::string_view::npos;
       at = findIgnoringCase(text, "is", at + 1)) {
    // Both neighbours count, and "_" is a word character: the "is" in "THIS" or "is_x" is passed
    // over, while the one in "entity is 4" matches.
    bool before = at == 0 || !isWordCharacter(text[at - 1]);
    bool after = at + 2 >= text.size() || !isWordCharacter(text[at + 2]);
    if (before && after) return at + 2;
  }
  return std::nullopt;
}

// std::unexpected converts to std::expected with any value type, so functions with different
// results can share this helper.
std::unexpected<Failure> fail(std::string message, std::optional<std::int64_t> line) {
  return std::unexpected(Failure{std::move(message), line});
}

std::string quotedName(std::string_view text) { return "\xE2\x80\x9C" + std::string(text) + "\xE2\x80\x9D"; }

// The text between the first "(" and a final ")", when the entry has both.
std::optional<std::pair<std::string_view, std::string_view>> headAndInside(std::string_view entry) {
  auto open = entry.find('(');
  if (open == std::string_view::npos || entry.empty() || entry.back() != ')') return std::nullopt;
  // The last character is ")" and so can't be the "(" at `open`, which keeps the length from going
  // below zero. "A (01, 10)" gives "A " and "01, 10"; the caller trims the head.
  return std::pair{entry.substr(0, open), entry.substr(open + 1, entry.size() - open - 2)};
}

// What the statements have yielded so far. An empty optional means that nothing usable was seen,
// and checked() decides which of those are failures. The members own their strings because the
// statements are gone by the time checked() runs.
struct Reading {
  std::optional<std::string> entity;
  std::optional<std::string> defaultPackage;
  std::vector<BSDL::Port> ports;
  std::map<std::string, BSDL::PinMap> pinMaps;
  std::optional<std::int64_t> instructionLength;
  std::map<std::string, std::vector<std::string>> instructions;
  std::optional<std::string> idcode;
  std::optional<std::int64_t> boundaryLength;
  std::optional<std::vector<BSDL::Cell>> cells;
};

std::expected<void, Failure> readPortClause(Reading& reading, const BSDLParser::Statement& statement) {
  auto open = portClause(statement.text);
  // No clause, or one whose parentheses don't close, counts as success here, since an entity or
  // generic statement may well have no ports. The "port" branch of readStatement() tests both
  // beforehand and fails instead.
  if (!open) return {};
  auto inside = BSDLParser::parenthesized(statement.text, *open);
  if (!inside) return {};
  auto ports = BSDLParser::parsePorts(*inside, statement.line);
  if (!ports) return std::unexpected(ports.error());
  reading.ports = std::move(*ports);
  return {};
}

std::expected<void, Failure> readAttribute(Reading& reading, const BSDLParser::Statement& statement,
                                           const std::vector<std::string_view>& words) {
  auto is = afterIs(statement.text);
  if (words.size() < 2 || !is) return {};
  auto name = asciiUpper(words[1]);
  // The value is everything after the first "is" that stands alone: "attribute INSTRUCTION_LENGTH
  // of T : entity is 4" gives the name INSTRUCTION_LENGTH and the value "4".
  auto value = trimmed(std::string_view(statement.text).substr(*is));
  auto line = statement.line;
  auto length = [&](std::string_view attribute) -> std::expected<std::int64_t, Failure> {
    auto number = strictDecimal(value);
    // Zero and negative lengths are refused together with text that isn't a number, so checked()
    // works with lengths of at least 1.
    if (!number || *number < 1) return fail(std::string(attribute) + " isn't a number.", line);
    return *number;
  };
  if (name == "INSTRUCTION_LENGTH" || name == "BOUNDARY_LENGTH") {
    auto number = length(name);
    if (!number) return std::unexpected(number.error());
    (name == "INSTRUCTION_LENGTH" ? reading.instructionLength : reading.boundaryLength) = *number;
  } else if (name == "INSTRUCTION_OPCODE" || name == "BOUNDARY_REGISTER") {
    auto text = BSDLParser::stringValue(value);
    if (!text) return fail(name + " isn't a string.", line);
    if (name == "INSTRUCTION_OPCODE") {
      auto opcodes = BSDLParser::parseOpcodes(*text, line);
      if (!opcodes) return std::unexpected(opcodes.error());
      reading.instructions = std::move(*opcodes);
    } else {
      auto cells = BSDLParser::parseCells(*text, line);
      if (!cells) return std::unexpected(cells.error());
      reading.cells = std::move(*cells);
    }
  } else if (name == "IDCODE_REGISTER") {
    auto text = BSDLParser::stringValue(value);
    // A value that isn't a string leaves the IDCODE unset, and checked() accepts a file without
    // one. Once there is a string, its content has to be right or the parse fails.
    if (!text) return {};
    // White space is dropped before the count, so bits written in groups, or split over several
    // joined strings, still add up to 32.
    std::string bits;
    for (char c : asciiUpper(*text))
      if (!isWhite(c)) bits += c;
    if (bits.size() != 32 || bits.find_first_not_of("01X") != std::string::npos)
      return fail("IDCODE_REGISTER isn't 32 bits of 0, 1 and X.", line);
    reading.idcode = bits;
  }
  return {};
}

std::expected<void, Failure> readStatement(Reading& reading, const BSDLParser::Statement& statement) {
  auto words = wordsOf(statement.text);
  if (words.empty()) return {};
  auto keyword = asciiLower(words[0]);
  if (keyword == "entity") {
    if (words.size() < 3 || asciiLower(words[2]) != "is") return fail("The entity declaration can't be read.", statement.line);
    reading.entity = std::string(words[1]);
    // In "entity T is generic (...);" the first top-level semicolon comes after the generic
    // clause, so the default package has to be looked for in the entity statement too. The same
    // goes for a port clause.
    reading.defaultPackage = BSDLParser::physicalPinMap(statement.text);
    return readPortClause(reading, statement);
  }
  if (keyword == "generic") {
    reading.defaultPackage = BSDLParser::physicalPinMap(statement.text);
    return readPortClause(reading, statement);
  }
  if (keyword == "port") {
    auto open = portClause(statement.text);
    // Tested here because readPortClause() would take either case as a file without ports and
    // report nothing.
    if (!open || !BSDLParser::parenthesized(statement.text, *open))
      return fail("The port list can't be read.", statement.line);
    return readPortClause(reading, statement);
  }
  if (keyword == "constant") {
    if (words.size() < 2) return {};
    // The colon may touch the name: "PK:" and "PK" both give "PK", as a find() that returns npos
    // leaves the word whole. A word that starts with the colon gives an empty name, and the
    // constant is skipped.
    auto name = words[1].substr(0, words[1].find(':'));
    auto assign = statement.text.find(":=");
    // Constants of other types are passed over without a message; a pin map constant with a
    // readable string must parse or the whole file fails.
    if (name.empty() || findIgnoringCase(statement.text, "PIN_MAP_STRING") == std::string_view::npos ||
        assign == std::string::npos)
      return {};
    auto value = BSDLParser::stringValue(std::string_view(statement.text).substr(assign + 2));
    if (!value) return {};
    auto map = BSDLParser::parsePinMap(*value, statement.line);
    if (!map) return std::unexpected(map.error());
    // A later constant with exactly the same name replaces the earlier map. The key keeps the
    // spelling of the file, so checked() has to ignore case when it looks for the default package.
    reading.pinMaps[std::string(name)] = std::move(*map);
    return {};
  }
  if (keyword == "attribute") return readAttribute(reading, statement, words);
  return {};
}

// Takes the reading by value so that its containers can be moved into the result. The tests for
// missing parts come first, because the code after them dereferences those optionals.
std::expected<BSDL, Failure> checked(Reading reading) {
  if (!reading.entity) return fail("The file has no entity: is it a BSDL file?", std::nullopt);
  if (!reading.instructionLength) return fail("INSTRUCTION_LENGTH is missing.", std::nullopt);
  if (!reading.boundaryLength) return fail("BOUNDARY_LENGTH is missing.", std::nullopt);
  if (!reading.cells) return fail("BOUNDARY_REGISTER is missing.", std::nullopt);
  auto irLength = *reading.instructionLength;
  // Opcode lengths are compared here and not in parseOpcodes(), because INSTRUCTION_LENGTH may
  // come later in the file than the opcodes. With a length of 4, "10010" is refused.
  for (const auto& [name, codes] : reading.instructions)
    for (const auto& code : codes)
      if (static_cast<std::int64_t>(code.size()) != irLength)
        return fail("Opcode " + code + " of " + name + " isn't " + std::to_string(irLength) + " bits long.",
                    std::nullopt);
  auto& cells = *reading.cells;
  std::ranges::stable_sort(cells, {}, &BSDL::Cell::number);
  // After the sort, the numbers must equal their positions. For 0, 1, 1, 2 position 2 holds 1, so
  // cell 1 is listed twice; for 0, 1, 3 position 2 holds 3, so cell 2 is missing.
  for (std::size_t position = 0; position < cells.size(); ++position) {
    auto number = cells[position].number;
    if (number == static_cast<std::int64_t>(position)) continue;
    if (number < static_cast<std::int64_t>(position))
      return fail("Boundary cell " + std::to_string(number) + " is listed twice.", std::nullopt);
    return fail("Boundary cell " + std::to_string(position) + " is missing.", std::nullopt);
  }
  auto length = *reading.boundaryLength;
  // The numbers are known to run from 0 without gaps by now, so an equal count means that the
  // cells are exactly 0 to length - 1. The control cell test below relies on this: a number in
  // that range names a listed cell.
  if (static_cast<std::int64_t>(cells.size()) != length)
    return fail("BOUNDARY_LENGTH is " + std::to_string(length) + ", but the register lists " +
                    std::to_string(cells.size()) + " cells.",
                std::nullopt);
  for (const auto& cell : cells)
    if (cell.controlCell && (*cell.controlCell < 0 || *cell.controlCell >= length))
      return fail("Boundary cell " + std::to_string(cell.number) + " names control cell " +
                      std::to_string(*cell.controlCell) + ", which doesn't exist.",
                  std::nullopt);
  // A file with a default package but no pin maps passes, and so does one with pin maps but no
  // default. The name has to match a map just when both are there.
  if (reading.defaultPackage && !reading.pinMaps.empty() &&
      std::ranges::none_of(reading.pinMaps, [&](const auto& map) {
        return equalIgnoringASCIICase(map.first, *reading.defaultPackage);
      }))
    return fail("The default package " + *reading.defaultPackage + " has no pin map.", std::nullopt);
  BSDL bsdl;
  bsdl.entity = *reading.entity;
  bsdl.defaultPackage = reading.defaultPackage;
  bsdl.ports = std::move(reading.ports);
  bsdl.pinMaps = std::move(reading.pinMaps);
  bsdl.instructionLength = irLength;
  bsdl.instructions = std::move(reading.instructions);
  bsdl.idcode = reading.idcode;
  bsdl.boundaryLength = length;
  bsdl.cells = std::move(cells);
  return bsdl;
}

}  // namespace

std::string BSDLParser::Failure::description() const {
  return line ? "Line " + std::to_string(*line) + ": " + message : message;
}

std::expected<BSDL, BSDLParser::Failure> BSDLParser::parse(std::string_view text) {
  if (text.size() > maximumSize) return fail("The file is too large to be a BSDL file.", std::nullopt);
  Reading reading;
  // The reading is dropped at the first statement that fails, so no partial result leaves this
  // function.
  for (const auto& statement : statements(text))
    if (auto read = readStatement(reading, statement); !read) return std::unexpected(read.error());
  return checked(std::move(reading));
}

std::vector<BSDLParser::Statement> BSDLParser::statements(std::string_view text) {
  std::vector<Statement> result;
  std::string current;
  std::int64_t line = 1;
  // `start` is the line of the statement's first character that isn't white space, while `line` is
  // the current one. Failures report `start`, so a problem deep in a long port list is shown at
  // the line where the statement begins.
  std::int64_t start = 1;
  bool inString = false;
  bool hasContent = false;
  int depth = 0;
  // The character appended last, or 0 where a hyphen before that point must not pair with the next
  // one. A '-' here implies that `current` ends with that hyphen.
  char previous = 0;
  auto flush = [&] {
    // Empty statements are dropped, so ";;" adds nothing to the result.
    if (auto statement = trimmedAll(current); !statement.empty()) result.push_back({std::string(statement), start});
    current.clear();
    hasContent = false;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (auto length = lineBreakAt(text, i)) {
      ++line;
      // The space keeps the last word of one line apart from the first word of the next.
      current += ' ';
      // A string ends with its line, so an unclosed quote can't hide the semicolons and comments
      // of the lines after it.
      inString = false;
      previous = 0;
      i += length;
      continue;
    }
    char c = text[i];
    if (!inString && c == '-' && previous == '-') {
      // The first hyphen of the "--" was appended in the round before and has to go again.
      current.pop_back();
      hasContent = !trimmedAll(current).empty();
      while (i < text.size() && lineBreakAt(text, i) == 0) ++i;
      previous = 0;
      continue;
    }
    if (!hasContent && !isWhite(c)) {
      start = line;
      hasContent = true;
    }
    ++i;
    if (c == '"') {
      inString = !inString;
    } else if (!inString && c == '(') {
      ++depth;
    } else if (!inString && c == ')') {
      // Held at 0, because a stray ")" would otherwise make the depth negative and later
      // semicolons would no longer end a statement.
      depth = std::max(0, depth - 1);
    } else if (!inString && c == ';' && depth == 0) {
      // Semicolons inside parentheses separate port declarations and stay in the text: "port (A :
      // in bit; B : out bit);" is one statement.
      flush();
      depth = 0;
      previous = 0;
      continue;
    }
    current += c;
    previous = c;
  }
  // Text after the last semicolon becomes a statement of its own.
  flush();
  return result;
}

std::optional<std::string> BSDLParser::stringValue(std::string_view text) {
  std::string value;
  bool inString = false;
  // Tells an empty string, which is a valid value, from text without any string.
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      inString = !inString;
      quoted = true;
    } else if (inString) {
      // Joins the pieces of a VHDL concatenation: "01" & "10" gives 0110. Inside the quotes "&"
      // and white space are kept; outside they are skipped, and any other character means that
      // this isn't a string.
      value += c;
    } else if (!isWhite(c) && c != '&') {
      return std::nullopt;
    }
  }
  if (!quoted || inString) return std::nullopt;
  return value;
}

std::vector<std::string> BSDLParser::splitTopLevel(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') ++depth;
    else if (c == ')') depth = std::max(0, depth - 1);
    else if (c == separator && depth == 0) {
      // Empty pieces between separators are kept so that later fields hold their positions, but an
      // empty last piece is dropped: "a,,b," gives "a", "" and "b". A separator inside parentheses
      // doesn't split, so "A:(1,2),B:3" gives two pieces.
      pieces.emplace_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (auto last = trimmed(text.substr(start)); !last.empty()) pieces.emplace_back(last);
  return pieces;
}

std::optional<std::string> BSDLParser::parenthesized(std::string_view text, std::size_t open) {
  // `open` must be the position of a "(", as portClause() returns it. Nested pairs are counted, so
  // a range such as "(1 to 4)" inside a port list doesn't end the list early.
  int count = 0;
  for (auto i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++count;
    else if (text[i] == ')' && --count == 0) return std::string(text.substr(open + 1, i - open - 1));
  }
  return std::nullopt;
}

std::optional<std::string> BSDLParser::physicalPinMap(std::string_view statement) {
  auto name = findIgnoringCase(statement, "PHYSICAL_PIN_MAP");
  if (name == std::string_view::npos) return std::nullopt;
  // The searches start from the position found before, so the quotes taken are those that follow
  // this name and its ":=", not those of an earlier generic.
  auto assign = statement.find(":=", name);
  if (assign == std::string_view::npos) return std::nullopt;
  auto first = statement.find('"', assign);
  if (first == std::string_view::npos) return std::nullopt;
  auto second = statement.find('"', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return std::string(statement.substr(first + 1, second - first - 1));
}

std::expected<std::vector<BSDL::Port>, Failure> BSDLParser::parsePorts(std::string_view text, std::int64_t line) {
  // Groups 1 and 3 are the bounds. The direction in group 2 has to be there but isn't stored; the
  // bounds stay in written order, so "(7 downto 0)" gives 7 and 0. The static makes the regex
  // compile once.
  static const std::regex range(R"(\(\s*(-?\d+)\s+(to|downto)\s+(-?\d+)\s*\))", std::regex::icase);
  std::vector<BSDL::Port> ports;
  for (const auto& declaration : splitTopLevel(text, ';')) {
    if (declaration.empty()) continue;
    auto colon = declaration.find(':');
    if (colon == std::string::npos)
      return fail("Port declaration " + quotedName(declaration) + " has no type.", line);
    std::vector<std::string> names;
    for (std::string_view rest = std::string_view(declaration).substr(0, colon); !rest.empty();) {
      // For the last name find() gives npos, which min() turns into the rest's length. "A, B "
      // yields "A" at comma 1, then " B " with comma 3, and the second min() stops remove_prefix()
      // from going past the end.
      auto comma = std::min(rest.find(','), rest.size());
      if (comma > 0) names.emplace_back(trimmed(rest.substr(0, comma)));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    auto type = trimmed(std::string_view(declaration).substr(colon + 1));
    auto modeEnd = type.find_first_of(" \t\n\r\v\f(");
    auto mode = BSDL::Port::modeFrom(asciiLower(type.substr(0, modeEnd)));
    if (!mode) return fail("Port " + quotedName(joined) + " has an unknown mode.", line);
    std::optional<std::pair<std::int64_t, std::int64_t>> bounds;
    if (findIgnoringCase(type, "bit_vector") != std::string_view::npos) {
      std::match_results<std::string_view::const_iterator> match;
      std::optional<std::int64_t> left, right;
      if (std::regex_search(type.begin(), type.end(), match, range)) {
        left = strictDecimal(std::string_view(match[1].first, match[1].second));
        right = strictDecimal(std::string_view(match[3].first, match[3].second));
      }
      // Covers a missing range, bounds that aren't number literals, and digits that
      // strictDecimal() refuses. Types without "bit_vector" skip this and leave `bounds` empty.
      if (!left || !right) return fail("Port " + quotedName(joined) + " has a range that can't be read.", line);
      bounds = std::pair{*left, *right};
    }
    // The names of one declaration share its mode and bounds. Moving them is fine here because
    // `joined`, which the messages use, is already built.
    for (auto& name : names)
      if (!name.empty()) ports.push_back({std::move(name), *mode, bounds});
  }
  return ports;
}

std::expected<BSDL::PinMap, Failure> BSDLParser::parsePinMap(std::string_view text, std::int64_t line) {
  BSDL::PinMap map;
  for (const auto& entry : splitTopLevel(text, ',')) {
    if (entry.empty()) continue;
    auto colon = entry.find(':');
    if (colon == std::string::npos) return fail("Pin map entry " + quotedName(entry) + " can't be read.", line);
    auto pinText = trimmed(std::string_view(entry).substr(colon + 1));
    // A port on several pins has them in parentheses: "VCC : (1, 14), A : 2" gives VCC the pins 1
    // and 14 and A the pin 2. The outer pair has to go first, or splitTopLevel() would see a
    // single piece.
    if (pinText.size() >= 2 && pinText.front() == '(' && pinText.back() == ')')
      pinText = pinText.substr(1, pinText.size() - 2);
    std::vector<std::string> pins;
    for (const auto& pin : splitTopLevel(pinText, ','))
      if (!pin.empty()) pins.push_back(pin);
    // A port named twice keeps the pins of its last entry, unlike opcodes, which add up.
    map[std::string(trimmed(std::string_view(entry).substr(0, colon)))] = std::move(pins);
  }
  return map;
}

std::expected<std::map<std::string, std::vector<std::string>>, Failure> BSDLParser::parseOpcodes(
    std::string_view text, std::int64_t line) {
  std::map<std::string, std::vector<std::string>> instructions;
  for (const auto& entry : splitTopLevel(text, ',')) {
    if (entry.empty()) continue;
    auto unreadable = fail("Opcode entry " + quotedName(entry) + " can't be read.", line);
    auto parts = headAndInside(entry);
    if (!parts) return unreadable;
    auto name = trimmed(parts->first);
    std::vector<std::string> codes;
    for (const auto& code : splitTopLevel(parts->second, ','))
      if (!code.empty()) codes.push_back(asciiUpper(code));
    // The codes are in upper case by now, so a small "x" passes. Their length isn't tested until
    // checked().
    if (name.empty() || codes.empty() ||
        std::ranges::any_of(codes, [](const auto& c) { return c.find_first_not_of("01X") != std::string::npos; }))
      return unreadable;
    // An instruction listed more than once collects the codes of all its entries, in file order.
    auto& list = instructions[std::string(name)];
    list.insert(list.end(), codes.begin(), codes.end());
  }
  return instructions;
}

std::expected<std::vector<BSDL::Cell>, Failure> BSDLParser::parseCells(std::string_view text, std::int64_t line) {
  std::vector<BSDL::Cell> cells;
  for (const auto& entry : splitTopLevel(text, ',')) {
    if (entry.empty()) continue;
    auto parts = headAndInside(entry);
    // Without parentheses there is no number either, so the one test below also covers the later
    // use of `parts`.
    auto number = parts ? strictDecimal(trimmed(parts->first)) : std::nullopt;
    if (!number) return fail("Boundary cell " + quotedName(entry) + " can't be read.", line);
    auto cellName = "Boundary cell " + std::to_string(*number);
    // For "12 (BC_1, D(3), output3, X, 16, 1, Z)" the fields are type BC_1, port D(3), function
    // output3, safe value X, control cell 16, disable value 1 and disable result Z. The last three
    // come together or not at all, hence 4 or 7.
    auto fields = splitTopLevel(parts->second, ',');
    if (fields.size() != 4 && fields.size() != 7)
      return fail(cellName + " has " + std::to_string(fields.size()) + " fields (4 or 7 expected).", line);
    auto function = BSDL::Cell::functionFrom(asciiLower(fields[2]));
    if (!function) return fail(cellName + " has the unknown function " + quotedName(fields[2]) + ".", line);
    auto safe = asciiUpper(fields[3]);
    if (safe.size() != 1 || safe.find_first_not_of("01X") != std::string::npos)
      return fail(cellName + " has the safe value " + quotedName(fields[3]) + ".", line);
    BSDL::Cell cell;
    cell.number = *number;
    cell.type = asciiUpper(fields[0]);
    cell.function = *function;
    cell.safe = safe[0];
    std::string port;
    for (char c : fields[1])
      if (!isWhite(c)) port += c;
    // "*" stands for a cell without a port and leaves the optional empty. White space is removed
    // first, so "D (3)" and "D(3)" become the same name.
    if (port != "*") cell.port = port;
    if (fields.size() == 7) {
      auto control = strictDecimal(fields[4]);
      auto disable = strictDecimal(fields[5]);
      // The control cell's range can't be judged yet, because it may name a cell further down the
      // list; checked() does that once the register is complete.
      if (!control || !disable || (*disable != 0 && *disable != 1))
        return fail(cellName + " has a control cell that can't be read.", line);
      cell.controlCell = control;
      cell.disableValue = disable;
      cell.disableResult = asciiUpper(fields[6]);
    }
    cells.push_back(std::move(cell));
  }
  return cells;
}

}  // namespace quarnel
