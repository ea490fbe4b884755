/*
 * Gathers the installed list, the index's facts, the overrides, the PATH folders and the probed
 * versions, and hands them out together through makeResolver(). Slow work goes to tasks_ as two
 * functions: the first runs on a worker with its own copies, the second writes the fields and
 * notifies observers. An index comes in by two ways: applyIndex() compares and notifies, while one
 * waiting in pendingIndex_ is taken silently by readPendingIndex() when something that depends on
 * it is first asked for.
 */
#include "tools/ToolchainModel.hpp"

#include "tools/Runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quarnel {

namespace fs = std::filesystem;

// install_ reports through two callbacks: the first passes its state on to observers, the second
// reads the installed list again.
ToolchainModel::ToolchainModel(Executor& mainThread, ToolchainStores stores, std::optional<PackageIndex> index,
                               SettingsStore* settings, bool probePath)
    : stores_(std::move(stores)), settings_(settings),
      install_(mainThread, [this] { changed(Field::state); }, [this] { refresh(); }), tasks_(mainThread) {
  // Must exist before the add-on model below, which is given a pointer to it.
  openXC7_ = std::make_unique<ToolchainComponentModel>(mainThread, ToolchainPackage::openXC7(), stores_.openXC7,
                                                       nullptr);
  openXC7Addon_ = std::make_unique<ToolchainComponentModel>(mainThread, ToolchainPackage::openXC7Addon(),
                                                            stores_.openXC7Addons, openXC7_.get());
  machXO2Addon_ = std::make_unique<ToolchainComponentModel>(mainThread, ToolchainPackage::machXO2Addon(),
                                                            stores_.machXO2Addons, nullptr);
  if (index) take(*index);
  if (settings_)
    for (auto& [tool, path] : settings_->get<std::map<std::string, std::string>>(std::string(overridesKey), {}))
      overrides_.emplace(tool, fs::path(path));
  // Fills the installed list before the constructor returns; the PATH folders follow later, when
  // the login shell has answered.
  refresh();
  if (probePath)
    tasks_.start([](std::stop_token stop) { return Runner::captureInLoginShell(std::nullopt, stop); },
                 [this](std::vector<fs::path> folders) {
                   if (assignIfChanged(pathFolders_, std::move(folders))) changed(Field::pathFolders);
                 });
}

// Assigns without comparing or notifying, unlike applyIndex(). It serves the constructor and
// readPendingIndex(), where no observer has seen an earlier value.
void ToolchainModel::take(const PackageIndex& index) {
  indexGenerated_ = index.generated;
  recommended_ = index.preferredToolchainRelease(ToolchainStores::hostTriple(), ToolchainStores::mainPackage);
  testedVersions_ = index.testedToolchainVersions(ToolchainStores::mainPackage, ToolchainStores::hostTriple());
  for (auto* component : {openXC7_.get(), openXC7Addon_.get(), machXO2Addon_.get()}) component->takeIndex(index);
}

void ToolchainModel::applyIndexWhenAsked(std::function<std::optional<PackageIndex>()> read) {
  pendingIndex_ = std::move(read);
}

// Runs at most once per waiting index. When the reading yields nothing, the fields keep their
// values and it isn't tried again.
void ToolchainModel::readPendingIndex() const {
  if (!pendingIndex_) return;
  // Taken first: what the reading asks of the model finds none pending.
  const auto read = std::exchange(pendingIndex_, {});
  // The model belongs to the main thread, and what reading it changes no
  // reader has seen yet.
  if (const auto index = read()) const_cast<ToolchainModel*>(this)->take(*index);
}

// Asks the component models directly and not through component(), which would read the pending
// index that this test is meant to spare.
bool ToolchainModel::holdsToolchains() const {
  return !installed_.empty() || std::ranges::any_of(std::array{openXC7_.get(), openXC7Addon_.get(), machXO2Addon_.get()},
                                                    [](const auto* component) { return !component->installed().empty(); });
}

ToolResolver ToolchainModel::makeResolver() const {
  // With nothing installed there is no order or verdict for the index to decide, so it stays
  // unread.
  if (holdsToolchains()) readPendingIndex();
  ToolchainStores::IndexFacts facts;
  facts.recommendedVersion = recommended_ ? std::optional(recommended_->version) : std::nullopt;
  facts.testedVersions = testedVersions_;
  // The openXC7 add-on is left out here; storedOpenXC7() pairs it with its toolchain by version.
  for (const auto* component : {openXC7_.get(), machXO2Addon_.get()}) {
    if (auto release = component->recommendedRelease())
      facts.recommendedComponentVersions[component->package().id] = release->version;
    facts.testedComponentVersions[component->package().id] = component->testedVersions();
  }
  auto resolver = stores_.makeResolver(overrides_, facts, pathFolders_);
  // The model's own lists, not a second reading of the stores: a resolver
  // shows what the settings show.
  resolver.managed = installed_;
  resolver.components = openXC7_->preferredInstalled();
  resolver.addons = machXO2Addon_->preferredInstalled();
  resolver.versions = versions_;
  return resolver;
}

std::optional<OpenXC7Install> ToolchainModel::installedOpenXC7() const {
  return OpenXC7Install::inUse(makeResolver(), storedOpenXC7());
}

// Takes the first of the preferred versions and the add-ons whose version is exactly the same:
// toolchain 1.2 gets add-ons recorded as 1.2, not those of 1.1. No match leaves the add-on list
// empty, which is still a valid result.
std::optional<OpenXC7Install> ToolchainModel::storedOpenXC7() const {
  if (holdsToolchains()) readPendingIndex();
  auto toolchains = openXC7_->preferredInstalled();
  if (toolchains.empty()) return std::nullopt;
  OpenXC7Install result{toolchains.front(), {}};
  for (const auto& addon : openXC7Addon_->installed())
    if (addon.record.version == result.toolchain.record.version) result.addons.push_back(addon);
  return result;
}

void ToolchainModel::applyIndex(const PackageIndex& index) {
  // Dropped first: setRecommended() below reads a pending index, which would put the older index's
  // values over the new ones.
  pendingIndex_ = {};
  if (assignIfChanged(indexGenerated_, std::optional(index.generated))) changed(Field::recommended);
  setRecommended(index.preferredToolchainRelease(ToolchainStores::hostTriple(), ToolchainStores::mainPackage));
  if (assignIfChanged(testedVersions_,
                      index.testedToolchainVersions(ToolchainStores::mainPackage, ToolchainStores::hostTriple())))
    changed(Field::testedVersions);
  for (auto* component : {openXC7_.get(), openXC7Addon_.get(), machXO2Addon_.get()}) component->applyIndex(index);
}

void ToolchainModel::setRecommended(std::optional<PackageIndex::ToolchainRelease> release) {
  readPendingIndex();
  if (assignIfChanged(recommended_, std::move(release))) changed(Field::recommended);
}

// Offers nothing when the index recommends nothing, when no version is installed (that is a first
// installation, not an update), or when the recommended one is already there.
std::optional<PackageIndex::ToolchainRelease> ToolchainModel::availableUpdate() const {
  readPendingIndex();
  if (!recommended_ || installed_.empty() || isInstalled(recommended_->version)) return std::nullopt;
  return recommended_;
}

bool ToolchainModel::hasRecommendedInstalled() const {
  readPendingIndex();
  // Without a recommendation any installed version will do.
  return recommended_ ? isInstalled(recommended_->version) : !installed_.empty();
}

void ToolchainModel::install() {
  readPendingIndex();
  if (recommended_) install_.start(*recommended_, ToolchainPackage::ossCadSuite(), stores_.main, tasks_);
}

bool ToolchainModel::isInstalled(std::string_view version) const {
  return std::ranges::any_of(installed_, [&](const auto& t) { return t.record.version == version; });
}

bool ToolchainModel::stopWork(std::chrono::milliseconds limit) {
  // One deadline for all four groups: the limit is the application's.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // What is left of the shared limit, never below zero. With 2000 ms in all, if the first stop
  // takes 1500, the next group gets 500; once the deadline has passed, the others are still told
  // to stop but get no time to wait.
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  bool ended = tasks_.stop(left());
  for (auto* component : {openXC7_.get(), openXC7Addon_.get(), machXO2Addon_.get()})
    if (component) ended = component->stopWork(left()) && ended;
  return ended;
}

// Compares before it notifies, so a refresh that finds the same list is silent. The measured sizes
// arrive one version at a time, each with its own notification.
void ToolchainModel::refresh() {
  if (assignIfChanged(installed_, stores_.main.installed())) changed(Field::installed);
  if (pruneAndMeasure(tasks_, installed_, diskUsage_, [this](std::string version, std::int64_t bytes) {
        diskUsage_[version] = bytes;
        changed(Field::diskUsage);
      }))
    changed(Field::diskUsage);
}

void ToolchainModel::removeToolchain(std::string version,
                                     std::function<void(std::optional<std::string> failure)> done) {
  tasks_.start(
      [store = stores_.main, version = std::move(version)](std::stop_token) -> std::optional<std::string> {
        // Works on a copy of the store, so the worker touches nothing that belongs to the model.
        auto removed = store.remove(version);
        return removed ? std::nullopt : std::optional(removed.error().message());
      },
      [this, done = std::move(done)](std::optional<std::string> failure) {
        // Comes before done, so the callback already sees the list without the removed version.
        refresh();
        if (done) done(std::move(failure));
      });
}

// An empty optional erases the entry, and counts as a change only if there was one. Nothing is
// notified or stored when the choice stays the same.
void ToolchainModel::setOverride(std::optional<fs::path> executable, const std::string& tool) {
  const bool isChange = executable ? assignIfChanged(overrides_[tool], *executable) : overrides_.erase(tool) > 0;
  if (!isChange) return;
  changed(Field::overrides);
  if (!settings_) return;
  std::map<std::string, std::string> stored;
  // The settings hold the whole map as one value, so every change writes all tools again, with
  // paths as text.
  for (const auto& [name, path] : overrides_) stored.emplace(name, path.string());
  settings_->set(std::string(overridesKey), stored);
}

void ToolchainModel::probeVersion(const fs::path& executable, std::vector<std::string> arguments) {
  // An executable that has answered or is still being asked isn't started again. An empty answer
  // is stored too, so a silent tool is asked only once.
  if (versions_.contains(executable) || probing_.contains(executable)) return;
  probing_.insert(executable);
  changed(Field::probing);
  tasks_.start(
      [executable, arguments = std::move(arguments)](std::stop_token stop) {
        return Runner::capture(executable, arguments, stop).value_or("");
      },
      [this, executable](std::string version) {
        // The version is stored before the probing mark goes, so observers never find the
        // executable in neither place.
        versions_[executable] = std::move(version);
        changed(Field::versions);
        probing_.erase(executable);
        changed(Field::probing);
      });
}

std::string ToolchainModel::sourceLabel(const ToolResolver::ResolvedTool& tool) {
  using Source = ToolResolver::Source;
  // Holds the tool by reference because the well-known case needs its path; the visitor lives only
  // for the visit below.
  struct Label {
    const ToolResolver::ResolvedTool& tool;
    std::string operator()(const Source::Managed& s) const { return "OSS CAD Suite " + s.version; }
    std::string operator()(const Source::Component& s) const {
      // Any package other than the MachXO2 add-on is labelled openXC7, so a further component
      // needs a case of its own.
      return (s.packageId == "machxo2-addon" ? "MachXO2 Add-on " : "openXC7 ") + s.version;
    }
    std::string operator()(const Source::Override&) const { return "Custom"; }
    std::string operator()(const Source::WellKnown&) const {
      return "Found in " + tool.path.parent_path().string();
    }
    std::string operator()(const Source::Path&) const { return "From your shell\u2019s PATH"; }
  };
  return std::visit(Label{tool}, tool.source.value);
}

std::string ToolchainModel::supportLabel(ToolResolver::Support support) {
  switch (support) {
    case ToolResolver::Support::tested: return "Tested";
    case ToolResolver::Support::untested: return "Not yet tested";
    // Leaves the switch for the text below. With no default label, a compiler can warn when a new
    // value lacks a case.
    case ToolResolver::Support::external: break;
  }
  return "Unsupported version";
}

std::string ToolchainModel::statusLabel(const ToolResolver::ResolvedTool& tool) {
  // The verdict depends on a version that hasn't arrived, so showing it now could be contradicted
  // by the probe's answer.
  if (tool.isVersionPending()) return sourceLabel(tool);
  return sourceLabel(tool) + " \u00b7 " + supportLabel(tool.support);
}

std::string ToolchainModel::noteMessage(const ToolResolver::Note& note) {
  struct Message {
    std::string operator()(const ToolResolver::Note::PinnedNotInstalled& n) const {
      return fmt::format("The project uses toolchain {}, which isn't installed.", n.version);
    }
    std::string operator()(const ToolResolver::Note::OverrideNotExecutable& n) const {
      return fmt::format("{} isn't an executable file; using the default.", n.path.string());
    }
  };
  return std::visit(Message{}, note.value);
}

// Overrides, well-known folders and the shell's PATH count as outside. Tools keep the order of the
// list, and one without a known version appears by name alone.
std::string ToolchainModel::outsideToolsText(const std::vector<ToolResolver::ResolvedTool>& tools) {
  using Source = ToolResolver::Source;
  std::string text;
  for (const auto& tool : tools) {
    if (std::holds_alternative<Source::Managed>(tool.source.value) ||
        std::holds_alternative<Source::Component>(tool.source.value))
      continue;
    text += (text.empty() ? "" : ", ") + tool.name + (tool.version ? " " + *tool.version : "");
  }
  return text;
}

}  // namespace quarnel
