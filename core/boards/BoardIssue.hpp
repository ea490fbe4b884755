#pragma once
// What is wrong with a board definition as a user wrote it: the checks a
// board must pass before it is saved among the user's boards.

#include "boards/BoardDefinition.hpp"
#include "devices/DeviceTarget.hpp"

#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct DeviceDatabase;

struct BoardIssue {
  struct Target { DeviceTarget::Issue issue; friend bool operator==(const Target&, const Target&) = default; };
  struct InvalidSignalName { std::string name; friend bool operator==(const InvalidSignalName&, const InvalidSignalName&) = default; };
  struct DuplicateSignalName { std::string name; friend bool operator==(const DuplicateSignalName&, const DuplicateSignalName&) = default; };
  struct EmptyPin { std::string name; friend bool operator==(const EmptyPin&, const EmptyPin&) = default; };
  struct SharedPin {
    std::string pin;
    std::vector<std::string> names;
    friend bool operator==(const SharedPin&, const SharedPin&) = default;
  };
  struct InvalidFrequency { std::string name; friend bool operator==(const InvalidFrequency&, const InvalidFrequency&) = default; };
  /// A setting of a clock or signal that the chip family's constraint
  /// format can't write ("ioStandard", "pull=down", "drive", …).
  struct Unsupported {
    std::string signal;
    std::string attribute;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct InvalidUSB { std::string match; friend bool operator==(const InvalidUSB&, const InvalidUSB&) = default; };
  struct InvalidIDCode { std::string value; friend bool operator==(const InvalidIDCode&, const InvalidIDCode&) = default; };
  struct InvalidID { friend bool operator==(const InvalidID&, const InvalidID&) = default; };
  struct EmptyName { friend bool operator==(const EmptyName&, const EmptyName&) = default; };

  std::variant<Target, InvalidSignalName, DuplicateSignalName, EmptyPin, SharedPin, InvalidFrequency, Unsupported,
               InvalidUSB, InvalidIDCode, InvalidID, EmptyName>
      value;

  /// One sentence for the user.
  std::string message() const;
  /// Whether a board with this issue may still be saved: a shared pin and
  /// a setting the constraint format leaves out only warn.
  bool blocksSaving() const {
    return !std::holds_alternative<SharedPin>(value) && !std::holds_alternative<Unsupported>(value);
  }
  friend bool operator==(const BoardIssue&, const BoardIssue&) = default;

  /// Every issue of a board, in this order: id, name, the part (when a
  /// database is given), names and pins of the clocks then the signals,
  /// pins they share, clock frequencies, settings the family's constraint
  /// format can't write, USB matches and the IDCODE. One check never hides
  /// another.
  static std::vector<BoardIssue> of(const BoardDefinition& board, const DeviceDatabase* database);
};

}  // namespace quarnel
