#pragma once
// The boards in force and the boards a newer board replaces.

#include "boards/BoardDefinition.hpp"

#include <string>
#include <vector>

namespace quarnel {

struct BoardLibrary {
  struct Entry {
    BoardDefinition board;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;
  /// Boards that a newer board of `entries` replaces.
  std::vector<Entry> replaced;

  const Entry* entry(std::string_view boardID) const;

  /// The ids in order, without each board whose base board (its
  /// `variantOf`, a replaced base taken as the board replacing it) is
  /// itself among them.
  std::vector<std::string> droppingVariants(const std::vector<std::string>& boardIDs) const;

  friend bool operator==(const BoardLibrary&, const BoardLibrary&) = default;
};

}  // namespace quarnel
