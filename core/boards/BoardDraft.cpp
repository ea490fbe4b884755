/*
 * Turns a board into a draft for editing and back, and lists the draft's problems. Optional texts
 * become plain strings in the draft, and clocks, signals and USB matches are wrapped in rows;
 * makeBoard undoes both. problems judges the result of makeBoard and not the raw fields, so its
 * findings apply to the trimmed texts and the final id. That id follows vendor and name until a
 * custom one is set.
 */
#include "boards/BoardDraft.hpp"

#include "support/Failure.hpp"
#include "support/QuotedName.hpp"
#include "support/SearchText.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>

namespace quarnel {

namespace {

std::string trimmed(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  // Text made only of blanks has to leave here, as there is no first character to cut from.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

std::optional<std::string> nonEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional(text);
}

}  // namespace

std::string BoardDraft::Problem::message() const {
  return std::visit(
      Overloaded{
          [](const Board& p) { return p.issue.message(); },
          [](const IDInUse& p) {
            return "Another of your boards already has the id " + quotedName(p.id) + ". Change the name or the id.";
          },
          [](const Replaces& p) {
            return "This board takes the place of " + quotedName(p.id) + " from a pack, which has the same id.";
          },
          [](const Programmer& p) { return p.problem.message(); },
          [](const NoUSBMatch&) {
            return std::string(
                "No USB match: Quarnel can't tell when this board is connected. Add the vendor and product id of its "
                "USB bridge, and its product name if it reports one.");
          },
          [](const NoProgrammer&) {
            return std::string(
                "No programmer: projects made from this board can't be programmed until you set one, e.g. "
                "openFPGALoader with -b <board name>.");
          },
      },
      value);
}

// Board issues decide for themselves, while an id in use or a programmer problem always blocks.
// Taking a pack board's place, or lacking a USB match or programmer, is only a notice.
bool BoardDraft::Problem::isBlocking() const {
  if (const auto* board = std::get_if<Board>(&value)) return board->issue.blocksSaving();
  return std::holds_alternative<IDInUse>(value) || std::holds_alternative<Programmer>(value);
}

BoardDraft BoardDraft::initEmpty(const DeviceTarget& target) {
  BoardDraft draft;
  draft.target = target;
  return draft;
}

BoardDraft BoardDraft::initFromBoard(const BoardDefinition& board) {
  BoardDraft draft;
  draft.vendor = board.vendor;
  draft.name = board.name;
  draft.revision = board.revision.value_or("");
  draft.documentation = board.documentation.value_or("");
  draft.note = board.note.value_or("");
  draft.target = board.target;
  for (const auto& clock : board.clocks) draft.clocks.push_back({.clock = clock});
  for (const auto& signal : board.signals) draft.signals.push_back({.signal = signal});
  for (const auto& match : board.usb) draft.usb.push_back({.match = match});
  draft.programmer = ProgrammerDraft::make(board.programmer);
  // These fields are carried over unchanged so that makeBoard can put them back and a round trip
  // doesn't lose them.
  draft.idcode = board.idcode;
  draft.sources = board.sources;
  draft.configPinsAsGPIO = board.configPinsAsGPIO;
  draft.uartUSB = board.uartUSB;
  draft.replaces = board.replaces;
  draft.variantOf = board.variantOf;
  // The id is kept as custom only if it differs from the derived one. A board whose id matches
  // gets a new id when its vendor or name changes; one with a custom id keeps it.
  if (board.id != suggestedID(board.vendor, board.name)) draft.customID = board.id;
  return draft;
}

BoardDefinition BoardDraft::makeBoard() const {
  BoardDefinition board;
  board.schema = 1;
  board.id = effectiveID();
  // Name and vendor lose only spaces and tabs at their ends and stay present even if empty. The
  // texts that go through trimmedOrNil also lose line breaks, and become none when nothing is
  // left.
  board.name = trimmed(name, " \t");
  board.vendor = trimmed(vendor, " \t");
  board.revision = trimmedOrNil(revision);
  board.target = target;
  for (const auto& row : clocks) board.clocks.push_back(row.clock);
  for (const auto& row : signals) board.signals.push_back(row.signal);
  for (const auto& row : usb) board.usb.push_back(row.match);
  board.programmer = programmer.settings();
  board.configPinsAsGPIO = configPinsAsGPIO;
  // Sorting comes first because unique removes only neighbours: B, A, B becomes A, B, B and then
  // A, B. The erase cuts off the leftover tail.
  std::ranges::sort(board.configPinsAsGPIO);
  board.configPinsAsGPIO.erase(std::ranges::unique(board.configPinsAsGPIO).begin(), board.configPinsAsGPIO.end());
  board.uartUSB = uartUSB;
  board.idcode = idcode;
  board.documentation = trimmedOrNil(documentation);
  board.sources = sources;
  board.note = trimmedOrNil(note);
  board.replaces = replaces;
  board.variantOf = variantOf;
  return board;
}

std::vector<BoardDraft::Problem> BoardDraft::problems(const DeviceDatabase* database,
                                                      const std::set<std::string>& userIDs,
                                                      const std::map<std::string, std::string>& packBoardNames) const {
  std::vector<Problem> found;
  for (auto& issue : BoardIssue::of(makeBoard(), database)) found.push_back({Problem::Board{std::move(issue)}});
  for (auto& problem : programmer.problems()) found.push_back({Problem::Programmer{std::move(problem)}});
  if (usb.empty()) found.push_back({Problem::NoUSBMatch{}});
  if (!programmer.settings()) found.push_back({Problem::NoProgrammer{}});
  const auto id = effectiveID();
  // An id found in both collections is reported only as in use, which blocks saving. The set must
  // not hold the edited board's own saved id, since it would be taken for another board's.
  if (userIDs.contains(id)) found.push_back({Problem::IDInUse{id}});
  else if (const auto pack = packBoardNames.find(id); pack != packBoardNames.end())
    found.push_back({Problem::Replaces{id}});
  return found;
}

// A custom id is returned exactly as set, without slugging or trimming, and counts as set even
// when empty.
std::string BoardDraft::effectiveID() const { return customID ? *customID : suggestedID(vendor, name); }

std::string BoardDraft::suggestedID(std::string_view vendor, std::string_view name) {
  const auto vendorPart = slug(vendor);
  const auto namePart = slug(name);
  return (vendorPart.empty() ? "my" : vendorPart) + "." + (namePart.empty() ? "board" : namePart);
}

std::string BoardDraft::slug(std::string_view text) {
  std::string out;
  bool separator = false;
  for (const char c : foldedForSearch(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The "-" is written only once another letter or digit follows, so runs shrink to one and
      // none stands at either end: "--kit  3!" becomes "kit-3". Characters still outside a-z and
      // 0-9 after folding count as separators.
      if (separator && !out.empty()) out += '-';
      out += c;
      separator = false;
    } else {
      separator = true;
    }
  }
  return out;
}

std::optional<std::string> BoardDraft::trimmedOrNil(std::string_view text) {
  return nonEmpty(trimmed(text, " \t\r\n\v\f"));
}

}  // namespace quarnel
