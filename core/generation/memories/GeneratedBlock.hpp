#pragma once
// What every generator does with the project: its module file at
// "src/<folder>/<name>.v" under the project folder, its request in one of
// the project's lists, and the project file written back without force, so
// that a file changed on disk refuses the change.

#include "project/ProjectFile.hpp"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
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
  static std::optional<std::filesystem::path> moduleFile(const std::filesystem::path& projectFolder,
                                                         std::string_view folder, std::string_view name);

  /// "<project folder>/build/<folder>/<name><suffix>", the data file a
  /// generated module reads, or nothing when the name is no module name.
  static std::optional<std::filesystem::path> dataFile(const std::filesystem::path& projectFolder,
                                                       std::string_view folder, std::string_view name,
                                                       std::string_view suffix);

  /// Lists a generated module file among the project's sources unless one
  /// of its patterns finds it already, so that a project that names its
  /// sources one by one reads the block too.
  static void listSource(Project& project, const std::filesystem::path& projectFolder,
                         const std::filesystem::path& file);
  /// Takes the file's own entry out of the sources; patterns stay.
  static void unlistSource(Project& project, const std::filesystem::path& projectFolder,
                           const std::filesystem::path& file);

  /// Writes UTF-8 text atomically, creating the missing folders; the
  /// error's description on failure.
  static std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view text);
  /// As `write`, but a file that already holds exactly this text is left
  /// alone, so that its modification date tells nothing changed.
  static std::expected<void, std::string> writeIfChanged(const std::filesystem::path& path, std::string_view text);

  /// Deletes a generated file; a missing file or another error is ignored.
  static void remove(const std::filesystem::path& path);

  /// Writes the changed project into its file without force; the
  /// failure's description when the file changed on disk or can't be
  /// written.
  static std::expected<ProjectFile, std::string> save(const ProjectFile& file, const Project& changed);

  /// The module file of a block that is to be written, or nothing when
  /// the name is no module name or names another module of the design
  /// (`modules`); a block already in the project's list keeps its name.
  template <class Request>
  static std::optional<std::filesystem::path> fileToWrite(const ProjectFile& file,
                                                         std::optional<std::vector<Request>> Project::*list,
                                                         std::string_view folder, std::string_view name,
                                                         const std::set<std::string>& modules) {
    if (!holds(file.project.*list, name) && modules.contains(std::string(name))) return std::nullopt;
    return moduleFile(file, folder, name);
  }

  /// Writes the module file, then stores the request in the list and saves
  /// the project. A failed save leaves the module file written and the
  /// project file as it was.
  template <class Request>
  static std::expected<ProjectFile, std::string> writeAndStore(const ProjectFile& file,
                                                               std::optional<std::vector<Request>> Project::*list,
                                                               const std::filesystem::path& path,
                                                               std::string_view text, const Request& request) {
    if (auto written = write(path, text); !written) return std::unexpected(written.error());
    auto changed = file.project;
    store(changed.*list, request);
    listSource(changed, projectFolder(file), path);
    return save(file, changed);
  }

  /// Adds or replaces a block whose files are all made from its request:
  /// the name, then the request's first issue, then `writeFiles` of this
  /// request alone, then the project saved, each failing as `Failure`'s
  /// InvalidName, Issue, Contents or Write. A failed save leaves the files
  /// written and the project file as it was.
  template <class Failure, class Request, class WriteFiles>
  static std::expected<ProjectFile, Failure> checkWriteAndStore(const ProjectFile& file,
                                                               std::optional<std::vector<Request>> Project::*list,
                                                               std::string_view folder, const Request& request,
                                                               const std::set<std::string>& modules,
                                                               WriteFiles writeFiles) {
    const auto path = fileToWrite(file, list, folder, request.name, modules);
    if (!path) return std::unexpected(Failure{typename Failure::InvalidName{request.name}});
    if (const auto issues = request.issues(); !issues.empty())
      return std::unexpected(Failure{typename Failure::Issue{issues.front()}});
    if (auto failed = writeFiles(std::vector<Request>{request}, projectFolder(file)))
      return std::unexpected(Failure{typename Failure::Contents{failed->problem}});
    auto changed = file.project;
    store(changed.*list, request);
    listSource(changed, projectFolder(file), *path);
    auto saved = save(file, changed);
    if (!saved) return std::unexpected(Failure{typename Failure::Write{saved.error()}});
    return std::move(*saved);
  }

  /// Takes every entry of the name out of the list and saves the project,
  /// then deletes the module file, the data files "build/<folder>/<name>"
  /// + each of `dataSuffixes` and `otherFiles`; a failed delete is ignored.
  /// A refused save deletes nothing, so the project never names a block
  /// whose module is gone. A name the list doesn't hold changes nothing.
  /// An entry whose name was edited into no module name was never written
  /// by a generator and may point anywhere: only the entry goes.
  template <class Request>
  static std::expected<ProjectFile, std::string> removeAndSave(const ProjectFile& file,
                                                               std::optional<std::vector<Request>> Project::*list,
                                                               std::string_view folder, std::string_view name,
                                                               std::initializer_list<std::string_view> dataSuffixes = {},
                                                               const std::vector<std::filesystem::path>& otherFiles = {}) {
    if (!holds(file.project.*list, name)) return file;
    auto changed = file.project;
    drop(changed.*list, name);
    const auto path = moduleFile(file, folder, name);
    if (path) unlistSource(changed, projectFolder(file), *path);
    auto saved = save(file, changed);
    if (!saved) return saved;
    if (path) remove(*path);
    for (const auto suffix : dataSuffixes)
      if (const auto data = dataFile(projectFolder(file), folder, name, suffix)) remove(*data);
    for (const auto& other : otherFiles) remove(other);
    return saved;
  }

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
