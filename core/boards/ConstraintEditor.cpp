/*
 * Edits pin constraints as text in the PCF, LPF, CST, CCF, XDC and QSF formats, changing the lines
 * that concern a port and leaving other statements as they were. An edit takes the whole text,
 * finds the port's line with pinLine and ConstraintReader, changes it in a Lines object and
 * returns the new text, so no state lasts between calls. Line numbers from pinLine start at 1
 * while Lines counts from 0. assignPin must place a pin before applySettings can work, since that
 * needs the pin line and refuses with NoPin otherwise.
 */
#include "boards/ConstraintEditor.hpp"

#include "boards/ConstraintReader.hpp"
#include "support/Failure.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace quarnel {

namespace {

using Format = ConstraintFormat;
using Pull = BoardSignal::Pull;
using Pairs = std::vector<std::pair<std::string, std::string>>;

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmedAscii(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string indentOf(std::string_view code) {
  std::size_t n = 0;
  while (n < code.size() && (code[n] == ' ' || code[n] == '\t')) ++n;
  return std::string(code.substr(0, n));
}

std::vector<std::string> splitAtSpaces(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (isAsciiSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The keys that applySettings owns: on a rewrite they are replaced or dropped, while other keys
// stay. Names are looked up in upper case, so callers convert first. PCF has none because its
// pull-up flag is handled by rewritePCFLine. A new format needs an entry here, as at() throws
// without one.
const std::set<std::string>& managedKeys(Format format) {
  static const std::map<Format, std::set<std::string>> keys{
      {Format::xdc, {"IOSTANDARD", "PULLTYPE", "PULLUP", "PULLDOWN", "KEEPER", "DRIVE"}},
      {Format::lpf, {"IO_TYPE", "PULLMODE", "DRIVE"}},
      {Format::cst, {"IO_TYPE", "PULL_MODE", "DRIVE"}},
      {Format::ccf, {"PULLUP", "PULLDOWN", "KEEPER", "DRIVE"}},
      {Format::qsf, ConstraintReader::qsfSettingNames()},
      {Format::pcf, {}},
  };
  return keys.at(format);
}

// The lines of a text, each keeping its own ending. Lines that are added
// take the ending of the file's first line (LF when it has none).
class Lines {
 public:
  struct Line {
    std::string text;
    std::string ending;
  };

  explicit Lines(std::string_view text) {
    for (const auto& line : splitTextLinesWithEndings(text)) {
      lines_.push_back({std::string(line.text), std::string(line.ending)});
      if (newEnding_.empty()) newEnding_ = std::string(line.ending);
    }
    if (newEnding_.empty()) newEnding_ = "\n";
  }

  std::size_t size() const { return lines_.size(); }
  const std::string& operator[](std::size_t i) const { return lines_[i].text; }
  void replace(std::size_t i, std::string text) { lines_[i].text = std::move(text); }

  void remove(std::size_t i) {
    // Removing the last line passes its ending to the line before, so the text ends as it did: if
    // it had no final line break, it still has none.
    if (i + 1 == lines_.size() && i > 0) lines_[i - 1].ending = lines_[i].ending;
    lines_.erase(lines_.begin() + std::ptrdiff_t(i));
  }

  // New lines after line i, the first keeping line i's break after it.
  void insertAfter(std::size_t i, const std::vector<std::string>& texts) {
    std::vector<Line> added;
    for (const auto& text : texts) added.push_back({text, newEnding_});
    if (added.empty()) return;
    // The endings trade places: if line i closes the text without a break, it gets one and the
    // last added line goes without.
    added.back().ending = lines_[i].ending;
    lines_[i].ending = newEnding_;
    lines_.insert(lines_.begin() + std::ptrdiff_t(i) + 1, added.begin(), added.end());
  }

  // The appending rule: trailing empty lines go, the new lines follow, and
  // the text ends with a line break.
  void append(const std::vector<std::string>& texts) {
    while (!lines_.empty() && lines_.back().text.empty()) lines_.pop_back();
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = newEnding_;
    for (const auto& text : texts) lines_.push_back({text, newEnding_});
    lines_.push_back({"", ""});
  }

  std::string text() const {
    std::string text;
    for (const auto& line : lines_) text += line.text + line.ending;
    return text;
  }

 private:
  std::vector<Line> lines_;
  std::string newEnding_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (auto line : splitTextLines(text, true)) lines.emplace_back(line);
  return lines;
}

// The comment marker of the line formats, outside double quotes: the code
// before it without trailing white space, and the rest of the line.
std::pair<std::string, std::string> splitLineComment(std::string_view line, Format format) {
  const std::string_view marker = format == Format::cst ? "//" : "#";
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A marker inside quotes is part of a name, so quotes are tracked before the marker is tested.
    if (line[i] == '"') quoted = !quoted;
    if (!quoted && line.substr(i, marker.size()) == marker) {
      std::size_t end = i;
      while (end > 0 && isAsciiSpace(line[end - 1])) --end;
      // The white space goes with the comment, so code plus comment gives the line back: "set_io a
      // 1  # x" splits into "set_io a 1" and "  # x".
      return {std::string(line.substr(0, end)), std::string(line.substr(end))};
    }
  }
  return {std::string(line), {}};
}

std::string tclCode(std::string_view line) { return ConstraintReader::splitTclComment(line).first; }

// A statement that covers several ports must not match, since changing it for one port would
// change it for the rest.
bool namesExactlyPort(const std::string& word, std::string_view port) {
  const auto ports = ConstraintReader::getPortsTargets(word);
  return ports && ports->size() == 1 && ports->front() == port;
}

// "set_property <KEY> <value> [get_ports {port}]" of a managed XDC key.
bool isSingleXDCSettingLine(std::string_view line, std::string_view port) {
  const auto words = ConstraintReader::tclWords(tclCode(line));
  // A -dict line has four words too, but "-dict" isn't a managed key, so a line that may carry the
  // pin isn't taken for a bare setting.
  return words.size() == 4 && words[0] == "set_property" && managedKeys(Format::xdc).contains(asciiUpper(words[1])) &&
         namesExactlyPort(words[3], port);
}

bool isIOStandardLine(std::string_view line, std::string_view port) {
  const auto words = ConstraintReader::tclWords(tclCode(line));
  if (words.empty() || words[0] != "set_property" || !namesExactlyPort(words.back(), port)) return false;
  return asciiUpper(joinedText(words, " ")).contains("IOSTANDARD");
}

bool hasIOStandardLine(std::string_view port, std::string_view text) {
  return std::ranges::any_of(splitTextLines(text, false), [&](auto line) { return isIOStandardLine(line, port); });
}

bool isQSFSettingLine(std::string_view line, std::string_view port) {
  const auto words = ConstraintReader::tclWords(tclCode(line));
  if (words.empty() || words[0] != "set_instance_assignment") return false;
  const auto after = [&](std::string_view key) -> std::optional<std::string> {
    const auto found = std::ranges::find(words, key);
    if (found == words.end() || found + 1 == words.end()) return std::nullopt;
    return *(found + 1);
  };
  const auto name = after("-name");
  const auto target = after("-to");
  // The target must equal the port, so an assignment to a wildcard such as led* isn't counted as
  // one for led.
  return name && target && managedKeys(Format::qsf).contains(asciiUpper(*name)) && *target == port;
}

// Quotes and semicolons are stripped from the ends of words, so IOBUF PORT "led"; gives IOBUF,
// PORT and led. Keywords match in either case, the port name only exactly. For formats other than
// LPF and CST the answer is false.
bool isAttributeLine(std::string_view line, std::string_view port, Format format) {
  auto words = splitAtSpaces(splitLineComment(line, format).first);
  for (auto& word : words) {
    while (!word.empty() && (word.front() == '"' || word.front() == ';')) word.erase(word.begin());
    while (!word.empty() && (word.back() == '"' || word.back() == ';')) word.pop_back();
  }
  if (format == Format::lpf)
    return words.size() >= 3 && asciiUpper(words[0]) == "IOBUF" && asciiUpper(words[1]) == "PORT" && words[2] == port;
  if (format == Format::cst) return words.size() >= 2 && asciiUpper(words[0]) == "IO_PORT" && words[1] == port;
  return false;
}

// Gives the upper-case key of a KEY=value word, "PullMode=UP" becoming PULLMODE; a word without an
// equals sign is its own key.
std::string keyOf(std::string_view word) { return asciiUpper(trimmedAscii(word.substr(0, word.find('=')))); }

// Merges new setting words into an LPF or CST attribute line. Managed keys are replaced where they
// stand, dropped when no longer wanted, or added at the end; the rest stay. For LPF,
// IO_TYPE=LVCMOS25 SLEWRATE=FAST DRIVE=8 with new IO_TYPE=LVCMOS33 PULLMODE=UP becomes
// IO_TYPE=LVCMOS33 SLEWRATE=FAST PULLMODE=UP. A nullopt result means no attributes are left and
// the caller removes the line.
std::optional<std::string> rewriteAttributeLine(std::string_view line, const std::vector<std::string>& words,
                                                Format format) {
  const auto [code, comment] = splitLineComment(line, format);
  auto body = trimmedAscii(code);
  const bool semicolon = body.ends_with(';');
  if (semicolon) body.pop_back();
  const auto parts = splitAtSpaces(body);
  const std::size_t head = format == Format::lpf ? 3 : 2;
  if (parts.size() < head) return std::string(line);
  std::map<std::string, std::string> fresh;
  std::vector<std::string> freshOrder;
  for (const auto& word : words)
    if (fresh.emplace(keyOf(word), word).second) freshOrder.push_back(keyOf(word));
  // A managed key found twice on the line is written only at its first place.
  std::set<std::string> used;
  std::vector<std::string> kept;
  for (std::size_t i = head; i < parts.size(); ++i) {
    const auto key = keyOf(parts[i]);
    if (!managedKeys(format).contains(key)) {
      kept.push_back(parts[i]);
    } else if (const auto found = fresh.find(key); found != fresh.end() && !used.contains(key)) {
      kept.push_back(found->second);
      used.insert(key);
    }
  }
  for (const auto& key : freshOrder)
    if (!used.contains(key)) kept.push_back(fresh.at(key));
  if (kept.empty()) return std::nullopt;
  std::vector<std::string> all(parts.begin(), parts.begin() + std::ptrdiff_t(head));
  all.insert(all.end(), kept.begin(), kept.end());
  return indentOf(code) + joinedText(all, " ") + (semicolon ? ";" : "") + comment;
}

std::string rewritePCFLine(std::string_view line, bool wantPullUp) {
  const auto [code, comment] = splitLineComment(line, Format::pcf);
  auto words = splitAtSpaces(code);
  if (const auto found = std::ranges::find(words, "-pullup"); found != words.end()) {
    const auto k = std::size_t(found - words.begin());
    // The flag may stand with or without a value. After a value, the port and the pin must still
    // follow: in "set_io -pullup yes a 1" two words remain, so yes is removed too, while in
    // "set_io -pullup a 1" only one would remain after a, so a is kept as the port.
    const bool withValue = k + 1 < words.size() && !words[k + 1].starts_with('-') && words.size() - (k + 2) >= 2;
    words.erase(words.begin() + std::ptrdiff_t(k), words.begin() + std::ptrdiff_t(k + (withValue ? 2 : 1)));
  }
  if (wantPullUp && !words.empty()) words.insert(words.begin() + 1, {"-pullup", "yes"});
  return indentOf(code) + joinedText(words, " ") + comment;
}

std::string rewriteCCFLine(std::string_view line, const std::vector<std::string>& words) {
  const auto [code, comment] = splitLineComment(line, Format::ccf);
  auto body = trimmedAscii(code);
  const bool semicolon = body.ends_with(';');
  if (semicolon) body.pop_back();
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t bar = body.find('|');; bar = body.find('|', start)) {
    if (auto field = trimmedAscii(std::string_view(body).substr(start, bar - start)); !field.empty())
      fields.push_back(std::move(field));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (fields.empty()) return std::string(line);
  // The first field holds the net and its location, so it is kept without being checked against
  // the managed keys.
  std::vector<std::string> result{fields.front()};
  for (std::size_t i = 1; i < fields.size(); ++i)
    if (!managedKeys(Format::ccf).contains(keyOf(fields[i]))) result.push_back(fields[i]);
  result.insert(result.end(), words.begin(), words.end());
  return indentOf(code) + joinedText(result, " | ") + (semicolon ? ";" : "") + comment;
}

std::string pullText(Pull pull) { return std::string(jsonName(pull)); }

}  // namespace

std::string ConstraintEditor::SettingsFailure::message() const {
  return std::visit(Overloaded{
                        [](const NoPin& f) { return "Choose a pin for " + f.port + " first."; },
                        [](const Unsupported& f) {
                          return "This family's constraints can't set " + joinedText(f.settings, ", ") + ".";
                        },
                        [](const TransceiverPin& f) {
                          return f.port + " is on a transceiver pin, which takes no I/O standard, pull or drive.";
                        },
                    },
                    value);
}

std::string ConstraintEditor::renamePort(std::string_view from, std::string_view to, std::string_view text,
                                          ConstraintFormat format) {
  // Characters that can continue a name, used to accept whole names only. Renaming io to led in
  // "set_io io 12" passes over the io at offset 4, which follows an underscore, and changes the
  // one at offset 7.
  const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; };
  std::string out;
  for (const auto& [line, ending] : splitTextLinesWithEndings(text)) {
    const auto read = ConstraintReader::parse(line, format);
    const bool names = std::ranges::any_of(read.assignments, [&](const auto& a) { return a.name == from; });
    // The statement names the port before any comment that follows it.
    std::string changed(line);
    for (std::size_t at = names ? changed.find(from) : std::string::npos; at != std::string::npos;
         at = changed.find(from, at + 1))
      if ((at == 0 || !inName(changed[at - 1])) &&
          (at + from.size() == changed.size() || !inName(changed[at + from.size()]))) {
        changed.replace(at, from.size(), to);
        break;
      }
    out += changed;
    out += ending;
  }
  return out;
}

std::optional<std::int64_t> ConstraintEditor::pinLine(std::string_view port, std::string_view text,
                                                      ConstraintFormat format) {
  // A line that names the port holds its characters in a row once quotes,
  // braces and backslashes are taken out; other lines aren't parsed.
  const auto stripped = [](std::string_view line) {
    std::string kept;
    for (char c : line)
      if (c != '"' && c != '{' && c != '}' && c != '\\') kept += c;
    return kept;
  };
  const auto needle = stripped(port);
  std::int64_t number = 0;
  for (const auto line : splitTextLines(text, true)) {
    // Counted before a line can be skipped, because callers use the number minus one as an index
    // into Lines.
    ++number;
    if (!stripped(line).contains(needle)) continue;
    const auto read = ConstraintReader::parse(line, format);
    const auto* assignment = ConstraintReader::assignmentNamed(port, read.assignments);
    if (assignment && assignment->pin) return number;
  }
  return std::nullopt;
}

std::map<std::string, std::int64_t> ConstraintEditor::pinLines(std::string_view text, ConstraintFormat format) {
  std::map<std::string, std::int64_t> lines;
  std::int64_t number = 0;
  for (const auto line : splitTextLines(text, true)) {
    ++number;
    if (trimmedAscii(line).empty()) continue;
    // The first number is kept when a port has a pin on several lines, which agrees with pinLine.
    for (const auto& assignment : ConstraintReader::parse(line, format).assignments)
      if (assignment.pin) lines.emplace(assignment.name, number);
  }
  return lines;
}

std::string ConstraintEditor::pinAssignmentLine(std::string_view port, std::string_view pin, ConstraintFormat format,
                                                bool plain) {
  const std::string p(port), n(pin);
  switch (format) {
    case Format::pcf: return "set_io -nowarn " + p + " " + n;
    case Format::lpf: return "LOCATE COMP \"" + p + "\" SITE \"" + n + "\";";
    case Format::cst: return "IO_LOC \"" + p + "\" " + n + ";";
    case Format::ccf: return "Net \"" + p + "\" Loc = \"" + n + "\";";
    case Format::xdc:
      return ConstraintReader::xdcPinLine(port, pin, plain ? Pairs{} : Pairs{{"IOSTANDARD", "LVCMOS33"}});
    // QSF takes two statements, so the result contains a line break and must be split before it
    // goes into Lines.
    case Format::qsf:
      return ConstraintReader::qsfLocationLine(port, pin) + "\n" +
             ConstraintReader::qsfAssignmentLine(port, "IO_STANDARD", "3.3-V LVTTL");
  }
  return {};
}

// Swaps the pin in an existing line. Group 1 covers what stands before the pin and group 2 the pin
// itself, and only group 2 is replaced, so spacing, quotes and a trailing comment survive: LOCATE
// COMP "a" SITE "B2"; with pin C3 becomes LOCATE COMP "a" SITE "C3";
std::optional<std::string> ConstraintEditor::replacePin(std::string_view line, std::string_view port,
                                                        std::string_view pin, ConstraintFormat format) {
  // Escaping is needed for names such as led[0], whose brackets would otherwise act as a character
  // class.
  const auto name = Regex::escape(port);
  std::string pattern;
  std::string replacement(pin);
  switch (format) {
    case Format::pcf: pattern = R"((?i)(\bset_io\b.*?\s"?)" + name + R"("?\s+)(\S+))"; break;
    case Format::lpf: pattern = R"((?i)(\blocate\s+comp\s+"?)" + name + R"("?\s+site\s+"?)([^";\s]+))"; break;
    case Format::cst: pattern = R"((?i)(\bio_loc\s+"?)" + name + R"("?\s+)([^;\s]+))"; break;
    case Format::ccf:
      pattern = R"((?i)(\b(?:net|pin_in|pin_out|pin_inout|pin_tri)\s+"?)" + name + R"("?\s+loc\s*=\s*"?)([^";\s|]+))";
      break;
    // The XDC and QSF patterns don't contain the port, so the caller must pass the line that
    // pinLine found for it.
    case Format::xdc: pattern = R"((?i)(\b(?:package_pin|loc)\s+)([^\s}\]]+))"; break;
    case Format::qsf:
      pattern = R"((?i)(\bset_location_assignment\s+(?:PIN_)?)([^\s]+))";
      // Group 1 already keeps the line's PIN_ prefix: with PIN_A1 on the line, the pin PIN_B2 is
      // cut to B2 and the result reads PIN_B2.
      if (asciiUpper(replacement.substr(0, 4)) == "PIN_") replacement.erase(0, 4);
      break;
  }
  const Regex regex(pattern);
  const auto match = regex.search(line);
  if (!match || !match->group(2)) return std::nullopt;
  return std::string(line.substr(0, match->begin(2))) + replacement + std::string(line.substr(match->end(2)));
}

std::string ConstraintEditor::assignPin(std::string_view pin, std::string_view port, std::string_view text,
                                        ConstraintFormat format, const std::set<std::string>& transceiverPins) {
  Lines lines(text);
  const auto n = pinLine(port, text, format);
  if (format == Format::xdc && transceiverPins.contains(asciiUpper(pin))) {
    // Going from the end keeps the indexes still to visit, and the pin line's number, valid when a
    // line is removed. The port's separate standard, pull and drive lines go, because a
    // transceiver pin takes none of them.
    for (std::size_t i = lines.size(); i-- > 0;) {
      if (n && i + 1 == std::size_t(*n)) lines.replace(i, pinAssignmentLine(port, pin, format, true));
      else if (isSingleXDCSettingLine(lines[i], port)) lines.remove(i);
    }
    if (!n) lines.append({pinAssignmentLine(port, pin, format, true)});
    return lines.text();
  }
  const auto appended = [&] {
    lines.append(linesOf(pinAssignmentLine(port, pin, format, false)));
    return lines.text();
  };
  if (!n) return appended();
  const auto replaced = replacePin(lines[std::size_t(*n - 1)], port, pin, format);
  if (!replaced) return appended();
  lines.replace(std::size_t(*n - 1), *replaced);
  auto result = lines.text();
  // An XDC port left without an I/O standard gets the default through applySettings; if that
  // refuses, the text with the new pin is returned as it is.
  if (format == Format::xdc && !hasIOStandardLine(port, result))
    if (auto withStandard = applySettings({}, port, result, format, std::nullopt, false)) return *withStandard;
  return result;
}

std::string ConstraintEditor::relabel(std::string_view port, std::string_view text, ConstraintFormat format,
                                     const std::optional<std::string>& oldLabel,
                                     const std::optional<std::string>& newLabel) {
  // Without an old label there is no comment to look for, so a label is replaced or removed here,
  // not added.
  if (!oldLabel || oldLabel == newLabel) return std::string(text);
  const auto old = ConstraintReader::commentText(*oldLabel);
  const auto fresh = newLabel ? ConstraintReader::commentText(*newLabel) : std::string();
  Lines lines(text);
  // These two formats carry the label on a line of its own, "# port: label"; the others carry it
  // after the code on the pin line.
  if (format == Format::xdc || format == Format::qsf) {
    const auto head = "# " + std::string(port) + ": ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (trimmedAscii(lines[i]) != head + old) continue;
      if (fresh.empty()) lines.remove(i);
      else lines.replace(i, indentOf(lines[i]) + head + fresh);
      break;
    }
    return lines.text();
  }
  const auto n = pinLine(port, text, format);
  if (!n) return std::string(text);
  const auto at = std::size_t(*n - 1);
  const auto [code, comment] = splitLineComment(lines[at], format);
  const std::string marker = format == Format::cst ? "//" : "#";
  const auto note = trimmedAscii(comment);
  // Only a comment equal to the old label is touched, so other notes on the line survive.
  if (!note.starts_with(marker) || trimmedAscii(std::string_view(note).substr(marker.size())) != old)
    return std::string(text);
  lines.replace(at, fresh.empty() ? code : code + "  " + marker + " " + fresh);
  return lines.text();
}

namespace {

/// The text without each line whose one assignment `goes` takes; every
/// other line as it was.
template <class Goes>
std::string withoutLines(std::string_view text, ConstraintFormat format, Goes goes) {
  Lines lines(text);
  for (std::size_t i = lines.size(); i-- > 0;) {
    const auto read = ConstraintReader::parse(lines[i], format);
    // A line with several assignments stays, since taking it out would remove the other
    // assignments too.
    if (read.assignments.size() == 1 && goes(read.assignments.front())) lines.remove(i);
  }
  return lines.text();
}

}  // namespace

std::string ConstraintEditor::removePort(std::string_view port, std::string_view text, ConstraintFormat format) {
  // The colon keeps led from matching the label of led2.
  const auto label = "# " + std::string(port) + ": ";
  // A QSF label comment parses to no assignment: it goes first.
  Lines lines(text);
  if (format == Format::qsf)
    for (std::size_t i = lines.size(); i-- > 0;)
      if (trimmedAscii(lines[i]).starts_with(label)) lines.remove(i);
  return withoutLines(lines.text(), format,
                      [&](const ConstraintReader::Assignment& read) { return read.name == port; });
}

std::string ConstraintEditor::removeFrequency(std::string_view port, std::string_view text, ConstraintFormat format) {
  return withoutLines(text, format, [&](const ConstraintReader::Assignment& read) {
    // A line that also sets the pin stays, or the port would lose its location with its frequency.
    return read.name == port && read.frequencyMHz && !read.pin;
  });
}

// Yields KEY=value words for LPF, CST and CCF; the other formats get an empty list because
// applySettings writes their settings by other means.
std::vector<std::string> ConstraintEditor::settingWords(const PinOptions::Settings& settings, ConstraintFormat format) {
  std::vector<std::string> words;
  switch (format) {
    case Format::lpf:
    case Format::cst:
      if (settings.ioStandard) words.push_back("IO_TYPE=" + *settings.ioStandard);
      if (settings.pull)
        words.push_back((format == Format::lpf ? "PULLMODE=" : "PULL_MODE=") + asciiUpper(pullText(*settings.pull)));
      break;
    case Format::ccf:
      // An unset pull equals none of these values, so no word is written and the old one is
      // dropped by the rewrite.
      if (settings.pull == Pull::up) words.push_back("PULLUP=true");
      if (settings.pull == Pull::down) words.push_back("PULLDOWN=true");
      if (settings.pull == Pull::keeper) words.push_back("KEEPER=true");
      break;
    default: return words;
  }
  if (settings.drive) words.push_back("DRIVE=" + std::to_string(*settings.drive));
  return words;
}

// Rebuilds a set_property line as one -dict with the pin, the new settings and the unmanaged
// properties. For pull up and drive 8, "set_property PACKAGE_PIN A1 [get_ports a]" becomes
// "set_property -dict { PACKAGE_PIN A1 IOSTANDARD LVCMOS33 PULLTYPE PULLUP DRIVE 8 } [get_ports
// a]".
std::string ConstraintEditor::rewriteXDCLine(std::string_view line, const PinOptions::Settings& settings) {
  const auto [code, comment] = ConstraintReader::splitTclComment(line);
  const auto words = ConstraintReader::tclWords(code);
  if (words.empty() || words[0] != "set_property" || !words.back().starts_with('[')) return std::string(line);
  Pairs pairs;
  if (words.size() >= 4) {
    if (words[1] == "-dict") {
      const auto inner = ConstraintReader::tclWords(words[2]);
      for (std::size_t i = 0; i + 1 < inner.size(); i += 2) pairs.emplace_back(inner[i], inner[i + 1]);
    } else {
      pairs.emplace_back(words[1], words[2]);
    }
  }
  // The separate PULLUP, PULLDOWN and KEEPER keys go as well, so they can't contradict the
  // PULLTYPE written below.
  std::erase_if(pairs, [](const auto& pair) { return managedKeys(Format::xdc).contains(asciiUpper(pair.first)); });
  Pairs fresh{{"IOSTANDARD", settings.ioStandard.value_or("LVCMOS33")}};
  if (settings.pull == Pull::up) fresh.emplace_back("PULLTYPE", "PULLUP");
  if (settings.pull == Pull::down) fresh.emplace_back("PULLTYPE", "PULLDOWN");
  if (settings.pull == Pull::keeper) fresh.emplace_back("PULLTYPE", "KEEPER");
  if (settings.drive) fresh.emplace_back("DRIVE", std::to_string(*settings.drive));
  auto at = std::ranges::find_if(pairs, [](const auto& pair) {
    const auto key = asciiUpper(pair.first);
    return key == "PACKAGE_PIN" || key == "LOC";
  });
  // The new pairs follow the pin, or lead when there is no pin; end() must not be advanced.
  pairs.insert(at == pairs.end() ? pairs.begin() : at + 1, fresh.begin(), fresh.end());
  std::vector<std::string> written;
  for (const auto& [key, value] : pairs) written.push_back(key + " " + value);
  // In Tcl a # opens a comment only where a command could start, hence the semicolon before it.
  return indentOf(code) + "set_property -dict { " + joinedText(written, " ") + " } " + words.back() +
         (comment ? "  ;# " + *comment : "");
}

std::expected<std::string, ConstraintEditor::SettingsFailure> ConstraintEditor::applySettings(
    const PinOptions::Settings& settings, std::string_view port, std::string_view text, ConstraintFormat format,
    const std::optional<std::string>& keptStandard, bool isTransceiver) {
  using Failure = SettingsFailure;
  // The refusals come before the first edit, so a failure never goes with half-changed text.
  if (isTransceiver) return std::unexpected(Failure{Failure::TransceiverPin{std::string(port)}});
  auto unsupported = PinOptions::unsupported(settings, keptStandard, PinOptions::row(format));
  // A standard that would break the line is never written, whatever the
  // board calls it.
  if (settings.ioStandard && !ConstraintReader::isWritableStandard(*settings.ioStandard, format) &&
      std::ranges::find(unsupported, "ioStandard") == unsupported.end())
    unsupported.insert(unsupported.begin(), "ioStandard");
  if (!unsupported.empty()) return std::unexpected(Failure{Failure::Unsupported{std::move(unsupported)}});
  const auto found = pinLine(port, text, format);
  if (!found) return std::unexpected(Failure{Failure::NoPin{std::string(port)}});
  Lines lines(text);
  auto n = std::size_t(*found - 1);
  const auto words = settingWords(settings, format);
  switch (format) {
    case Format::pcf: lines.replace(n, rewritePCFLine(lines[n], settings.pull == Pull::up)); break;
    case Format::ccf: lines.replace(n, rewriteCCFLine(lines[n], words)); break;
    case Format::xdc:
      lines.replace(n, rewriteXDCLine(lines[n], settings));
      // n needs no adjusting here: i only falls, so once a line above the pin line is removed, n
      // isn't reached again.
      for (std::size_t i = lines.size(); i-- > 0;)
        if (i != n && isSingleXDCSettingLine(lines[i], port)) lines.remove(i);
      break;
    case Format::qsf: {
      for (std::size_t i = lines.size(); i-- > 0;)
        if (i != n && isQSFSettingLine(lines[i], port)) {
          lines.remove(i);
          if (i < n) --n;
        }
      auto after = n;
      // The label comment stays directly under the pin line and the settings go below it.
      if (after + 1 < lines.size() && trimmedAscii(lines[after + 1]).starts_with("# " + std::string(port) + ": ")) ++after;
      lines.insertAfter(after, ConstraintReader::qsfSettingLines(port, settings.ioStandard, settings.pull, settings.drive));
      break;
    }
    case Format::lpf:
    case Format::cst: {
      std::optional<std::size_t> attributeLine;
      for (std::size_t i = 0; i < lines.size() && !attributeLine; ++i)
        if (isAttributeLine(lines[i], port, format)) attributeLine = i;
      if (attributeLine) {
        if (auto rewritten = rewriteAttributeLine(lines[*attributeLine], words, format))
          lines.replace(*attributeLine, *rewritten);
        else
          lines.remove(*attributeLine);
      } else if (!words.empty()) {
        const auto head = format == Format::lpf ? "IOBUF PORT \"" : "IO_PORT \"";
        // A port without an attribute line gets one under its pin line, for example IOBUF PORT "a"
        // IO_TYPE=LVCMOS33 DRIVE=8;
        lines.insertAfter(n, {head + std::string(port) + "\" " + joinedText(words, " ") + ";"});
      }
      break;
    }
  }
  return lines.text();
}

// Reads the number in brackets at the end of a name: led[12] gives 12, m[2][5] gives 5, and led
// gives nullopt.
std::optional<std::int64_t> ConstraintEditor::busIndex(std::string_view name) {
  static const Regex index(R"(\[([0-9]+)\]$)");
  const auto match = index.search(name);
  if (!match) return std::nullopt;
  const auto digits = *match->group(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 bits is reported by from_chars and counts as no index instead of
  // wrapping.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void ConstraintEditor::sortByBitIndex(std::vector<std::string>& names) {
  // Numeric order puts led[2] before led[10]. Names without an index count as 0, and the stable
  // sort keeps the given order among equals.
  std::ranges::stable_sort(names, {}, [](const std::string& name) { return busIndex(name).value_or(0); });
}

ConstraintEditor::Pairing ConstraintEditor::pairBitsWithSignals(std::vector<std::string> bits,
                                                                const std::vector<BoardSignal>& signals) {
  sortByBitIndex(bits);
  Pairing pairing;
  // The lowest bit gets the first signal and so on: three bits and two signals give two pairs and
  // one leftover, while surplus signals are ignored.
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (i < signals.size()) pairing.pairs.emplace_back(bits[i], signals[i]);
    else pairing.leftovers.push_back(bits[i]);
  }
  return pairing;
}

}  // namespace quarnel
