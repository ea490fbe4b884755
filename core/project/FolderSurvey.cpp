#include "project/FolderSurvey.hpp"

#include "design/DesignHierarchy.hpp"
#include "project/FolderScanner.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "project/SourceImport.hpp"
#include "support/TextFile.hpp"

#include <algorithm>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Role = FolderSurvey::Role;

std::optional<std::string> readText(const fs::path& location) {
  std::error_code error;
  // A pipe or device named like a source would block the read.
  if (!fs::is_regular_file(location, error)) return std::nullopt;
  auto text = TextFile::readLimited(location);
  return text ? std::optional(std::move(*text)) : std::nullopt;
}

// A model has ports on every module; a testbench has a module without.
Role simulationRole(const std::optional<std::string>& text) {
  if (!text) return Role::testbench;
  const auto structure = VerilogStructure::parseText(std::string_view(*text));
  const bool model = !structure.modules.empty() &&
                     std::ranges::all_of(structure.modules, [](const auto& module) { return !module.ports.empty(); });
  return model ? Role::simulationSource : Role::testbench;
}

// The default patterns where they find exactly the files, else the files.
std::vector<std::string> listed(const std::vector<std::string>& patterns, const std::vector<std::string>& files,
                                const FolderSurvey& survey) {
  std::vector<std::string> missing;
  std::set<fs::path> found;
  for (auto& path : ProjectLayout::expand(patterns, survey.paths, survey.folder, missing)) found.insert(std::move(path));
  std::set<fs::path> wanted;
  for (const auto& file : files) wanted.insert(survey.folder / file);
  if (found == wanted) return patterns;
  std::vector<std::string> entries;
  // A name holding "*", "?" or "[" would not match itself as an entry.
  for (const auto& file : files) entries.push_back(PathGlob::literal(file));
  return entries;
}

}  // namespace

std::expected<FolderSurvey, FileError> FolderSurvey::make(const fs::path& folder) {
  const auto scan = FolderScanner::scan(folder);
  if (!scan) return std::unexpected(scan.error());
  FolderSurvey survey;
  survey.folder = folder;
  survey.isTruncated = scan->isTruncated;
  survey.paths = ProjectLayout::filePaths(scan->root);
  for (const auto& path : survey.paths) {
    const std::string extension = ProjectLayout::lowerExtension(path);
    if (constraintFormatFromExtension(extension)) survey.files.push_back({path, Role::constraints});
    if (extension != "v" && extension != "sv") continue;
    const auto text = readText(folder / path);
    auto kind = SourceImport::classify(path, text);
    if (kind == SourceImport::Kind::design && ProjectLayout::isTestbench(path)) kind = SourceImport::Kind::testbench;
    if (kind == SourceImport::Kind::header) {
      survey.files.push_back({path, Role::header});
    } else if (kind == SourceImport::Kind::testbench) {
      survey.files.push_back({path, simulationRole(text)});
    } else {
      survey.files.push_back({path, Role::source});
      if (text) survey.design.store(folder / path, VerilogStructure::parseText(std::string_view(*text)));
    }
  }
  return survey;
}

std::vector<std::string> FolderSurvey::topCandidates() const {
  return DesignHierarchy::build(std::nullopt, design.declarationsByFileName({})).topCandidates;
}

std::vector<FolderSurvey::File> FolderSurvey::reading(const std::string& top, ConstraintFormat format) const {
  auto result = files;
  std::erase_if(result, [&](const File& file) {
    return file.role == Role::constraints && ProjectLayout::lowerExtension(file.path) != fileExtension(format);
  });
  const auto inputs = design.declarationsByFileName({});
  if (!inputs.declarations.contains(top)) return result;
  std::set<fs::path> unused;
  for (const auto& issue : DesignHierarchy::build(top, inputs).issues)
    if (const auto* file = std::get_if<DesignHierarchy::Issue::UnusedFile>(&issue.value)) unused.insert(file->file);
  for (auto& file : result)
    if (file.role == Role::source && unused.contains(folder / file.path)) file.role = Role::unused;
  return result;
}

std::vector<std::string> FolderSurvey::pathsOf(const std::vector<File>& files, Role role) {
  std::vector<std::string> paths;
  for (const auto& file : files)
    if (file.role == role) paths.push_back(file.path);
  return paths;
}

Project FolderSurvey::project(const DeviceTarget& target, std::string top, ConstraintFormat format,
                              std::optional<std::string> boardId) const {
  const auto components = FolderScanner::pathComponents(folder);
  const auto read = reading(top, format);
  Project project = Project::newProject(components.empty() ? std::string() : components.back(), target, format,
                                        std::move(top), std::move(boardId));
  project.sources = listed(project.sources, pathsOf(read, Role::source), *this);
  project.constraints = listed(project.constraints, pathsOf(read, Role::constraints), *this);
  auto& simulation = *project.simulation;
  simulation.testbenches = listed(simulation.testbenches, pathsOf(read, Role::testbench), *this);
  simulation.sources = listed({}, pathsOf(read, Role::simulationSource), *this);
  return project;
}

}  // namespace quarnel
