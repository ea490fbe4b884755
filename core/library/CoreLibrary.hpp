#pragma once
// The IP cores of the library packs.

#include "library/LibraryCore.hpp"

#include <expected>
#include <vector>

namespace quarnel {

struct CoreLibrary {
  /// Every core folder cores/<id>/core.json of the pack, loaded and
  /// checked, ascending by id. One failing core fails the whole pack, and
  /// so do two cores declaring one module unless they are family variants
  /// of one core for distinct families.
  static std::expected<std::vector<LibraryCore>, LibraryCore::Failure> loadPackCores(const Pack& pack);
};

}  // namespace quarnel
