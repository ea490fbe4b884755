/*
 * Cleans up the temporary folders of runs whose process is gone and rescues what a layer's run
 * wrote. While a run is set up, `folderPrefix` puts the owner's identity in the folder name and
 * `record` writes the project's identity inside. A later `sweep` reads both back, holds a layer's
 * files apart in the project if that is still the same folder, and removes the leftovers. Its
 * findings go into a list shared by the whole process under a mutex, from which `keptFor` and
 * `takeNew` answer.
 */
#include "tools/RunLeftovers.hpp"

#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/ProcessStart.hpp"
#include "tools/LayerReturn.hpp"
#include "tools/ProjectLayer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view recordName = "run";

// The pid namespace this process's numbers belong to. A process of
// another (a container or a sandbox that shares the temporary folder, its
// /proc its own) can't be looked up here: its folders are never taken for
// a gone process's.
std::uint64_t pidNamespace() {
  struct stat status {};
  return ::stat("/proc/self/ns/pid", &status) == 0 ? std::uint64_t(status.st_ino) : 0;
}

struct Owner {
  std::string kind;
  std::uint64_t pidNamespace = 0;
  pid_t process = 0;
  std::uint64_t start = 0;
};

// A number and the '-' after it, taken off the front of `rest`.
template <class Number>
bool takeNumber(std::string_view& rest, Number& number) {
  // Each number must be followed by '-', so a name that ends in a number doesn't match. From
  // "812-4471-Xa" this takes 812 and leaves "4471-Xa" for the next call.
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc{} || end == rest.data() + rest.size() || *end != '-') return false;
  rest.remove_prefix(std::size_t(end - rest.data()) + 1);
  return true;
}

// "quarnel-<kind>-<pid namespace>-<process>-<start>-XXXXXX".
std::optional<Owner> ownerOf(std::string_view name) {
  for (const std::string_view kind : {"run", "layer"}) {
    const auto prefix = fmt::format("quarnel-{}-", kind);
    if (!name.starts_with(prefix)) continue;
    auto rest = name.substr(prefix.size());
    Owner owner{std::string(kind)};
    if (!takeNumber(rest, owner.pidNamespace) || !takeNumber(rest, owner.process) || !takeNumber(rest, owner.start))
      return std::nullopt;
    return owner;
  }
  return std::nullopt;
}

// Only a process of this namespace can be found gone.
bool alive(const Owner& owner) {
  // The start time guards against a reused process number. If the name says 812 started at 4471
  // and today's 812 started at 9000, the owner is gone. A process that isn't found has no start
  // time, which equals no number either.
  return owner.pidNamespace != pidNamespace() || processStartTime(owner.process) == owner.start;
}

// Every field ends with a NUL, so an unterminated last piece is dropped: "a\0b" gives only "a". A
// record that was cut short thus yields fewer fields, never a shortened one.
std::vector<std::string> recordFields(const std::string& text) {
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = text.find('\0', at);
    if (end == std::string::npos) break;
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// `taken[i]` belongs to `kept[i]`: the two lists must grow together, under the mutex.
struct Remembered {
  std::mutex mutex;
  std::vector<RunLeftovers::Kept> kept;
  std::vector<bool> taken;
};

Remembered& remembered() {
  static Remembered shared;
  return shared;
}

// A layer's folder whose process is gone: its run's files kept apart in
// its project, where that is still the folder it was.
std::optional<RunLeftovers::Kept> keepLayer(const fs::path& staging) {
  const auto fields = recordFields(readFile(staging / recordName).value_or(""));
  ProjectLayer layer{.staging = staging};
  layer.folders.push_back({"", {}, staging / "0/upper", staging / "0/work"});
  std::optional<RunLeftovers::Kept> kept;
  // The five fields come in the order `record` writes them: project, run, label, device, inode.
  // With fewer, nothing is kept and the layer is only removed.
  if (fields.size() >= 5) {
    layer.project = fields[0], layer.run = fields[1], layer.label = fields[2];
    layer.folders.front().path = layer.project;
    struct stat now {};
    // A path alone doesn't prove identity: a project deleted and made anew at the same path
    // normally has another inode, and must not receive the old run's files.
    const bool same = ::stat(layer.project.c_str(), &now) == 0 && std::to_string(now.st_dev) == fields[3] &&
                      std::to_string(now.st_ino) == fields[4];
    if (auto root = FolderBoundary(layer.project).openFolder("", false); same && root && root->valid()) {
      layer.root = std::make_shared<const Descriptor>(std::move(*root));
      const auto outcome = layer.holdApart(ProjectLayer::endedReason);
      if (outcome.heldApart) kept = RunLeftovers::Kept{layer.project, layer.label, outcome.heldApart->folder};
    }
  }
  // Reached on every path, and after `holdApart`, which needs the files still in the staging
  // folder.
  layer.remove();
  return kept;
}

}  // namespace

std::string RunLeftovers::folderPrefix(std::string_view kind) {
  // Read each time: a child forked from this process has a start of its own.
  const auto process = ::getpid();
  return fmt::format("quarnel-{}-{}-{}-{}-", kind, pidNamespace(), process, processStartTime(process).value_or(0));
}

std::expected<void, WriteWall::SetupFailure> RunLeftovers::record(const ProjectLayer& layer) {
  struct stat root {};
  // The identity comes from the open descriptor, not the path, so it is that of the folder the
  // layer was made over even if the path has since been given to another.
  if (!layer.root || ::fstat(layer.root->get(), &root) != 0) return std::unexpected(WriteWall::SetupFailure{layer.project.string(), ENOENT});
  std::string text;
  // NUL can't occur in a path, so it separates the fields without escaping. `keepLayer` reads them
  // by position, so a change of order here must be made there too.
  for (const auto& field : {layer.project.string(), layer.run, layer.label, std::to_string(root.st_dev), std::to_string(root.st_ino)})
    text += field + '\0';
  if (auto written = FolderBoundary(layer.staging).writeFile(std::string(recordName), text); !written)
    return std::unexpected(WriteWall::SetupFailure{written.error().path, written.error().code.value()});
  return {};
}

std::vector<fs::path> RunLeftovers::temporaryFolders() {
  std::vector<fs::path> folders;
  // Unset and relative values are passed over; a relative one would depend on the current folder.
  for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"})
    if (const char* value = std::getenv(variable); value && fs::path(value).is_absolute()) folders.emplace_back(value);
  folders.emplace_back("/tmp");
  folders.emplace_back("/var/tmp");
  // Made canonical before duplicates are dropped, so that TMPDIR=/tmp, or a link to it, doesn't
  // have the same folder swept twice.
  for (auto& folder : folders) folder = canonicalPath(folder);
  std::vector<fs::path> unique;
  for (const auto& folder : folders)
    if (!std::ranges::count(unique, folder)) unique.push_back(folder);
  return unique;
}

std::vector<RunLeftovers::Kept> RunLeftovers::sweep(const std::vector<fs::path>& folders) {
  std::vector<Kept> kept;
  for (const auto& folder : folders) {
    auto opened = FolderBoundary(folder).openFolder("", false);
    if (!opened || !opened->valid()) continue;
    for (const auto& entry : LayerReturn::entriesOf(opened->get())) {
      const auto owner = ownerOf(entry.name);
      // All four must hold before anything is removed: a name of the expected form, a directory,
      // owned by this user, and an owner known to be gone.
      if (!owner || !S_ISDIR(entry.status.st_mode) || entry.status.st_uid != ::geteuid() || alive(*owner)) continue;
      if (owner->kind == "layer") {
        if (auto found = keepLayer(folder / entry.name); found && !found->folder.empty()) kept.push_back(std::move(*found));
      } else {
        WriteWall::removeRunFolder(folder / entry.name);
      }
    }
  }
  // The lock is taken only now, so the slow work on files above doesn't hold up `keptFor` and
  // `takeNew`.
  auto& shared = remembered();
  const std::scoped_lock lock(shared.mutex);
  for (const auto& found : kept) shared.kept.push_back(found), shared.taken.push_back(false);
  return kept;
}

// Leaves the taken marks alone, so asking here doesn't use up what `takeNew` will tell.
std::vector<RunLeftovers::Kept> RunLeftovers::keptFor(const fs::path& project) {
  auto& shared = remembered();
  const std::scoped_lock lock(shared.mutex);
  std::vector<Kept> found;
  for (const auto& kept : shared.kept)
    if (canonicalPath(kept.project) == canonicalPath(project)) found.push_back(kept);
  return found;
}

std::vector<RunLeftovers::Kept> RunLeftovers::takeNew(const fs::path& project) {
  auto& shared = remembered();
  const std::scoped_lock lock(shared.mutex);
  std::vector<Kept> found;
  // Both paths are made canonical, so a project opened through a link still finds its runs.
  // Marking happens under the same lock as the reading, so two callers can't both be given one
  // entry.
  for (std::size_t i = 0; i < shared.kept.size(); ++i)
    if (!shared.taken[i] && canonicalPath(shared.kept[i].project) == canonicalPath(project)) {
      found.push_back(shared.kept[i]);
      shared.taken[i] = true;
    }
  return found;
}

std::string RunLeftovers::Kept::sentence() const {
  return fmt::format(
      "Quarnel ended while a run went on ({}): the files it wrote outside \u201Cbuild/\u201D are in \u201C{}\u201D, and "
      "none came into the project.",
      label, folder);
}

}  // namespace quarnel
