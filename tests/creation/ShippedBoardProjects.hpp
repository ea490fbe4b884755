#pragma once
// The shipped boards, and new projects made on them from the shipped
// Blinky template as New Project makes them, for tests that build them.

#include "creation/ProjectCreator.hpp"
#include "creation/TemplateLibrary.hpp"
#include "packs/BoardScanner.hpp"
#include "support/UserFolders.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quarnel::test {

inline BoardScanner::Locations shippedBoardLocations() {
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  return locations;
}

inline std::shared_ptr<const BoardLibrary> shippedBoards() {
  return std::make_shared<const BoardLibrary>(BoardScanner::scan(shippedBoardLocations(), &*DeviceDatabase::shared()).library);
}

/// A new Blinky project named `name` in `location` on the shipped board;
/// its folder, or nothing when it couldn't be made.
inline std::optional<std::filesystem::path> newBlinkyProject(const std::filesystem::path& location,
                                                             const std::string& name, const std::string& boardID) {
  const auto boards = shippedBoards();
  const auto* entry = boards->entry(boardID);
  const auto templates = TemplateLibrary::load(shippedBoardLocations());
  const auto* blinky = templates.templateWithID("blinky");
  if (!entry || !blinky) return std::nullopt;
  const ProjectCreator::Request request{name, location, entry->board.target, entry->board, *blinky, std::nullopt, {}};
  if (!ProjectCreator::write(request, *DeviceDatabase::shared())) return std::nullopt;
  return location / name;
}

}  // namespace quarnel::test
