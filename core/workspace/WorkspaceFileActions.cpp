// The navigator's actions on the design and the folder: the top module,
// sources added or created, renaming and trashing, and revealing an
// instance from the usage views.
#include "workspace/WorkspaceModel.hpp"

#include "design/Language.hpp"
#include "design/ModuleName.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/TextFile.hpp"
#include "support/Trash.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

template <class Range, class Value>
bool contains(const Range& range, const Value& value) {
  return std::ranges::find(range, value) != std::ranges::end(range);
}

// Lets callers pass an empty callback. No failure text means the action succeeded.
void report(const WorkspaceModel::ActionDone& done, std::optional<std::string> failure = std::nullopt) {
  if (done) done(std::move(failure));
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  // Text of nothing but white space has no first character to keep and gives an empty string; past
  // this check the last-character search below is sure to find one.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1));
}

}  // namespace

// Walks the tree depth first, a parent before its children, and returns the first node whose
// display name equals the path. The pointer leads into the current hierarchy, so it must not be
// kept once that is replaced.
const DesignHierarchy::Node* WorkspaceModel::nodeForInstancePath(std::string_view path) const {
  const auto& design = hierarchy.get();
  if (!design || !design->root) return nullptr;
  const DesignHierarchy::Node* found = nullptr;
  // The lambda receives itself as `self` because it cannot name itself while it is being defined.
  const auto walk = [&](const auto& self, const DesignHierarchy::Node& node) -> void {
    if (found) return;
    if (DesignHierarchy::displayName(node) == path) {
      found = &node;
      return;
    }
    for (const auto& child : node.children) self(self, child);
  };
  walk(walk, *design->root);
  return found;
}

void WorkspaceModel::revealInstance(std::string_view path) {
  const auto* node = nodeForInstancePath(path);
  if (!node) return;
  // Copied out of the node, since setting revealedHierarchyNode below may run observers and the
  // node belongs to a hierarchy they could replace.
  const std::string id = node->id;
  std::optional<Path> file = node->file;
  std::optional<std::int64_t> line = node->line;
  // For an instance of a known module the editor opens the module's own file and line in place of
  // those stored on the node.
  if (const auto* module = std::get_if<DesignHierarchy::Node::Module>(&node->kind)) {
    file = module->file;
    line = module->line;
  }
  revealedHierarchyNode.set(id);
  if (file) revealInEditor(*file, line);
}

void WorkspaceModel::setTopModule(const std::string& name, ActionDone done) {
  // Choosing the module that is already on top reports success without writing the project file.
  if (!project.get() || project->value().project.top == name) return report(done);
  Project changed = project->value().project;
  changed.top = name;
  saveProject(changed, [done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    report(done, saved ? std::nullopt : std::optional(saved.error().message()));
  });
}

// Adds one entry to the project's sources and saves. A path already listed, or with no project
// open, reports success and writes nothing.
void WorkspaceModel::addSourcePath(const std::string& path, ActionDone done) {
  if (!project.get() || contains(project->value().project.sources, path)) return report(done);
  // A file a pattern of the sources already takes needs no entry of its own.
  if (projectFiles.get() && contains(projectFiles->value().sources, (rootURL / path).lexically_normal()))
    return report(done);
  Project changed = project->value().project;
  changed.sources.push_back(path);
  saveProject(changed, [done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    report(done, saved ? std::nullopt : std::optional(saved.error().message()));
  });
}

// Creates a source file for a module that is instantiated but not found, adds it to the project,
// and opens it. `done` carries no result: problems go to designError. Nodes of another kind, or
// without a file, just finish.
void WorkspaceModel::createMissingModule(const DesignHierarchy::Node& node, std::function<void()> done) {
  const auto finish = [&done] {
    if (done) done();
  };
  if (!std::holds_alternative<DesignHierarchy::Node::Missing>(node.kind) || !node.file) return finish();
  // The type comes from a source file: only a plain identifier names a file.
  if (!isValidModuleName(node.type)) {
    designError.set(invalidNameText(node.type + ".v"));
    return finish();
  }
  std::error_code code;
  // Prefers the project's "src" folder and falls back to the folder of the node's file when there
  // is none.
  const Path folder = fs::is_directory(rootURL / "src", code) ? rootURL / "src" : node.file->parent_path();
  const Path target = folder / (node.type + ".v");
  // Looking at the link itself makes a dangling symbolic link count as an existing file too.
  if (fs::exists(fs::symlink_status(target, code))) {
    designError.set(fmt::format("A file named {}.v already exists.", node.type));
    return finish();
  }
  const std::string text = ModuleIndex::instantiationTemplate(node.type, node.ports, node.instanceName.value_or(node.type),
                                                              node.file->filename().string());
  // Never over a file that appeared meanwhile.
  if (auto written = createFileExclusively(target, text); !written) {
    designError.set(written.error().code == std::errc::file_exists
                        ? fmt::format("A file named {}.v already exists.", node.type)
                        : written.error().message());
    return finish();
  }
  const auto relative = projectRelativePath(target);
  addSourcePath(relative.value_or(target.string()), [weak = weak_from_this(), target, done = std::move(done)](auto failure) {
    const auto self = weak.lock();
    if (!self) return;
    if (failure) self->designError.set(*failure);
    self->reloadTree([weak, target, done] {
      if (const auto model = weak.lock()) model->revealInEditor(target, 1);
      if (done) done();
    });
  });
}

// Prefers the module index and parses the file only when the index has no entry for it. An indexed
// file without modules therefore gives an empty list and is not read again. Other languages and
// unreadable files give an empty list as well.
std::vector<std::string> WorkspaceModel::modulesDeclared(const Path& url) const {
  std::vector<std::string> names;
  const auto& files = moduleIndex.get()->files;
  if (const auto found = files.find(url); found != files.end()) {
    for (const auto& module : found->second.modules) names.push_back(module.name);
    return names;
  }
  // Skips the dot; the minimum keeps the start inside the string when there is no extension.
  const auto language = languageFromExtension(url.extension().string().substr(std::min<std::size_t>(1, url.extension().string().size())));
  if (language != Language::verilog && language != Language::systemVerilog) return names;
  // Read as every named file is: a FIFO or a device never holds the window.
  const auto text = TextFile::readLimited(url);
  if (!text) return names;
  for (const auto& module : VerilogStructure::parseText(*text).modules) names.push_back(module.name);
  return names;
}


bool WorkspaceModel::isTestbench(const Path& url) const {
  if (!projectFiles.get()) return false;
  return contains(projectFiles->value().testbenches, url);
}

std::string WorkspaceModel::invalidNameText(std::string_view name) {
  return fmt::format("\u201C{}\u201D can't be a file name here.", name);
}

// Gives the item's path in the project if it may be renamed or trashed, otherwise the text that
// says why not. The project folder itself, whose relative path is empty, and the open project file
// are refused.
std::expected<std::string, std::string> WorkspaceModel::changeableRelativePath(const Path& url) const {
  const auto relative = projectRelativePath(url);
  // The parent folder is what gets checked on disk, because renaming or trashing a symbolic link
  // acts on the link where it stands, not on its target.
  if (!relative || relative->empty() || !isInsideOnDisk(url.parent_path(), rootURL))
    return std::unexpected(std::string(outsideProjectText));
  std::error_code code;
  // Compares the files themselves rather than their spelling, so another path to the project file
  // is caught too.
  if (project.get() && fs::equivalent(url, project->value().file.url, code))
    return std::unexpected(std::string(projectFileText));
  return *relative;
}

// Finds the folder at the same place under the other of "src" and "sim": "src/cpu/alu" has the
// twin "sim/cpu/alu". Only a folder whose twin exists has one.
std::optional<WorkspaceModel::Path> WorkspaceModel::twinFolder(const Path& url) const {
  const auto relative = projectRelativePath(url);
  if (!relative) return std::nullopt;
  const fs::path path(*relative);
  const auto first = path.begin();
  if (first == path.end() || std::next(first) == path.end()) return std::nullopt;  // "src" itself has no twin
  const std::string head = first->string();
  if (head != "src" && head != "sim") return std::nullopt;
  fs::path twin = rootURL / (head == "src" ? "sim" : "src");
  for (auto part = std::next(first); part != path.end(); ++part) twin /= *part;
  std::error_code code;
  // The twin's own status is read without following links, so a symbolic link is not taken for a
  // twin folder.
  if (!fs::is_directory(url, code) || !fs::is_directory(fs::symlink_status(twin, code))) return std::nullopt;
  return twin;
}

// Renames an item and its twin folder together, then updates the paths in the project. All checks
// come before the first rename, so a bad or taken name changes no file names. The project is saved
// only if its paths changed, and the tree is reloaded before `done` hears the result.
void WorkspaceModel::renameItem(const Path& url, const std::string& newName, ActionDone done) {
  const auto relative = changeableRelativePath(url);
  if (!relative) return report(done, relative.error());
  const std::string name = trimmed(newName);
  // A slash would turn the rename into a move to another folder, and "." and ".." name folders
  // that already exist.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/:") != std::string::npos ||
      name.find('\0') != std::string::npos)
    return report(done, invalidNameText(name));
  if (name == url.filename().string()) return report(done);
  // Pending edits are written while the file still has its old path.
  flushAutosave();
  std::vector<std::pair<Path, Path>> moves{{url, url.parent_path() / name}};
  if (const auto twin = twinFolder(url)) moves.emplace_back(*twin, twin->parent_path() / name);
  std::error_code code;
  // Both targets are checked before either item moves. If "sim/core" exists, renaming "src/cpu" to
  // "core" stops here when it has a twin, with both folders untouched.
  for (const auto& [from, to] : moves)
    if (fs::exists(fs::symlink_status(to, code)))
      return report(done, fmt::format("{} exists already.", projectRelativePath(to).value_or(to.filename().string())));
  Project changed = project.get() ? project->value().project : Project{};
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const auto& [from, to] = moves[i];
    // renameat2 with RENAME_NOREPLACE would be the whole answer; a plain
    // link check above and the rename keep to what every file system has.
    std::error_code failed;
    fs::rename(from, to, failed);
    if (failed) {
      // Put back what already moved, so the folder stays as it was; the
      // rename's own error is what the user reads, whatever the way back says.
      std::error_code back;
      // Only moves before index `i` succeeded, so only those are reversed. If the twin at index 1
      // fails, the item at index 0 goes back.
      for (std::size_t moved = 0; moved < i; ++moved) fs::rename(moves[moved].second, moves[moved].first, back);
      return report(done, FileError{projectRelativePath(from).value_or(from.string()), failed}.message());
    }
    changed = ProjectLayout::renamingPath(*projectRelativePath(from), *projectRelativePath(to), changed);
  }
  // The selection also goes when it lies inside the renamed folder, as its path no longer exists.
  if (selection.get() && (*selection.get() == url || relativeInside(*selection.get(), url)))
    select(std::nullopt);
  const auto rescan = [weak = weak_from_this(), done](std::optional<std::string> failure) {
    if (const auto self = weak.lock()) self->reloadTree([done, failure] { report(done, failure); });
  };
  if (project.get() && changed != project->value().project)
    return saveProject(changed, [rescan](std::expected<void, ProjectFile::Failure> saved) {
      rescan(saved ? std::nullopt : std::optional(saved.error().message()));
    });
  rescan(std::nullopt);
}

// Moves the item, and its twin folder if asked, to the Trash. Unlike a rename, a failure halfway
// undoes nothing: what was already moved stays there.
void WorkspaceModel::trashItem(const Path& url, bool includingTwin, ActionDone done) {
  const auto relative = changeableRelativePath(url);
  if (!relative) return report(done, relative.error());
  flushAutosave();
  std::vector<Path> items{url};
  if (includingTwin)
    if (const auto twin = twinFolder(url)) items.push_back(*twin);
  // Cleared before the moves, so the selected file is let go while it still exists.
  if (selection.get() && std::ranges::any_of(items, [&](const Path& item) {
        return *selection.get() == item || relativeInside(*selection.get(), item);
      }))
    select(std::nullopt);
  Project changed = project.get() ? project->value().project : Project{};
  std::optional<std::string> failure;
  for (const auto& item : items) {
    const auto itemPath = *projectRelativePath(item);
    if (auto moved = Trash::move(item, trashFolder); !moved) {
      failure = fmt::format("\u201C{}\u201D couldn't be moved to the Trash: {}", itemPath, moved.error().message());
      // The entries of items moved before the failure are already out of `changed`, so the project
      // saved below matches what is left on disk.
      break;
    }
    changed = ProjectLayout::removingPath(itemPath, changed);
  }
  const auto rescan = [weak = weak_from_this(), done](std::optional<std::string> failure) {
    if (const auto self = weak.lock()) self->reloadTree([done, failure] { report(done, failure); });
  };
  if (project.get() && changed != project->value().project)
    return saveProject(changed, [rescan, failure](std::expected<void, ProjectFile::Failure> saved) {
      // A failed move is reported ahead of a failed save, since only one text can be passed on.
      rescan(failure ? failure : saved ? std::nullopt : std::optional(saved.error().message()));
    });
  rescan(failure);
}

}  // namespace quarnel
