#include "boards/BoardLibrary.hpp"

#include <algorithm>

namespace quarnel {
namespace {

const BoardLibrary::Entry* find(const std::vector<BoardLibrary::Entry>& entries, std::string_view boardID) {
  const auto found = std::ranges::find_if(entries, [&](const auto& entry) { return entry.board.id == boardID; });
  return found == entries.end() ? nullptr : &*found;
}

}  // namespace

const BoardLibrary::Entry* BoardLibrary::entry(std::string_view boardID) const { return find(entries, boardID); }

std::vector<std::string> BoardLibrary::droppingVariants(const std::vector<std::string>& boardIDs) const {
  const auto baseOf = [this](const std::string& variantOf) {
    if (!find(replaced, variantOf)) return variantOf;
    const auto replacing = std::ranges::find_if(entries, [&](const Entry& e) {
      return std::ranges::find(e.board.replaces, variantOf) != e.board.replaces.end();
    });
    return replacing == entries.end() ? variantOf : replacing->board.id;
  };
  std::vector<std::string> kept;
  for (const auto& id : boardIDs) {
    const Entry* own = find(entries, id);
    if (!own) own = find(replaced, id);
    const bool isVariantOfListed = own && own->board.variantOf &&
                                   std::ranges::find(boardIDs, baseOf(*own->board.variantOf)) != boardIDs.end();
    if (!isVariantOfListed) kept.push_back(id);
  }
  return kept;
}

}  // namespace quarnel
