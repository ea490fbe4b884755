#pragma once
// What every generator does with the project: its module file at
// "src/<folder>/<name>.v" under the project folder, its request in one of
// the project's lists, and the project file written back without force, so
// that a file changed on disk refuses the change.

#include "project/ProjectFile.hpp"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct GeneratedBlock {
  /// The folder that holds the project file; generated paths are below it.
  static std::filesystem::path projectFolder(const ProjectFile& file);

  /// "<project folder>/src/<folder>/<name>.v", or nothing when the name is
  /// no module name (a name from an edited project file could otherwise
  /// name a path outside the project).
  static std::optional<std::filesystem::path> moduleFile(const ProjectFile& file, std::string_view folder,
                                                         std::string_view name);

  /// Writes UTF-8 text atomically, creating the missing folders; the
  /// error's description on failure.
  static std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view text);

  /// Deletes a generated file; a missing file or another error is ignored.
  static void remove(const std::filesystem::path& path);

  /// Writes the changed project into its file without force; the
  /// failure's description when the file changed on disk or can't be
  /// written.
  static std::expected<ProjectFile, std::string> save(const ProjectFile& file, const Project& changed);

  /// Replaces the first entry of the same name in place, or appends it.
  template <class Request>
  static void store(std::optional<std::vector<Request>>& list, const Request& request) {
    auto& entries = list ? *list : list.emplace();
    const auto found =
        std::ranges::find_if(entries, [&](const Request& entry) { return entry.name == request.name; });
    if (found != entries.end()) *found = request;
    else entries.push_back(request);
  }

  /// Whether the list holds an entry of the name.
  template <class Request>
  static bool holds(const std::optional<std::vector<Request>>& list, std::string_view name) {
    return list && std::ranges::any_of(*list, [&](const Request& entry) { return entry.name == name; });
  }

  /// Drops every entry of the name; a list that becomes empty becomes absent.
  template <class Request>
  static void drop(std::optional<std::vector<Request>>& list, std::string_view name) {
    if (!list) return;
    std::erase_if(*list, [&](const Request& entry) { return entry.name == name; });
    if (list->empty()) list.reset();
  }
};

}  // namespace quarnel
