/*
 * Works out which library board a connected USB device is. detect collects the boards whose USB
 * entries match and lets one source after another settle on one of them; a device that matches
 * none goes to throughProbe, which looks for boards programmed over such a cable. When nothing
 * settles it, the result still lists the candidates with no board set. detected then picks one
 * result out of those for several devices.
 */
#include "programmers/BoardDetection.hpp"

#include "jtag/JTAGProbe.hpp"

#include <algorithm>

namespace quarnel {
namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

template <class Key>
const std::string* lookup(const std::map<Key, std::string>& map, const Key& key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// An FTDI cable must agree in vendor and product ID, while any CMSIS-DAP probe fits any CMSIS-DAP
// cable; other drivers never fit.
bool fits(const JTAGProbe& cable, const JTAGProbe& device) {
  if (cable.driver.isFTDI())
    return device.driver.isFTDI() && cable.vendorID == device.vendorID && cable.productID == device.productID;
  return cable.driver.isCMSISDAP() && device.driver.isCMSISDAP();
}

std::optional<BoardDetection::Detected> throughProbe(const USBDevice& device, const BoardLibrary& library,
                                                     const std::optional<std::string>& projectBoard,
                                                     const std::map<std::string, std::string>& remembered,
                                                     const std::map<std::uint32_t, std::string>& identified) {
  const auto probe = JTAGProbe::fromUSB(device);
  if (!probe) return std::nullopt;
  BoardDetection::Detected detected{device, {}, std::nullopt, std::nullopt, true};
  for (const auto& entry : library.entries) {
    const auto& board = entry.board;
    if (!board.usb.empty() || !board.programmer || board.programmer->tool != "openFPGALoader") continue;
    const auto cable = JTAGProbe::forCable(&*board.programmer, nullptr);
    if (cable && fits(*cable, *probe)) detected.candidates.push_back(board.id);
  }
  if (detected.candidates.empty()) return std::nullopt;
  using Reason = BoardDetection::Reason;
  // A probe alone doesn't tell which board is behind it, so even a single candidate isn't taken
  // without an answer that names it.
  const auto take = [&](const std::string* id, Reason reason) {
    if (!id || !contains(detected.candidates, *id)) return false;
    detected.board = *id;
    detected.reason = reason;
    return true;
  };
  (void)(take(lookup(identified, device.locationID), Reason::identified) ||
         (device.serial && take(lookup(remembered, *device.serial), Reason::remembered)) ||
         (projectBoard && take(&*projectBoard, Reason::project)));
  return detected;
}

}  // namespace

// Takes the best accepted match, not a sum over matches: one with serial and product gives 3,
// serial alone 2, product alone 1. A result of 0 means no accepted match, or one that names
// neither.
int BoardDetection::score(const BoardLibrary::Entry& entry, const USBDevice& device) {
  int best = 0;
  for (const auto& match : entry.board.usb)
    if (BoardLibrary::accepts(match, device))
      best = std::max(best, (match.serial ? 2 : 0) + (match.product ? 1 : 0));
  return best;
}

std::optional<BoardDetection::Detected> BoardDetection::detect(
    const USBDevice& device, const BoardLibrary& library, const std::optional<std::string>& projectBoard,
    const std::map<std::string, std::string>& remembered, const std::map<std::uint32_t, std::string>& identified) {
  auto matches = library.entriesMatching(device);
  if (matches.empty()) return throughProbe(device, library, projectBoard, remembered, identified);
  std::ranges::stable_sort(matches, std::greater<>(), [&](const BoardLibrary::Entry* e) { return score(*e, device); });

  Detected detected{device, {}, std::nullopt, std::nullopt, false};
  for (const auto* entry : matches) detected.candidates.push_back(entry->board.id);
  // Dropped variants stay in candidates, so an answer may still name one, but they don't count
  // towards a sole match below.
  const auto kept = library.droppingVariants(detected.candidates);
  std::vector<const BoardLibrary::Entry*> leading, specific;
  for (const auto* entry : matches)
    if (contains(kept, entry->board.id)) {
      leading.push_back(entry);
      if (score(*entry, device) >= 1) specific.push_back(entry);
    }

  const auto take = [&](const std::string* id, Reason reason) {
    if (!id) return false;
    const auto current = library.currentID(*id);
    if (!contains(detected.candidates, current)) return false;
    detected.board = current;
    detected.reason = reason;
    return true;
  };
  // Scores 1 and 0 among the kept boards leave one specific entry, which is taken; scores 1 and 1
  // leave two, and nothing is settled.
  const auto only = [&](const std::vector<const BoardLibrary::Entry*>& entries, Reason reason) {
    if (entries.size() != 1) return false;
    detected.board = entries.front()->board.id;
    detected.reason = reason;
    return true;
  };
  (void)(take(lookup(identified, device.locationID), Reason::identified) ||
         (device.serial && take(lookup(remembered, *device.serial), Reason::remembered)) ||
         (projectBoard && take(&*projectBoard, Reason::project)) || only(specific, Reason::productString) ||
         only(leading, Reason::unique));
  return detected;
}

std::optional<BoardDetection::Detected> BoardDetection::forProject(const std::optional<std::string>& boardID,
                                                                   const std::vector<USBDevice>& devices,
                                                                   const BoardLibrary& library) {
  std::vector<Detected> detections;
  // The empty maps keep port and serial answers out, so only the project's board, a specific match
  // or a sole match can decide.
  for (const auto& device : devices)
    if (auto found = detect(device, library, boardID, {}, {})) detections.push_back(std::move(*found));
  return detected(boardID, detections);
}

std::optional<BoardDetection::Detected> BoardDetection::detected(const std::optional<std::string>& boardID,
                                                                 const std::vector<Detected>& detections) {
  if (boardID) {
    // boardID holds a value here, so results with no board set can't match; of several that do,
    // the first in order is returned.
    const auto taken = std::ranges::find(detections, boardID, &Detected::board);
    if (taken != detections.end()) return *taken;
  }
  std::vector<const Detected*> left;
  for (const auto& d : detections) {
    // An undecided probe isn't counted, so it doesn't make a board found next to it ambiguous.
    if (d.throughProbe && !d.board) continue;
    if (boardID && !contains(d.candidates, *boardID)) continue;
    left.push_back(&d);
  }
  // Two results left are a tie and give nothing; a single one is returned even if its own board is
  // still unset.
  if (left.size() != 1) return std::nullopt;
  return *left.front();
}

}  // namespace quarnel
