#pragma once
// The editable form of a board: free texts where empty means "not
// given", and clock, signal and USB rows with an identity of their own so
// that list views can insert, move and delete them. Making the board
// never fails; what is wrong is listed by `problems`.

#include "boards/BoardDefinition.hpp"
#include "boards/BoardIssue.hpp"
#include "project/ProgrammerDraft.hpp"
#include "support/Uuid.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct DeviceDatabase;

struct BoardDraft {
  struct ClockRow {
    Uuid id = Uuid::random();
    BoardClock clock;
    friend bool operator==(const ClockRow&, const ClockRow&) = default;
  };
  struct SignalRow {
    Uuid id = Uuid::random();
    BoardSignal signal;
    friend bool operator==(const SignalRow&, const SignalRow&) = default;
  };
  struct USBRow {
    Uuid id = Uuid::random();
    USBMatch match;
    friend bool operator==(const USBRow&, const USBRow&) = default;
  };

  std::string vendor;
  std::string name;
  std::string revision;
  /// The id the user chose; none while the id follows from vendor and name.
  std::optional<std::string> customID;
  DeviceTarget target;
  std::vector<ClockRow> clocks;
  std::vector<SignalRow> signals;
  std::vector<USBRow> usb;
  /// The programmer settings as typed; empty when the board names no
  /// programmer.
  ProgrammerDraft programmer;
  std::string documentation;
  std::string note;
  std::optional<std::string> idcode;
  std::vector<std::string> sources;
  std::vector<ConfigurationPin> configPinsAsGPIO;
  std::vector<USBMatch> uartUSB;
  std::vector<std::string> replaces;
  std::optional<std::string> variantOf;

  friend bool operator==(const BoardDraft&, const BoardDraft&) = default;

  struct Problem {
    struct Board { BoardIssue issue; friend bool operator==(const Board&, const Board&) = default; };
    struct IDInUse { std::string id; friend bool operator==(const IDInUse&, const IDInUse&) = default; };
    /// The pack board of the same id that the saved board would take the place of.
    struct Replaces { std::string id; friend bool operator==(const Replaces&, const Replaces&) = default; };
    struct Programmer { ProgrammerDraft::Problem problem; friend bool operator==(const Programmer&, const Programmer&) = default; };
    struct NoUSBMatch { friend bool operator==(const NoUSBMatch&, const NoUSBMatch&) = default; };
    struct NoProgrammer { friend bool operator==(const NoProgrammer&, const NoProgrammer&) = default; };
    std::variant<Board, IDInUse, Replaces, Programmer, NoUSBMatch, NoProgrammer> value;

    std::string message() const;
    /// Whether the problem forbids saving: a shared pin, a setting the
    /// constraint format leaves out, a replaced pack board, no USB match
    /// and no programmer only warn.
    bool isBlocking() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  static BoardDraft initEmpty(const DeviceTarget& target);
  static BoardDraft initFromBoard(const BoardDefinition& board);
  BoardDefinition makeBoard() const;
  /// The board's issues, the programmer's, then no USB row, no programmer,
  /// and the id taken
  /// by another of the user's boards or else by a pack board.
  std::vector<Problem> problems(const DeviceDatabase* database, const std::set<std::string>& userIDs,
                                const std::map<std::string, std::string>& packBoardNames) const;

  /// `customID` when chosen, else the id made from vendor and name.
  std::string effectiveID() const;
  /// "acme-labs.dev-board-2" for "Acme Labs" and "Dev Board 2"; an empty
  /// vendor part is "my", an empty name part "board".
  static std::string suggestedID(std::string_view vendor, std::string_view name);
  /// Folded and lower-cased, only a-z and 0-9 kept, one "-" where other
  /// characters separated two kept ones.
  static std::string slug(std::string_view text);
  /// The text without white space and line ends around it; none when
  /// nothing is left.
  static std::optional<std::string> trimmedOrNil(std::string_view text);
};

}  // namespace quarnel
