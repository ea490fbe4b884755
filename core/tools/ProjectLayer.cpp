#include "tools/ProjectLayer.hpp"

#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "tools/LayerReturn.hpp"
#include "tools/RunLeftovers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::int64_t clockNow(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The folders beneath `path` given the user's rights: the overlay leaves
// its work folder and those in it with none (and a whiteout and a mark in
// them), which the user couldn't list to remove.
void openUp(const FolderBoundary& boundary, const std::string& path, int depth) {
  auto folder = boundary.openFolder(path, false);
  if (!folder || !folder->valid() || depth > 4) return;
  for (const auto& entry : LayerReturn::entriesOf(folder->get()))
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
  auto staging = WriteWall::makeRunFolder({}, "layer");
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

// Where the project is now: where it was, or, moved or renamed during the
// run, wherever its folder went (none: it is gone).
std::optional<fs::path> projectNow(const ProjectLayer& layer) {
  struct stat then {}, now {};
  if (!layer.root || ::fstat(layer.root->get(), &then) != 0) return std::nullopt;
  if (::stat(layer.project.c_str(), &now) == 0 && now.st_dev == then.st_dev && now.st_ino == then.st_ino)
    return layer.project;
  std::error_code error;
  const auto moved = fs::read_symlink(fmt::format("/proc/self/fd/{}", layer.root->get()), error);
  if (error || then.st_nlink == 0 || moved.string().ends_with(" (deleted)")) return std::nullopt;
  return moved;
}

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

namespace {

// A file on the project's disk to read that disk's clock by: the layer's
// own, or one in the build folder where the layer lies on another disk.
std::shared_ptr<const Descriptor> diskClock(const ProjectLayer& layer) {
  struct stat root {}, staging {};
  const bool beside = ::fstat(layer.root->get(), &root) == 0 && ::stat(layer.staging.c_str(), &staging) == 0 &&
                      root.st_dev == staging.st_dev;
  auto opened = beside ? FolderBoundary(layer.staging).openFile("clock", O_RDONLY | O_CREAT | O_NONBLOCK, 0600)
                       : FolderBoundary(layer.project).openFile("build/.quarnel-clock", O_RDONLY | O_CREAT | O_NONBLOCK, 0600);
  struct stat clock {};
  if (!opened || ::fstat(opened->get(), &clock) != 0 || clock.st_dev != root.st_dev) return nullptr;
  return std::make_shared<const Descriptor>(std::move(*opened));
}

}  // namespace

std::int64_t ProjectLayer::diskTime() const {
  struct stat status {};
  if (!clock || ::futimens(clock->get(), nullptr) != 0 || ::fstat(clock->get(), &status) != 0)
    return clockNow(CLOCK_REALTIME);
  return std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

std::expected<ProjectLayer, WriteWall::SetupFailure> ProjectLayer::over(const fs::path& project, std::string_view label) {
  ProjectLayer layer{.project = project, .label = std::string(label)};
  const FolderBoundary boundary(project);
  auto root = boundary.openFolder("", false);
  if (!root || !root->valid()) return std::unexpected(WriteWall::SetupFailure{project.string(), ENOENT});
  // The root's folders alone: what lies deeper is judged by its change time.
  for (const auto& entry : LayerReturn::entriesOf(root->get()))
    if (S_ISDIR(entry.status.st_mode) && entry.name != LayerReturn::buildFolder && !WriteWall::guardedName(entry.name))
      layer.rootFolders.push_back(entry.name);
  layer.root = std::make_shared<const Descriptor>(std::move(*root));
  auto staging = WriteWall::makeRunFolder(project, "layer");
  if (!staging) return std::unexpected(staging.error());
  layer.staging = *staging;
  const auto program = label.substr(0, label.find(' '));
  layer.run = fmt::format("{}-{}", program.empty() ? "run" : program, layer.staging.filename().string().substr(
                                                                          layer.staging.filename().string().size() - 6));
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
  layer.clock = diskClock(layer);
  layer.began = layer.diskTime();
  // For a start after a crash: whose run this was.
  if (auto recorded = RunLeftovers::record(layer); !recorded) {
    layer.remove();
    return std::unexpected(recorded.error());
  }
  return layer;
}

void ProjectLayer::plan(std::vector<ChildStart::Layer>& layers) const {
  layers.clear();
  for (const auto& folder : folders) layers.push_back({folder.path.c_str(), folder.upper.c_str(), folder.work.c_str()});
}

void ProjectLayer::waitForItsStart() const {
  // The disk stamps a change after this with its clock's time then, at
  // least that of the clock file touched last (a file system that gives
  // a fine time once one was asked does so at once); the real-time clock
  // is read finely, and a change stamped coarsely once it has passed.
  const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  const auto passed = [&] { return clock ? diskTime() > began : clockNow(CLOCK_REALTIME_COARSE) > began; };
  while (!passed() && std::chrono::steady_clock::now() < waited) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

ProjectLayer::Outcome ProjectLayer::bringBack(Ending ending) const {
  // One run's files at a time: another run's placing is a change made
  // meanwhile, judged whole.
  static std::mutex oneAtATime;
  Outcome outcome;
  {
    const std::scoped_lock lock(oneAtATime);
    const auto now = projectNow(*this);
    if (!now) outcome = holdApart(movedReason);
    else if (*now != project) outcome = LayerReturn(*this, *now).holdApart(std::string(movedReason));
    else if (ending == Ending::stopped) outcome = LayerReturn(*this, project).holdApart(std::string(stoppedReason));
    else outcome = LayerReturn(*this, project).bringBack();
  }
  removeLater();
  return outcome;
}

namespace {

// The layers' folders being removed after their runs, which settle()
// waits for. Never destroyed: a removal may outlast the process's exit.
struct Removals {
  std::mutex mutex;
  std::condition_variable done;
  int pending = 0;
};

Removals& removals() {
  static auto* shared = new Removals;
  return *shared;
}

}  // namespace

// What the run replaced and deleted lies in the layer's folder: removed on
// a thread of its own, after the run's answer (a start after a crash
// removes what a removal under way left).
void ProjectLayer::removeLater() const {
  auto& shared = removals();
  {
    const std::scoped_lock lock(shared.mutex);
    ++shared.pending;
  }
  const auto removed = [&shared] {
    const std::scoped_lock lock(shared.mutex);
    --shared.pending;
    shared.done.notify_all();
  };
  try {
    std::thread([layer = *this, removed] {
      layer.remove();
      removed();
    }).detach();
  } catch (const std::system_error&) {
    remove();
    removed();
  }
}

void ProjectLayer::settle() {
  auto& shared = removals();
  std::unique_lock lock(shared.mutex);
  shared.done.wait(lock, [&] { return shared.pending == 0; });
}

ProjectLayer::Outcome ProjectLayer::holdApart(std::string_view reason) const {
  const auto now = projectNow(*this);
  // A project that is gone keeps nothing, nor does a folder made in its place.
  return LayerReturn(*this, now.value_or(project)).holdApart(std::string(reason), now.has_value());
}

void ProjectLayer::remove() const {
  if (staging.empty()) return;
  std::vector<std::string> works;
  for (std::size_t i = 0; i < folders.size(); ++i) works.push_back(std::to_string(i) + "/work");
  removeStaging(staging, works);
}

namespace {

// A line of pieces of text with a field between each two: its fields, or
// none where the line isn't one.
std::optional<std::vector<std::string>> fieldsOf(std::string_view line, const std::vector<std::string_view>& pieces) {
  if (!line.starts_with(pieces.front()) || !line.ends_with(pieces.back()) ||
      line.size() < pieces.front().size() + pieces.back().size())
    return std::nullopt;
  line = line.substr(pieces.front().size(), line.size() - pieces.front().size() - pieces.back().size());
  std::vector<std::string> fields;
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const auto at = line.find(pieces[i]);
    if (at == std::string_view::npos) return std::nullopt;
    fields.emplace_back(line.substr(0, at));
    line.remove_prefix(at + pieces[i].size());
  }
  fields.emplace_back(line);
  return fields;
}

std::string joined(const std::vector<std::string_view>& pieces, const std::vector<std::string_view>& fields) {
  std::string line(pieces.front());
  for (std::size_t i = 0; i < fields.size(); ++i) line += std::string(fields[i]) + std::string(pieces[i + 1]);
  return line;
}

constexpr std::string_view keptOpening = "Quarnel kept \u201C";
constexpr std::string_view keptClosing =
    "\u201D, which the run wrote, out of the project: a run keeps no entry whose name begins with a dot nor a project "
    "file, and at the root only what any testbench may write.";
constexpr std::string_view linkOutClosing =
    "\u201D, which the run made, out of the project: it is a link that leads outside the project.";
constexpr std::string_view specialClosing =
    "\u201D, which the run made, out of the project: it is a FIFO, a socket or a device, which no run brings back.";

const std::vector<std::string_view> copiedPieces{
    "\u201C", "\u201D changed in the project while the run went on: the project keeps that change, and the run's copy is in \u201C",
    "\u201D."};
const std::vector<std::string_view> droppedPieces{
    "\u201C", "\u201D changed in the project while the run went on: the project keeps that change, and the run's is dropped."};
const std::vector<std::string_view> byRunPieces{
    "\u201C", "\u201D changed in the project while the run went on, brought back by another run (",
    "): the project keeps that run's file, and this run's copy is in \u201C", "\u201D."};
const std::vector<std::string_view> byRunDroppedPieces{
    "\u201C", "\u201D changed in the project while the run went on, brought back by another run (",
    "): the project keeps that run's file, and this run's is dropped."};
const std::vector<std::string_view> throughPieces{
    "\u201C", "\u201D is a name of the same file as \u201C",
    "\u201D, which the run wrote through both and its layer kept apart: every name holds what it wrote through \u201C",
    "\u201D, and its copy through \u201C", "\u201D is in \u201C", "\u201D."};
const std::vector<std::string_view> heldPieces{
    "Quarnel brought nothing the run wrote outside \u201Cbuild/\u201D into the project, as ",
    ": the project keeps what it had, and the run's files are in \u201C", "\u201D."};
const std::vector<std::string_view> heldDroppedPieces{
    "Quarnel brought nothing the run wrote outside \u201Cbuild/\u201D into the project, as ",
    ": the project keeps what it had, and the run's files are dropped."};

}  // namespace

std::string ProjectLayer::keptBackLine(std::string_view path, Kept::Why why) {
  const auto closing = why == Kept::Why::linkOut ? linkOutClosing : why == Kept::Why::special ? specialClosing : keptClosing;
  return fmt::format("{}{}{}", keptOpening, path, closing);
}

std::string ProjectLayer::copiedLine(std::string_view path, const Copy& copy) {
  if (!copy.throughName.empty())
    return joined(throughPieces, {path, copy.throughName, copy.throughName, path, copy.copy});
  if (!copy.byRun.empty())
    return copy.copy.empty() ? joined(byRunDroppedPieces, {path, copy.byRun}) : joined(byRunPieces, {path, copy.byRun, copy.copy});
  return copy.copy.empty() ? joined(droppedPieces, {path}) : joined(copiedPieces, {path, copy.copy});
}

std::string ProjectLayer::heldApartLine(const HeldApart& held) {
  return held.folder.empty() ? joined(heldDroppedPieces, {held.reason}) : joined(heldPieces, {held.reason, held.folder});
}

std::optional<ProjectLayer::Kept> ProjectLayer::keptBackIn(std::string_view line) {
  for (const auto& [closing, why] : {std::pair{keptClosing, Kept::Why::rule}, std::pair{linkOutClosing, Kept::Why::linkOut},
                                    std::pair{specialClosing, Kept::Why::special}})
    if (const auto fields = fieldsOf(line, {keptOpening, closing})) return Kept{fields->front(), why};
  return std::nullopt;
}

std::optional<std::pair<std::string, ProjectLayer::Copy>> ProjectLayer::copiedIn(std::string_view line) {
  if (const auto f = fieldsOf(line, throughPieces)) return std::pair{(*f)[0], Copy{(*f)[4], {}, (*f)[1]}};
  if (const auto f = fieldsOf(line, byRunPieces)) return std::pair{(*f)[0], Copy{(*f)[2], (*f)[1]}};
  if (const auto f = fieldsOf(line, byRunDroppedPieces)) return std::pair{(*f)[0], Copy{{}, (*f)[1]}};
  if (const auto f = fieldsOf(line, droppedPieces)) return std::pair{(*f)[0], Copy{}};
  if (const auto f = fieldsOf(line, copiedPieces)) return std::pair{(*f)[0], Copy{(*f)[1]}};
  return std::nullopt;
}

std::optional<ProjectLayer::HeldApart> ProjectLayer::heldApartIn(std::string_view line) {
  if (const auto f = fieldsOf(line, heldPieces)) return HeldApart{(*f)[0], (*f)[1]};
  if (const auto f = fieldsOf(line, heldDroppedPieces)) return HeldApart{(*f)[0], {}};
  return std::nullopt;
}

}  // namespace quarnel
