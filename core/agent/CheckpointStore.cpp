#include "agent/CheckpointStore.hpp"

#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/FolderDescriptor.hpp"
#include "support/Json.hpp"
#include "support/JsonText.hpp"
#include "support/Sha256.hpp"
#include "support/WorkSharing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ranges>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace {

namespace fs = std::filesystem;
using Manifest = CheckpointStore::Manifest;
using Entry = CheckpointStore::Entry;
using CheckpointStoreFailure = CheckpointStore::Failure;

std::unexpected<CheckpointStoreFailure> storeFailure(auto failureCase) { return std::unexpected(CheckpointStoreFailure{std::move(failureCase)}); }

std::unexpected<CheckpointStoreFailure> fileFailure(const fs::path& path, int error) {
  return storeFailure(FileError{path.string(), std::error_code(error, std::generic_category())});
}

double secondsOf(const struct timespec& time) {
  return secondsSinceReferenceDate(Date{} + std::chrono::duration_cast<Date::duration>(
                                                std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

bool isExcludedName(std::string_view name) {
  return name.starts_with('.') || name == "node_modules" || name == "__pycache__" || name == "obj_dir";
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  for (auto part : path | std::views::split('/'))
    if (!std::ranges::empty(part)) parts.emplace_back(std::ranges::begin(part), std::ranges::end(part));
  return parts;
}

std::string leafOf(std::string_view relative) { return components(relative).back(); }

/// Replaces `leaf` inside an opened folder through a temporary file and a
/// rename, keeping an existing file's mode. Returns errno or 0.
int replaceInFolder(int folder, const std::string& leaf, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const auto temporary = fmt::format(".quarnel-revert-{}-{}", ::getpid(), counter++);
  struct stat existing {};
  const bool exists = ::fstatat(folder, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  Descriptor file(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return errno;
  const bool ok = writeAllBytes(file.get(), bytes) && (!exists || ::fchmod(file.get(), existing.st_mode & 07777) == 0) &&
                  ::fsync(file.get()) == 0 && ::renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
  const int error = errno;
  if (!ok) ::unlinkat(folder, temporary.c_str(), 0);
  return ok ? 0 : error;
}

/// Whether an object is there whole; one cut short by a crash is written again.
bool hasObject(int folder, const std::string& digest, std::int64_t size) {
  struct stat info {};
  return ::fstatat(folder, digest.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) && info.st_size == size;
}

/// Writes an object through a temporary and a rename, replacing one cut short.
int replaceObject(int folder, const std::string& digest, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const auto temporary = fmt::format(".{}-{}-{}", digest, ::getpid(), counter++);
  Descriptor file(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return errno;
  const bool ok = writeAllBytes(file.get(), bytes) && ::renameat(folder, temporary.c_str(), folder, digest.c_str()) == 0;
  const int error = errno;
  if (!ok) ::unlinkat(folder, temporary.c_str(), 0);
  return ok ? 0 : error;
}

/// Links an unnamed file in under `name`; errno or 0. Linking the
/// descriptor itself needs no /proc and, since Linux 6.10, no privilege
/// for a file this process opened; older kernels refuse it with ENOENT.
int linkUnnamed(int file, int folder, const char* name) {
  static std::atomic<bool> byDescriptor{true};
  if (byDescriptor.load(std::memory_order_relaxed)) {
    if (::linkat(file, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    byDescriptor = false;
  }
  const auto self = fmt::format("/proc/self/fd/{}", file);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

/// Writes `bytes` as an unnamed file in `folder` and links it in under
/// `name`, so that the name never shows a partial file and never replaces
/// another. Returns errno or 0; absent where the file system has no
/// unnamed files.
std::optional<int> linkInNewFile(int folder, const char* name, std::string_view bytes) {
  Descriptor unnamed(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!unnamed.valid()) return std::nullopt;
  if (!writeAllBytes(unnamed.get(), bytes)) return errno;
  return linkUnnamed(unnamed.get(), folder, name);
}

/// Stores an object unless one of that name is there whole (one cut short
/// by a crash is written again). Objects are written without waiting for
/// the disk: a revert checks the digest of every object before it writes
/// anything, so an object lost in a crash costs that checkpoint, never a
/// file. Each appears whole under its name: written as an unnamed file and
/// then linked in, or, where the file system has no unnamed files, through
/// a temporary that the next pruning removes if a crash leaves it behind.
/// The unnamed file is tried first because looking up a missing name waits
/// for every other thread's change of the folder. Returns errno or 0.
int storeObject(int folder, const std::string& digest, std::string_view bytes) {
  const auto linked = linkInNewFile(folder, digest.c_str(), bytes);
  if (linked && *linked != EEXIST && *linked != ENOENT) return *linked;  // ENOENT: no /proc to link from
  return hasObject(folder, digest, std::ssize(bytes)) ? 0 : replaceObject(folder, digest, bytes);
}

/// Reads a regular file whole into `bytes`, whose storage is reused from
/// file to file. Whatever took the file's place since the walk (a link, a
/// FIFO, a device) is refused rather than followed or waited on.
bool readRegularFile(int root, const std::string& relative, std::string& bytes) {
  Descriptor file(::openat(root, relative.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  bytes.clear();
  for (bool atEnd = false; !atEnd;) {
    const std::size_t filled = bytes.size();
    bool failed = false;
    bytes.resize_and_overwrite(std::max(2 * filled, std::size_t(info.st_size) + 1), [&](char* data, std::size_t room) {
      std::size_t end = filled;
      while (end < room) {
        const ssize_t n = ::read(file.get(), data + end, room - end);
        if (n < 0 && errno == EINTR) continue;
        atEnd = n == 0;
        failed = n < 0;
        if (n <= 0) break;
        end += std::size_t(n);
      }
      return end;
    });
    if (failed) return false;
  }
  return true;
}

/// A file to read, hash and store, and what came of it.
struct Capture {
  const std::string* path = nullptr;
  double modified = 0;
  std::optional<Entry> entry = std::nullopt;  ///< none: the file could not be read
  int error = 0;  ///< errno of a failed write of the entry's object
};

/// Reads, hashes and stores each file, each thread reading into one buffer
/// of its own; the first failed write stops the others. Creating the object
/// files costs more than hashing, and each file costs the kernel more than
/// this process, so a few threads are worth their start only for many
/// files, here and in a walk.
void captureFiles(int root, int objects, std::vector<Capture>& captures) {
  std::vector<std::string> buffers(threadsFor(captures.size(), 64));
  shareWork(captures.size(), buffers.size(), [&](std::size_t i, std::size_t thread) {
    auto& capture = captures[i];
    auto& bytes = buffers[thread];
    if (!readRegularFile(root, *capture.path, bytes)) return true;
    const auto& entry = capture.entry.emplace(Sha256::of(bytes), std::ssize(bytes), capture.modified);
    capture.error = storeObject(objects, entry.sha256, bytes);
    return capture.error == 0;
  });
}

/// Removes a regular file below root; links, folders and anything behind a
/// link are left alone.
void removeRegularFile(const fs::path& root, std::string_view relative) {
  auto folder = openParentFolder(root, relative, false);
  if (!folder || !folder->valid()) return;
  const auto leaf = leafOf(relative);
  struct stat info {};
  if (::fstatat(folder->get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
    ::unlinkat(folder->get(), leaf.c_str(), 0);
}

/// The names in an opened folder, or absent when it cannot be listed.
std::optional<std::vector<std::string>> namesIn(int folder) {
  const int fd = ::dup(folder);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

/// After a delete, the folders it left empty (but for ".DS_Store") go too;
/// the project folder itself stays.
void removeEmptyFolders(const fs::path& root, std::string_view deleted) {
  auto parts = components(deleted);
  parts.pop_back();
  while (!parts.empty()) {
    std::string folderPath;
    for (const auto& part : parts) folderPath += (folderPath.empty() ? "" : "/") + part;
    auto parent = openParentFolder(root, folderPath, false);
    if (!parent || !parent->valid()) return;
    Descriptor folder(::openat(parent->get(), parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return;
    const auto names = namesIn(folder.get());
    if (!names || std::ranges::any_of(*names, [](const auto& n) { return n != ".DS_Store"; })) return;
    ::unlinkat(folder.get(), ".DS_Store", 0);
    if (::unlinkat(parent->get(), parts.back().c_str(), AT_REMOVEDIR) != 0) return;
    parts.pop_back();
  }
}

}  // namespace

void readJson(JsonIn& in, Entry& entry) {
  in.required("sha256", entry.sha256);
  in.required("size", entry.size);
  in.required("modified", entry.modified);
}

void writeJson(JsonOut& out, const Entry& entry) {
  out.put("modified", entry.modified);
  out.put("sha256", entry.sha256);
  out.put("size", entry.size);
}

void readJson(JsonIn& in, Manifest& manifest) {
  in.optional("after", manifest.after);
  in.required("created", manifest.created);
  in.required("files", manifest.files);
  in.required("isPartial", manifest.isPartial);
  in.required("number", manifest.number);
  in.required("skipped", manifest.skipped);
}

void writeJson(JsonOut& out, const Manifest& manifest) {
  out.put("after", manifest.after);
  out.put("created", manifest.created);
  out.put("files", manifest.files);
  out.put("isPartial", manifest.isPartial);
  out.put("number", manifest.number);
  out.put("skipped", manifest.skipped);
}

std::string CheckpointStoreFailure::NoCheckpoint::message() const {
  return fmt::format("Checkpoint {} is missing or cannot be read.", number);
}
std::string CheckpointStoreFailure::MissingContents::message() const {
  return fmt::format("The checkpoint does not hold the contents of \u201c{}\u201d.", path);
}
std::string CheckpointStoreFailure::UnsafeManifest::message() const {
  return fmt::format("Checkpoint {} names \u201c{}\u201d, which no checkpoint of this project can hold.", number,
                     detail);
}
std::string CheckpointStoreFailure::UnsafeDestination::message() const {
  return fmt::format("\u201c{}\u201d is behind a symbolic link or is not a regular file, so it is left alone.", path);
}
std::string CheckpointStoreFailure::message() const { return messageOf(value); }

CheckpointStore::RevertPlan CheckpointStore::RevertPlan::confirming(const std::set<std::string>& confirmed) const {
  RevertPlan plan = *this;
  const auto unconfirmed = [&](const std::string& path) {
    return std::ranges::binary_search(needsConfirmation, path) && !confirmed.contains(path);
  };
  for (auto* list : {&plan.restore, &plan.remove})
    for (const auto& path : *list)
      if (unconfirmed(path)) plan.keep.push_back(path);
  std::erase_if(plan.restore, unconfirmed);
  std::erase_if(plan.remove, unconfirmed);
  std::ranges::sort(plan.keep);
  plan.needsConfirmation.clear();
  return plan;
}

fs::path CheckpointStore::folder() const { return ProjectLayout::stateFolder(root) / "checkpoints"; }
fs::path CheckpointStore::objectsFolder() const { return folder() / "objects"; }
fs::path CheckpointStore::manifestURL(std::int64_t number) const {
  return folder() / fmt::format("{}.json", number);
}

std::vector<std::int64_t> CheckpointStore::numbers() const {
  std::vector<std::int64_t> result;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder(), error)) {
    const auto name = item.path().filename().string();
    if (!name.ends_with(".json")) continue;
    const std::string_view digits(name.data(), name.size() - 5);
    std::int64_t number = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (status == std::errc{} && end == digits.data() + digits.size() && !digits.empty() && digits[0] != '-')
      result.push_back(number);
  }
  std::ranges::sort(result);
  return result;
}

bool CheckpointStore::isSafeRelativePath(std::string_view path) {
  if (path.empty() || path.starts_with('/') || path.ends_with('/') || path.find('\0') != std::string_view::npos)
    return false;
  for (auto part : path | std::views::split('/')) {
    const std::string_view name(std::ranges::begin(part), std::ranges::end(part));
    if (name.empty() || name.starts_with('.')) return false;
  }
  return true;
}

std::expected<Manifest, CheckpointStoreFailure> CheckpointStore::checkedManifest(std::int64_t number) const {
  const auto text = readFile(manifestURL(number));
  if (!text) return storeFailure(CheckpointStoreFailure::NoCheckpoint{number});
  return readManifest(*text, number);
}

std::expected<Manifest, CheckpointStoreFailure> CheckpointStore::readManifest(std::string_view text, std::int64_t number) {
  auto manifest = decodeJsonText<Manifest>(text, DateStrategy::iso8601);
  if (!manifest || manifest->number != number) return storeFailure(CheckpointStoreFailure::NoCheckpoint{number});
  for (const auto& [path, entry] : manifest->files) {
    if (!isSafeRelativePath(path)) return storeFailure(CheckpointStoreFailure::UnsafeManifest{number, path});
    if (!Sha256::isDigestText(entry.sha256)) return storeFailure(CheckpointStoreFailure::UnsafeManifest{number, entry.sha256});
  }
  return std::move(*manifest);
}

std::optional<Manifest> CheckpointStore::manifest(std::int64_t number) const {
  auto result = checkedManifest(number);
  if (!result) return std::nullopt;
  return std::move(*result);
}

std::optional<Manifest> CheckpointStore::newestManifest() const {
  const auto all = numbers();
  if (all.empty()) return std::nullopt;
  return manifest(all.back());
}

std::expected<void, CheckpointStoreFailure> CheckpointStore::writeManifest(const Manifest& manifest) const {
  auto text = prettyJSONText(manifest, DateStrategy::iso8601);
  const auto path = manifestURL(manifest.number);
  if (!text) return fileFailure(path, EINVAL);
  if (auto written = FolderBoundary(root).writeFile(path, *text); !written) return storeFailure(written.error());
  return {};
}

/// A new checkpoint's manifest is written as its objects are, without
/// waiting for the disk: its new objects are not waited for either, so a
/// crash right after costs that checkpoint with or without the wait, and a
/// manifest cut short then reads as missing. Linked in under its number, it
/// never replaces the manifest of a checkpoint taken meanwhile by another
/// window of the project; only where the file system has no unnamed files
/// is it renamed into place.
std::expected<void, CheckpointStoreFailure> CheckpointStore::writeNewManifest(const Manifest& manifest) const {
  auto text = prettyJSONText(manifest, DateStrategy::iso8601);
  const auto path = manifestURL(manifest.number);
  if (!text) return fileFailure(path, EINVAL);
  const FolderBoundary boundary(root);
  auto checkpoints = boundary.openFolder(folder(), true);
  if (!checkpoints) return storeFailure(checkpoints.error());
  const auto name = path.filename().string();
  const auto linked = linkInNewFile(checkpoints->get(), name.c_str(), *text);
  if (linked && *linked == 0) return {};
  if (linked && *linked != ENOENT) return fileFailure(path, *linked);  // ENOENT: no /proc to link from
  if (auto written = boundary.writeFile(path, *text); !written) return storeFailure(written.error());
  return {};
}

/// Adds the paths of the files below an opened folder, through
/// descriptors so that each costs one short lookup instead of one by its
/// whole path. Links are neither followed nor listed, like the hidden and
/// excluded names and the build folder at the top.
void CheckpointStore::addFilesBelow(int folder, const std::string& prefix, std::vector<std::string>& files) {
  const int fd = ::dup(folder);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::string> folders;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == ".." || isExcludedName(name)) continue;
    if (prefix.empty() && name == ProjectLayout::buildFolderName) continue;
    if (item->d_type == DT_DIR) folders.emplace_back(name);
    if (item->d_type == DT_REG) files.push_back(prefix + std::string(name));
    if (item->d_type != DT_UNKNOWN) continue;
    struct stat info {};
    if (::fstatat(folder, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) folders.emplace_back(name);
    else if (S_ISREG(info.st_mode)) files.push_back(prefix + std::string(name));
  }
  ::closedir(dir);
  for (const auto& name : folders) {
    Descriptor below(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (below.valid()) addFilesBelow(below.get(), prefix + name + "/", files);
  }
}

/// The project's regular files with their sizes and times. The names are
/// listed first and then looked at on a few threads: the look costs the
/// kernel far more than the listing.
std::map<std::string, CheckpointStore::Stat> CheckpointStore::enumerateFiles() const {
  auto opened = FolderBoundary(root).openFolder(root, false);
  if (!opened || !opened->valid()) return {};
  const Descriptor top = std::move(*opened);
  std::vector<std::string> paths;
  addFilesBelow(top.get(), "", paths);
  std::ranges::sort(paths);
  std::vector<std::optional<Stat>> stats(paths.size());
  shareWork(paths.size(), threadsFor(paths.size(), 256), [&](std::size_t i, std::size_t) {
    struct stat info {};
    if (::fstatat(top.get(), paths[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      stats[i] = Stat{info.st_size, secondsOf(info.st_mtim)};
    return true;
  });
  std::map<std::string, Stat> files;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (stats[i]) files.emplace_hint(files.end(), std::move(paths[i]), *stats[i]);
  return files;
}

std::string CheckpointStore::largeFileID(std::int64_t size, double modified) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, modified, std::chars_format::fixed).ptr;
  std::string seconds(buffer, end);
  if (seconds.find('.') == std::string::npos) seconds += ".0";
  return fmt::format("large:{}:{}", size, seconds);
}

std::map<std::string, std::string> CheckpointStore::entries(const std::map<std::string, Entry>& known) const {
  std::map<std::string, std::string> ids;
  auto opened = FolderBoundary(root).openFolder(root, false);
  const Descriptor top = opened ? std::move(*opened) : Descriptor();
  std::string bytes;
  for (const auto& [path, stat] : enumerateFiles()) {
    if (stat.size > limits.fileSize) {
      ids.emplace(path, largeFileID(stat.size, stat.modified));
      continue;
    }
    const auto entry = known.find(path);
    if (entry != known.end() && entry->second.size == stat.size && entry->second.modified == stat.modified) {
      ids.emplace(path, entry->second.sha256);
      continue;
    }
    if (readRegularFile(top.get(), path, bytes)) ids.emplace(path, Sha256::of(bytes));
  }
  return ids;
}

std::expected<Manifest, CheckpointStoreFailure> CheckpointStore::create(const std::set<std::string>& mustCapture,
                                                         Date created) const {
  // The store's folders are opened beneath the project's real folder: a
  // clone's `.quarnel` or `objects` that links elsewhere is refused before
  // anything is written there.
  const FolderBoundary boundary(root);
  auto objects = boundary.openFolder(objectsFolder(), true);
  if (!objects) return storeFailure(objects.error());
  auto top = boundary.openFolder(root, false);
  if (!top) return storeFailure(top.error());
  const auto existing = numbers();
  const auto previous = newestManifest();
  Manifest manifest;
  // An unreadable newest manifest keeps its number: a new one never takes it.
  manifest.number = std::max(previous ? previous->number : 0, existing.empty() ? 0 : existing.back()) + 1;
  manifest.created = created;
  const auto files = enumerateFiles();
  std::int64_t eligible = 0;
  for (const auto& [path, stat] : files)
    if (stat.size <= limits.fileSize) eligible += stat.size;
  manifest.isPartial = eligible > limits.totalSize;
  std::vector<Capture> captures;
  for (const auto& [path, stat] : files) {
    if (stat.size > limits.fileSize || (manifest.isPartial && !mustCapture.contains(path))) {
      manifest.skipped.push_back(path);
      continue;
    }
    if (previous) {
      const auto entry = previous->files.find(path);
      if (entry != previous->files.end() && entry->second.size == stat.size &&
          entry->second.modified == stat.modified && hasObject(objects->get(), entry->second.sha256, stat.size)) {
        manifest.files.emplace(path, entry->second);
        continue;
      }
    }
    captures.push_back(Capture{&path, stat.modified});
  }
  if (!captures.empty()) captureFiles(top->get(), objects->get(), captures);
  for (auto& capture : captures) {
    if (capture.error) return fileFailure(objectsFolder() / capture.entry->sha256, capture.error);
    // A file that could not be read is not in the checkpoint: listing it as
    // skipped keeps a revert from taking it for one the agent created.
    if (capture.entry) manifest.files.emplace(*capture.path, std::move(*capture.entry));
    else manifest.skipped.push_back(*capture.path);
  }
  std::ranges::sort(manifest.skipped);
  if (auto written = writeNewManifest(manifest); !written) return std::unexpected(written.error());
  prune();
  return manifest;
}

void CheckpointStore::prune() const {
  auto all = numbers();
  if (std::ssize(all) <= limits.checkpoints) return;
  const auto firstKept = all.end() - limits.checkpoints;
  const FolderBoundary boundary(root);
  auto objects = boundary.openFolder(objectsFolder(), false);
  if (!objects || !objects->valid()) return;
  for (auto number = all.begin(); number != firstKept; ++number) (void)boundary.remove(manifestURL(*number));
  std::set<std::string> referenced;
  for (auto number = firstKept; number != all.end(); ++number)
    if (auto kept = manifest(*number))
      for (const auto& [path, entry] : kept->files) referenced.insert(entry.sha256);
  for (const auto& name : namesIn(objects->get()).value_or(std::vector<std::string>{}))
    if (!referenced.contains(name)) (void)boundary.removeAll(objectsFolder() / name);
}

std::expected<CheckpointStore::RevertPlan, CheckpointStoreFailure> CheckpointStore::revertPlan(std::int64_t number) const {
  auto target = checkedManifest(number);
  if (!target) return std::unexpected(target.error());
  const auto newest = newestManifest();
  auto known = newest ? newest->files : std::map<std::string, Entry>{};
  known.insert(target->files.begin(), target->files.end());  // the newest wins where both hold a path
  const auto current = entries(known);
  const std::set<std::string> skipped(target->skipped.begin(), target->skipped.end());
  const auto* after = newest && newest->after ? &*newest->after : nullptr;

  RevertPlan plan;
  plan.checkpoint = number;
  std::set<std::string> paths;
  for (const auto& [path, entry] : target->files) paths.insert(path);
  for (const auto& [path, id] : current) paths.insert(path);
  const auto lookUp = [](const auto& map, const std::string& key) -> std::optional<std::string> {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    if constexpr (std::is_same_v<std::decay_t<decltype(found->second)>, Entry>) return found->second.sha256;
    else return found->second;
  };
  for (const auto& path : paths) {
    const auto want = lookUp(target->files, path);
    const auto now = lookUp(current, path);
    if (want == now) continue;
    if (!want && skipped.contains(path)) continue;
    if (after && lookUp(*after, path) != now) {
      plan.keep.push_back(path);
      continue;
    }
    (want ? plan.restore : plan.remove).push_back(path);
    if (!after) plan.needsConfirmation.push_back(path);
  }
  plan.cannotRestore = target->skipped;
  return plan;
}

std::expected<void, CheckpointStoreFailure> CheckpointStore::revert(std::int64_t number, const std::vector<std::string>& restore,
                                                     const std::vector<std::string>& remove) const {
  auto target = checkedManifest(number);
  if (!target) return std::unexpected(target.error());

  // Everything is checked and every object read before the first write, so
  // that a refused or failed revert leaves the project as it was.
  std::vector<std::string> contents;
  for (const auto& path : restore) {
    const auto entry = target->files.find(path);
    if (entry == target->files.end()) return storeFailure(CheckpointStoreFailure::MissingContents{path});
    auto bytes = readFile(objectsFolder() / entry->second.sha256);
    if (!bytes || Sha256::of(*bytes) != entry->second.sha256) return storeFailure(CheckpointStoreFailure::MissingContents{path});
    auto folder = openParentFolder(root, path, false);
    if (!folder) return storeFailure(CheckpointStoreFailure::UnsafeDestination{path});
    struct stat info {};
    if (folder->valid() && ::fstatat(folder->get(), leafOf(path).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode))
      return storeFailure(CheckpointStoreFailure::UnsafeDestination{path});
    contents.push_back(std::move(*bytes));
  }
  for (const auto& path : remove)
    if (!isSafeRelativePath(path)) return storeFailure(CheckpointStoreFailure::UnsafeDestination{path});

  for (std::size_t i = 0; i < restore.size(); ++i) {
    auto folder = openParentFolder(root, restore[i], true);
    if (!folder) return fileFailure(root / restore[i], folder.error());
    if (const int error = replaceInFolder(folder->get(), leafOf(restore[i]), contents[i]))
      return fileFailure(root / restore[i], error);
  }
  for (const auto& path : remove) {
    removeRegularFile(root, path);
    removeEmptyFolders(root, path);
  }
  const auto all = numbers();
  if (all.empty()) return {};
  return recordAfter(all.back());
}

std::expected<void, CheckpointStoreFailure> CheckpointStore::recordAfter(std::int64_t number) const {
  auto manifest = checkedManifest(number);
  if (!manifest) return std::unexpected(manifest.error());
  manifest->after = entries(manifest->files);
  return writeManifest(*manifest);
}

}  // namespace quarnel
