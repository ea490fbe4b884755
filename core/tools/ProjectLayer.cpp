#include "tools/ProjectLayer.hpp"

#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view runsOwnFolder = "build";
// Deeper than this a layer is neither stamped nor read: no tool's output lies there.
constexpr int deepestFolder = 64;

struct LayerEntry {
  std::string name;
  struct stat status {};
};

struct ClosingDirectory {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// The entries of an open folder, links not followed.
std::vector<LayerEntry> entriesOf(const Descriptor& folder) {
  std::vector<LayerEntry> entries;
  const std::unique_ptr<DIR, ClosingDirectory> listing(::fdopendir(::dup(folder.get())));
  if (!listing) return entries;
  while (const dirent* found = ::readdir(listing.get())) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    LayerEntry entry{std::string(name)};
    if (::fstatat(folder.get(), found->d_name, &entry.status, AT_SYMLINK_NOFOLLOW) == 0) entries.push_back(std::move(entry));
  }
  return entries;
}

std::int64_t nanosecondsOf(const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

ProjectLayer::Stamp stampOf(const struct stat& status) {
  return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::uint32_t(status.st_mode & S_IFMT),
          std::int64_t(status.st_size),  nanosecondsOf(status.st_mtim),  nanosecondsOf(status.st_ctim)};
}

std::optional<ProjectLayer::Stamp> stampNow(const fs::path& project, const std::string& path) {
  struct stat status {};
  if (::lstat((project / path).c_str(), &status) != 0) return std::nullopt;
  return stampOf(status);
}

std::optional<ProjectLayer::Stamp> stampBefore(const ProjectLayer& layer, const std::string& path) {
  const auto found = layer.before.find(path);
  if (found == layer.before.end()) return std::nullopt;
  return found->second;
}

std::string childPath(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }

void stampBeneath(const FolderBoundary& boundary, const std::string& path, int depth,
                  std::map<std::string, ProjectLayer::Stamp>& stamps) {
  auto folder = boundary.openFolder(path, false);
  if (!folder || !folder->valid() || depth >= deepestFolder) return;
  for (const auto& entry : entriesOf(*folder)) {
    // What no run keeps is never brought back: nothing to compare it with.
    if ((path.empty() && entry.name == runsOwnFolder) || WriteWall::guardedName(entry.name)) continue;
    const auto inner = childPath(path, entry.name);
    stamps[inner] = stampOf(entry.status);
    if (S_ISDIR(entry.status.st_mode)) stampBeneath(boundary, inner, depth + 1, stamps);
  }
}

// Whether the upper folder's entry is a whiteout, the overlay's mark of
// an entry the run deleted: a character device 0/0.
bool isWhiteout(const struct stat& status) { return S_ISCHR(status.st_mode) && status.st_rdev == ::makedev(0, 0); }

// A folder the run deleted and made again: what lay beneath it before is
// gone for the run.
bool isOpaque(const fs::path& folder) {
  for (const char* mark : {"user.overlay.opaque", "trusted.overlay.opaque"}) {
    char value = 0;
    if (::lgetxattr(folder.c_str(), mark, &value, 1) == 1 && value == 'y') return true;
  }
  return false;
}

// The folders beneath `path` given the user's rights: the overlay leaves
// its work folder and those in it with none (and a whiteout and a mark in
// them), which the user couldn't list to remove.
void openUp(const FolderBoundary& boundary, const std::string& path, int depth) {
  auto folder = boundary.openFolder(path, false);
  if (!folder || !folder->valid() || depth > 4) return;
  for (const auto& entry : entriesOf(*folder))
    if (S_ISDIR(entry.status.st_mode)) {
      ::fchmodat(folder->get(), entry.name.c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
      openUp(boundary, path + "/" + entry.name, depth + 1);
    }
}

void removeStaging(const fs::path& staging, const std::vector<std::string>& works) {
  const FolderBoundary boundary(staging);
  for (const auto& work : works) openUp(boundary, work, 0);
  WriteWall::removeRunFolder(staging);
}

bool rehearsedLayer(ReadOnlyView::Form form) {
  if (form == ReadOnlyView::Form::none) return false;
  auto staging = WriteWall::makeRunFolder();
  if (!staging) return false;
  const FolderBoundary boundary(*staging);
  bool made = true;
  for (const char* folder : {"lower", "upper", "work"}) made = made && boundary.createFolders(folder).has_value();
  auto view = ReadOnlyView::of(WriteWall{}, {});
  if (made && view) {
    view->made = form;
    const std::string lower = (*staging / "lower").string(), upper = (*staging / "upper").string(),
                      work = (*staging / "work").string();
    ChildStart::Layer layer{lower.c_str(), upper.c_str(), work.c_str()};
    std::vector<ChildStart::Place> places;
    ChildStart::View plan = view->plan(places);
    plan.layers = &layer;
    plan.layerCount = 1;
    made = ChildStart::rehearse(ChildStart::Plan{.view = &plan}).has_value();
  }
  removeStaging(*staging, {"work"});
  return made && view;
}

// What bringing one run's layer back does, entry by entry.
class LayerReturn {
 public:
  LayerReturn(const ProjectLayer& layer) : layer_(layer), project_(layer.project) {}

  void folder(const fs::path& upper, const std::string& path, int depth) {
    auto opened = FolderBoundary(upper.parent_path()).openFolder(upper.filename(), false);
    if (!opened || !opened->valid() || depth >= deepestFolder) return;
    const auto entries = entriesOf(*opened);
    if (isOpaque(upper)) deletedBeneath(path, entries);
    for (const auto& entry : entries) {
      const auto inner = childPath(path, entry.name);
      // The build folder is bound over the layer: the run wrote it in place.
      if (path.empty() && entry.name == runsOwnFolder) continue;
      // At the root the run keeps only what any testbench may, which is
      // bound over the layer too: a folder it holds is walked, all else kept.
      const bool rootFolder = S_ISDIR(entry.status.st_mode) && stampBefore(layer_, inner);
      if (WriteWall::guardedName(entry.name) || (path.empty() && !rootFolder)) {
        outcome.keptBack.push_back(inner);
      } else if (isWhiteout(entry.status)) {
        deleted(inner);
      } else if (S_ISDIR(entry.status.st_mode)) {
        const bool made = !stampBefore(layer_, inner) && !stampNow(layer_.project, inner);
        if (made) (void)project_.createFolders(inner);
        folder(upper / entry.name, inner, depth + 1);
        // Its mode once it holds its files, as one the run made read-only takes none after.
        if (made) giveMode(inner, entry.status.st_mode);
      } else if (S_ISREG(entry.status.st_mode)) {
        file(upper / entry.name, inner, entry.status);
      } else if (S_ISLNK(entry.status.st_mode)) {
        link(upper / entry.name, inner);
      }
    }
  }

  ProjectLayer::Outcome outcome;

 private:
  bool unchanged(const std::string& path) const {
    return stampBefore(layer_, path) == stampNow(layer_.project, path);
  }

  // A file's bytes go from the layer to the project a chunk at a time:
  // a run's output may be larger than the memory at hand.
  void file(const fs::path& upper, const std::string& path, const struct stat& status) {
    if (!openRegularFile(upper, nullptr, FinalLink::refuse)) return;
    const auto mode = fs::perms(status.st_mode & 0755);
    struct stat now {};
    const bool there = ::lstat((layer_.project / path).c_str(), &now) == 0;
    const bool inPlace = there && now.st_nlink > 1 && namesInLayer(now) == now.st_nlink;
    if (!unchanged(path) || (there && !S_ISREG(now.st_mode)) || !bringFile(upper, path, mode, inPlace))
      copyAside(upper, path, mode);
  }

  // How many names the file had in the layer's folders when the run started.
  nlink_t namesInLayer(const struct stat& file) const {
    return nlink_t(std::ranges::count_if(layer_.before, [&](const auto& entry) {
      return entry.second.device == std::uint64_t(file.st_dev) && entry.second.inode == std::uint64_t(file.st_ino);
    }));
  }

  // A file whose every name lies in the project's folders is written in
  // place, so that each name sees the run's bytes; any other is written
  // beside and renamed over, so that a name elsewhere keeps its own.
  bool bringFile(const fs::path& upper, const std::string& path, fs::perms mode, bool inPlace) const {
    if (!inPlace) return project_.copyFile(upper, path, mode).has_value();
    auto source = openRegularFile(upper, nullptr, FinalLink::refuse);
    auto opened = project_.openFile(path, O_WRONLY);
    if (!source || !opened) return false;
    const auto copied = copyBytes(source->get(), opened->get());
    return copied && ::ftruncate(opened->get(), off_t(*copied)) == 0 && ::fsync(opened->get()) == 0;
  }

  void copyAside(const fs::path& upper, const std::string& path, fs::perms mode) {
    const auto copy = std::string(ProjectLayer::copiesFolder) + "/" + path;
    outcome.copies[path] = project_.copyFile(upper, copy, mode) ? copy : std::string();
  }

  // The mode the run gave a folder it made, but for the group's and
  // others' writing, as its files keep.
  void giveMode(const std::string& path, mode_t mode) const {
    if (auto opened = project_.openFolder(path, false); opened && opened->valid()) ::fchmod(opened->get(), mode & 0755);
  }

  void link(const fs::path& upper, const std::string& path) {
    std::error_code error;
    const auto target = fs::read_symlink(upper, error);
    if (error) return;
    if (!unchanged(path)) {
      outcome.copies[path] = {};
      return;
    }
    auto entry = project_.entry(path, true);
    if (!entry) return;
    ::unlinkat(entry->folder.get(), entry->name.c_str(), 0);
    ::symlinkat(target.c_str(), entry->folder.get(), entry->name.c_str());
  }

  // What the run deleted goes from the project only where nobody changed
  // it meanwhile; a folder goes once nothing is left in it.
  void deleted(const std::string& path) {
    const auto before = stampBefore(layer_, path);
    if (!before) return;
    if (before->type == S_IFDIR) {
      deletedBeneath(path, {});
      (void)project_.remove(path);
      return;
    }
    if (unchanged(path)) (void)project_.remove(path);
    else outcome.copies[path] = {};
  }

  // Every entry that lay beneath `path` before the run and that the run's
  // folder there no longer holds (`kept`), deepest first.
  void deletedBeneath(const std::string& path, const std::vector<LayerEntry>& kept) {
    const auto prefix = path + "/";
    std::vector<std::string> gone;
    for (auto at = layer_.before.lower_bound(prefix); at != layer_.before.end() && at->first.starts_with(prefix); ++at) {
      const auto rest = std::string_view(at->first).substr(prefix.size());
      const auto first = std::string(rest.substr(0, rest.find('/')));
      if (std::ranges::none_of(kept, [&](const LayerEntry& entry) { return entry.name == first; })) gone.push_back(at->first);
    }
    for (auto at = gone.rbegin(); at != gone.rend(); ++at) {
      const auto& stamp = layer_.before.at(*at);
      if (stamp.type == S_IFDIR) (void)project_.remove(*at);
      else if (unchanged(*at)) (void)project_.remove(*at);
      else outcome.copies[*at] = {};
    }
  }

  const ProjectLayer& layer_;
  const FolderBoundary project_;
};

}  // namespace

bool ProjectLayer::makes(ReadOnlyView::Form form, ReadOnlyView::Probe::Clock::time_point now) {
  using Form = ReadOnlyView::Form;
  if (form == Form::none) return false;
  // What failed may pass (a transient ENOMEM, a full temporary folder or
  // user.max_mnt_namespaces): tried as often and as far apart as the sandbox.
  const auto probe = [](Form tried) {
    return ReadOnlyView::Probe([tried] { return rehearsedLayer(tried) ? tried : Form::none; }, ReadOnlyView::Probe::tries,
                               ReadOnlyView::Probe::spacing);
  };
  static std::array<ReadOnlyView::Probe, 2> probes{probe(Form::mountNamespace), probe(Form::userNamespace)};
  return probes.at(form == Form::mountNamespace ? 0 : 1).form(now) != Form::none;
}

std::expected<ProjectLayer, WriteWall::SetupFailure> ProjectLayer::over(const fs::path& project) {
  ProjectLayer layer{.project = project};
  const FolderBoundary boundary(project);
  auto root = boundary.openFolder("", false);
  if (!root || !root->valid()) return std::unexpected(WriteWall::SetupFailure{project.string(), ENOENT});
  auto staging = WriteWall::makeRunFolder(project);
  if (!staging) return std::unexpected(staging.error());
  layer.staging = *staging;
  const FolderBoundary stage(layer.staging);
  // One overlay over the whole project: each costs its making and ending
  // (about a millisecond, more on a busy disk), and one over each folder
  // of the root cost a widened run tens of milliseconds.
  for (const auto* part : {"0/upper", "0/work"})
    if (auto made = stage.createFolders(part); !made) {
      layer.remove();
      return std::unexpected(WriteWall::SetupFailure{made.error().path, made.error().code.value()});
    }
  layer.folders.push_back({"", project, layer.staging / "0/upper", layer.staging / "0/work"});
  stampBeneath(boundary, "", 0, layer.before);
  return layer;
}

void ProjectLayer::plan(std::vector<ChildStart::Layer>& layers) const {
  layers.clear();
  for (const auto& folder : folders) layers.push_back({folder.path.c_str(), folder.upper.c_str(), folder.work.c_str()});
}

ProjectLayer::Outcome ProjectLayer::bringBack() const {
  LayerReturn back(*this);
  for (const auto& folder : folders) back.folder(folder.upper, folder.name, 0);
  std::ranges::sort(back.outcome.keptBack);
  remove();
  return back.outcome;
}

void ProjectLayer::remove() const {
  if (staging.empty()) return;
  std::vector<std::string> works;
  for (std::size_t i = 0; i < folders.size(); ++i) works.push_back(std::to_string(i) + "/work");
  removeStaging(staging, works);
}

namespace {

constexpr std::string_view keptOpening = "Quarnel kept \u201C";
constexpr std::string_view keptClosing =
    "\u201D, which the run wrote, out of the project: a run keeps no entry whose name begins with a dot nor a project "
    "file, and at the root only what any testbench may write.";
constexpr std::string_view copiedOpening = "\u201C";
constexpr std::string_view copiedMiddle =
    "\u201D changed in the project while the run went on: the project keeps that change, and the run's copy is in \u201C";
constexpr std::string_view copiedClosing = "\u201D.";
constexpr std::string_view droppedClosing =
    "\u201D changed in the project while the run went on: the project keeps that change, and the run's is dropped.";

std::optional<std::string_view> between(std::string_view line, std::string_view opening, std::string_view closing) {
  if (!line.starts_with(opening) || !line.ends_with(closing) || line.size() < opening.size() + closing.size())
    return std::nullopt;
  return line.substr(opening.size(), line.size() - opening.size() - closing.size());
}

}  // namespace

std::string ProjectLayer::keptBackLine(std::string_view path) { return fmt::format("{}{}{}", keptOpening, path, keptClosing); }

std::string ProjectLayer::copiedLine(std::string_view path, std::string_view copy) {
  if (copy.empty()) return fmt::format("{}{}{}", copiedOpening, path, droppedClosing);
  return fmt::format("{}{}{}{}{}", copiedOpening, path, copiedMiddle, copy, copiedClosing);
}

std::optional<std::string> ProjectLayer::keptBackIn(std::string_view line) {
  if (const auto path = between(line, keptOpening, keptClosing)) return std::string(*path);
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> ProjectLayer::copiedIn(std::string_view line) {
  if (const auto path = between(line, copiedOpening, droppedClosing)) return std::pair{std::string(*path), std::string()};
  const auto inner = between(line, copiedOpening, copiedClosing);
  if (!inner) return std::nullopt;
  const auto middle = inner->find(copiedMiddle);
  if (middle == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(inner->substr(0, middle)), std::string(inner->substr(middle + copiedMiddle.size()))};
}

}  // namespace quarnel
