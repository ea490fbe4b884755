#pragma once
// The boards in force and the boards a newer board replaces.

#include "boards/BoardDefinition.hpp"

#include <string>
#include <vector>

namespace quarnel {

struct USBDevice;

struct BoardLibrary {
  struct Entry {
    BoardDefinition board;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;
  /// Boards that a newer board of `entries` replaces.
  std::vector<Entry> replaced;

  /// The entry with the id, among `entries` first and `replaced` second.
  const Entry* entry(std::string_view boardID) const;

  /// Whether a board's USB match names the device: `vid` and `pid` after
  /// their "0x" as hexadecimal numbers, and the product string and serial
  /// number where named.
  static bool accepts(const USBMatch& match, const USBDevice& device);
  /// The entries, in order, one of whose USB matches accepts the device.
  std::vector<const Entry*> entriesMatching(const USBDevice& device) const;
  /// The id a board stands for today: the board that replaces it when it
  /// was replaced, else itself.
  std::string currentID(const std::string& boardID) const;

  /// The ids in order, without each board whose base board (its
  /// `variantOf`, a replaced base taken as the board replacing it) is
  /// itself among them.
  std::vector<std::string> droppingVariants(const std::vector<std::string>& boardIDs) const;

  friend bool operator==(const BoardLibrary&, const BoardLibrary&) = default;
};

}  // namespace quarnel
