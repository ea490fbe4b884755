/*
 * Checks a board definition and words what it finds. The checks append to one shared list in a
 * fixed order and don't stop at the first finding, so a user sees the issues together. Those that
 * depend on the chip run only when a device database is given. Each finding is a variant
 * alternative carrying the names or values that its sentence later quotes.
 */
#include "boards/BoardIssue.hpp"

#include "boards/ConstraintReader.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/Failure.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace quarnel {

namespace {

std::string quoted(const std::string& text) { return "\u201c" + text + "\u201d"; }

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::string matchText(const USBMatch& match) { return match.vid + ":" + match.pid; }

}  // namespace

std::string BoardIssue::message() const {
  // The visitor needs a lambda for each alternative of the variant; a new kind of issue without
  // one does not compile.
  return std::visit(
      Overloaded{
          [](const Target& t) { return t.issue.message(); },
          [](const InvalidSignalName& i) {
            return quoted(i.name) +
                   " can't be a port name (letters, digits and \u201c_\u201d, optionally a bit like \u201cled[0]\u201d).";
          },
          [](const DuplicateSignalName& i) { return quoted(i.name) + " is used twice."; },
          [](const EmptyPin& i) { return quoted(i.name) + " has no pin."; },
          [](const SharedPin& i) { return "Pin " + i.pin + " is used by " + joined(i.names) + "."; },
          [](const InvalidFrequency& i) {
            return "The clock " + quoted(i.name) + " needs a frequency above 0 MHz.";
          },
          [](const Unsupported& i) {
            return "This part's constraints format can't express " + i.attribute + " for " + quoted(i.signal) +
                   "; it will be left out.";
          },
          [](const InvalidUSB& i) {
            return "The USB match " + quoted(i.match) + " needs vendor and product IDs like 0x0403.";
          },
          [](const InvalidIDCode& i) { return quoted(i.value) + " isn't a JTAG IDCODE (0x and 8 hex digits)."; },
          [](const InvalidID&) {
            // The explicit string keeps the return type equal to that of the other lambdas, which
            // std::visit requires; a bare literal would be a character pointer.
            return std::string(
                "The id must look like vendor.board: lowercase letters, digits, \u201c.\u201d, \u201c-\u201d and \u201c_\u201d.");
          },
          [](const EmptyName&) { return std::string("The board needs a name."); },
      },
      value);
}

namespace {

// "0x" or "0X" and exactly `digits` hexadecimal digits, as stored.
bool isHexNumber(const std::string& text, std::size_t digits) {
  // The length is tested first, which makes reading the two prefix characters valid. With 4 digits
  // "0x0403" passes, while "0x403" and "0403" do not.
  if (text.size() != digits + 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  return std::ranges::all_of(text.substr(2), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

void checkNamesAndPins(const BoardDefinition& board, std::vector<BoardIssue>& issues) {
  // The \A and \z anchors tie the pattern to the whole name, so even a trailing line break makes
  // it invalid.
  static const Regex portName(R"(\A[A-Za-z_][A-Za-z0-9_$]*(\[[0-9]+\])?\z)");
  std::set<std::string> seen;
  std::map<std::string, std::vector<std::string>> byPin;
  std::vector<std::string> pinOrder;
  for (const auto& [name, rawPin] : board.namedPins()) {
    if (!portName.contains(name)) issues.push_back({BoardIssue::InvalidSignalName{name}});
    // Reported once for each repeat: a name used three times gives two issues.
    if (!seen.insert(name).second) issues.push_back({BoardIssue::DuplicateSignalName{name}});
    // Blanks around a pin don't count, so " A1" and "A1" are the same pin. Empty pins leave the
    // loop here, which keeps several unassigned signals from being reported as sharing one.
    const auto pin = trimmedOfBlanks(rawPin);
    if (pin.empty()) {
      issues.push_back({BoardIssue::EmptyPin{name}});
      continue;
    }
    auto& names = byPin[pin];
    // An empty list means the pin is seen for the first time. The separate order list is needed
    // because the map sorts by pin text, while shared pins are to be reported in order of
    // appearance.
    if (names.empty()) pinOrder.push_back(pin);
    names.push_back(name);
  }
  for (const auto& pin : pinOrder)
    if (byPin[pin].size() > 1) issues.push_back({BoardIssue::SharedPin{pin, byPin[pin]}});
}

void checkSettings(const BoardDefinition& board, const DeviceDatabase& database, std::vector<BoardIssue>& issues) {
  const auto* family = database.familyWithID(board.target.family);
  // The format to check against comes from the family, so an unknown family leaves nothing to
  // compare.
  if (!family) return;
  const auto check = [&](const BoardSignal& signal) {
    for (auto& attribute : ConstraintReader::unsupportedSettings(signal, family->constraintFormat))
      issues.push_back({BoardIssue::Unsupported{signal.name, std::move(attribute)}});
  };
  // Clocks are turned into signals so that both kinds go through the same check.
  for (const auto& clock : board.clocks) check(clock.asSignal());
  for (const auto& signal : board.signals) check(signal);
}

}  // namespace

std::vector<BoardIssue> BoardIssue::of(const BoardDefinition& board, const DeviceDatabase* database) {
  std::vector<BoardIssue> issues;
  if (!BoardDefinition::isValidID(board.id)) issues.push_back({InvalidID{}});
  if (trimmedOfBlanks(board.name).empty()) issues.push_back({EmptyName{}});
  if (database)
    for (auto& issue : board.target.issues(*database)) issues.push_back({Target{std::move(issue)}});
  checkNamesAndPins(board, issues);
  for (const auto& clock : board.clocks)
    if (!(clock.frequencyMHz > 0)) issues.push_back({InvalidFrequency{clock.name}});
  if (database) checkSettings(board, *database, issues);
  for (const auto& match : board.usb)
    if (!isHexNumber(match.vid, 4) || !isHexNumber(match.pid, 4)) issues.push_back({InvalidUSB{matchText(match)}});
  if (board.idcode && !isHexNumber(*board.idcode, 8)) issues.push_back({InvalidIDCode{*board.idcode}});
  return issues;
}

}  // namespace quarnel
