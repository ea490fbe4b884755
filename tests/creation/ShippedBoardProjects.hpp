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

/// A new project named `name` in `location` on the shipped board, from the
/// shipped template of that id or, without one, the Empty Project; its
/// folder, or nothing when it couldn't be made.
inline std::optional<std::filesystem::path> newBoardProject(const std::filesystem::path& location,
                                                            const std::string& name, const std::string& boardID,
                                                            const std::optional<std::string>& templateID) {
  const auto boards = shippedBoards();
  const auto* entry = boards->entry(boardID);
  const auto templates = TemplateLibrary::load(shippedBoardLocations());
  const auto* chosen = templateID ? templates.templateWithID(*templateID) : nullptr;
  if (!entry || (templateID && !chosen)) return std::nullopt;
  const ProjectCreator::Request request{name,         location, entry->board.target, entry->board,
                                        chosen ? std::optional(*chosen) : std::nullopt, std::nullopt, {}};
  if (!ProjectCreator::write(request, *DeviceDatabase::shared())) return std::nullopt;
  return location / name;
}

/// A new Blinky project, as New Project makes it.
inline std::optional<std::filesystem::path> newBlinkyProject(const std::filesystem::path& location,
                                                             const std::string& name, const std::string& boardID) {
  return newBoardProject(location, name, boardID, "blinky");
}

}  // namespace quarnel::test
