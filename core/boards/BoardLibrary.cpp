/*
 * Looks up boards by id, by connected USB device and by their links to replaced or base boards.
 * Lookups scan the lists in order and the first hit wins. Returned entry pointers point into the
 * library's own vectors, so they last only until those change.
 */
#include "boards/BoardLibrary.hpp"

#include "usb/USBDevice.hpp"

#include <algorithm>
#include <charconv>

namespace quarnel {
namespace {

const BoardLibrary::Entry* find(const std::vector<BoardLibrary::Entry>& entries, std::string_view boardID) {
  const auto found = std::ranges::find_if(entries, [&](const auto& entry) { return entry.board.id == boardID; });
  return found == entries.end() ? nullptr : &*found;
}

// The id after its first two characters, as a 16-bit hexadecimal number
// with an optional sign.
std::optional<std::uint16_t> idValue(std::string_view text) {
  // The two prefix characters are dropped without being looked at: "0x0403" is read as 403
  // hexadecimal, 1027.
  if (text.size() <= 2) return std::nullopt;
  text.remove_prefix(2);
  bool negative = false;
  // std::from_chars takes no sign for an unsigned value, so it is removed by hand; a minus is
  // accepted only before zero.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  if (negative && value != 0) return std::nullopt;
  return std::uint16_t(value);
}

}  // namespace

bool BoardLibrary::accepts(const USBMatch& match, const USBDevice& device) {
  // An id that can't be read is an empty optional, which equals no number, so such a match accepts
  // no device by it.
  if (idValue(match.vid) != device.vendorID || idValue(match.pid) != device.productID) return false;
  if (match.product && device.product != *match.product) return false;
  if (match.serial && device.serial != *match.serial) return false;
  return true;
}

const BoardLibrary::Entry* BoardLibrary::entry(std::string_view boardID) const {
  // A replaced board stays findable for projects that still name it.
  const auto* found = find(entries, boardID);
  return found ? found : find(replaced, boardID);
}

std::vector<const BoardLibrary::Entry*> BoardLibrary::entriesMatching(const USBDevice& device) const {
  std::vector<const Entry*> matching;
  for (const auto& entry : entries)
    if (std::ranges::any_of(entry.board.usb, [&](const USBMatch& m) { return accepts(m, device); }))
      matching.push_back(&entry);
  return matching;
}

std::string BoardLibrary::currentID(const std::string& boardID) const {
  if (!find(replaced, boardID)) return boardID;
  // One step is enough, as the replacing board is taken from the boards in force. If none lists
  // the id, the id stands for itself.
  const auto replacing = std::ranges::find_if(entries, [&](const Entry& e) {
    return std::ranges::find(e.board.replaces, boardID) != e.board.replaces.end();
  });
  return replacing == entries.end() ? boardID : replacing->board.id;
}

std::vector<std::string> BoardLibrary::droppingVariants(const std::vector<std::string>& boardIDs) const {
  const auto baseOf = [this](const std::string& variantOf) { return currentID(variantOf); };
  std::vector<std::string> kept;
  for (const auto& id : boardIDs) {
    const Entry* own = find(entries, id);
    if (!own) own = find(replaced, id);
    // Compares with the full input, so a base listed after its variant still removes it. Unknown
    // ids are kept.
    const bool isVariantOfListed = own && own->board.variantOf &&
                                   std::ranges::find(boardIDs, baseOf(*own->board.variantOf)) != boardIDs.end();
    if (!isVariantOfListed) kept.push_back(id);
  }
  return kept;
}

}  // namespace quarnel
