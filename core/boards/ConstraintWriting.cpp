// The lines constraint files are written with: starter files for a board
// or a bare part, and the line builders the constraint editor shares. Every
// text from a board, a project or an agent is checked before it becomes
// part of a line.

#include "boards/ConstraintReader.hpp"

#include "devices/PackagePinTable.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarnel {

namespace {

using Pull = BoardSignal::Pull;
using Format = ConstraintFormat;

bool isTcl(Format format) { return format == Format::xdc || format == Format::qsf; }

std::string prefix(Format format) { return std::string(ConstraintReader::commentMark(format)); }

bool hasWhiteSpace(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return c == ' ' || c == '\t'; });
}

std::string pinWithoutPrefix(std::string_view pin) {
  if (asciiUpper(pin.substr(0, 4)) == "PIN_") pin.remove_prefix(4);
  return std::string(pin);
}

std::string upperPull(Pull pull) {
  switch (pull) {
    case Pull::up: return "UP";
    case Pull::down: return "DOWN";
    case Pull::keeper: return "KEEPER";
    case Pull::floating: return "NONE";
  }
  return "NONE";
}

std::vector<std::pair<std::string, std::string>> sortedAttributes(const BoardSignal& signal) {
  std::vector<std::pair<std::string, std::string>> attributes;
  if (signal.attributes) attributes.assign(signal.attributes->begin(), signal.attributes->end());
  return attributes;  // a std::map: already in ascending key order
}

std::string joinedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The KEY=VALUE options of LPF and CST lines.
std::vector<std::string> lineOptions(const BoardSignal& signal, Format format) {
  std::vector<std::string> options;
  if (signal.ioStandard) options.push_back("IO_TYPE=" + *signal.ioStandard);
  if (signal.pull) options.push_back((format == Format::lpf ? "PULLMODE=" : "PULL_MODE=") + upperPull(*signal.pull));
  if (signal.drive) options.push_back("DRIVE=" + std::to_string(*signal.drive));
  for (const auto& [key, value] : sortedAttributes(signal)) options.push_back(key + "=" + value);
  return options;
}

std::vector<std::string> ccfOptions(const BoardSignal& signal) {
  std::vector<std::string> options;
  if (signal.pull == Pull::up) options.push_back("PULLUP=true");
  if (signal.pull == Pull::down) options.push_back("PULLDOWN=true");
  if (signal.pull == Pull::keeper) options.push_back("KEEPER=true");
  if (signal.drive) options.push_back("DRIVE=" + std::to_string(*signal.drive));
  for (const auto& [key, value] : sortedAttributes(signal)) options.push_back(key + "=" + value);
  return options;
}

// Why a clock or signal can't be written, said without repeating the text
// that can't be written.
std::optional<std::string> leftOutReason(const BoardSignal& signal, Format format) {
  if (ConstraintReader::nameProblem(signal.name, format)) return "its name can't be written in this format";
  if (!ConstraintReader::isWritablePin(trimmedBlanks(signal.pin))) return "its pin isn't a pin name";
  if (signal.ioStandard && !ConstraintReader::isWritableStandard(*signal.ioStandard, format))
    return "its I/O standard can't be written in this format";
  if (signal.attributes)
    for (const auto& [key, value] : *signal.attributes)
      if (key.empty() || !ConstraintReader::isWritableAttributeText(key) ||
          !ConstraintReader::isWritableAttributeText(value))
        return "an attribute of it can't be written in this format";
  return std::nullopt;
}

std::string leftOutLine(const BoardSignal& signal, Format format, const std::string& reason) {
  if (ConstraintReader::nameProblem(signal.name, format)) return prefix(format) + " A signal is left out: " + reason + ".";
  return prefix(format) + " " + signal.name + " is left out: " + reason + ".";
}

}  // namespace

std::string ConstraintReader::commentText(std::string_view text) {
  std::string safe;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) safe += ' ';
    else if (text.substr(i, 2) == "\xC2\x85") safe += ' ', ++i;
    else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") safe += ' ', i += 2;
    else safe += char(c);
  }
  while (!safe.empty() && (safe.back() == '\\' || safe.back() == ' ')) safe.pop_back();
  return safe;
}

// ---- Grammars -------------------------------------------------------------

std::optional<std::string> ConstraintReader::nameProblem(std::string_view name, ConstraintFormat format) {
  static const Regex identifier(R"(\A[A-Za-z0-9_$.][A-Za-z0-9_$.-]*(\[[0-9]+\])*\z)");
  if (name.empty()) return std::string("A port needs a name.");
  if (identifier.contains(name)) return std::nullopt;
  const auto quoted = "\u201c" + commentText(name) + "\u201d";
  if (!isTcl(format))
    return quoted + " can't be written in a " + std::string(fileExtension(format)) +
           " file: its names may hold only letters, digits, \u201c_\u201d, \u201c$\u201d, \u201c.\u201d and \u201c-\u201d, "
           "with bit indexes like \u201c[0]\u201d.";
  int depth = 0;
  bool unbalanced = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '\\' || name.substr(i, 2) == "\xC2\x85" || name.substr(i, 3) == "\xE2\x80\xA8" ||
        name.substr(i, 3) == "\xE2\x80\xA9")
      return quoted + " can't be written as a port name: it holds a line break, a control character or a backslash.";
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) unbalanced = true;
  }
  if (unbalanced || depth != 0) return quoted + " can't be written as a port name: its braces don't pair up.";
  return std::nullopt;
}

bool ConstraintReader::isWritablePin(std::string_view pin) {
  static const Regex rule(R"(\A[A-Za-z0-9_.][A-Za-z0-9_.-]*\z)");
  return rule.contains(pin);
}

bool ConstraintReader::isWritableStandard(std::string_view standard, ConstraintFormat format) {
  static const Regex word(R"(\A[A-Za-z0-9_.-]+\z)");
  static const Regex words(R"(\A[A-Za-z0-9_.-]+( [A-Za-z0-9_.-]+)*\z)");
  if (standard.starts_with('-')) return false;
  return (format == Format::qsf ? words : word).contains(standard);
}

bool ConstraintReader::isWritableAttributeText(std::string_view text) {
  static const Regex rule(R"(\A(?:[A-Za-z0-9_.+,:/][A-Za-z0-9_.+,:/-]*)?\z)");
  return rule.contains(text);
}

// ---- Line builders --------------------------------------------------------

std::string ConstraintReader::tclName(std::string_view name) {
  static const Regex plain(R"(\A[A-Za-z0-9_$.][A-Za-z0-9_$.-]*(\[[0-9]+\])*\z)");
  if (plain.contains(name)) return std::string(name);
  return "{" + std::string(name) + "}";
}

std::string ConstraintReader::xdcPinLine(std::string_view name, std::string_view pin,
                                         const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text = "set_property -dict { PACKAGE_PIN " + std::string(pin);
  for (const auto& [key, value] : pairs) text += " " + key + " " + value;
  // The braces of get_ports hold a list: a quoted name is one element.
  return text + " } [get_ports {" + tclName(name) + "}]";
}

std::string ConstraintReader::qsfAssignmentLine(std::string_view name, std::string_view key, std::string_view value) {
  const auto written = hasWhiteSpace(value) ? "\"" + std::string(value) + "\"" : std::string(value);
  return "set_instance_assignment -name " + std::string(key) + " " + written + " -to " + tclName(name);
}

std::vector<std::string> ConstraintReader::qsfSettingLines(std::string_view name,
                                                           const std::optional<std::string>& ioStandard,
                                                           const std::optional<BoardSignal::Pull>& pull,
                                                           const std::optional<std::int64_t>& drive) {
  std::vector<std::string> lines{qsfAssignmentLine(name, "IO_STANDARD", ioStandard.value_or("3.3-V LVTTL"))};
  if (pull == Pull::up) lines.push_back(qsfAssignmentLine(name, "WEAK_PULL_UP_RESISTOR", "ON"));
  if (pull == Pull::keeper) lines.push_back(qsfAssignmentLine(name, "ENABLE_BUS_HOLD_CIRCUITRY", "ON"));
  if (drive) lines.push_back(qsfAssignmentLine(name, "CURRENT_STRENGTH_NEW", std::to_string(*drive) + "MA"));
  return lines;
}

const std::set<std::string>& ConstraintReader::qsfSettingNames() {
  static const std::set<std::string> names{"IO_STANDARD", "WEAK_PULL_UP_RESISTOR", "ENABLE_BUS_HOLD_CIRCUITRY",
                                           "CURRENT_STRENGTH_NEW"};
  return names;
}

std::string ConstraintReader::qsfLocationLine(std::string_view name, std::string_view pin) {
  return "set_location_assignment PIN_" + pinWithoutPrefix(pin) + " -to " + tclName(name);
}

std::vector<std::string> ConstraintReader::writeBoardConstraints(const BoardSignal& signal, ConstraintFormat format,
                                                                 bool transceiverPin) {
  const std::string pin(trimmedBlanks(signal.pin));
  const auto& name = signal.name;
  switch (format) {
    case Format::pcf:
      return {signal.pull == Pull::up ? "set_io -nowarn -pullup yes " + name + " " + pin
                                      : "set_io -nowarn " + name + " " + pin};
    case Format::lpf:
    case Format::cst: {
      std::vector<std::string> lines{format == Format::lpf ? "LOCATE COMP \"" + name + "\" SITE \"" + pin + "\";"
                                                           : "IO_LOC \"" + name + "\" " + pin + ";"};
      if (const auto options = lineOptions(signal, format); !options.empty())
        lines.push_back((format == Format::lpf ? "IOBUF PORT \"" : "IO_PORT \"") + name + "\" " + joinedWords(options) +
                        ";");
      return lines;
    }
    case Format::ccf: {
      std::string line = "Net \"" + name + "\" Loc = \"" + pin + "\"";
      for (const auto& option : ccfOptions(signal)) line += " | " + option;
      return {line + ";"};
    }
    case Format::xdc: {
      if (transceiverPin) return {xdcPinLine(name, pin, {})};
      std::vector<std::pair<std::string, std::string>> pairs{{"IOSTANDARD", signal.ioStandard.value_or("LVCMOS33")}};
      if (signal.pull == Pull::up) pairs.emplace_back("PULLTYPE", "PULLUP");
      if (signal.pull == Pull::down) pairs.emplace_back("PULLTYPE", "PULLDOWN");
      if (signal.pull == Pull::keeper) pairs.emplace_back("PULLTYPE", "KEEPER");
      if (signal.drive) pairs.emplace_back("DRIVE", std::to_string(*signal.drive));
      for (auto& attribute : sortedAttributes(signal)) pairs.push_back(std::move(attribute));
      return {xdcPinLine(name, pin, pairs)};
    }
    case Format::qsf: {
      std::vector<std::string> lines{qsfLocationLine(name, pin)};
      for (auto& line : qsfSettingLines(name, signal.ioStandard, signal.pull, signal.drive))
        lines.push_back(std::move(line));
      for (const auto& [key, value] : sortedAttributes(signal)) lines.push_back(qsfAssignmentLine(name, key, value));
      return lines;
    }
  }
  return {};
}

std::string ConstraintReader::frequencyText(double megahertz) {
  const double whole = std::round(megahertz);
  if (whole == megahertz && std::fabs(megahertz) < 1e9) return std::to_string(static_cast<std::int64_t>(whole));
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, megahertz, std::chars_format::fixed);
  if (error != std::errc{}) return formatDecimal(megahertz);
  return std::string(buffer, end);
}

std::string ConstraintReader::clockLine(const BoardClock& clock, ConstraintFormat format) {
  const auto frequency = frequencyText(clock.frequencyMHz);
  switch (format) {
    case Format::pcf: return "set_frequency " + clock.name + " " + frequency;
    case Format::lpf: return "FREQUENCY PORT \"" + clock.name + "\" " + frequency + " MHZ;";
    case Format::xdc:
      return "create_clock -name " + tclName(clock.name) + " -period " + formatFixed(1000.0 / clock.frequencyMHz, 3) +
             " [get_ports {" + tclName(clock.name) + "}]";
    case Format::cst: return "// " + clock.name + ": " + frequency + " MHz";
    case Format::ccf:
    case Format::qsf: return "# " + clock.name + ": " + frequency + " MHz";
  }
  return {};
}

std::map<std::string, std::string> ConstraintReader::singleMemberBuses(const std::vector<std::string>& names) {
  static const Regex member(R"(\A([A-Za-z_][A-Za-z0-9_$]*)\[[0-9]+\]\z)");
  std::map<std::string, std::vector<std::string>> buses;
  for (const auto& name : names)
    if (const auto match = member.search(name)) buses[std::string(*match->group(1))].push_back(name);
  const std::set<std::string> all(names.begin(), names.end());
  std::map<std::string, std::string> renamed;
  for (const auto& [bus, members] : buses)
    if (members.size() == 1 && !all.contains(bus)) renamed[members.front()] = bus;
  return renamed;
}

std::string ConstraintReader::boardConstraintsFile(const BoardDefinition& board, ConstraintFormat format,
                                                   const std::optional<std::set<std::string>>& names) {
  const auto p = prefix(format);
  std::vector<std::string> lines;
  lines.push_back(p + " Generated by Quarnel from the board \"" + commentText(board.name) + "\"" +
                  (board.revision ? ", revision " + commentText(*board.revision) : "") + " (" +
                  commentText(board.id) + ").");
  lines.push_back(p + " This file belongs to the project; edit it freely.");
  const auto& target = board.target;
  if (target.package && target.speed) {
    if (format == Format::lpf && target.family == "machxo2")
      lines.push_back("# Part: LCMXO2-" + commentText(target.device) + "-" + commentText(*target.speed) +
                      commentText(*target.package) + "C");
    if (format == Format::qsf)
      lines.push_back("# Part: " + commentText(target.device + *target.package + *target.speed));
  }
  const auto wanted = [&](const std::string& name) { return !names || names->contains(name); };
  std::vector<BoardClock> clocks;
  std::vector<BoardSignal> signals;
  std::vector<std::string> all;
  for (const auto& clock : board.clocks)
    if (wanted(clock.name)) clocks.push_back(clock), all.push_back(clock.name);
  for (const auto& signal : board.signals)
    if (wanted(signal.name)) signals.push_back(signal), all.push_back(signal.name);
  const auto renamed = singleMemberBuses(all);
  const auto rename = [&](std::string& name) {
    if (const auto found = renamed.find(name); found != renamed.end()) name = found->second;
  };
  std::set<std::string> transceivers;
  if (format == Format::xdc)
    if (const auto& table = PackagePins::shared()) transceivers = PackagePins::transceiverPinNames(target, *table);
  const auto place = [&](BoardSignal signal, std::optional<BoardClock> clock) {
    rename(signal.name);
    if (const auto reason = leftOutReason(signal, format)) {
      lines.push_back(leftOutLine(signal, format, *reason));
      return;
    }
    auto written = writeBoardConstraints(signal, format, transceivers.contains(asciiUpper(trimmedBlanks(signal.pin))));
    if (clock) {
      clock->name = signal.name;
      if (std::isfinite(clock->frequencyMHz) && clock->frequencyMHz > 0) written.push_back(clockLine(*clock, format));
    } else if (signal.label && !signal.label->empty()) {
      const auto label = commentText(*signal.label);
      if (isTcl(format)) written.insert(written.begin() + 1, "# " + signal.name + ": " + label);
      else written.front() += "  " + p + " " + label;
    }
    lines.insert(lines.end(), written.begin(), written.end());
  };
  if (!clocks.empty()) {
    lines.push_back("");
    lines.push_back(p + " Clocks");
    for (const auto& clock : clocks) place(clock.asSignal(), clock);
  }
  std::vector<std::string> groups;
  for (const auto& signal : signals) {
    const auto group = signal.group.value_or("Other");
    if (std::ranges::find(groups, group) == groups.end()) groups.push_back(group);
  }
  for (const auto& group : groups) {
    lines.push_back("");
    lines.push_back(p + " " + commentText(group));
    for (const auto& signal : signals)
      if (signal.group.value_or("Other") == group) place(signal, std::nullopt);
  }
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::string_view ConstraintReader::commentMark(ConstraintFormat format) { return format == Format::cst ? "//" : "#"; }

std::string ConstraintReader::withoutPorts(std::string_view text, ConstraintFormat format,
                                           const std::map<std::string, std::string>& placed) {
  std::string kept;
  for (const auto& [line, ending] : splitTextLinesWithEndings(text)) {
    const auto assignments = parse(line, format).assignments;
    const bool moved = !assignments.empty() && std::ranges::all_of(assignments, [&](const Assignment& assignment) {
      return placed.contains(assignment.name);
    });
    if (!moved) {
      kept += std::string(line) + std::string(ending);
      continue;
    }
    std::string names, places;
    for (const auto& assignment : assignments) {
      names += (names.empty() ? "" : ", ") + assignment.name;
      if (!places.contains(placed.at(assignment.name)))
        places += (places.empty() ? "" : ", ") + placed.at(assignment.name);
    }
    kept += prefix(format) + " " + commentText(names) + ": placed by " + commentText(places) +
            std::string(ending);
  }
  return kept;
}

std::string ConstraintReader::pinConstraintsStarter(ConstraintFormat format, std::string_view deviceName) {
  std::vector<std::string> examples;
  switch (format) {
    case Format::pcf: examples = {"set_io led 11", "set_frequency clk 12"}; break;
    case Format::lpf:
      examples = {"LOCATE COMP \"led\" SITE \"B2\";", "IOBUF PORT \"led\" IO_TYPE=LVCMOS33;",
                  "FREQUENCY PORT \"clk\" 25 MHZ;"};
      break;
    case Format::cst: examples = {"IO_LOC \"led\" 10;", "IO_PORT \"led\" IO_TYPE=LVCMOS33;"}; break;
    case Format::ccf: examples = {"Net \"led\" Loc = \"IO_EB_B1\";"}; break;
    case Format::xdc:
      examples = {"set_property -dict { PACKAGE_PIN H4 IOSTANDARD LVCMOS33 } [get_ports {led}]",
                  "create_clock -name clk -period 10.000 [get_ports {clk}]"};
      break;
    case Format::qsf:
      examples = {"set_location_assignment PIN_A8 -to led",
                  "set_instance_assignment -name IO_STANDARD \"3.3-V LVTTL\" -to led"};
      break;
  }
  const auto p = prefix(format);
  std::string text = p + " Pin constraints for the " + commentText(deviceName) + ".\n" + p +
                     " One line per top-level port, for example:\n";
  for (const auto& example : examples) text += p + "   " + example + "\n";
  return text;
}

std::vector<std::string> ConstraintReader::unsupportedSettings(const BoardSignal& signal, ConstraintFormat format) {
  std::vector<std::string> names;
  const auto pullIs = [&](Pull pull) { return signal.pull == pull; };
  switch (format) {
    case Format::pcf:
      if (signal.ioStandard) names.push_back("ioStandard");
      if (pullIs(Pull::keeper)) names.push_back("pull=keeper");
      if (pullIs(Pull::down)) names.push_back("pull=down");
      if (signal.drive) names.push_back("drive");
      if (signal.attributes && !signal.attributes->empty()) names.push_back("attributes");
      break;
    case Format::lpf:
      if (pullIs(Pull::keeper)) names.push_back("pull=keeper");
      break;
    case Format::ccf:
      if (signal.ioStandard) names.push_back("ioStandard");
      break;
    case Format::qsf:
      if (pullIs(Pull::down)) names.push_back("pull=down");
      break;
    case Format::cst:
    case Format::xdc: break;
  }
  return names;
}

}  // namespace quarnel
