// The navigator's actions on the design and the folder (the top module,
// sources added or created, renaming and trashing), new files and folders
// made from the New File sheet's request, and files added from outside the
// project: the user's choice or the agent's request is listed off the main
// thread and reviewed in the Add Files sheet; the plan the sheet shows is
// the one carried out, by one copy routine for every road in.
#include "workspace/FilesModel.hpp"

#include "design/Language.hpp"
#include "design/ModuleName.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/ReadableFile.hpp"
#include "support/TextFile.hpp"
#include "support/Trash.hpp"
#include "support/Uuid.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Compares with ==, so a path is found only when its parts are spelled alike; no link or ".." is
// resolved. `addSourcePath` normalises its path before asking for that reason.
template <class Range, class Value>
bool contains(const Range& range, const Value& value) {
  return std::ranges::find(range, value) != std::ranges::end(range);
}

// No failure means success. An empty `done` is allowed, so the early exits below can report
// without testing it.
void report(const FilesModel::ActionDone& done, std::optional<std::string> failure = std::nullopt) {
  if (done) done(std::move(failure));
}

// Text that is all blanks returns early, because the length computed below needs a last character
// to exist. For "  a b " the first kept index is 2 and the last 4, which keeps the 3 characters "a
// b".
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1));
}


// The paths of a tree's nodes below the project folder, folders included
// when asked.
std::set<std::string> treePaths(const SharedValue<FileNode>& tree, const fs::path& root, bool folders) {
  std::set<std::string> paths;
  if (!tree) return paths;
  // The prefix ends in one slash, so that with the root /w/app a node under /w/app2 is not taken
  // as inside. /w/app/src/a.v becomes "src/a.v".
  std::string prefix = root.lexically_normal().string();
  if (!prefix.ends_with("/")) prefix += '/';
  // A lambda can't name itself, so the walk is handed to itself as `self` for the recursion.
  const auto walk = [&](const auto& self, const FileNode& node) -> void {
    if (!node.isDirectory || folders) {
      const std::string path = node.url.lexically_normal().string();
      if (path.starts_with(prefix)) {
        std::string_view relative = std::string_view(path).substr(prefix.size());
        while (relative.ends_with("/")) relative.remove_suffix(1);
        // The root's own node leaves nothing after the prefix and is not listed.
        if (!relative.empty()) paths.emplace(relative);
      }
    }
    if (node.children)
      for (const auto& child : *node.children) self(self, child);
  };
  walk(walk, *tree);
  return paths;
}


using Collected = std::expected<std::vector<SourceImport::SourceFile>, SourceImport::ReadFailure>;

std::string trashFailure(const std::string& path, const FileError& error) {
  return fmt::format("\u201C{}\u201D couldn't be moved to the Trash: {}", path, error.message());
}

// An import is carried out whole or not at all. Every copy is made first
// into a staging folder in the project's state folder (the same file
// system, never shown); only then do the replaced files go to the Trash and
// the copies move to their places. A failure at any step, or a stop, takes
// back what was done: the copies moved in, the folders made for them, the
// files trashed. Each step checks the stop first: a window that closes
// mid-copy stops between files, never inside one.
class ImportTransaction {
 public:
  ImportTransaction(const fs::path& projectFolder, fs::path trashFolder, std::stop_token stop)
      : boundary_(projectFolder), trashFolder_(std::move(trashFolder)), stop_(stop) {}
  // Covers every way out of `run` but the last: an early return with a failure and an exception
  // alike. Only a set `committed_` keeps the changes.
  ~ImportTransaction() {
    if (!committed_) rollBack();
  }

  // Returns the sentence to show, or nothing on success. `copies`, `destinations` and `staged_`
  // are matched by index, so the caller must pass the first two with equal length and in the same
  // order.
  std::optional<std::string> run(const std::vector<std::pair<std::string, fs::path>>& trash,
                                 const std::vector<SourceImport::Entry>& copies, const std::vector<fs::path>& destinations,
                                 const fs::path& stateFolder) {
    if (auto failure = stage(copies, stateFolder)) return failure;
    for (const auto& [path, location] : trash)
      if (auto failure = toTrash(path, location)) return failure;
    // Clears each destination for `moveIn`, which doesn't replace. A file that the `trash` list
    // already took is no longer there, and `toTrash` passes over it.
    for (std::size_t i = 0; i < copies.size(); ++i)
      if (auto failure = toTrash(copies[i].destination, destinations[i])) return failure;
    for (std::size_t i = 0; i < copies.size(); ++i)
      if (auto failure = moveIn(copies[i], staged_[i], destinations[i])) return failure;
    // Set before the staging folder is removed: from here the import stands, and a staging folder
    // that can't be removed doesn't turn it into a failure.
    committed_ = true;
    (void)boundary_.removeAll(staging_);
    return std::nullopt;
  }

 private:
  static std::string copyFailure(const SourceImport::Entry& entry, const std::string& why) {
    return fmt::format("\u201C{}\u201D couldn't be copied: {} Nothing was copied.",
                       fs::path(entry.file.path).filename().string(), why);
  }

  // Makes all the copies without touching anything the user sees in the project. A failure here
  // leaves only the staging folder to take back.
  std::optional<std::string> stage(const std::vector<SourceImport::Entry>& copies, const fs::path& stateFolder) {
    if (auto made = boundary_.createFolders(stateFolder); !made)
      return fmt::format("The files couldn't be copied: {} Nothing was copied.", made.error().message());
    // The random part gives each import a folder of its own, so what an interrupted one left
    // behind can't get in the way.
    const auto staging = stateFolder / ("import-" + Uuid::random().lowerText());
    if (auto made = boundary_.createFolders(staging, nullptr, 0700); !made)
      return fmt::format("The files couldn't be copied: {} Nothing was copied.", made.error().message());
    // Noted only once the folder exists; an empty `staging_` tells `rollBack` that there is none
    // to remove.
    staging_ = staging;
    for (std::size_t i = 0; i < copies.size(); ++i) {
      if (stop_.stop_requested()) return std::string(Cancelled{}.message());
      const auto& entry = copies[i];
      auto source = ReadableFile::open(entry.file.source, entry.file.path);
      if (!source) return copyFailure(entry, source.error().message());
      // Checked again: the file may have changed since the sheet listed it.
      if (source->identity().size > SourceImport::sourceSizeLimit)
        return copyFailure(entry, ReadableFile::Failure{ReadableFile::Failure::TooLarge{entry.file.path, SourceImport::sourceSizeLimit}}.message());
      // Copies are named by their index, not their file name: a/top.v and b/top.v become "0" and
      // "1" and can't collide in the one folder.
      staged_.push_back(staging_ / std::to_string(i));
      // The error code is wrapped again with the entry's destination, so that the user reads a
      // project path and not the numbered name in the staging folder.
      if (auto copied = source->copyToNewFile(boundary_, staged_.back()); !copied)
        return copyFailure(entry, FileError{entry.destination, copied.error().code}.message());
    }
    return std::nullopt;
  }

  // Everything the plan replaces goes to the Trash, never deleted: a Trash
  // that can't take it (none on that volume) stops the import.
  std::optional<std::string> toTrash(const std::string& path, const fs::path& location) {
    if (stop_.stop_requested()) return std::string(Cancelled{}.message());
    std::error_code code;
    // `symlink_status` looks at the link itself, so a link whose target is gone still counts as
    // something to move away. A place with nothing in it is no failure: that is the usual case of
    // a new file.
    if (!fs::exists(fs::symlink_status(location, code))) return std::nullopt;
    auto moved = Trash::move(boundary_, location, trashFolder_);
    if (!moved) return trashFailure(path, moved.error());
    // The place in the Trash is kept as `Trash::move` returned it, since `putBack` needs it to
    // find the item again.
    trashed_.emplace_back(*moved, location);
    return std::nullopt;
  }

  std::optional<std::string> moveIn(const SourceImport::Entry& entry, const fs::path& staged, const fs::path& destination) {
    if (stop_.stop_requested()) return std::string(Cancelled{}.message());
    // The folders made for the copy are noted from the top down, so that
    // taking back removes them from the bottom up.
    if (auto made = boundary_.createFolders(destination.parent_path(), &made_); !made)
      return copyFailure(entry, made.error().message());
    // A file that turned up at the destination after `toTrash` looked makes the import fail and
    // roll back, and is not overwritten.
    if (auto moved = boundary_.moveWithoutReplacing(staged, destination); !moved)
      return copyFailure(entry, FileError{entry.destination, moved.error().code}.message());
    // Noted only after the move worked. `rollBack` removes everything on this list, so a
    // destination that holds someone else's file must never get on it.
    movedIn_.push_back(destination);
    return std::nullopt;
  }

  // The order matters: the copies go first, which empties the folders made for them and frees the
  // original places; then those folders; then the trashed files return. If src/a.v was replaced,
  // the new copy is removed before the old file is put back under the same name. Results are
  // ignored, as this runs in the destructor and has nobody to report to.
  void rollBack() {
    for (auto moved = movedIn_.rbegin(); moved != movedIn_.rend(); ++moved) (void)boundary_.remove(*moved);
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) (void)boundary_.remove(*folder);  // only if empty
    for (auto item = trashed_.rbegin(); item != trashed_.rend(); ++item)
      (void)Trash::putBack(item->first, boundary_, item->second, trashFolder_);
    if (!staging_.empty()) (void)boundary_.removeAll(staging_);
  }

  FolderBoundary boundary_;
  fs::path trashFolder_;
  std::stop_token stop_;
  fs::path staging_;
  // The copy of entry i is at index i; `run` relies on this when it moves them in.
  std::vector<fs::path> staged_;
  std::vector<std::pair<fs::path, fs::path>> trashed_;  // (in the Trash, original place)
  std::vector<fs::path> made_;
  std::vector<fs::path> movedIn_;
  bool committed_ = false;
};

}  // namespace

FilesModel::FilesModel(WorkspaceContext& context, ProjectBoardModel& board) : context_(context), board_(board) {}

// With no project, or with the name already set, this reports success and saves nothing. The
// change is made on a copy of the project, which is then handed to `saveProject`.
void FilesModel::setTopModule(const std::string& name, ActionDone done) {
  if (!context_.project.get() || context_.project->value().project.top == name) return report(done);
  Project changed = context_.project->value().project;
  changed.top = name;
  context_.saveProject(changed, [done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    report(done, saved ? std::nullopt : std::optional(saved.error().message()));
  });
}

// `path` is normally relative to the project folder. An absolute one works too, since joining it
// to the root yields the absolute path itself; `createMissingModule` passes one when it has no
// relative path. A path that is listed already counts as success.
void FilesModel::addSourcePath(const std::string& path, ActionDone done) {
  if (!context_.project.get() || contains(context_.project->value().project.sources, path)) return report(done);
  // A file a pattern of the sources already takes needs no entry of its own.
  if (context_.projectFiles.get() && contains(context_.projectFiles->value().sources, (context_.rootURL / path).lexically_normal()))
    return report(done);
  Project changed = context_.project->value().project;
  changed.sources.push_back(path);
  context_.saveProject(changed, [done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    report(done, saved ? std::nullopt : std::optional(saved.error().message()));
  });
}

// `done` carries no result: it says only that the attempt is over, and failures are shown through
// `designError`. It does not run if the model is gone by the time the save or the reload comes
// back.
void FilesModel::createMissingModule(const DesignHierarchy::Node& node, std::function<void()> done) {
  // Holds `done` by reference, so it may be used only in the exits before `done` is moved into the
  // save's callback.
  const auto finish = [&done] {
    if (done) done();
  };
  if (!std::holds_alternative<DesignHierarchy::Node::Missing>(node.kind) || !node.file) return finish();
  // The type comes from a source file: only a plain identifier names a file.
  if (!isValidModuleName(node.type)) {
    context_.designError.set(invalidNameText(node.type + ".v"));
    return finish();
  }
  std::error_code code;
  // An existing src folder is preferred, otherwise the file goes beside the one that uses the
  // module. A missing "fifo" used in rtl/top.v becomes src/fifo.v, or rtl/fifo.v when there is no
  // src.
  const Path folder = fs::is_directory(context_.rootURL / "src", code) ? context_.rootURL / "src" : node.file->parent_path();
  const Path target = folder / (node.type + ".v");
  if (fs::exists(fs::symlink_status(target, code))) {
    context_.designError.set(fmt::format("A file named {}.v already exists.", node.type));
    return finish();
  }
  const std::string text = ModuleIndex::instantiationTemplate(node.type, node.ports, node.instanceName.value_or(node.type),
                                                              node.file->filename().string());
  // Never over a file that appeared meanwhile.
  if (auto written = FolderBoundary(context_.rootURL).createFile(target, text); !written) {
    // The same sentence as for the check above, as the user needn't know whether the file was
    // there before or appeared in between.
    context_.designError.set(written.error().code == std::errc::file_exists
                                 ? fmt::format("A file named {}.v already exists.", node.type)
                                 : written.error().message());
    return finish();
  }
  const auto relative = context_.projectRelativePath(target);
  // The save can finish after the window has closed, so the model is reached through a weak handle
  // and `this` is used only while the lock holds.
  addSourcePath(relative.value_or(target.string()), [this, weak = context_.weakly(this), target, done = std::move(done)](auto failure) {
    const auto self = weak.lock();
    if (!self) return;
    // The module's file is on disk even when the project couldn't be saved, so the failure is
    // shown and the tree is still reloaded and the file opened.
    if (failure) context_.designError.set(*failure);
    context_.reloadTree([this, weak, target, done] {
      if (const auto model = weak.lock()) context_.revealInEditor(target, 1);
      if (done) done();
    });
  });
}

// Takes the names from the module index when it has the file, and parses the file only when it
// hasn't. An empty list can mean no modules, another language or a file that couldn't be read;
// callers can't tell these apart.
std::vector<std::string> FilesModel::modulesDeclared(const Path& url) const {
  std::vector<std::string> names;
  const auto& files = context_.moduleIndex.get()->files;
  if (const auto found = files.find(url); found != files.end()) {
    for (const auto& module : found->second.modules) names.push_back(module.name);
    return names;
  }
  // Drops the leading dot, ".v" becoming "v". The `min` is for a file without an extension:
  // `substr(1)` on an empty string would throw.
  const auto language = languageFromExtension(url.extension().string().substr(std::min<std::size_t>(1, url.extension().string().size())));
  if (language != Language::verilog && language != Language::systemVerilog) return names;
  // Read as every named file is: a FIFO or a device never holds the window.
  const auto text = TextFile::readLimited(url);
  if (!text) return names;
  for (const auto& module : VerilogStructure::parseText(*text).modules) names.push_back(module.name);
  return names;
}


bool FilesModel::isTestbench(const Path& url) const {
  if (!context_.projectFiles.get()) return false;
  return contains(context_.projectFiles->value().testbenches, url);
}

std::string FilesModel::invalidNameText(std::string_view name) {
  return fmt::format("\u201C{}\u201D can't be a file name here.", name);
}

// The gate `renameItem` and `trashItem` pass first. It gives the path relative to the project, or
// the sentence why the item must stay as it is. An empty relative path is the project folder
// itself and is refused. The parent is checked on disk, not the item, because a rename or a move
// acts on the entry in that folder.
std::expected<std::string, std::string> FilesModel::changeableRelativePath(const Path& url) const {
  const auto relative = context_.projectRelativePath(url);
  if (!relative || relative->empty() || !isInsideOnDisk(url.parent_path(), context_.rootURL))
    return std::unexpected(std::string(WorkspaceContext::outsideProjectText));
  std::error_code code;
  // Compares the files and not their spelling, so the project file is also recognised by another
  // path or through a link. If the comparison fails, for instance because the item is gone, it
  // counts as not the project file.
  if (context_.project.get() && fs::equivalent(url, context_.project->value().file.url, code))
    return std::unexpected(std::string(projectFileText));
  return *relative;
}

// The folder at the same place on the other side of src and sim: src/uart/rx gives sim/uart/rx,
// and the reverse. Both must exist as folders, and a link at the twin's place doesn't count. Files
// have no twin.
std::optional<FilesModel::Path> FilesModel::twinFolder(const Path& url) const {
  const auto relative = context_.projectRelativePath(url);
  if (!relative) return std::nullopt;
  const fs::path path(*relative);
  const auto first = path.begin();
  if (first == path.end() || std::next(first) == path.end()) return std::nullopt;  // "src" itself has no twin
  const std::string head = first->string();
  if (head != "src" && head != "sim") return std::nullopt;
  fs::path twin = context_.rootURL / (head == "src" ? "sim" : "src");
  for (auto part = std::next(first); part != path.end(); ++part) twin /= *part;
  std::error_code code;
  if (!fs::is_directory(url, code) || !fs::is_directory(fs::symlink_status(twin, code))) return std::nullopt;
  return twin;
}

// Renames the item, and its twin folder with it, then brings the project's paths along, saves if
// they changed, and reloads the tree before `done` hears the result.
void FilesModel::renameItem(const Path& url, const std::string& newName, ActionDone done) {
  const auto relative = changeableRelativePath(url);
  if (!relative) return report(done, relative.error());
  const std::string name = trimmed(newName);
  // The new name must stay a single name in the same folder: a slash would make the rename a move,
  // "." and ".." name other folders, and a NUL would cut the name short in the system call.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/:") != std::string::npos ||
      name.find('\0') != std::string::npos)
    return report(done, invalidNameText(name));
  if (name == url.filename().string()) return report(done);
  // Pending edits are written while the file still has its old name.
  context_.flushAutosave();
  // The twin takes the same new name: renaming src/uart to "serial" also turns sim/uart into
  // sim/serial.
  std::vector<std::pair<Path, Path>> moves{{url, url.parent_path() / name}};
  if (const auto twin = twinFolder(url)) moves.emplace_back(*twin, twin->parent_path() / name);
  std::error_code code;
  // All targets are checked before the first rename, so a name taken on the twin's side stops the
  // whole action with nothing moved.
  for (const auto& [from, to] : moves)
    if (fs::exists(fs::symlink_status(to, code)))
      return report(done, fmt::format("{} exists already.", context_.projectRelativePath(to).value_or(to.filename().string())));
  Project changed = context_.project.get() ? context_.project->value().project : Project{};
  const FolderBoundary boundary(context_.rootURL);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const auto& [from, to] = moves[i];
    // renameat2 with RENAME_NOREPLACE would be the whole answer; a plain
    // link check above and the rename keep to what every file system has.
    if (auto moved = boundary.rename(from, to); !moved) {
      // Put back what already moved, so the folder stays as it was; the
      // rename's own error is what the user reads, whatever the way back says.
      for (std::size_t back = 0; back < i; ++back) (void)boundary.rename(moves[back].second, moves[back].first);
      if (FolderBoundary::leadsOut(moved.error().code)) return report(done, moved.error().message());
      return report(done, FileError{context_.projectRelativePath(from).value_or(from.string()), moved.error().code}.message());
    }
    // Each move is applied to the result of the one before, so a single save covers the item and
    // its twin.
    changed = ProjectLayout::renamingPath(*context_.projectRelativePath(from), *context_.projectRelativePath(to), changed);
  }
  // The selected path no longer exists once it, or a folder above it, has a new name.
  if (context_.selection.get() && (*context_.selection.get() == url || relativeInside(*context_.selection.get(), url)))
    context_.select(std::nullopt);
  // Reloads first and reports after, so that `done` finds the tree up to date. The failure is
  // carried through, since the folder has changed on disk even when saving the project failed.
  const auto rescan = [this, weak = context_.weakly(this), done](std::optional<std::string> failure) {
    if (const auto self = weak.lock()) context_.reloadTree([done, failure] { report(done, failure); });
  };
  // The project often stays the same, for instance when it names no path at or below the item;
  // then there is nothing to save.
  if (context_.project.get() && changed != context_.project->value().project)
    return context_.saveProject(changed, [rescan](std::expected<void, ProjectFile::Failure> saved) {
      rescan(saved ? std::nullopt : std::optional(saved.error().message()));
    });
  rescan(std::nullopt);
}

// Like `renameItem`, but a failure doesn't bring back what has already moved: it stays in the
// Trash, and the project and the tree are updated to match.
void FilesModel::trashItem(const Path& url, bool includingTwin, ActionDone done) {
  const auto relative = changeableRelativePath(url);
  if (!relative) return report(done, relative.error());
  context_.flushAutosave();
  std::vector<Path> items{url};
  if (includingTwin)
    if (const auto twin = twinFolder(url)) items.push_back(*twin);
  if (context_.selection.get() && std::ranges::any_of(items, [&](const Path& item) {
        return *context_.selection.get() == item || relativeInside(*context_.selection.get(), item);
      }))
    context_.select(std::nullopt);
  Project changed = context_.project.get() ? context_.project->value().project : Project{};
  std::optional<std::string> failure;
  const FolderBoundary boundary(context_.rootURL);
  // `changed` loses a path only after its item has moved. If the item goes and the twin then
  // fails, the project drops the item's path and keeps the twin's.
  for (const auto& item : items) {
    const auto itemPath = *context_.projectRelativePath(item);
    if (auto moved = Trash::move(boundary, item, context_.trashFolder); !moved) {
      failure = fmt::format("\u201C{}\u201D couldn't be moved to the Trash: {}", itemPath, moved.error().message());
      break;
    }
    changed = ProjectLayout::removingPath(itemPath, changed);
  }
  const auto rescan = [this, weak = context_.weakly(this), done](std::optional<std::string> failure) {
    if (const auto self = weak.lock()) context_.reloadTree([done, failure] { report(done, failure); });
  };
  if (context_.project.get() && changed != context_.project->value().project)
    return context_.saveProject(changed, [rescan, failure](std::expected<void, ProjectFile::Failure> saved) {
      // A failed move is reported ahead of a failed save; the save's error shows only when every
      // move worked.
      rescan(failure ? failure : saved ? std::nullopt : std::optional(saved.error().message()));
    });
  rescan(failure);
}

void FilesModel::newFile(NewFilePreset preset) {
  if (context_.project.get()) newFilePreset.set(std::move(preset));
}

// Folders are included here because a new file or folder can clash with either;
// `existingFilePaths` leaves them out, as an import compares files with files.
std::set<std::string> FilesModel::allProjectPaths() const { return treePaths(context_.tree.get(), context_.rootURL, true); }

std::set<std::string> FilesModel::existingFilePaths() const { return treePaths(context_.tree.get(), context_.rootURL, false); }

// The folders a new file can go into, relative to the project and sorted. "src" is offered even
// when it doesn't exist yet, and the set keeps it from appearing twice when it does.
std::vector<std::string> FilesModel::newFileFolders() const {
  std::set<std::string> folders{"src"};
  if (const auto& shown = context_.tree.get()) {
    std::string prefix = context_.rootURL.lexically_normal().string();
    if (!prefix.ends_with("/")) prefix += '/';
    const auto walk = [&](const auto& self, const FileNode& node, bool top) -> void {
      if (!node.isDirectory || !node.children) return;
      for (const auto& child : *node.children) {
        // A hidden folder is skipped with everything below it, because the walk doesn't go into
        // it.
        if (!child.isDirectory || child.url.filename().string().starts_with(".")) continue;
        const std::string path = child.url.lexically_normal().string();
        if (!path.starts_with(prefix)) continue;
        const std::string relative = path.substr(prefix.size());
        // Only the build folder directly in the project is left out; one further down, such as
        // rtl/build, is offered.
        if (top && relative == "build") continue;
        folders.insert(relative);
        self(self, child, false);
      }
    };
    walk(walk, *shown, true);
  }
  return {folders.begin(), folders.end()};
}

// A module declared in several files is given the first of them. One whose first declaration lies
// outside the project is left out.
std::map<std::string, std::string> FilesModel::moduleFilePaths() const {
  std::map<std::string, std::string> files;
  for (const auto& [module, declarations] : context_.moduleIndex.get()->declarationsByModule()) {
    if (declarations.empty()) continue;
    const auto relative = context_.projectRelativePath(declarations.front().file);
    if (relative && !relative->empty()) files.emplace(module, *relative);
  }
  return files;
}

// Two layers of result: no value means no project is open, while an error inside the value is the
// reason this request can't be met. Nothing is written here, so it can be asked as often as
// needed.
std::optional<FilesModel::NewFileOutcome> FilesModel::newFileOutcome(NewSourceFile::Request request) const {
  if (!context_.project.get()) return std::nullopt;
  // `request` is taken by value so that the ports can be filled in from the current index. A
  // module the index doesn't know gives a testbench request without ports.
  if (request.kind == NewSourceFile::Kind::testbench && request.module)
    request.ports = context_.moduleIndex.get()->ports(*request.module).value_or(std::vector<VerilogStructure::Port>{});
  return NewSourceFile::make(request, context_.project->value().project, board_.familyConstraintFormat(), allProjectPaths(),
                             moduleFilePaths());
}

// Works the outcome out again from the project as it is now, then writes the file or folder, saves
// the project if it changed, reloads the tree and only then answers with the location.
void FilesModel::createNewFile(NewSourceFile::Request request,
                               std::function<void(std::expected<Path, std::string>)> done) {
  const auto outcome = newFileOutcome(std::move(request));
  if (!outcome) return done(std::unexpected(std::string(noProjectText)));
  if (!*outcome) return done(std::unexpected(outcome->error().message()));
  const auto& result = **outcome;
  const auto location = context_.projectURL(result.path);
  if (!location) return done(std::unexpected(std::string(WorkspaceContext::outsideProjectText)));
  const FolderBoundary boundary(context_.rootURL);
  if (result.text) {
    // Never over a file that appeared since the sheet looked.
    if (auto written = boundary.createFile(*location, *result.text); !written)
      return done(std::unexpected(written.error().message()));
  } else {
    // An outcome without text asks for a folder. `createFolders` also succeeds when the folder is
    // there already, so the list of folders it made is what tells the two apart: an empty list is
    // reported as "exists".
    std::vector<fs::path> made;
    if (auto created = boundary.createFolders(*location, &made); !created)
      return done(std::unexpected(created.error().message()));
    if (made.empty()) return done(std::unexpected(FileError{result.path, std::make_error_code(std::errc::file_exists)}.message()));
  }
  // Keeps its own copies of the location and `done`, because `outcome` is gone by the time the
  // save and the reload call back.
  const auto finish = [this, weak = context_.weakly(this), location = *location, isFile = result.text.has_value(), done]() {
    const auto self = weak.lock();
    if (!self) return;
    context_.reloadTree([this, weak, location, isFile, done] {
      const auto model = weak.lock();
      if (!model) return;
      if (isFile) context_.revealInEditor(location, 1);
      done(location);
    });
  };
  if (!result.projectChanged) return finish();
  context_.saveProject(result.project, [finish, done](std::expected<void, ProjectFile::Failure> saved) {
    if (!saved) return done(std::unexpected(saved.error().message()));
    finish();
  });
}

// Lists the chosen files in the background and then sets either `importRequest` or
// `importFailure`. It does nothing while an agent's import waits for its answer, or when every
// choice lies in the project already.
void FilesModel::addFiles(std::vector<Path> chosen) {
  if (!context_.project.get() || context_.importAnswer.isPending()) return;
  // Files of the project itself are found through its patterns, and
  // copying the folder into itself would never end well.
  std::erase_if(chosen, [&](const Path& item) { return isInsideOnDisk(item, context_.rootURL); });
  if (chosen.empty()) return;
  importFailure.set(std::nullopt);
  // Numbers this listing. If listing 5 is still running when the user chooses again, the counter
  // goes to 6, and the result of 5 is dropped when it arrives.
  const std::uint64_t generation = ++collectGeneration_;
  context_.inBackground([chosen = std::move(chosen)](std::stop_token stop) { return SourceImport::collect(chosen, stop); },
                        [this, generation](Collected files) {
                          // A newer choice, or an agent's request meanwhile, wins.
                          if (generation != collectGeneration_ || context_.importAnswer.isPending()) return;
                          if (!files) {
                            importFailure.set(files.error().message());
                          } else if (files->empty()) {
                            // Finding no usable file isn't a read error, but it is shown in the
                            // same place so that the choice doesn't end without a word.
                            importFailure.set(std::string(SourceImport::noFilesText));
                          } else {
                            context_.importRequest.set(ImportRequest{.files = std::move(*files)});
                          }
                        });
}

// Answers at once when there is no project or another import is under way. After that every answer
// goes through `importAnswer`, whether it comes from the listing, the sheet or a stop.
void FilesModel::requestImport(std::vector<Path> chosen, ImportAsk ask, std::stop_token stop,
                               std::function<void(ImportOutcome)> answer) {
  const auto failed = [](std::string message) { return ImportOutcome{ImportOutcome::Failed{std::move(message)}}; };
  if (!context_.project.get()) return answer(failed(std::string(importNeedsProjectText)));
  if (context_.importRequest.get() || context_.importAnswer.isPending()) return answer(failed(std::string(importBusyText)));
  // The agent waits from here on, while its files are listed too: closing
  // the window or the agent going away answers it declined.
  const Uuid id = Uuid::random();
  // The caller gets its outcome even if the model is gone; the model is needed only to drop the
  // stop callback, which has no more use once the question is settled.
  context_.importAnswer = OneShot<ImportOutcome>(
      [weak = context_.weakly(this), answer = std::move(answer)](ImportOutcome outcome) {
        if (const auto model = weak.lock()) model->importQuestionCancel_.reset();
        answer(std::move(outcome));
      },
      ImportOutcome{ImportOutcome::Declined{}});
  // A stop callback runs on the thread that asks for the stop, or right here if the stop was asked
  // for already. It therefore only posts to the main thread, where the model's state may be
  // touched.
  importQuestionCancel_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      std::move(stop), std::function<void()>([this, weak = context_.weakly(this), id, &main = context_.mainExecutor()] {
        main.post([this, weak, id] {
          const auto model = weak.lock();
          if (!model || !context_.importAnswer.isPending()) return;
          // A sheet with another id belongs to a different request and must not be declined by
          // this stop. No sheet at all means the files are still being listed, and then the
          // decline goes ahead.
          if (const auto& shown = context_.importRequest.get(); shown && shown->id != id) return;
          context_.answerImport(ImportOutcome{ImportOutcome::Declined{}});
        });
      }));
  // Shares the counter with `addFiles`, so a listing the user started earlier is dropped in favour
  // of this one.
  const std::uint64_t generation = ++collectGeneration_;
  context_.inBackground(
      [chosen = std::move(chosen)](std::stop_token stop) { return SourceImport::collect(chosen, stop); },
      [this, generation, id, ask = std::move(ask), failed](Collected files) {
        if (generation != collectGeneration_ || !context_.importAnswer.isPending()) return;
        const auto fail = [&](std::string message) { context_.answerImport(failed(std::move(message))); };
        if (!files) return fail(files.error().message());
        if (files->empty()) return fail(std::string(SourceImport::noFilesText));
        ImportRequest request{
            .files = std::move(*files), .requester = ask.requester, .resolutions = ask.resolutions, .id = id};
        // The exclude list is walked second, so a path named in both ends up excluded. Paths are
        // looked up as listed, but the choice is stored under the file's source. A path that isn't
        // among the files fails the whole request and is not ignored.
        for (const auto* list : {&ask.include, &ask.exclude})
          for (const auto& path : *list) {
            const auto file = std::ranges::find(request.files, path, &SourceImport::SourceFile::path);
            if (file == request.files.end())
              return fail(fmt::format("\u201C{}\u201D isn't among the chosen files.", path));
            request.choices[file->source] = list == &ask.include;
          }
        context_.importRequest.set(std::move(request));
      });
}

// Works the plan out from the files on disk at the moment of the call and changes nothing. With no
// project there is no plan.
std::optional<SourceImport::Plan> FilesModel::importPlan(const ImportRequest& request,
                                                         const SourceImport::Choices& choices) const {
  if (!context_.project.get()) return std::nullopt;
  // A path without text means the file exists but its content wasn't read; a path not in the map
  // means the place is free.
  std::map<std::string, std::optional<std::string>> existing;
  for (auto& path : existingFilePaths()) existing.emplace(std::move(path), std::nullopt);
  // Only the files an offered file would land on are read.
  for (const auto& file : request.files) {
    const auto destination = SourceImport::destination(file.path, SourceImport::classify(file.path, file.text));
    const auto there = existing.find(destination);
    // Skips a free destination, and one whose text an earlier offered file with the same
    // destination has already loaded.
    if (there == existing.end() || there->second) continue;
    // A file that can't be opened, or can't be read within the limit, keeps its empty entry, so
    // the plan still knows the place is taken.
    if (auto opened = ReadableFile::open(context_.rootURL / destination, destination))
      if (auto text = opened->read(SourceImport::textLimit)) there->second = TextFile::decoded(std::move(*text));
  }
  return SourceImport::plan(request.files, context_.project->value().project, board_.familyConstraintFormat(), existing,
                            moduleFilePaths(), choices);
}

// Carries out the plan as given and doesn't work it out again. The files come first and the
// project is saved after them, so it doesn't name sources whose copies failed.
void FilesModel::copyImport(SourceImport::Plan plan, ActionDone done) {
  if (!context_.project.get()) return done(std::string(noProjectText));
  // The plan may replace the open file: its edits are written first.
  context_.flushAutosave();
  std::vector<std::pair<std::string, Path>> trash;
  for (const auto& path : plan.trash)
    if (auto location = context_.projectURL(path)) trash.emplace_back(path, std::move(*location));
  std::vector<SourceImport::Entry> copies;
  std::vector<Path> destinations;
  // An entry and its location are added together or not at all, which keeps the two lists matched
  // by index as `ImportTransaction::run` needs.
  for (auto& entry : plan.copiedEntries())
    if (auto location = context_.projectURL(entry.destination)) {
      destinations.push_back(std::move(*location));
      copies.push_back(std::move(entry));
    }
  context_.inBackground(
      [trash = std::move(trash), copies = std::move(copies), destinations = std::move(destinations),
       trashFolder = context_.trashFolder, state = ProjectLayout::stateFolder(context_.rootURL),
       root = context_.rootURL](std::stop_token stop) {
        // The transaction is a temporary, so its destructor, and with it any roll back, has
        // finished before the failure reaches the main thread.
        return ImportTransaction(root, trashFolder, stop).run(trash, copies, destinations, state);
      },
      [this, plan = std::move(plan), done = std::move(done)](std::optional<std::string> failure) mutable {
        // After a failure nothing of the import is left; the project file
        // is as it was and the sheet stays open with the sentence.
        if (failure) return done(std::move(failure));
        // `done` hears of success only after the tree has been reloaded, so the new files are in
        // it by then.
        const auto rescan = [this, weak = context_.weakly(this), done](std::optional<std::string> failure) {
          if (const auto model = weak.lock()) context_.reloadTree([done, failure] { done(failure); });
        };
        if (!plan.projectChanged) return rescan(std::nullopt);
        context_.saveProject(plan.project, [rescan, done](std::expected<void, ProjectFile::Failure> saved) {
          if (!saved) return done(saved.error().message());
          rescan(std::nullopt);
        });
      });
}

}  // namespace quarnel
