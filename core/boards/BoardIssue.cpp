#include "boards/BoardIssue.hpp"

#include "devices/DeviceDatabase.hpp"
#include "support/Failure.hpp"
#include "support/Regex.hpp"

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
          [](const InvalidUSB& i) {
            return "The USB match " + quoted(i.match) + " needs vendor and product IDs like 0x0403.";
          },
          [](const InvalidIDCode& i) { return quoted(i.value) + " isn't a JTAG IDCODE (0x and 8 hex digits)."; },
          [](const InvalidID&) {
            return std::string(
                "The id must look like vendor.board: lowercase letters, digits, \u201c.\u201d, \u201c-\u201d and \u201c_\u201d.");
          },
          [](const EmptyName&) { return std::string("The board needs a name."); },
      },
      value);
}

std::vector<BoardIssue> BoardIssue::of(const BoardDefinition& board, const DeviceDatabase* database) {
  static const Regex portName(R"(^[A-Za-z_][A-Za-z0-9_]*(\[[0-9]+\])?$)");
  static const Regex usbID(R"(^0[xX][0-9A-Fa-f]{1,4}$)");
  static const Regex idcode(R"(^0[xX][0-9A-Fa-f]{8}$)");
  std::vector<BoardIssue> issues;
  if (!BoardDefinition::isValidID(board.id)) issues.push_back({InvalidID{}});
  if (board.name.empty()) issues.push_back({EmptyName{}});
  if (database)
    for (auto& issue : board.target.issues(*database)) issues.push_back({Target{std::move(issue)}});

  std::set<std::string> seen;
  std::map<std::string, std::vector<std::string>> byPin;
  std::vector<std::string> pinOrder;
  const auto checkName = [&](const std::string& name, const std::string& pin) {
    if (!portName.contains(name)) issues.push_back({InvalidSignalName{name}});
    else if (!seen.insert(name).second) issues.push_back({DuplicateSignalName{name}});
    if (pin.empty()) {
      issues.push_back({EmptyPin{name}});
      return;
    }
    auto& names = byPin[pin];
    if (names.empty()) pinOrder.push_back(pin);
    names.push_back(name);
  };
  for (const auto& clock : board.clocks) {
    checkName(clock.name, clock.pin);
    if (!(clock.frequencyMHz > 0)) issues.push_back({InvalidFrequency{clock.name}});
  }
  for (const auto& signal : board.signals) checkName(signal.name, signal.pin);
  for (const auto& pin : pinOrder)
    if (byPin[pin].size() > 1) issues.push_back({SharedPin{pin, byPin[pin]}});
  for (const auto& match : board.usb)
    if (!usbID.contains(match.vid) || !usbID.contains(match.pid)) issues.push_back({InvalidUSB{matchText(match)}});
  if (board.idcode && !idcode.contains(*board.idcode)) issues.push_back({InvalidIDCode{*board.idcode}});
  return issues;
}

}  // namespace quarnel
