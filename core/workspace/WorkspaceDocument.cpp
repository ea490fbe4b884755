// The open document: reading it into the editor, autosave, and telling a
// change by another program from our own saves.
#include "workspace/WorkspaceModel.hpp"

#include "support/ByteCountText.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace quarnel {

namespace {

// Picks the user's text by the kind of read failure. Too-large, binary and file-error cases get
// their own wording; whatever other kind the variant holds falls to the generic lambda, which uses
// the failure's own message.
std::string openFailureText(const TextFile::Failure& failure) {
  return std::visit(Overloaded{[](const TextFile::Failure::TooLarge& large) {
                                 return "This file is too large to open (" + byteCountText(large.bytes) + ").";
                               },
                               [](const TextFile::Failure::Binary&) { return std::string("This file is not a text file."); },
                               [](const FileError& error) {
                                 if (isNotRegularFile(error.code))
                                   return "This file can't be opened. " + error.code.message() + ".";
                                 return error.message();
                               },
                               [&](const auto&) { return failure.message(); }},
                    failure.value);
}

// Tells whether a path has the project file's extension, current or older. The extension from the
// path includes its dot, so one is put in front of each constant. Only the extension counts, not
// whether this is the project that is open.
bool isProjectFileName(const std::filesystem::path& url) {
  const std::string extension = url.extension().string();
  return extension == "." + std::string(ProjectFile::currentExtension) ||
         extension == "." + std::string(ProjectFile::olderExtension);
}

// "src/top.v" at 01:02:03 → "src-top.v.20261217-010203.recovered"
std::string recoveryName(const std::filesystem::path& relative, std::chrono::system_clock::time_point now,
                         int attempt) {
  std::string flat;
  // Joining the path parts with '-' keeps the folder names readable while the result stays a
  // single file name, so no subfolders are needed under the recovery folder.
  for (const auto& part : relative) {
    if (!flat.empty()) flat += '-';
    flat += part.string();
  }
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  // The first attempt has no number and later ones count from two: attempt 1 gives
  // "src-top.v.20261217-010203-2.recovered".
  return attempt == 0 ? fmt::format("{}.{}.recovered", flat, stamp)
                      : fmt::format("{}.{}-{}.recovered", flat, stamp, attempt + 1);
}

}  // namespace

// Reads first and touches the model's state only on success, so a failed open leaves the current
// document, file and watcher as they were and sets just openError.
void WorkspaceModel::openFile(const Path& url) {
  auto read = TextFile::read(url);
  if (!read) {
    openError.set(openFailureText(read.error()));
    return;
  }
  std::string extension = url.extension().string();
  // The path's extension comes with its dot, ".v", while the language lookup takes "v". A name
  // without an extension passes an empty string.
  if (!extension.empty()) extension.erase(0, 1);
  const Language language = languageFromExtension(extension);
  // The bridge gets its text before the read result is moved into `file` on the next line.
  auto bridge = services_.makeEditorDocument(read->text, language);
  file.set(std::move(*read));
  // The model holds the document, which holds the bridge, which holds this callback. A strong
  // pointer here would close that circle and keep all of them alive.
  bridge->setEditCallback([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->textDidChange();
  });
  document.set(OpenDocument{url, language, bridge, readOnlyFiles.contains(url)});
  watchOpenFile(url);
  refreshDesign();
  scheduleLint(Duration{0}, false, false);
}

void WorkspaceModel::textDidChange() {
  scheduleAutosave();
  scheduleReindex();
  scheduleLint(lintDelay.get(), true, false);
}

// Restarts the autosave delay on each edit. With a delay of 2 s and edits at 0 s and 1 s, the
// callback at 2 s finds its task cancelled and the one at 3 s writes.
void WorkspaceModel::scheduleAutosave() {
  if (autosaveTask.get()) autosaveTask->value().cancel();
  const TaskHandle task = TaskHandle::start();
  main_.postAfter(autosaveDelay.get(), [weak = weak_from_this(), task] {
    const auto self = weak.lock();
    // A posted callback still runs after its task was cancelled, so the check has to happen here.
    // The model may also be gone by then.
    if (!self || task.isCancelled()) return;
    self->flushAutosave();
  });
  autosaveTask.set(task);
}

// Writes pending edits at once and drops the waiting autosave. It does nothing for a read-only or
// unchanged document. While a conflict is open it also holds back, so the user's choice decides
// which version reaches the disk.
void WorkspaceModel::flushAutosave() {
  cancel(autosaveTask);
  const auto& open = document.get();
  if (!open || open->readOnly || !open->bridge->isDirty() || hasConflict.get() || !file.get()) return;
  saveDocument(open->bridge, *file.get(), false);
}

// Writes the bridge's text, or `merged` when given, on top of `base`, the version last read or
// written. A write refused because the disk changed raises hasConflict instead of an error text;
// other failures go to saveError. Either way the function returns with the document still dirty
// and `file` unchanged.
void WorkspaceModel::saveDocument(const std::shared_ptr<EditorDocument>& bridge, const TextFile& base, bool force,
                                  const std::optional<std::string>& merged) {
  if (const auto& open = document.get(); open && open->readOnly && open->bridge == bridge) return;
  // Taken together with the text that is written, so markSaved names exactly that state of the
  // editor and not a later one.
  const std::int64_t count = bridge->changeCount();
  auto written = base.write(FolderBoundary(rootURL), merged ? *merged : bridge->text(), force);
  if (!written) {
    if (std::holds_alternative<TextFile::Failure::ChangedOnDisk>(written.error().value)) {
      hasConflict.set(true);
    } else {
      saveError.set(written.error().message());
    }
    return;
  }
  const Path url = written->url;
  // Marked first: the file's observers (the window's title among them)
  // read the document's dirty flag. A merged text enters the editor as one
  // undoable change, like a reload, once it is safely on disk.
  if (merged) bridge->applyFromDisk(*merged);
  else bridge->markSaved(count);
  file.set(std::move(*written));
  saveError.set(std::nullopt);
  if (lintsOnlyOnSave.get()) scheduleLint(Duration{0}, false, true);
  // Saving the project file as text changes the project itself, so it is loaded again, and the
  // modules are indexed only once that has finished.
  if (isProjectFileName(url))
    reloadProject([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->reindex();
    });
}

// Decides what a change on disk means for the open document. Our own save also wakes the watcher,
// but `file` then already holds the written version, so isChangedOnDisk ends it here. An unedited
// document takes the new text; an edited one becomes a conflict and keeps its text.
void WorkspaceModel::checkDocumentFile() {
  if (!file.get() || hasConflict.get()) return;
  if (!file->value().isChangedOnDisk()) return;
  if (document.get() && document->value().bridge->isDirty()) {
    cancel(autosaveTask);
    hasConflict.set(true);
    return;
  }
  reloadFromDisk();
}

void WorkspaceModel::reloadFromDisk() {
  if (!document.get()) return;
  auto read = TextFile::read(document->value().url);
  if (!read) return;  // gone, unreadable or too large: the editor keeps what it has
  // The editor takes the text before `file` tells its observers, so a view
  // that follows `file` finds the new text in place.
  document->value().bridge->applyFromDisk(read->text);
  file.set(std::move(*read));
  cancel(autosaveTask);
}

// Builds a three-way comparison: `file` holds the common base, the bridge my text, and the disk
// the other version. It yields nothing unless hasConflict is set, so callers must ask before
// clearing that flag.
std::optional<DiskConflict> WorkspaceModel::diskConflict() const {
  if (!hasConflict.get() || !document.get() || !file.get()) return std::nullopt;
  const auto& open = document->value();
  std::error_code error;
  // A file counts as gone only when the check itself succeeded. If the check fails, the file is
  // read below, and a failing read then takes the cannot-be-merged path.
  const bool gone = !std::filesystem::exists(open.url, error) && !error;
  auto disk = gone ? std::nullopt : std::optional(TextFile::read(open.url));
  // A disk version that can't be read as text has nothing to merge: mine is kept whole.
  if (disk && !*disk) return DiskConflict{false, {open.bridge->text(), {}, 0}};
  return DiskConflict::of(file->value().text, open.bridge->text(),
                          disk ? std::optional((*disk)->text) : std::nullopt);
}

void WorkspaceModel::keepMyVersion() {
  if (!document.get() || !file.get()) return;
  // Worked out before the flag is cleared, because diskConflict returns nothing without it.
  const auto conflict = diskConflict();
  hasConflict.set(false);
  const auto& bridge = document->value().bridge;
  // If the kept text differs from the editor's, it is passed as `merged`, so the editor takes it
  // over after the write. Otherwise the editor's own text is saved. Both are forced, since the
  // disk is known to differ from `file`.
  if (conflict && conflict->keptText() != bridge->text())
    saveDocument(bridge, *file.get(), true, conflict->keptText());
  else
    saveDocument(bridge, *file.get(), true);
}

void WorkspaceModel::useDiskVersion() {
  hasConflict.set(false);
  reloadFromDisk();
}

void WorkspaceModel::watchOpenFile(const Path& url) {
  stopWatchingFile();
  netlistWaitsForBuild_ = false;
  // The callback carries its own task, so a change reported by an earlier watcher can be told from
  // one of the current watcher even if it arrives after the switch.
  const TaskHandle task = TaskHandle::start();
  watcher.set(std::make_shared<FileWatcher>(
      url, main_,
      [weak = weak_from_this(), task] {
        if (auto self = weak.lock()) self->fileChangedOnDisk(task);
      },
      services_.watchDebounce, services_.inotify));
  watchTask.set(task);
}

void WorkspaceModel::fileChangedOnDisk(const TaskHandle& task) {
  if (task.isCancelled()) return;
  // A shown viewer reloads itself; the text editor goes through the
  // conflict rule.
  if (const auto shown = netlist.get()) {
    // While a build runs the netlist is not reloaded; the flag records that a change is still
    // waiting.
    if (isBuilding.get()) {
      netlistWaitsForBuild_ = true;
      return;
    }
    shown->load(main_, [weak = weak_from_this(), viewer = std::weak_ptr(shown)](bool) {
      const auto self = weak.lock();
      const auto reloaded = viewer.lock();
      // The load finishes later, when another file may be shown. The viewer is set again only if
      // it is still the one on display, and the weak pointer lets a closed viewer go in the
      // meantime.
      if (self && reloaded && self->netlist.get() == reloaded) self->netlist.set(reloaded);
    });
  } else if (const auto shown = waveform.get()) {
    shown->load(main_, [weak = weak_from_this(), viewer = std::weak_ptr(shown)] {
      const auto self = weak.lock();
      const auto reloaded = viewer.lock();
      if (self && reloaded && self->waveform.get() == reloaded) self->waveform.set(reloaded);
    });
  } else {
    checkDocumentFile();
  }
}

void WorkspaceModel::stopWatchingFile() {
  cancel(watchTask);
  if (const auto& current = watcher.get()) {
    current->stop();
    watcher.set(nullptr);
  }
}

// Saves the edits of a conflicted document to a file in the recovery folder and returns its path.
// It returns nothing both when there was nothing to keep and when keeping failed; in the second
// case saveError holds the reason.
std::optional<WorkspaceModel::Path> WorkspaceModel::preserveUnsavedEdits() {
  const auto& open = document.get();
  if (!open || !hasConflict.get() || !open->bridge->isDirty()) return std::nullopt;
  const Path folder = ProjectLayout::stateFolder(rootURL) / "recovery";
  const FolderBoundary boundary(rootURL);
  std::error_code error;
  if (auto made = boundary.createFolders(folder); !made) error = made.error().code;
  const auto relative = relativeInside(open->url.lexically_normal(), rootURL.lexically_normal());
  // A document outside the project folder has no relative path, so its bare file name is used.
  const Path named = relative ? *relative : open->url.filename();
  const std::string text = open->bridge->text();
  const auto now = std::chrono::system_clock::now();
  // A folder that could not be created skips the loop and ends at the message below it. Inside,
  // only a name already taken leads to another attempt; a different error ends the search, since a
  // new number would not cure it.
  for (int attempt = 0; !error && attempt < 100; ++attempt) {
    const Path target = folder / recoveryName(named, now, attempt);
    auto created = boundary.createFile(target, text);
    if (created) {
      // The text now exists on disk, so the document no longer counts as having unsaved edits.
      open->bridge->markSaved(open->bridge->changeCount());
      saveError.set(fmt::format(
          "Another program changed \u201c{}\u201d while it had unsaved edits; your version was kept in \u201c{}\u201d.",
          named.generic_string(),
          relativeInside(target.lexically_normal(), rootURL.lexically_normal()).value_or(target).generic_string()));
      return target;
    }
    if (created.error().code != std::errc::file_exists) {
      saveError.set("Your unsaved edits could not be kept: " + created.error().message());
      return std::nullopt;
    }
  }
  saveError.set(fmt::format("Your unsaved edits could not be kept in \u201c{}\u201d.", folder.string()));
  return std::nullopt;
}

}  // namespace quarnel
