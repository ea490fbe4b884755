#include "tools/LayerReturn.hpp"

#include "support/Files.hpp"
#include "support/StaleTemporaries.hpp"
#include "support/Uuid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Why = ProjectLayer::Kept::Why;

struct ClosingDirectory {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

std::int64_t nanosecondsOf(const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

std::string childPath(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }

std::optional<struct stat> statusAt(int folder, const std::string& name) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return status;
}

// A folder beneath one already open, never through a link.
Descriptor folderAt(int folder, const std::string& name) {
  return Descriptor(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The overlay's mark of an entry the run deleted: a character device 0/0.
bool isWhiteout(const struct stat& status) { return S_ISCHR(status.st_mode) && status.st_rdev == ::makedev(0, 0); }

bool hasMark(const std::string& path, std::string_view mark) {
  for (const auto* space : {"trusted.overlay.", "user.overlay."}) {
    const auto name = std::string(space) + std::string(mark);
    if (::lgetxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0) return true;
  }
  return false;
}

// A folder the run deleted and made again: what lay beneath it is gone for the run.
bool isOpaque(const std::string& path) {
  for (const auto* mark : {"user.overlay.opaque", "trusted.overlay.opaque"}) {
    char value = 0;
    if (::lgetxattr(path.c_str(), mark, &value, 1) == 1 && value == 'y') return true;
  }
  return false;
}

// Extended attributes that are the overlay's own or the system's to give.
bool overlayMark(std::string_view name) { return name.starts_with("trusted.overlay.") || name.starts_with("user.overlay."); }

// The names of an open file's extended attributes.
std::vector<std::string> attributesOf(int file) {
  std::vector<char> names(1024);
  ssize_t listed;
  while ((listed = ::flistxattr(file, names.data(), names.size())) < 0 && errno == ERANGE) names.resize(names.size() * 4);
  std::vector<std::string> found;
  for (ssize_t at = 0; listed > 0 && at < listed; at += ssize_t(found.back().size()) + 1)
    found.emplace_back(names.data() + at);
  return found;
}

// The run's extended attributes, group, mode and (for a file) times on a
// copy of its entry: as it left them, but for a set-id bit on a file,
// which no run gives, and the overlay's and the system's own attributes.
void giveAttributes(int from, int to, const struct stat& status) {
  for (const auto& name : attributesOf(from)) {
    if (overlayMark(name) || name.starts_with("security.")) continue;
    std::vector<char> value(256);
    ssize_t size;
    while ((size = ::fgetxattr(from, name.c_str(), value.data(), value.size())) < 0 && errno == ERANGE)
      value.resize(value.size() * 4);
    if (size >= 0) (void)::fsetxattr(to, name.c_str(), value.data(), std::size_t(size), 0);
  }
  if (status.st_gid != ::getegid()) (void)::fchown(to, uid_t(-1), status.st_gid);
  const mode_t kept = S_ISDIR(status.st_mode) ? 07777 & ~S_ISUID : 01777;
  (void)::fchmod(to, status.st_mode & kept);
  if (!S_ISDIR(status.st_mode)) {
    const timespec times[2] = {status.st_atim, status.st_mtim};
    (void)::futimens(to, times);
  }
}

// The overlay's marks taken off a file of the run's that moves into the
// project, and a set-id bit; false where one stays.
bool ownAttributesDropped(int file, const struct stat& status) {
  for (const auto& name : attributesOf(file))
    if (overlayMark(name) && ::fremovexattr(file, name.c_str()) != 0) return false;
  return !(status.st_mode & (S_ISUID | S_ISGID)) || ::fchmod(file, status.st_mode & 01777) == 0;
}

// A name beside `name` for a staged entry: ".<name>.tmp-XXXXXX", as the
// sweep of stale temporaries knows them, made by `make` until one is free.
template <class Make>
std::expected<std::string, int> besideName(const std::string& name, Make make) {
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // A name that can't grow keeps a short one.
  const std::string stem = name.size() + 1 + temporaryMark.size() + temporarySuffixLength > 255 ? "q" : name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto random = Uuid::random();
    std::string suffix;
    for (std::size_t i = 0; i < temporarySuffixLength; ++i) suffix += letters[random.bytes[i] % letters.size()];
    std::string temporary = "." + stem + std::string(temporaryMark) + suffix;
    if (make(temporary)) return temporary;
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Whether the run's entry is, or holds, something to keep: not a whiteout.
bool holdsFiles(int folder, const LayerReturn::Entry& entry) {
  if (!S_ISDIR(entry.status.st_mode)) return !isWhiteout(entry.status);
  const auto inner = folderAt(folder, entry.name);
  return inner.valid() && std::ranges::any_of(LayerReturn::entriesOf(inner.get()),
                                              [&](const LayerReturn::Entry& beneath) { return holdsFiles(inner.get(), beneath); });
}

// Removes an entry of an open folder with all it holds, following no link.
void removeAt(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (auto inner = folderAt(folder, name); inner.valid()) {
    (void)::fchmod(inner.get(), S_IRWXU);
    for (const auto& entry : LayerReturn::entriesOf(inner.get())) removeAt(inner.get(), entry.name);
  }
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// The files other runs of this process brought back, by file, for the
// answer of a run whose copy went aside: whose file the project holds.
class PlacedFiles {
 public:
  static PlacedFiles& shared() {
    static PlacedFiles placed;
    return placed;
  }
  // A file as it was placed: its inode, which a later file may take, and
  // its change time, which any change since moves.
  using File = std::tuple<dev_t, ino_t, std::int64_t>;
  static File fileOf(const struct stat& status) {
    return {status.st_dev, status.st_ino, std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
  }
  void add(const struct stat& status, const std::string& label) {
    const std::scoped_lock lock(mutex_);
    const auto file = fileOf(status);
    byFile_[file] = label;
    order_.push_back(file);
    // Only the latest matter: a run's copy goes aside for what changed during it.
    if (order_.size() > 20000) byFile_.erase(order_.front()), order_.pop_front();
  }
  std::string labelOf(const struct stat& status) const {
    const std::scoped_lock lock(mutex_);
    const auto found = byFile_.find(fileOf(status));
    return found == byFile_.end() ? std::string() : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<File, std::string> byFile_;
  std::deque<File> order_;
};

std::function<void()>& stagedStep() {
  static std::function<void()> step;
  return step;
}

bool sameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) &&
         a.st_size == b.st_size && nanosecondsOf(a.st_mtim) == nanosecondsOf(b.st_mtim);
}

}  // namespace

std::vector<LayerReturn::Entry> LayerReturn::entriesOf(int folder) {
  std::vector<Entry> entries;
  const std::unique_ptr<DIR, ClosingDirectory> listing(::fdopendir(::dup(folder)));
  if (!listing) return entries;
  while (const dirent* found = ::readdir(listing.get())) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    Entry entry{std::string(name)};
    if (::fstatat(folder, found->d_name, &entry.status, AT_SYMLINK_NOFOLLOW) == 0) entries.push_back(std::move(entry));
  }
  std::ranges::sort(entries, {}, &Entry::name);
  return entries;
}

LayerReturn::LayerReturn(const ProjectLayer& layer, fs::path projectNow)
    : layer_(layer), project_(std::move(projectNow)) {
  if (auto opened = project_.openFolder("", false); opened && opened->valid())
    root_ = std::make_shared<const Descriptor>(std::move(*opened));
  clockWentBack_ = layer_.diskTime() < layer_.began;
}

// --- judging ---

bool LayerReturn::changedSince(const struct stat& status) const {
  return clockWentBack_ || nanosecondsOf(status.st_ctim) > layer_.began;
}

// Whether nothing beneath a folder of the project (nor the folder's list)
// changed during the run: a folder the run replaced goes only then.
bool LayerReturn::treeUnchanged(int folder, const std::string& name, bool itself) const {
  const auto status = statusAt(folder, name);
  if (!status || (itself && changedSince(*status))) return false;
  if (!S_ISDIR(status->st_mode)) return true;
  const auto inner = folderAt(folder, name);
  if (!inner.valid()) return false;
  return std::ranges::all_of(entriesOf(inner.get()),
                             [&](const Entry& entry) { return treeUnchanged(inner.get(), entry.name); });
}

// The overlay marks what it copied up from the project: an entry that
// was there when the run first wrote it.
bool LayerReturn::copiedUp(const std::string& upperPath) const { return hasMark(upperPath, "origin"); }

// A link the run made that leads out of the project, as the run saw it.
bool LayerReturn::leadsOut(int upper, const Entry& entry, const std::string& path) const {
  std::string target(std::size_t(entry.status.st_size) + 1, '\0');
  const ssize_t length = ::readlinkat(upper, entry.name.c_str(), target.data(), target.size());
  if (length < 0) return true;
  target.resize(std::size_t(length));
  const fs::path named(target);
  const auto inside = [](const fs::path& relative) { return !relative.empty() && *relative.begin() != ".."; };
  if (named.is_absolute())
    return !inside(named.lexically_normal().lexically_relative(layer_.project)) &&
           !inside(named.lexically_normal().lexically_relative(project_.folder()));
  return !inside((fs::path(path).parent_path() / named).lexically_normal());
}

// Every name in the project of a file with several, that a run may write
// (none at the root, in the build folder or a guarded entry): the project
// is listed once, and only for such a file.
std::vector<std::string> LayerReturn::namesOf(const struct stat& file) {
  if (!names_) {
    names_.emplace();
    std::vector<std::pair<Shared, std::string>> folders;
    if (root_)
      for (const auto& entry : entriesOf(root_->get()))
        if (S_ISDIR(entry.status.st_mode) && entry.name != buildFolder && !WriteWall::guardedName(entry.name))
          if (auto inner = folderAt(root_->get(), entry.name); inner.valid())
            folders.emplace_back(std::make_shared<const Descriptor>(std::move(inner)), entry.name);
    while (!folders.empty()) {
      auto [folder, path] = std::move(folders.back());
      folders.pop_back();
      for (const auto& entry : entriesOf(folder->get())) {
        if (WriteWall::guardedName(entry.name)) continue;
        const auto inner = childPath(path, entry.name);
        if (S_ISDIR(entry.status.st_mode)) {
          if (auto opened = folderAt(folder->get(), entry.name); opened.valid())
            folders.emplace_back(std::make_shared<const Descriptor>(std::move(opened)), inner);
        } else if (S_ISREG(entry.status.st_mode) && entry.status.st_nlink > 1) {
          (*names_)[{entry.status.st_dev, entry.status.st_ino}].push_back(inner);
        }
      }
    }
  }
  auto names = (*names_)[{file.st_dev, file.st_ino}];
  std::ranges::sort(names);
  return names;
}

// The run of Quarnel's whose file the project's entry is, if one brought it back.
std::string LayerReturn::runOf(const std::optional<struct stat>& project) const {
  if (!project) return {};
  const auto label = PlacedFiles::shared().labelOf(*project);
  return label == layer_.label ? std::string() : label;
}

std::string LayerReturn::failureReason(const Failed& failed) const {
  std::string words;
  switch (failed.error) {
    case ENOSPC: words = "the project's disk is full"; break;
    case EDQUOT: words = "the user's disk quota is used up"; break;
    case EACCES:
    case EPERM: words = "Quarnel may not write there"; break;
    case EROFS: words = "the project's disk is read-only"; break;
    default: {
      words = std::strerror(failed.error);
      if (!words.empty()) words[0] = char(std::tolower(static_cast<unsigned char>(words[0])));
    }
  }
  return failed.path.empty() ? words : fmt::format("{} (writing \u201C{}\u201D)", words, failed.path);
}

// --- the walk: judging and staging ---

LayerReturn::Done LayerReturn::walk(const Place& place) {
  const auto entries = entriesOf(place.upper->get());
  // The project's entries beyond the run's in a folder the run remade.
  if (place.replacing && !place.fresh)
    for (const auto& entry : entriesOf(place.project->get()))
      if (!std::ranges::binary_search(entries, entry.name, {}, &Entry::name) && !WriteWall::guardedName(entry.name))
        if (auto removed = removal(place, entry.name, childPath(place.path, entry.name)); !removed) return removed;
  for (const auto& entry : entries) {
    const auto inner = childPath(place.path, entry.name);
    const auto& status = entry.status;
    Done done;
    if (place.path.empty() && entry.name == buildFolder) {
      continue;  // bound over the layer: the run wrote it in place
    } else if (place.path.empty() && !(S_ISDIR(status.st_mode) && std::ranges::count(layer_.rootFolders, entry.name))) {
      // At the root the run keeps only what any testbench may, which is
      // bound over the layer too: a folder that was there is walked.
      outcome_.keptBack.push_back({inner});
    } else if (WriteWall::guardedName(entry.name)) {
      outcome_.keptBack.push_back({inner});
    } else if (isWhiteout(status)) {
      done = place.fresh ? Done{} : removal(place, entry.name, inner);
    } else if (S_ISDIR(status.st_mode)) {
      done = folder(place, entry);
    } else if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
      done = replaceable(place, entry);
    } else {
      outcome_.keptBack.push_back({inner, Why::special});
    }
    if (!done) return done;
  }
  return {};
}

LayerReturn::Done LayerReturn::folder(const Place& place, const Entry& entry) {
  const auto inner = childPath(place.path, entry.name);
  const auto upperPath = place.upperPath + "/" + entry.name;
  auto upper = folderAt(place.upper->get(), entry.name);
  if (!upper.valid()) return {};
  Place child{std::make_shared<const Descriptor>(std::move(upper)), upperPath, nullptr, inner};
  child.replacing = place.replacing || isOpaque(upperPath);
  if (place.fresh) return stageTree(place, entry, inner, std::nullopt);
  const auto project = statusAt(place.project->get(), entry.name);
  if (!project) {
    // A folder the run wrote in that someone removed meanwhile keeps removed.
    if (place.entriesChanged && copiedUp(upperPath)) return aside(place.upper, place.upperPath, entry, inner, project);
    return stageTree(place, entry, inner, std::nullopt);
  }
  if (!S_ISDIR(project->st_mode)) {
    if (changedSince(*project)) return aside(place.upper, place.upperPath, entry, inner, project);
    return stageTree(place, entry, inner, project);
  }
  auto opened = folderAt(place.project->get(), entry.name);
  if (!opened.valid()) return std::unexpected(Failed{inner, errno});
  child.project = std::make_shared<const Descriptor>(std::move(opened));
  child.entriesChanged = changedSince(*project);
  if (auto walked = walk(child); !walked) return walked;
  // A mode or group the run gave the folder, unless the user gave one meanwhile.
  const bool given = (entry.status.st_mode & 07777) != (project->st_mode & 07777) || entry.status.st_gid != project->st_gid;
  if (given && !changedSince(*project)) {
    Step step{Step::Kind::metadata, child.project, entry.name, {}, inner, project};
    step.given = entry.status;
    steps_.push_back(std::move(step));
  }
  return {};
}

LayerReturn::Done LayerReturn::replaceable(const Place& place, const Entry& entry) {
  const auto inner = childPath(place.path, entry.name);
  if (S_ISLNK(entry.status.st_mode) && leadsOut(place.upper->get(), entry, inner)) {
    outcome_.keptBack.push_back({inner, Why::linkOut});
    return {};
  }
  if (place.fresh) {
    auto made = stage(place.project, entry.name, false, place.upper, entry, inner);
    return made ? Done{} : Done(std::unexpected(made.error()));
  }
  if (linked_.contains(inner)) return {};
  const auto project = statusAt(place.project->get(), entry.name);
  const auto upperPath = place.upperPath + "/" + entry.name;
  if (!project) {
    if (place.entriesChanged && copiedUp(upperPath)) return aside(place.upper, place.upperPath, entry, inner, project);
    return stageBeside(place, entry, inner, std::nullopt);
  }
  if (S_ISDIR(project->st_mode)) {
    // The run replaced a folder: it goes unless something beneath it changed.
    if (!treeUnchanged(place.project->get(), entry.name))
      return aside(place.upper, place.upperPath, entry, inner, project);
    return stageBeside(place, entry, inner, project, true);
  }
  if (changedSince(*project)) return aside(place.upper, place.upperPath, entry, inner, project);
  if (S_ISREG(entry.status.st_mode) && S_ISREG(project->st_mode) && project->st_nlink > 1)
    return grouped(place, entry, *project);
  return stageBeside(place, entry, inner, project);
}

// A file with several names in the project: every name the run may write
// gets the run's bytes, each name it may not (outside, at the root, a
// guarded entry) keeps the file as it was. Where the layer kept a copy for
// each name the run wrote through (no index without root), the one the run
// wrote last goes to every name, and the others aside. All of it is
// settled at the first of its names the walk meets.
LayerReturn::Done LayerReturn::grouped(const Place& place, const Entry& entry, const struct stat& project) {
  const auto inner = childPath(place.path, entry.name);
  const fs::path upperRoot = layer_.folders.front().upper;
  auto names = namesOf(project);
  if (!std::ranges::count(names, inner)) names.push_back(inner);
  std::erase_if(names, [&](const std::string& name) { return deletedInLayer(name); });
  // What the layer holds at each name, the run's latest write winning.
  std::string winner = inner;
  std::int64_t latest = -1;
  std::map<std::string, struct stat> held;
  for (const auto& name : names) {
    struct stat status {};
    if (::lstat((upperRoot / name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    held[name] = status;
    const bool wrote = status.st_size != project.st_size || nanosecondsOf(status.st_mtim) != nanosecondsOf(project.st_mtim);
    if (const auto when = wrote ? nanosecondsOf(status.st_mtim) : 0; when > latest) latest = when, winner = name;
  }
  linked_.insert(names.begin(), names.end());
  // Each name's folder on both sides, as the walk would have reached it.
  const auto placeOf = [&](const std::string& name) -> std::optional<Place> {
    const auto parent = fs::path(name).parent_path();
    auto projectFolder = project_.openFolder(parent, false);
    if (!projectFolder || !projectFolder->valid()) return std::nullopt;
    Place at{nullptr, (upperRoot / parent).string(), std::make_shared<const Descriptor>(std::move(*projectFolder)),
             parent.string()};
    if (auto upper = FolderBoundary(upperRoot).openFolder(parent, false); upper && upper->valid())
      at.upper = std::make_shared<const Descriptor>(std::move(*upper));
    return at;
  };
  const auto winnerPlace = placeOf(winner);
  if (!winnerPlace || !winnerPlace->upper) return {};
  const Entry won{fs::path(winner).filename().string(), held.contains(winner) ? held.at(winner) : entry.status};
  if (auto staged = stageBeside(*winnerPlace, won, winner, statusAt(winnerPlace->project->get(), won.name)); !staged)
    return staged;
  steps_.back().shared = true;
  const Step first = steps_.back();
  for (const auto& name : names) {
    if (name == winner) continue;
    const auto at = placeOf(name);
    if (!at) continue;
    const auto leaf = fs::path(name).filename().string();
    const auto now = statusAt(at->project->get(), leaf);
    if (!now || now->st_ino != project.st_ino || now->st_dev != project.st_dev) continue;
    // A write the layer kept apart from the winner's goes aside.
    if (const auto copy = held.find(name); copy != held.end() && copy->second.st_ino != won.status.st_ino && at->upper) {
      if (auto copied = aside(at->upper, at->upperPath, {leaf, copy->second}, name, now); !copied) return copied;
      outcome_.copies[name].throughName = winner;
    }
    auto made = besideName(leaf, [&](const std::string& temporary) {
      return ::linkat(first.sourceFolder(), first.sourceName().c_str(), at->project->get(), temporary.c_str(), 0) == 0;
    });
    if (!made) return std::unexpected(Failed{name, made.error()});
    staged_.emplace_back(at->project, *made);
    steps_.push_back({Step::Kind::place, at->project, leaf, *made, name, now});
    steps_.back().shared = true;
  }
  return {};
}

// Whether the run deleted the entry at `path` of the project, or a folder it lies in.
bool LayerReturn::deletedInLayer(const std::string& path) const {
  fs::path at = layer_.folders.front().upper;
  bool replacing = false;  // beneath a folder the run remade, whatever it didn't make is gone
  for (const auto& part : fs::path(path)) {
    replacing = replacing || isOpaque(at.string());
    at /= part;
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) return replacing;
    if (isWhiteout(status)) return true;
    if (!S_ISDIR(status.st_mode)) return false;
  }
  return false;
}

// A file or link staged beside its place, to be swapped in once all is staged.
LayerReturn::Done LayerReturn::stageBeside(const Place& place, const Entry& entry, const std::string& path,
                                           std::optional<struct stat> judged, bool oldIsFolder) {
  Step step{Step::Kind::place, place.project, entry.name, {}, path, judged};
  step.oldIsFolder = oldIsFolder;
  // A file of the run's on the project's disk is swapped in straight from
  // the layer: its bytes are there in full already, and the one sync
  // makes them last. What it replaces takes its place in the layer.
  const bool linked = entry.status.st_nlink > 1 && byLayerInode_.contains(entry.status.st_ino);
  if (S_ISREG(entry.status.st_mode) && !linked && movable(place.upper, place.project)) {
    const Descriptor file(::openat(place.upper->get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.valid() && ownAttributesDropped(file.get(), entry.status)) {
      step.from = place.upper, step.fromName = entry.name;
      if (entry.status.st_nlink > 1) byLayerInode_[entry.status.st_ino] = {place.upper, entry.name};
      steps_.push_back(std::move(step));
      return {};
    }
  }
  auto staged = stage(place.project, entry.name, true, place.upper, entry, path);
  if (!staged) return std::unexpected(staged.error());
  step.staged = *staged;
  steps_.push_back(std::move(step));
  return {};
}

// A folder the run made (or put in place of a file), staged under a
// temporary name with all it holds.
LayerReturn::Done LayerReturn::stageTree(const Place& place, const Entry& entry, const std::string& path,
                                         std::optional<struct stat> judged) {
  const int folder = place.project->get();
  std::expected<std::string, int> made = entry.name;
  if (place.fresh) {
    if (::mkdirat(folder, entry.name.c_str(), S_IRWXU) != 0) return std::unexpected(Failed{path, errno});
  } else {
    made = besideName(entry.name, [&](const std::string& name) { return ::mkdirat(folder, name.c_str(), S_IRWXU) == 0; });
    if (!made) return std::unexpected(Failed{path, made.error()});
    staged_.emplace_back(place.project, *made);
  }
  auto opened = folderAt(folder, *made);
  auto upper = folderAt(place.upper->get(), entry.name);
  if (!opened.valid() || !upper.valid()) return std::unexpected(Failed{path, errno});
  const Place child{std::make_shared<const Descriptor>(std::move(upper)), place.upperPath + "/" + entry.name,
                    std::make_shared<const Descriptor>(std::move(opened)), path, true};
  if (auto walked = walk(child); !walked) return walked;
  // Its mode once it holds its files: one the run made read-only takes none after.
  giveAttributes(child.upper->get(), child.project->get(), entry.status);
  if (!place.fresh) steps_.push_back({Step::Kind::place, place.project, entry.name, *made, path, judged});
  return {};
}

// One entry of the run's, written in full in `folder`: beside `name`
// under a temporary name, or as `name` itself.
std::expected<std::string, LayerReturn::Failed> LayerReturn::stage(const Shared& folder, const std::string& name,
                                                                   bool beside, const Shared& upperFolder,
                                                                   const Entry& entry, const std::string& path) {
  const int upper = upperFolder->get();
  const auto made = [&](const auto& make) -> std::expected<std::string, Failed> {
    if (!beside) {
      if (make(name)) return name;
      return std::unexpected(Failed{path, errno});
    }
    auto named = besideName(name, make);
    if (!named) return std::unexpected(Failed{path, named.error()});
    staged_.emplace_back(folder, *named);
    return *named;
  };
  const auto& status = entry.status;
  if (S_ISLNK(status.st_mode)) {
    std::string target(std::size_t(status.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(upper, entry.name.c_str(), target.data(), target.size());
    if (length < 0) return std::unexpected(Failed{path, errno});
    target.resize(std::size_t(length));
    return made([&](const std::string& at) { return ::symlinkat(target.c_str(), folder->get(), at.c_str()) == 0; });
  }
  // A file the run gave several names in its layer is one file in the project too.
  if (status.st_nlink > 1)
    if (const auto first = byLayerInode_.find(status.st_ino); first != byLayerInode_.end())
      return made([&](const std::string& at) {
        return ::linkat(first->second.first->get(), first->second.second.c_str(), folder->get(), at.c_str(), 0) == 0;
      });
  const Descriptor source(::openat(upper, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!source.valid()) return std::unexpected(Failed{path, errno});
  // On the layer's own disk the run's file itself moves, its bytes,
  // holes, owner, mode and times as they are: nothing is copied.
  if (movable(upperFolder, folder) && ownAttributesDropped(source.get(), status)) {
    auto moved = made([&](const std::string& at) {
      return ::renameat(upper, entry.name.c_str(), folder->get(), at.c_str()) == 0;
    });
    if (moved) {
      moved_.emplace_back(upperFolder, entry.name, folder, *moved);
      if (status.st_nlink > 1) byLayerInode_[status.st_ino] = {folder, *moved};
      return moved;
    }
    if (moved.error().error != EXDEV) return moved;
  }
  Descriptor target;
  auto placed = made([&](const std::string& at) {
    target = Descriptor(::openat(folder->get(), at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    return target.valid();
  });
  if (!placed) return placed;
  if (auto copied = copyWholeFile(source.get(), target.get()); !copied) return std::unexpected(Failed{path, copied.error()});
  giveAttributes(source.get(), target.get(), status);
  if (status.st_nlink > 1) byLayerInode_[status.st_ino] = {folder, *placed};
  return placed;
}

// What the run wrote at `path` while the project's entry there changed
// (`project`; none: it is gone): the project keeps its change, and the
// run's copy goes to its copies folder.
LayerReturn::Done LayerReturn::aside(const Shared& upper, const std::string& upperPath, const Entry& entry,
                                     const std::string& path, std::optional<struct stat> project) {
  auto& copy = outcome_.copies[path];
  copy.byRun = runOf(project);
  const auto into = copiesFolderFor(path);
  if (!into) return std::unexpected(into.error());
  removeAt((*into)->get(), entry.name);
  if (auto copied = keepEntry(upper, upperPath, *into, entry, path); !copied) return copied;
  copy.copy = copyPathOf(path);
  return {};
}

// One entry of the run's kept in `into` as it is: a file, a link inside
// the project, a folder with all it holds of these; nothing else.
LayerReturn::Done LayerReturn::keepEntry(const Shared& upper, const std::string& upperPath, const Shared& into,
                                         const Entry& entry, const std::string& path) {
  if (S_ISREG(entry.status.st_mode) || (S_ISLNK(entry.status.st_mode) && !leadsOut(upper->get(), entry, path))) {
    auto staged = stage(into, entry.name, false, upper, entry, path);
    return staged ? Done{} : Done(std::unexpected(staged.error()));
  }
  if (!S_ISDIR(entry.status.st_mode) || !holdsFiles(upper->get(), entry)) return {};
  if (::mkdirat(into->get(), entry.name.c_str(), S_IRWXU) != 0) return std::unexpected(Failed{path, errno});
  auto from = folderAt(upper->get(), entry.name);
  auto to = folderAt(into->get(), entry.name);
  if (!from.valid() || !to.valid()) return std::unexpected(Failed{path, errno});
  const Shared source = std::make_shared<const Descriptor>(std::move(from));
  const Shared target = std::make_shared<const Descriptor>(std::move(to));
  for (const auto& inner : entriesOf(source->get()))
    if (auto kept = keepEntry(source, upperPath + "/" + entry.name, target, inner, childPath(path, inner.name)); !kept)
      return kept;
  giveAttributes(source->get(), target->get(), entry.status);
  return {};
}

// Whether the run's entries move out of `upper` into `folder`: on one disk,
// out of a folder of the layer that can lose them (the run may have made
// it read-only).
bool LayerReturn::movable(const Shared& upper, const Shared& folder) {
  if (!sameDisk(upper, folder)) return false;
  const auto found = writable_.find(upper->get());
  if (found != writable_.end()) return found->second;
  return writable_[upper->get()] = ::faccessat(upper->get(), ".", W_OK, AT_EACCESS) == 0;
}

bool LayerReturn::sameDisk(const Shared& a, const Shared& b) {
  const auto disk = [&](int folder) {
    if (const auto found = disks_.find(folder); found != disks_.end()) return found->second;
    struct stat status {};
    return disks_[folder] = ::fstat(folder, &status) == 0 ? status.st_dev : dev_t(-1);
  };
  return disk(a->get()) == disk(b->get());
}

std::string LayerReturn::copyPathOf(const std::string& path) const {
  return fmt::format("{}/{}/{}", ProjectLayer::copiesFolder, layer_.run, path);
}

std::expected<LayerReturn::Shared, LayerReturn::Failed> LayerReturn::copiesFolderFor(const std::string& path) {
  const auto folder = fs::path(copyPathOf(path)).parent_path().string();
  if (const auto found = copyFolders_.find(folder); found != copyFolders_.end()) return found->second;
  auto opened = project_.openFolder(folder, true);
  if (!opened || !opened->valid()) return std::unexpected(Failed{folder, opened ? ENOENT : opened.error().code.value()});
  return copyFolders_[folder] = std::make_shared<const Descriptor>(std::move(*opened));
}

// What the run deleted: an entry of the project goes where nobody changed
// it meanwhile, a folder with all beneath it that nobody changed.
LayerReturn::Done LayerReturn::removal(const Place& place, const std::string& name, const std::string& path) {
  const auto project = statusAt(place.project->get(), name);
  if (!project) return {};
  if (S_ISDIR(project->st_mode)) {
    bool emptied = true;
    return removeTree(place.project, name, path, emptied);
  }
  if (changedSince(*project)) outcome_.copies[path] = {{}, runOf(project)};
  else steps_.push_back({Step::Kind::remove, place.project, name, {}, path, project});
  return {};
}

LayerReturn::Done LayerReturn::removeTree(const Shared& folder, const std::string& name, const std::string& path,
                                          bool& emptied) {
  const auto status = statusAt(folder->get(), name);
  auto opened = folderAt(folder->get(), name);
  if (!status || !opened.valid()) return {};
  const Shared inner = std::make_shared<const Descriptor>(std::move(opened));
  bool all = true;
  const auto entries = entriesOf(inner->get());
  for (const auto& entry : entries) {
    const auto beneath = childPath(path, entry.name);
    if (WriteWall::guardedName(entry.name)) {
      all = false;
    } else if (S_ISDIR(entry.status.st_mode)) {
      if (auto removed = removeTree(inner, entry.name, beneath, all); !removed) return removed;
    } else if (changedSince(entry.status)) {
      outcome_.copies[beneath] = {{}, runOf(entry.status)};
      all = false;
    } else {
      steps_.push_back({Step::Kind::remove, inner, entry.name, {}, beneath, entry.status});
    }
  }
  // A folder made meanwhile, and still empty, is the user's.
  if (all && (!entries.empty() || !changedSince(*status)))
    steps_.push_back({Step::Kind::removeFolder, folder, name, {}, path, status});
  else
    emptied = false;
  return {};
}

// --- placing ---

// Each step in order; on a failure the step that failed (the caller undoes the others).
LayerReturn::Done LayerReturn::place() {
  for (auto& step : steps_) {
    const int folder = step.folder->get();
    const auto now = statusAt(folder, step.name);
    const bool unchanged =
        step.judged ? now && sameEntry(*now, *step.judged) && (step.shared || !changedSince(*now)) : !now;
    switch (step.kind) {
      case Step::Kind::place: {
        if (!unchanged) {
          divert(step);
          continue;
        }
        const int source = step.sourceFolder();
        const char* sourceName = step.sourceName().c_str();
        if (!step.judged) {
          if (::renameat2(source, sourceName, folder, step.name.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EEXIST) return std::unexpected(Failed{step.path, errno});
            divert(step);
            continue;
          }
          step.placed = true;
          continue;
        }
        if (::renameat2(source, sourceName, folder, step.name.c_str(), RENAME_EXCHANGE) != 0) {
          // A file system without the swap: replaced as judged a moment ago.
          if (errno != EINVAL || step.oldIsFolder) return std::unexpected(Failed{step.path, errno});
          if (::renameat(source, sourceName, folder, step.name.c_str()) != 0) return std::unexpected(Failed{step.path, errno});
          step.placed = true;
          continue;
        }
        step.placed = step.exchanged = true;
        // Judged again at the moment it was swapped: a change since goes back.
        const auto old = statusAt(source, sourceName);
        // (The swap itself moved the old entry's change time.)
        if (!old || !sameEntry(*old, *step.judged) || (step.oldIsFolder && !treeUnchanged(source, sourceName, false))) {
          ::renameat2(source, sourceName, folder, step.name.c_str(), RENAME_EXCHANGE);
          step.placed = step.exchanged = false;
          divert(step);
        }
        continue;
      }
      case Step::Kind::remove: {
        if (!unchanged) {
          outcome_.copies[step.path] = {{}, runOf(now)};
          continue;
        }
        // Straight into the layer's folder where it lies on the project's disk.
        if (graves()->valid() && sameDisk(graves(), step.folder)) {
          const auto name = std::to_string(++buried_);
          if (::renameat2(folder, step.name.c_str(), graves()->get(), name.c_str(), RENAME_NOREPLACE) != 0) return std::unexpected(Failed{step.path, errno});
          step.from = graves(), step.fromName = name, step.placed = true;
          continue;
        }
        auto grave = besideName(step.name, [&](const std::string& name) {
          return ::renameat2(folder, step.name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0;
        });
        if (!grave) return std::unexpected(Failed{step.path, errno});
        step.staged = *grave, step.placed = true;
        continue;
      }
      case Step::Kind::removeFolder:
      case Step::Kind::metadata: continue;  // once all is in place
    }
  }
  return {};
}

// A staged entry whose place changed since it was judged: the project
// keeps that change, and the run's copy goes to its copies folder.
void LayerReturn::divert(Step& step) {
  auto& copy = outcome_.copies[step.path];
  copy.byRun = runOf(statusAt(step.folder->get(), step.name));
  const auto into = copiesFolderFor(step.path);
  const auto leaf = fs::path(step.path).filename().string();
  if (into) removeAt((*into)->get(), leaf);
  if (into && ::renameat(step.sourceFolder(), step.sourceName().c_str(), (*into)->get(), leaf.c_str()) == 0) {
    copy.copy = copyPathOf(step.path);
    // Out of the layer now: a failure later takes it back there, as the
    // copies folder goes, for the run's files to be kept apart whole.
    const auto fromLayer = std::ranges::find_if(moved_, [&](const auto& move) {
      return std::get<2>(move)->get() == step.folder->get() && std::get<3>(move) == step.staged;
    });
    if (step.from) moved_.emplace_back(step.from, step.fromName, *into, leaf);
    else if (fromLayer != moved_.end()) std::get<2>(*fromLayer) = *into, std::get<3>(*fromLayer) = leaf;
  } else if (!step.from)
    removeAt(step.folder->get(), step.staged);
  step.staged.clear(), step.from.reset();
}

void LayerReturn::undo() {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (!step->placed) continue;
    const int folder = step->folder->get();
    const char* source = step->sourceName().c_str();
    if (step->kind == Step::Kind::remove)
      ::renameat(step->sourceFolder(), source, folder, step->name.c_str());
    else if (step->exchanged)
      ::renameat2(step->sourceFolder(), source, folder, step->name.c_str(), RENAME_EXCHANGE);
    else
      ::renameat(folder, step->name.c_str(), step->sourceFolder(), source);
    step->placed = false;
  }
}

// Once everything is in place: what it replaced and what the run deleted go.
void LayerReturn::commit() {
  for (auto& step : steps_) {
    const int folder = step.folder->get();
    switch (step.kind) {
      case Step::Kind::place:
        // What a swap from the layer replaced lies in the layer: it goes with it.
        if (step.exchanged && !step.from) bury(step.folder, step.staged);
        if (const auto placed = statusAt(folder, step.name); step.placed && placed && S_ISREG(placed->st_mode))
          PlacedFiles::shared().add(*placed, layer_.label);
        break;
      case Step::Kind::remove:
        if (step.placed && !step.from) bury(step.folder, step.staged);
        break;
      case Step::Kind::removeFolder:
        // Not empty: something came into it meanwhile, which stays.
        if (const auto now = statusAt(folder, step.name); now && now->st_ino == step.judged->st_ino)
          ::unlinkat(folder, step.name.c_str(), AT_REMOVEDIR);
        break;
      case Step::Kind::metadata:
        if (auto opened = folderAt(folder, step.name); opened.valid()) {
          if (step.given.st_gid != step.judged->st_gid) (void)::fchown(opened.get(), uid_t(-1), step.given.st_gid);
          (void)::fchmod(opened.get(), step.given.st_mode & 07777 & ~S_ISUID);
        }
        break;
    }
  }
}

// What the project no longer holds leaves it at once, into the layer's
// folder where that lies on the project's disk, to be freed with it after
// the run: freeing a file costs a disk more than placing one.
void LayerReturn::bury(const Shared& folder, const std::string& name) {
  if (!graves()->valid() || !sameDisk(graves(), folder) ||
      ::renameat(folder->get(), name.c_str(), graves()->get(), std::to_string(++buried_).c_str()) != 0)
    removeAt(folder->get(), name);
}

const LayerReturn::Shared& LayerReturn::graves() {
  if (!graves_) {
    auto opened = FolderBoundary(layer_.staging).openFolder("gone", true);
    graves_ = std::make_shared<const Descriptor>(opened ? std::move(*opened) : Descriptor());
  }
  return graves_;
}

void LayerReturn::abort() {
  undo();
  // What moved out of the layer goes back, for the run's files to be kept apart.
  for (auto move = moved_.rbegin(); move != moved_.rend(); ++move) {
    const auto& [upper, name, folder, at] = *move;
    ::renameat(folder->get(), at.c_str(), upper->get(), name.c_str());
  }
  moved_.clear();
  for (auto staged = staged_.rbegin(); staged != staged_.rend(); ++staged) {
    const auto& [folder, name] = *staged;
    removeAt(folder->get(), name);
  }
  staged_.clear();
  steps_.clear();
  (void)project_.removeAll(fs::path(ProjectLayer::copiesFolder) / layer_.run);
}

// --- the two ways back ---

void ProjectLayer::whileStaged(std::function<void()> step) { stagedStep() = std::move(step); }

ProjectLayer::Outcome LayerReturn::bringBack() {
  if (!root_) return holdApart(std::string(ProjectLayer::movedReason));
  const auto& layer = layer_.folders.front();
  auto upper = FolderBoundary(layer.upper.parent_path()).openFolder(layer.upper.filename(), false);
  if (!upper || !upper->valid()) return outcome_;
  const Place top{std::make_shared<const Descriptor>(std::move(*upper)), layer.upper.string(), root_, ""};
  Done done = walk(top);
  // One sync for the run: every byte to be placed on disk before any is,
  // those swapped in straight from the layer too, whose mount syncs nothing.
  if (done && !steps_.empty() && ::syncfs(root_->get()) != 0) done = std::unexpected(Failed{"", errno});
  if (done && stagedStep()) stagedStep()();
  if (done) done = place();
  if (!done) {
    const auto reason = failureReason(done.error());
    const bool full = done.error().error == ENOSPC || done.error().error == EDQUOT;
    abort();
    outcome_ = {};
    if (full) {
      outcome_.heldApart = ProjectLayer::HeldApart{reason, {}};
      return outcome_;
    }
    return holdApart(reason);
  }
  commit();
  std::ranges::sort(outcome_.keptBack, {}, &ProjectLayer::Kept::path);
  return outcome_;
}

ProjectLayer::Outcome LayerReturn::holdApart(std::string reason, bool keep) {
  outcome_ = {};
  const auto& layer = layer_.folders.front();
  auto upper = FolderBoundary(layer.upper.parent_path()).openFolder(layer.upper.filename(), false);
  if (!upper || !upper->valid()) return outcome_;
  // Only what the run wrote outside the build folder, which it wrote in
  // place: no folder the overlay made on the way to a file gone since.
  std::vector<Entry> entries;
  for (auto& entry : entriesOf(upper->get()))
    if (entry.name != buildFolder && holdsFiles(upper->get(), entry)) entries.push_back(std::move(entry));
  if (entries.empty()) return outcome_;
  ProjectLayer::HeldApart held{std::move(reason), {}};
  const auto folder = fs::path(ProjectLayer::copiesFolder) / layer_.run;
  if (auto into = keep ? project_.openFolder(folder, true) : Descriptor(); into && into->valid()) {
    const Shared target = std::make_shared<const Descriptor>(std::move(*into));
    const Shared source = std::make_shared<const Descriptor>(std::move(*upper));
    const bool kept = std::ranges::all_of(entries, [&](const Entry& entry) {
      removeAt(target->get(), entry.name);
      return keepEntry(source, layer.upper.string(), target, entry, entry.name).has_value();
    });
    if (kept) held.folder = folder.string();
    else (void)project_.removeAll(folder);
  }
  outcome_.heldApart = std::move(held);
  return outcome_;
}

}  // namespace quarnel
