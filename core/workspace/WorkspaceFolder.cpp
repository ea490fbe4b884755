// Keeping the window in step with the folder while other programs change
// it: each batch of changes does the least it asks for.
#include "workspace/WorkspaceModel.hpp"

#include "project/FolderChanges.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/SchematicsModel.hpp"

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// Does nothing while a watcher exists or once the model is closed, so repeated calls are harmless.
// The callback holds the model weakly: the watcher belongs to the model, and a strong reference
// would keep both alive.
void WorkspaceModel::startFolderWatching() {
  if (folderWatcher || closed_) return;
  folderWatcher = FolderWatcher::start(
      rootURL, 150ms, main_,
      [weak = weak_from_this()](std::vector<FolderWatcher::Event> batch) {
        const auto self = weak.lock();
        if (!self || self->closed_) return;
        self->folderChanged(batch);
      },
      FolderScanner::skippedNames, services_.inotify);
  // The watcher can fail to start. Schematics are then not watched, but their checks are started
  // all the same.
  if (folderWatcher) schematics().watchSchematics();
  schematics().startSchematicChecks(Duration{0});
}

void WorkspaceModel::stopFolderWatching() {
  if (folderWatcher) folderWatcher->stop();
  // Clearing the pointer is what lets startFolderWatching start a new watcher later.
  folderWatcher.reset();
}

// Looks at the link itself and not at its target, so a symbolic link whose target is gone still
// counts as present. With the error code passed nothing is thrown, and a status that can't be read
// answers false.
bool WorkspaceModel::projectItemExists(const std::string& relative) const {
  std::error_code code;
  return fs::exists(fs::symlink_status(rootURL / relative, code));
}

// Picks one of four ways, from the largest to the smallest: reload the project, rescan the tree
// and then reindex, reindex the modified files, or do nothing. An empty done is allowed, and on
// the ways that run in the background it is moved along to be called at their end.
void WorkspaceModel::folderChanged(const std::vector<FolderWatcher::Event>& batch, std::function<void()> done) {
  // Stays empty when no tree has been shown yet, and classify then judges the batch without known
  // paths.
  std::set<std::string> known;
  if (const auto& shown = tree.get()) FolderChanges::knownPaths(*shown, rootURL.lexically_normal().string(), known);
  const auto changes = FolderChanges::classify(batch, canonicalPath(rootURL), known, FolderScanner::skippedNames,
                                               [this](const std::string& path) { return projectItemExists(path); });
  // Judged again at once: the banner says what changed as soon as it is seen.
  if (touchesTrust(batch, changes.rescansTree)) refreshTrust();
  // Holds done by reference, so it may be called only before this function returns. It must not be
  // handed to a background step.
  const auto finish = [&done] {
    if (done) done();
  };
  if (!changes.reloadsProject && !changes.rescansTree && changes.modifiedFiles.empty()) return finish();
  // Stands before the ways part, so a change to the open document is checked even when the whole
  // project is about to be reloaded.
  if (const auto& open = document.get())
    if (const auto relative = projectRelativePath(open->url); relative && changes.modifiedFiles.contains(*relative))
      checkDocumentFile();
  if (changes.reloadsProject) return reloadTree(std::move(done));
  // A constraint file changed by another program moves pins the index never sees.
  if (std::ranges::any_of(changes.modifiedFiles, [](const std::string& path) {
        // extension() keeps the dot, so ".XYZ" becomes ".xyz" and "xyz" is looked up. The size
        // test leaves out names with no extension and names that end in a bare dot, where nothing
        // would remain to look up.
        auto extension = asciiLower(fs::path(path).extension().string());
        return extension.size() > 1 && constraintFormatFromExtension(extension.substr(1));
      }))
    pins().refreshPinReport();
  // Reindexing waits until the rescan has ended. The modified paths are copied into the callback
  // because changes is gone by then.
  if (changes.rescansTree)
    return rescanTree([weak = weak_from_this(), modified = changes.modifiedFiles, done = std::move(done)] {
      if (const auto self = weak.lock()) self->reindexChangedFiles(modified);
      if (done) done();
    });
  reindexChangedFiles(changes.modifiedFiles);
  finish();
}

void WorkspaceModel::rescanTree(std::function<void()> done) {
  using Scanned = std::pair<FolderScanner::Result, SharedValue<FileNode>>;
  // The shown tree is captured here so that the comparison with the fresh scan, which can be long
  // for a large folder, also runs off the main thread.
  inBackground(
      [root = rootURL, shown = tree.get()](std::stop_token) -> std::expected<Scanned, FileError> {
        auto scan = FolderScanner::scan(root);
        if (!scan) return std::unexpected(scan.error());
        auto fresh = sharedUnlessEqual(shown, scan->root);
        return Scanned{std::move(*scan), std::move(fresh)};
      },
      [done = std::move(done)](WorkspaceModel& self, std::expected<Scanned, FileError> scan) {
        // A failed scan leaves the shown tree and its truncated mark as they were; done is called
        // either way, so a caller waiting for the rescan isn't left hanging.
        if (scan) {
          self.tree.set(std::move(scan->second));
          self.isTreeTruncated.set(scan->first.isTruncated);
        }
        if (done) done();
      });
}

void WorkspaceModel::reindexChangedFiles(const std::set<std::string>& paths) {
  // The open document is left out below, as folderChanged hands it to checkDocumentFile. Both
  // sides go through canonicalPath so that two spellings of one path still compare equal.
  const auto openPath = document.get() ? std::optional(canonicalPath(document->value().url)) : std::nullopt;
  std::optional<ModuleIndex> updated;
  for (const auto& path : paths) {
    const auto source = indexedSource(rootURL / path);
    if (!source || (openPath && canonicalPath(*source) == *openPath)) continue;
    auto read = TextFile::read(*source);
    // A file that can't be read, such as one deleted meanwhile, is passed over and its entries in
    // the index stay.
    if (!read) continue;
    // The index is copied at the first file that needs it and set once after the loop. Of three
    // changed files with one unreadable, that makes one copy, two updates and a single
    // designChanged; with none usable, nothing is copied or announced.
    if (!updated) updated = *moduleIndex.get();
    updated->update(*source, utf16FromUtf8(read->text));
  }
  if (!updated) return;
  moduleIndex.set(std::move(*updated));
  designChanged();
}

}  // namespace quarnel
