#pragma once
// New Project on a shipped board as its window makes one: the shipped
// board packs loaded, then a board chosen and the project created.

#include "support/UserFolders.hpp"
#include "workspace/NewProjectModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace quarnel::test {

struct ShippedTemplateProject {
  ManualExecutor& main;
  SettingsStore defaults;
  NewProjectModel model;

  /// Projects go below `place`, which also holds the settings.
  ShippedTemplateProject(ManualExecutor& main, const std::filesystem::path& place)
      : main(main), defaults(place / "settings.json"), model(main, {.defaults = &defaults, .documents = place}) {
    BoardScanner::Locations locations;
    locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
    model.load(locations);
  }
  bool loaded() { return pumpUntil(main, [&] { return !model.isLoading(); }); }
  /// The new project's folder, else the window's sentence.
  std::expected<std::filesystem::path, std::string> create() {
    std::optional<std::optional<std::filesystem::path>> made;
    model.create([&](std::optional<std::filesystem::path> folder) { made = folder; });
    if (!pumpUntil(main, [&] { return made.has_value(); }, std::chrono::seconds(30)))
      return std::unexpected(std::string("New Project gave no answer."));
    if (!*made) return std::unexpected(model.createError.get().value_or("New Project failed."));
    return **made;
  }
};

}  // namespace quarnel::test
