#include "workspace/ProjectSetupModel.hpp"

#include "boards/ConstraintReader.hpp"
#include "creation/BoardPortMatch.hpp"
#include "creation/ProjectCreator.hpp"
#include "creation/TemplateRenderer.hpp"
#include "design/DesignHierarchy.hpp"
#include "design/VerilogStructure.hpp"
#include "design/PrimitiveLibrary.hpp"
#include "devices/PackagePins.hpp"
#include "project/ProjectFile.hpp"
#include "project/FolderBuild.hpp"
#include "project/FolderScanner.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "project/YosysDefines.hpp"
#include "support/CountText.hpp"
#include "support/DecimalText.hpp"
#include "support/Files.hpp"
#include "support/ListText.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <algorithm>
#include <cctype>
#include <ranges>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Role = FolderSurvey::Role;

std::string stemOf(const std::string& path) { return fs::path(path).stem().string(); }

std::string portBaseOf(const std::string& name) { return name.substr(0, name.find('[')); }

// A file kept only for simulation or for want of the real one: "dummy-pll.sv", "sim_uart.v".
bool namesAStandIn(const std::string& path) {
  return std::ranges::any_of(std::array{"dummy", "stub", "fake", "mock", "sim", "model", "blackbox", "bb", "tb", "test"},
                             [&](const char* word) { return FolderBuild::namesWord(stemOf(path), word); });
}

// The files of `paths` that `keep` holds for, when it holds for some but not all.
std::optional<std::vector<std::string>> narrowedPaths(const std::vector<std::string>& paths,
                                                 const std::function<bool(const std::string&)>& keep) {
  std::vector<std::string> kept;
  std::ranges::copy_if(paths, std::back_inserter(kept), keep);
  if (kept.empty() || kept.size() == paths.size()) return std::nullopt;
  return kept;
}

// A few names, then how many more: a folder may hold thousands.
std::vector<std::string> fewOf(const std::vector<std::string>& names) {
  constexpr std::size_t shown = 4;
  if (names.size() <= shown + 1) return names;
  std::vector<std::string> first(names.begin(), names.begin() + shown);
  first.push_back(std::to_string(names.size() - shown) + " more");
  return first;
}

// What `make` gives for `key`, made once while `cache` holds it: a cache
// that holds many (a top typed letter by letter asks at each) starts again.
// What it gave stays in place while the cache holds it.
template <class Key, class Value, class Make>
const Value& remembered(std::deque<std::pair<Key, Value>>& cache, std::type_identity_t<Key> key, const Make& make) {
  if (const auto found = std::ranges::find(cache, key, &std::pair<Key, Value>::first); found != cache.end())
    return found->second;
  if (cache.size() >= 16) cache.clear();
  auto value = make();
  return cache.emplace_back(std::move(key), std::move(value)).second;
}

// The files of `paths` that the build's mentions name (for the board
// alone, with `forBoard`), when they name some but not all.
std::optional<std::vector<std::string>> namedByBuild(const std::vector<std::string>& paths,
                                                     const std::vector<FolderBuild::Mention>& mentions, bool forBoard) {
  return narrowedPaths(paths, [&](const std::string& path) {
    return std::ranges::any_of(mentions, [&](const FolderBuild::Mention& m) { return m.path == path && (!forBoard || m.forBoard); });
  });
}

// "the Makefile" for the folder's own, else the build file's path.
std::string buildFileName(const std::string& path) {
  const auto name = asciiLower(path);
  return name == "makefile" || name == "gnumakefile" ? "the " + path : path;
}

// The same at the start of a sentence.
std::string buildFileOpening(const std::string& path) {
  auto name = buildFileName(path);
  if (name.starts_with("the ")) name[0] = 'T';
  return name;
}

// The folder that holds every one of the files, "" for the folder itself.
fs::path commonFolder(const std::vector<std::string>& paths) {
  std::optional<fs::path> common;
  for (const auto& path : paths) {
    const auto folder = fs::path(path).parent_path();
    if (!common) {
      common = folder;
      continue;
    }
    fs::path shared;
    for (auto a = common->begin(), b = folder.begin(); a != common->end() && b != folder.end() && *a == *b; ++a, ++b)
      shared /= *a;
    common = shared;
  }
  return common.value_or(fs::path());
}

bool isUnder(const std::string& path, const fs::path& folder) {
  return folder.empty() || path.starts_with(folder.generic_string() + "/");
}

std::string partWords(const DeviceTarget& target) { return target.device + " " + target.package.value_or(""); }

// A build file speaks for the files beneath its own folder.
bool governs(const std::string& buildFile, const fs::path& folder) {
  const auto own = fs::path(buildFile).parent_path().generic_string();
  const auto path = folder.generic_string();
  return own.empty() || path == own || path.starts_with(own + "/");
}

// The files a build or a simulation reads, by themselves or through
// another, each by its first entry; views into `files`.
std::set<std::string_view> readPaths(const std::vector<FolderSurvey::File>& files) {
  std::set<std::string_view> seen, read;
  for (const auto& file : files)
    if (seen.insert(file.path).second &&
        (file.role == Role::source || file.role == Role::included || file.role == Role::header ||
         file.role == Role::testbench || file.role == Role::simulationSource))
      read.insert(file.path);
  return read;
}

std::size_t depthOf(const std::string& path) { return std::ranges::count(path, '/'); }

// A word of a Makefile's that names the device: its id, its name,
// nextpnr's flag for it ("up5k", "--up5k", "iCE40UP5K"), or the die
// arachne-pnr's -d names ("5k" the UltraPlus, "1k" the HX1K's and LP1K's).
bool namesDevice(const DeviceEntry& device, std::string_view word) {
  auto wanted = asciiLower(word);
  if (std::ranges::find(device.pnrArgs, std::string(word)) != device.pnrArgs.end() && std::string_view(word).starts_with("--"))
    return true;
  while (wanted.starts_with('-')) wanted.erase(0, 1);
  static const std::map<std::string_view, std::vector<std::string_view>> dies{
      {"384", {"lp384"}}, {"1k", {"hx1k", "lp1k"}}, {"8k", {"hx8k", "lp8k"}}, {"5k", {"up5k"}}};
  if (const auto die = dies.find(wanted); device.family == "ice40" && die != dies.end())
    return std::ranges::find(die->second, asciiLower(device.id)) != die->second.end();
  return wanted == asciiLower(device.id) || wanted == asciiLower(device.displayName);
}

std::optional<std::string> offered(const std::vector<std::string>& choices, const std::optional<std::string>& word) {
  if (!word) return std::nullopt;
  const auto found = std::ranges::find(choices, asciiLower(*word), [](const std::string& c) { return asciiLower(c); });
  return found == choices.end() ? std::nullopt : std::optional(*found);
}

// How many of the file's pins the board has under the same name.
std::int64_t agreement(const BoardDefinition& board, const std::vector<ConstraintReader::Assignment>& assignments) {
  const auto pins = board.namedPins();
  return std::ranges::count_if(assignments, [&](const ConstraintReader::Assignment& assignment) {
    return assignment.pin && std::ranges::find(pins, BoardDefinition::NamedPin{assignment.name, *assignment.pin}) != pins.end();
  });
}

}  // namespace

ProjectSetupModel::ProjectSetupModel(WorkspaceContext& workspace, const DeviceDatabase& database,
                                     std::shared_ptr<const BoardLibrary> boards)
    : workspace_(workspace),
      database_(database),
      survey_(std::unexpected(FileError{workspace.rootURL.string(), std::make_error_code(std::errc::operation_in_progress)})) {
  if (boards)
    for (const auto& entry : boards->entries)
      if (database_.familyWithID(entry.board.target.family)) boards_.push_back(entry);
  target.set(database_.resolveTarget(
      {database_.families.empty() ? std::string() : database_.families.front().id, "", std::nullopt, std::nullopt}));
  top.set(std::string(ProjectCreator::topModule));
  reader_ = workspace_.inBackground([folder = workspace_.rootURL, start = target.get(), format = format()](std::stop_token stop) {
                                      return readFolder(folder, start.family, format, stop);
                                    },
                                    lifetime_.guard([this](std::optional<Folder> folder) {
                                      if (folder) settle(std::move(*folder));
                                    }));
}

ProjectSetupModel::~ProjectSetupModel() {
  if (isReading.get()) workspace_.stopWorker(reader_);
}

std::optional<ProjectSetupModel::Folder> ProjectSetupModel::readFolder(const fs::path& folder, const std::string& family,
                                                                      ConstraintFormat startFormat, std::stop_token stop) {
  Folder read{FolderSurvey::make(folder, stop)};
  if (stop.stop_requested()) return std::nullopt;
  if (!read.survey) return read;
  auto& survey = *read.survey;
  auto build = FolderBuild::read(survey, stop);
  if (!build) return std::nullopt;
  read.build = std::move(*build);
  const auto readOutside = [&](const std::string& path) -> const std::expected<std::string, std::string>& {
    if (const auto found = read.outside.find(path); found != read.outside.end()) return found->second;
    auto text = TextFile::readLimited(survey.folder / path);
    return read.outside
        .emplace(path, text ? std::expected<std::string, std::string>(std::move(*text)) : std::unexpected(text.error().message()))
        .first->second;
  };
  // Read, never written: the project gets a copy of its own. A source's
  // copy is a design file of the folder's from the start, so that the
  // top's tree reaches it.
  bool copiedSources = false;
  for (const auto& run : read.build.runs())
    for (const auto& part : run.parts) {
      if (part.pins && FolderBuild::isOutside(*part.pins) && !read.outside.contains(*part.pins)) {
        const auto format = constraintFormatFromExtension(ProjectLayout::lowerExtension(*part.pins));
        const auto& text = readOutside(*part.pins);
        if (text && format)
          if (const auto copy = copyPath(survey, part.by, *part.pins))
            read.assignments[*copy] = ConstraintReader::parse(*text, *format).assignments;
      }
      for (const auto& source : part.sources) {
        if (!FolderBuild::isOutside(source) || read.copies.contains(source)) continue;
        const auto& text = readOutside(source);
        const auto copy = copyPath(survey, part.by, source);
        if (!text || !copy || std::ranges::find(survey.paths, *copy) != survey.paths.end()) continue;
        read.copies.emplace(source, *copy);
        survey.paths.push_back(*copy);
        survey.files.push_back({.path = *copy, .role = Role::source});
        survey.design.store(survey.folder / *copy, VerilogStructure::parseText(std::string_view(*text)));
        copiedSources = true;
      }
    }
  if (copiedSources) survey.modules = DeclarationIndex::of(survey.design);
  if (stop.stop_requested()) return std::nullopt;
  for (const auto& file : survey.files) {
    if (file.role != Role::constraints) continue;
    if (stop.stop_requested()) return std::nullopt;
    const auto format = constraintFormatFromExtension(ProjectLayout::lowerExtension(file.path));
    if (!format) continue;
    if (const auto text = TextFile::readLimited(survey.folder / file.path))
      read.assignments[file.path] = ConstraintReader::parse(*text, *format).assignments;
  }
  read.candidates = survey.topCandidates();
  // The sheet starts on the first candidate: its reading and what its tree
  // lacks, the costliest questions, are made here.
  read.format = startFormat;
  if (!read.candidates.empty()) {
    read.firstReading = survey.reading(read.candidates.front(), startFormat);
    read.firstMissing = missingIn(survey, read.candidates.front(), family, {});
  }
  read.family = family;
  if (stop.stop_requested()) return std::nullopt;
  return read;
}

void ProjectSetupModel::settle(Folder folder) {
  readings_.clear();
  files_.clear();
  missing_.clear();
  orders_.clear();
  survey_ = std::move(folder.survey);
  build_ = std::move(folder.build);
  assignments_ = std::move(folder.assignments);
  outside_ = std::move(folder.outside);
  copies_ = std::move(folder.copies);
  candidates_ = std::move(folder.candidates);
  if (!candidates_.empty()) {
    readings_.emplace_back(std::tuple(candidates_.front(), folder.format, std::set<std::string>{}), std::move(folder.firstReading));
    missing_.emplace_back(std::tuple(candidates_.front(), folder.family, std::set<std::string>{}), std::move(folder.firstMissing));
  }
  top.set(candidates_.empty() ? std::string(ProjectCreator::topModule) : candidates_.front());
  if (const auto built = buildTop()) top.set(*built);
  guessBoard();
  isReading.set(false);
}

std::optional<BoardDefinition> ProjectSetupModel::selectedBoard() const {
  if (!boardID.get()) return std::nullopt;
  const auto found = std::ranges::find(boards_, *boardID.get(), [](const auto& entry) { return entry.board.id; });
  return found == boards_.end() ? std::nullopt : std::optional(found->board);
}

void ProjectSetupModel::guessBoard() {
  auto [guessed, reason] = guessedBoard();
  setBoardID(std::move(guessed));
  boardGuessed_ = true;
  boardReason_ = std::move(reason);
}

void ProjectSetupModel::setBoardID(std::optional<std::string> id) {
  boardGuessed_ = false;
  boardReason_.reset();
  boardID.set(std::move(id));
  if (const auto board = selectedBoard()) target.set(board->target);
  // The board's build names its top, else its constraints tell which top they were written for.
  if (const auto built = buildTop(); built && !topByHand_) top.set(*built);
  else if (const auto fitting = fittingTops(); !topByHand_ && !fitting.empty()) top.set(fitting.front());
  fitTarget();
}

void ProjectSetupModel::setTarget(DeviceTarget value) {
  if (value == target.get()) return;
  if (const auto board = selectedBoard(); board && board->target != value) boardID.set(std::nullopt);
  targetByHand_ = true;
  target.set(std::move(value));
}

void ProjectSetupModel::setTop(std::string value) {
  if (value != top.get()) topByHand_ = true;
  top.set(std::move(value));
  // A board the sheet guessed follows the top's build: another top may be built for another part.
  if (boardGuessed_ && !targetByHand_) guessBoard();
  fitTarget();
}

std::vector<DeviceTarget> ProjectSetupModel::fittingParts() const {
  const auto& table = PackagePins::shared();
  if (!survey_ || !table) return {};
  std::set<std::string> pins;
  for (const auto& file : files())
    if (const auto found = assignments_.find(file.path); file.role == Role::constraints && found != assignments_.end())
      for (const auto& assignment : found->second)
        if (assignment.pin) pins.insert(*assignment.pin);
  return PackagePins::targetsWithPins(pins, target->family, database_, *table);
}

void ProjectSetupModel::fitTarget() {
  if (selectedBoard() || targetByHand_ || !survey_) return;
  if (const auto built = buildTarget()) {
    target.set(*built);
    return;
  }
  const auto fits = fittingParts();
  if (fits.empty() || std::ranges::find(fits, target.get()) != fits.end()) return;
  const auto constraints = FolderSurvey::pathsOf(files(), Role::constraints);
  const auto named = std::ranges::find_if(fits, [&](const DeviceTarget& fit) {
    return std::ranges::any_of(constraints, [&](const auto& path) { return asciiLower(stemOf(path)).starts_with(fit.device); });
  });
  target.set(named != fits.end() ? *named : fits.front());
}

std::optional<std::string> ProjectSetupModel::partNote() const {
  const auto part = buildPart();
  const auto built = buildTarget();
  if (part && !part->device.empty() && !built)
    return buildFileOpening(part->by) + " builds for " + joinedText(part->device, " ") +
           ", which is no part Quarnel knows: choose the part.";
  if (const auto board = selectedBoard()) {
    if (built && built->device != board->target.device)
      return buildFileOpening(part->by) + " builds for the " + partWords(*built) + ", not the " + board->name + "'s " +
             partWords(board->target) + ": check which the board carries.";
    return boardReason_;
  }
  if (boardReason_ && !targetByHand_) return boardReason_;
  const auto fits = fittingParts();
  const auto constraints = FolderSurvey::pathsOf(files(), Role::constraints);
  if (fits.empty()) return std::nullopt;
  const std::string whose = conjunctionText(constraints) + (constraints.size() == 1 ? "'s" : "'") + " pins";
  std::vector<std::string> parts;
  for (const auto& fit : fits) parts.push_back(partWords(fit));
  if (std::ranges::find(fits, target.get()) == fits.end())
    return "The " + partWords(target.get()) + " lacks some of " + whose + ", which fit the " + alternativesText(parts) + ".";
  if (fits.size() == 1 || targetByHand_ || built) return std::nullopt;
  return whose + " fit the " + conjunctionText(parts) + ": check that the " + partWords(target.get()) + " is the board's.";
}

// The run the board's name chooses; where no value of the board variable
// names it, the one that builds for its part, make's own first.
const FolderBuild::Run& ProjectSetupModel::run() const {
  const auto board = selectedBoard();
  const auto& own = build_.runs().front();
  if (!board || build_.runs().size() == 1) return own;
  const auto& named = build_.runFor({TemplateRenderer::fileStem(board->id)});
  if (&named != &own || namesBoard(own, *board)) return named;
  const auto buildsForBoard = [&](const FolderBuild::Run& run) {
    const auto part = buildPart(run);
    const auto built = part ? buildTarget(*part) : std::nullopt;
    return built && built->device == board->target.device &&
           (!placedPackage(*part) || built->package == board->target.package);
  };
  const auto found = std::ranges::find_if(build_.runs(), buildsForBoard);
  return found == build_.runs().end() ? own : *found;
}

bool ProjectSetupModel::namesBoard(const FolderBuild::Run& run, const BoardDefinition& board) {
  return !run.board.empty() && FolderBuild::namesWord(run.board, TemplateRenderer::fileStem(board.id));
}

std::string ProjectSetupModel::placeText(const FolderBuild::Run::Place& place, const std::string& in) {
  return place.by == in ? "line " + std::to_string(place.line) : place.by + ", line " + std::to_string(place.line);
}

std::optional<std::string> ProjectSetupModel::branchText() const {
  const auto& run = this->run();
  const auto part = buildPart();
  if (!run.branch || !part) return std::nullopt;
  return buildFileOpening(part->by) + "'s " + run.variable + " is " + run.board +
         (run.assigned ? " (" + placeText(*run.assigned, part->by) + ")" : std::string()) + ": in its branch for " +
         run.board + " (" + placeText(*run.branch, part->by) + ") it builds";
}

std::optional<std::string> ProjectSetupModel::valueText(const FolderBuild::Part& part) const {
  const auto& run = this->run();
  if (run.branch) return branchText();
  if (run.board.empty() || !run.assigned) return std::nullopt;
  const auto opening = buildFileOpening(part.by) + "'s " + run.variable + " is " + run.board + " (" +
                       placeText(*run.assigned, part.by) + "): ";
  if (const auto included = valuesBuildFile(run)) return opening + "through " + *included + " it builds";
  if (part.pins && FolderBuild::namesWord(stemOf(*part.pins), run.board)) return opening + "it builds";
  return std::nullopt;
}

std::optional<std::string> ProjectSetupModel::valuesBuildFile(const FolderBuild::Run& run) const {
  const auto unusedElsewhere = [&](const std::string& path) {
    return std::ranges::any_of(build_.runs(), [&](const FolderBuild::Run& other) {
      return std::ranges::find(other.unused, path) != other.unused.end();
    });
  };
  for (const auto& path : survey_->paths)
    if (FolderBuild::isBuildFile(path) && FolderBuild::namesWord(stemOf(path), run.board) &&
        std::ranges::find(run.unused, path) == run.unused.end() && unusedElsewhere(path))
      return path;
  return std::nullopt;
}

std::optional<std::string> ProjectSetupModel::runChoice() const {
  const auto& run = this->run();
  if (!run.branch) return std::nullopt;
  return run.variable + "=" + run.board;
}

std::optional<FolderBuild::Part> ProjectSetupModel::boardsBuildPart() const {
  auto part = buildPart();
  const auto board = selectedBoard();
  if (!part || !board) return part;
  const auto built = buildTarget(*part);
  if (built && built->device != board->target.device) return std::nullopt;
  return part;
}

std::optional<std::string> ProjectSetupModel::buildTop() const {
  const auto part = buildPart();
  if (!survey_ || !part || !part->top) return std::nullopt;
  if (!survey_->modules.declares(*part->top)) return std::nullopt;
  return part->top;
}

std::optional<std::string> ProjectSetupModel::frequencyNote() const {
  const auto part = boardsBuildPart();
  if (!part || !part->frequency) return std::nullopt;
  const auto& frequency = *part->frequency;
  const auto figure = formatDecimal(frequency.mhz);
  std::string from;
  if (frequency.variable)
    from = ", from " + *frequency.variable + " (" +
           (frequency.variableBy == frequency.by ? std::string() : frequency.variableBy + ", ") + "line " +
           std::to_string(frequency.variableLine) + ")";
  const auto given = buildFileOpening(frequency.by) + " gives nextpnr --freq " + figure + " (line " +
                     std::to_string(frequency.line) + ")" + from;
  if (const auto board = boardClockMHz(); board && *board != frequency.mhz)
    return given + ": the project's build times the " + selectedBoard()->name + "'s clock at its own " +
           formatDecimal(*board) + " MHz instead, and each clock derived from it at its own frequency.";
  return given + ": the project's build is timed at " + figure + " MHz too.";
}

std::optional<double> ProjectSetupModel::boardClockMHz() const {
  const auto board = selectedBoard();
  if (!board) return std::nullopt;
  const auto clk = std::ranges::find(board->clocks, "clk", &BoardClock::name);
  return clk == board->clocks.end() ? std::nullopt : std::optional(clk->frequencyMHz);
}

std::optional<FolderBuild::Part> ProjectSetupModel::buildPart() const { return buildPart(run()); }

std::optional<FolderBuild::Part> ProjectSetupModel::buildPart(const FolderBuild::Run& run) const {
  const auto& parts = run.parts;
  if (!survey_ || parts.empty()) return std::nullopt;
  const auto design = designFolder(surveyReading({}));
  const FolderBuild::Part* nearest = nullptr;
  for (const auto& part : parts)
    if (governs(part.by, design) && (!nearest || depthOf(part.by) > depthOf(nearest->by))) nearest = &part;
  if (!nearest) return std::nullopt;
  std::vector<const FolderBuild::Part*> builds;
  for (const auto& part : parts)
    if (part.by == nearest->by) builds.push_back(&part);
  return *chooseBuild(builds);
}

std::vector<FolderBuild::Command> ProjectSetupModel::buildCommands() const {
  if (const auto part = buildPart(); part && !part->commands.empty()) return part->commands;
  // Make's own goal's, of the Makefiles whose folder holds the design: another design's are its own.
  auto commands = run().commands;
  const auto design = designFolder(surveyReading({}));
  std::erase_if(commands, [&](const FolderBuild::Command& command) {
    return !governs((fs::path(command.folder) / "Makefile").generic_string(), design);
  });
  return commands;
}

std::optional<FolderBuild::Part> ProjectSetupModel::sourcesBuild() const {
  auto part = buildPart();
  if (!part || !part->synthesized || part->sources.empty() || (part->top && *part->top != trimmedTop())) return std::nullopt;
  return part;
}

std::vector<std::string> ProjectSetupModel::buildSources() const {
  const auto part = sourcesBuild();
  if (!part) return {};
  std::vector<std::string> sources;
  for (const auto& source : part->sources)
    if (const auto copy = copies_.find(source); copy != copies_.end()) sources.push_back(copy->second);
    else if (!FolderBuild::isOutside(source)) sources.push_back(source);
  return sources;
}

// " for the iCEstick", " for TARGET=icesugar", " for icebreaker.asc"
// where the Makefile builds several, else nothing.
std::string ProjectSetupModel::synthesisChoice() const {
  if (const auto board = selectedBoard(); board && namesBoard(run(), *board)) return " for the " + board->name;
  if (const auto choice = runChoice()) return " for " + *choice;
  const auto part = sourcesBuild();
  const auto builds = std::ranges::count(run().parts, part->by, &FolderBuild::Part::by);
  return builds > 1 ? " for " + part->goal : std::string();
}

// Of a Makefile's builds: the one of the top typed by hand, else the one
// for the chosen board's part, else the default goal's, else (with no
// board chosen) the first that a board of the library is, else the first.
const FolderBuild::Part* ProjectSetupModel::chooseBuild(const std::vector<const FolderBuild::Part*>& builds) const {
  if (builds.size() == 1) return builds.front();
  if (topByHand_)
    for (const auto* build : builds)
      if (build->top == trimmedTop()) return build;
  const auto board = selectedBoard();
  if (board)
    for (const auto* build : builds)
      if (const auto built = buildTarget(*build);
          built && built->device == board->target.device && (!placedPackage(*build) || built->package == board->target.package))
        return build;
  for (const auto* build : builds)
    if (build->isDefault) return build;
  if (!board)
    for (const auto* build : builds)
      if (boardFor(*build).board) return build;
  return builds.front();
}

std::optional<DeviceTarget> ProjectSetupModel::buildTarget() const {
  const auto part = buildPart();
  return part ? buildTarget(*part) : std::nullopt;
}

// Of the devices a word names (arachne-pnr's "1k" names two), the first that has the package.
const DeviceEntry* ProjectSetupModel::namedDevice(const FolderBuild::Part& part) const {
  for (const auto& word : part.device) {
    const DeviceEntry* first = nullptr;
    for (const auto& device : database_.devices) {
      if (!namesDevice(device, word)) continue;
      if (!part.package || offered(device.packages, part.package)) return &device;
      if (!first) first = &device;
    }
    if (first) return first;
  }
  return nullptr;
}

std::optional<std::string> ProjectSetupModel::placedPackage(const FolderBuild::Part& part) const {
  if (part.package) return part.package;
  const auto* device = namedDevice(part);
  return device ? device->pnrDefaultPackage : std::nullopt;
}

// A build that names no package is placed on the placer's own default, not the database's first.
std::optional<DeviceTarget> ProjectSetupModel::buildTarget(const FolderBuild::Part& part) const {
  const auto* device = namedDevice(part);
  if (!device) return std::nullopt;
  return database_.resolveTarget({device->family, device->id, offered(device->packages, placedPackage(part)),
                                  offered(device->speedGrades, part.speed)});
}

std::optional<std::string> ProjectSetupModel::copyPath(const FolderBuild::Part& part) const {
  if (!part.pins) return std::nullopt;
  return copyPath(*survey_, part.by, *part.pins);
}

std::optional<std::string> ProjectSetupModel::copyPath(const FolderSurvey& survey, const std::string& by, const std::string& path) {
  const auto copy = (fs::path(by).parent_path() / fs::path(path).filename()).generic_string();
  if (std::ranges::find(survey.paths, copy) != survey.paths.end()) return std::nullopt;
  return copy;
}

std::string ProjectSetupModel::trimmedTop() const { return trimmedOfBlanks(top.get()); }

ConstraintFormat ProjectSetupModel::format() const {
  const auto* family = database_.familyWithID(target->family);
  return family ? family->constraintFormat : ConstraintFormat::pcf;
}

// The board to start on. Of the boards whose own constraints the folder
// holds, the one whose file puts a port of the top on the board's clock
// pin, then the one whose file names the top's ports best: a design whose
// clock comes in on no clock runs nowhere. Else, and among those alike, the
// board whose pins the folder's files name most, at least two of them, or
// whose file stem names one of those files.
std::pair<std::optional<std::string>, std::optional<std::string>> ProjectSetupModel::guessedBoard() const {
  if (auto built = boardOfBuild()) {
    if (built->first.empty()) return {std::nullopt, std::move(built->second)};
    return {std::move(built->first), std::move(built->second)};
  }
  const auto ports = topPortNames();
  // Where the folder's build places with a pin file, the board is guessed from that file alone.
  const auto part = buildPart();
  const auto placed = !part || !part->pins ? std::nullopt : FolderBuild::isOutside(*part->pins) ? copyPath(*part) : part->pins;
  const auto considered = [&](const std::string& path) { return !placed || path == *placed; };
  struct Fit {
    const BoardDefinition* board = nullptr;
    std::optional<std::string> file;  ///< the board's own file that names the top's ports best
    std::optional<std::string> clock;  ///< the port that file puts on the board's clock pin
    std::int64_t ports = std::numeric_limits<std::int64_t>::min();
    bool namesPorts = false;  ///< the file names any of the top's ports
    std::int64_t agreement = 0;
  };
  std::vector<Fit> fits;
  for (const auto& entry : boards_) {
    Fit fit{&entry.board};
    const auto format = database_.familyWithID(entry.board.target.family)->constraintFormat;
    bool named = false;
    for (const auto& [path, assignments] : assignments_) {
      if (ProjectLayout::lowerExtension(path) != fileExtension(format) || !considered(path)) continue;
      fit.agreement += agreement(entry.board, assignments);
      named = named || asciiLower(stemOf(path)) == TemplateRenderer::fileStem(entry.board.id);
    }
    fit.agreement += named ? 2 : 0;
    for (const auto& path : ownConstraints(entry.board)) {
      if (!considered(path)) continue;
      std::optional<std::string> clock;
      bool namesPorts = false;
      for (const auto& assignment : assignments_.at(path)) {
        const bool port = ports.contains(portBaseOf(assignment.name));
        namesPorts = namesPorts || port;
        for (const auto& boardClock : entry.board.clocks)
          if (port && assignment.pin && asciiUpper(*assignment.pin) == asciiUpper(boardClock.pin)) clock = assignment.name;
      }
      const auto score = portScore(path, ports);
      if (std::pair(clock.has_value(), score) > std::pair(fit.clock.has_value(), fit.ports))
        fit = {fit.board, path, clock, score, namesPorts, fit.agreement};
    }
    if (fit.agreement > 1) fits.push_back(fit);
  }
  const auto key = [](const Fit& fit) { return std::tuple(fit.clock.has_value(), fit.ports, fit.agreement); };
  const auto best = std::ranges::max_element(fits, [&](const Fit& a, const Fit& b) { return key(a) < key(b); });
  if (best == fits.end()) return {};
  std::vector<const Fit*> rivals;
  for (const auto& fit : fits)
    if (&fit != &*best && fit.file && fit.namesPorts) rivals.push_back(&fit);
  if (!best->file || rivals.empty()) return {best->board->id, std::nullopt};
  const auto& rival = *rivals.front();
  const std::string start = "The sheet starts on the " + best->board->name + ": ";
  std::string why;
  if (best->clock && !rival.clock)
    why = start + *best->file + " puts " + trimmedTop() + "'s " + *best->clock + " on its clock pin, which " +
          *rival.file + " doesn't do for the " + rival.board->name + ".";
  else if (best->ports > rival.ports)
    why = start + *best->file + " names more of " + trimmedTop() + "'s ports than " + *rival.file + " does for the " +
          rival.board->name + ".";
  else
    why = *best->file + " and " + *rival.file + " fit " + trimmedTop() + " on the " + best->board->name + " and the " +
          rival.board->name + " alike: the sheet starts on the " + best->board->name +
          ", whose own pin names the folder uses most. Choose the board to build for.";
  return {best->board->id, why};
}

// The folder's Makefile builds for one board's part and package: that
// board, of several such the one whose own pins it places with (its file,
// or one named after it); with its pin file and the Makefile's board
// variable naming no board, none.
ProjectSetupModel::BuildBoard ProjectSetupModel::boardFor(const FolderBuild::Part& build) const {
  const auto part = std::optional(build);
  const auto built = buildTarget(build);
  if (!built) return {};
  std::vector<const BoardDefinition*> same;
  for (const auto& entry : boards_)
    if (entry.board.target.device == built->device && (!placedPackage(*part) || entry.board.target.package == built->package))
      same.push_back(&entry.board);
  // A board variable whose branch names another board than any of these
  // builds for that one, and so does its value where it names the pin file
  // the build places with (boards/$(BOARD).pcf): pins that merely lie on one
  // of these don't make it theirs.
  const auto& chosenRun = run();
  const bool pinsOfValue = !chosenRun.branch && chosenRun.assigned && !chosenRun.board.empty() && part->pins &&
                           FolderBuild::namesWord(stemOf(*part->pins), chosenRun.board);
  const bool otherBoard = (chosenRun.branch || pinsOfValue) && std::ranges::none_of(same, [&](const BoardDefinition* board) {
    return namesBoard(chosenRun, *board);
  });
  const auto placesWith = [&](const BoardDefinition& board) {
    const auto stem = TemplateRenderer::fileStem(board.id);
    const auto own = ownConstraints(board);
    if (part->pins && (FolderBuild::namesWord(stemOf(*part->pins), stem) ||
                       (!otherBoard && std::ranges::find(own, *part->pins) != own.end())))
      return true;
    return namesBoard(run(), board);
  };
  const auto chosen = std::ranges::find_if(same, [&](const BoardDefinition* board) { return placesWith(*board); });
  return {chosen != same.end() ? *chosen : same.size() == 1 && !part->pins && !otherBoard ? same.front() : nullptr, otherBoard};
}

std::optional<std::pair<std::string, std::string>> ProjectSetupModel::boardOfBuild() const {
  const auto part = buildPart();
  const auto built = part ? buildTarget(*part) : std::nullopt;
  if (!built) return std::nullopt;
  const auto& chosenRun = run();
  const auto [board, otherBoard] = boardFor(*part);
  const auto branch = valueText(*part);
  auto what = " for the " + partWords(*built);
  if (part->pins) what += " and places with " + *part->pins;
  if (board)
    return std::pair{board->id, (branch ? *branch : buildFileOpening(part->by) + " builds") + what +
                                    (branch ? ", so" : ":") + " the sheet starts on the " + board->name + "."};
  if (!otherBoard) return std::nullopt;
  const auto builds = branch ? *branch
                             : buildFileOpening(part->by) + "'s " + chosenRun.variable + " is " + chosenRun.board + " (" +
                                   placeText(*chosenRun.assigned, part->by) + "): it builds";
  // The board variable's own part, on no board of the library.
  return std::pair{std::string(), builds + what + ". No board of the library is the " + chosenRun.board +
                                      ", so the sheet starts on the part alone."};
}

std::vector<std::string> ProjectSetupModel::ownConstraints(const BoardDefinition& board) const {
  const auto format = database_.familyWithID(board.target.family)->constraintFormat;
  std::vector<std::string> named, all;
  for (const auto& [path, assignments] : assignments_) {
    if (ProjectLayout::lowerExtension(path) != fileExtension(format)) continue;
    if (asciiLower(stemOf(path)) == TemplateRenderer::fileStem(board.id)) named.push_back(path);
    else if (isTheBoards(board, path)) all.push_back(path);
  }
  return named.empty() ? all : named;
}

// A file whose every pin is a pin of the board.
bool ProjectSetupModel::isTheBoards(const BoardDefinition& board, const std::string& constraintsPath) const {
  const auto found = assignments_.find(constraintsPath);
  if (found == assignments_.end() || found->second.empty()) return false;
  std::set<std::string> pins;
  for (const auto& named : board.namedPins()) pins.insert(asciiUpper(trimmedBlanks(named.pin)));
  return std::ranges::all_of(found->second, [&](const ConstraintReader::Assignment& assignment) {
    return !assignment.pin || pins.contains(asciiUpper(trimmedBlanks(*assignment.pin)));
  });
}

// A file outside the top's tree that instantiates a primitive of another
// family only (a Vivado BUFG, a Quartus altpll) is that vendor's.
void ProjectSetupModel::markVendorOnly(std::vector<FolderSurvey::File>& files) const {
  const auto& library = PrimitiveLibrary::shared();
  if (!library) return;
  const auto own = library->primitiveNames(target->family);
  const auto any = library->primitiveNames(std::nullopt);
  for (auto& file : files) {
    if (file.role != Role::unused) continue;
    const auto structure = survey_->design.files.find(survey_->folder / file.path);
    if (structure == survey_->design.files.end()) continue;
    for (const auto& module : structure->second.modules)
      for (const auto& instance : module.instances)
        if (!file.primitive && any.contains(instance.type) && !own.contains(instance.type) &&
            !survey_->modules.declares(instance.type))
          file.primitive = instance.type;
    if (file.primitive) file.role = Role::vendorOnly;
  }
}

// Another board's pins would all be wrong: only where the folder holds
// constraints of this board (a file named after it, else files whose every
// pin is one of its) are the others set aside.
void ProjectSetupModel::chooseConstraints(std::vector<File>& files, bool byTop) const {
  // A design's own folder comes first: another's pins would be another design's ports.
  if (byTop) {
    const auto design = designFolder(files);
    for (auto& file : files)
      if (file.role == Role::constraints)
        if (const auto other = otherDesignOver(files, design, file.path)) {
          file.role = Role::setAside;
          file.reason = "pins of another design (" + *other + ")";
        }
  }
  if (const auto board = selectedBoard()) {
    const auto constraints = [](const File& file) { return file.role == Role::constraints; };
    const auto named = [&](const File& file) {
      return constraints(file) && asciiLower(stemOf(file.path)) == TemplateRenderer::fileStem(board->id);
    };
    const bool anyNamed = std::ranges::any_of(files, named);
    const auto boards = [&](const File& file) {
      return anyNamed ? named(file) : constraints(file) && isTheBoards(*board, file.path);
    };
    if (std::ranges::any_of(files, boards))
      for (auto& file : files)
        if (constraints(file) && !boards(file)) file.role = Role::otherBoard;
  }
  // The folder's own pin file that the Makefile places with goes in, the others it speaks for aside.
  const auto part = boardsBuildPart();
  const auto own = part && part->pins ? std::ranges::find(files, *part->pins, &File::path) : files.end();
  if (own != files.end() && own->role == Role::constraints)
    for (auto& file : files)
      if (file.role == Role::constraints && file.path != *part->pins && governs(part->by, fs::path(file.path).parent_path())) {
        file.role = Role::setAside;
        file.reason = buildFileName(part->by) + " places with " + *part->pins;
      }
  if (byTop) chooseByPorts(files);
}

std::int64_t ProjectSetupModel::portScore(const std::string& constraintsPath, const std::set<std::string>& ports) const {
  std::set<std::string> names;
  for (const auto& assignment : assignments_.at(constraintsPath)) names.insert(portBaseOf(assignment.name));
  return std::ranges::count_if(names, [&](const auto& name) { return ports.contains(name); }) * 2 -
         std::int64_t(names.size());
}

// Of several files, those whose names are the top's ports, the most of
// them and the fewest others; of those alike, one named after the top,
// else the first: pins of two files would put a port on two pins.
void ProjectSetupModel::chooseByPorts(std::vector<File>& files) const {
  std::vector<File*> constraints;
  for (auto& file : files)
    if (file.role == Role::constraints && assignments_.contains(file.path)) constraints.push_back(&file);
  if (constraints.size() < 2) return;
  const auto ports = topPortNames();
  std::map<const File*, std::int64_t> scores;
  std::int64_t best = std::numeric_limits<std::int64_t>::min();
  for (const auto* file : constraints) best = std::max(best, scores[file] = portScore(file->path, ports));
  std::vector<File*> fitting;
  std::ranges::copy_if(constraints, std::back_inserter(fitting), [&](const File* file) { return scores[file] == best; });
  const auto own = std::ranges::find_if(fitting, [&](const File* file) { return stemOf(file->path) == trimmedTop(); });
  const File* kept = own != fitting.end() ? *own : fitting.front();
  for (auto* file : constraints) {
    if (file == kept) continue;
    file->role = Role::setAside;
    file->reason = scores[file] == best ? "names the ports of " + trimmedTop() + " as well; the pins of " +
                                                       kept->path + " go in"
                                                 : "pins for another top than " + trimmedTop();
  }
}

std::map<std::string, ProjectSetupModel::Loser> ProjectSetupModel::secondDefinitions(
    const std::vector<File>& files, const std::vector<std::string>& chosen, const std::vector<std::string>& others) const {
  const auto mentions = build_.mentions(chosen, others);
  const auto board = selectedBoard();
  std::map<std::string_view, Role> roles;
  for (const auto& file : files) roles.try_emplace(file.path, file.role);
  const auto roleOf = [&](const std::string& path) {
    const auto file = roles.find(path);
    return file == roles.end() ? std::nullopt : std::optional(file->second);
  };
  // The top reaches one declaration of a module: the file of another may read as unused.
  const auto isSource = [&](const std::string& path) {
    return roleOf(path) == Role::source || roleOf(path) == Role::unused;
  };
  const auto namedBy = [&](const std::string& path, bool forBoard) {
    return std::ranges::find_if(mentions, [&](const FolderBuild::Mention& mention) {
      return mention.path == path && (!forBoard || mention.forBoard);
    });
  };
  // A file the build makes, made already, leaves its stand-in to the simulations.
  const auto isMade = [&](const std::string& path) {
    return std::ranges::find(run().made, path, &FolderBuild::Made::path) != run().made.end();
  };
  const auto synthesized = buildSources();
  std::map<std::string, Loser> losers;
  for (const auto& [module, declarations] : survey_->modules.byModule) {
    if (declarations.size() < 2) continue;
    std::vector<std::string> paths;
    for (const auto& declaration : declarations)
      if (auto path = declaration.file.lexically_relative(survey_->folder).generic_string();
          isSource(path) && !losers.contains(path) && std::ranges::find(paths, path) == paths.end())
        paths.push_back(std::move(path));
    if (paths.size() < 2 || std::ranges::none_of(paths, [&](const auto& path) { return roleOf(path) == Role::source; }))
      continue;
    // The file the board's build reads, else the one the folder's build
    // reads, else one whose name marks no stand-in, else the first.
    std::string why;
    const auto forWhom = board && (namesBoard(run(), *board) || !runChoice()) ? "the " + board->name
                         : runChoice()                                     ? *runChoice()
                                                                           : std::string("this board");
    // The file the build's synthesis reads, as make evaluates it, first.
    auto kept = narrowedPaths(paths, [&](const std::string& path) { return std::ranges::find(synthesized, path) != synthesized.end(); });
    if (kept) why = ", which " + buildFileName(sourcesBuild()->by) + " reads" + synthesisChoice();
    if (!kept && (kept = namedByBuild(paths, mentions, true)))
      why = ", which " + buildFileName(namedBy(kept->front(), true)->by) + " reads for " + forWhom;
    if (!kept && (kept = namedByBuild(paths, mentions, false)))
      why = ", which " + buildFileName(namedBy(kept->front(), false)->by) + " reads";
    if (!kept && (kept = narrowedPaths(paths, [](const auto& path) { return !namesAStandIn(path); })))
      why = "; the name of this one marks a stand-in";
    if (!kept) {
      kept = std::vector{paths.front()};
      why = ", which comes first";
    }
    // One module, one file: the one the folder's simulation reads in place
    // of the build's is the simulations' own.
    for (const auto& path : paths)
      if (path != kept->front())
        losers[path] = std::ranges::find(run().simulated, path) != run().simulated.end() ||
                               (namesAStandIn(path) && isMade(kept->front()))
                           ? Loser{kept->front(), true}
                           : Loser{"declares " + module + " as " + kept->front() + " does" + why, false};
  }
  return losers;
}

void ProjectSetupModel::settleBoardFiles(std::vector<File>& files, const std::vector<std::string>& chosen,
                                         const std::vector<std::string>& others) const {
  const auto design = designFolder(files);
  for (auto& file : files) {
    if (file.role != Role::header || file.includedBy) continue;
    if (const auto other = otherDesignOver(files, design, file.path)) {
      file.role = Role::setAside;
      file.reason = "macros of another design (" + *other + ")";
      continue;
    }
    // "icebreaker-defines.sv": the macros a board's build reads first.
    if (std::ranges::any_of(chosen, [&](const auto& stem) { return FolderBuild::namesWord(stemOf(file.path), stem); })) {
      file.role = Role::source;
    } else if (const auto other = std::ranges::find_if(
                   others, [&](const auto& stem) { return FolderBuild::namesWord(stemOf(file.path), stem); });
               other != others.end()) {
      file.role = Role::setAside;
      file.reason = "macros for another board (" + *other + ")";
    }
  }
  const auto read = [&](const std::string& path) { return std::ranges::any_of(files, [&](const File& f) { return f.path == path; }); };
  for (const auto& mention : build_.mentions(chosen, others)) {
    const auto extension = ProjectLayout::lowerExtension(mention.path);
    const bool script = extension == "ys" || extension == "tcl";
    if (read(mention.path) || (!script && !constraintFormatFromExtension(extension) && extension != "v" &&
                               extension != "sv" && extension != "vh" && extension != "svh"))
      continue;
    files.push_back({.path = mention.path,
                     .role = Role::setAside,
                     .reason = script ? "a yosys script of " + buildFileName(mention.by) + ": Quarnel builds with its own steps"
                                      : "named by " + buildFileName(mention.by) + "; the project doesn't read it"});
  }
}

fs::path ProjectSetupModel::designFolder(const std::vector<File>& files) {
  return commonFolder(FolderSurvey::pathsOf(files, Role::source));
}

// A file outside the design's folder belongs to another design when the
// folder it lies in, below the one it shares with the design, holds that
// design's files, out of the top's reach; a file of the shared folder
// itself is every design's.
std::optional<std::string> ProjectSetupModel::otherDesignOver(const std::vector<File>& files,
                                                              const fs::path& design, const std::string& path) {
  if (isUnder(path, design)) return std::nullopt;
  const auto both = commonFolder({design.generic_string() + "/x", path});
  const auto folder = fs::path(path).parent_path();
  if (folder == both) return std::nullopt;
  const auto branch = both / *fs::path(path).lexically_relative(both).begin();
  const auto other = std::ranges::find_if(files, [&](const File& file) {
    return file.role == Role::unused && isUnder(file.path, branch);
  });
  if (other == files.end()) return std::nullopt;
  return "in " + folder.generic_string() + "/";
}

std::vector<FolderSurvey::File> ProjectSetupModel::readingFor(const std::set<std::string>& setAside) const {
  auto files = surveyReading(setAside);
  const auto part = boardsBuildPart();
  const auto copy = part ? copyPath(*part) : std::nullopt;
  if (!copy || !assignments_.contains(*copy) || ProjectLayout::lowerExtension(*copy) != fileExtension(format()))
    return files;
  // The Makefile's pins are the build's: the folder's own are for something else.
  for (auto& file : files)
    if (file.role == Role::constraints) {
      file.role = Role::setAside;
      file.reason = buildFileName(part->by) + " places with " + *part->pins;
    }
  files.push_back({.path = *copy, .role = Role::constraints});
  return files;
}

const std::vector<FolderSurvey::File>& ProjectSetupModel::surveyReading(const std::set<std::string>& setAside) const {
  return remembered(readings_, std::tuple(trimmedTop(), format(), setAside),
                    [&] { return survey_->reading(trimmedTop(), format(), setAside); });
}

std::vector<FolderSurvey::File> ProjectSetupModel::pinReading() const {
  auto files = readingFor({});
  chooseConstraints(files, false);
  return files;
}

// Of several files that declare the top, the one the chosen run's build
// files name, for its board first: the build reads that one.
std::optional<fs::path> ProjectSetupModel::topFile() const {
  const auto declarations = survey_->modules.declarations(trimmedTop());
  if (declarations.size() < 2) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& declaration : declarations)
    paths.push_back(declaration.file.lexically_relative(survey_->folder).generic_string());
  const auto synthesized = buildSources();
  for (const auto& path : paths)
    if (std::ranges::find(synthesized, path) != synthesized.end()) return survey_->folder / path;
  const auto [chosen, others] = boardNames(pinReading());
  const auto mentions = build_.mentions(chosen, others);
  for (const bool forBoard : {true, false})
    if (const auto named = namedByBuild(paths, mentions, forBoard)) return survey_->folder / named->front();
  return std::nullopt;
}

std::optional<std::vector<VerilogStructure::Port>> ProjectSetupModel::topPorts() const {
  if (!survey_) return std::nullopt;
  return survey_->modules.ports(trimmedTop(), topFile());
}

std::set<std::string> ProjectSetupModel::topPortNames() const {
  std::set<std::string> names;
  for (const auto& port : topPorts().value_or(std::vector<VerilogStructure::Port>{})) names.insert(port.name);
  return names;
}

std::pair<std::vector<std::string>, std::vector<std::string>> ProjectSetupModel::boardNames(const std::vector<File>& files) const {
  std::vector<std::string> chosen, others;
  if (const auto board = selectedBoard()) chosen.push_back(TemplateRenderer::fileStem(board->id));
  const auto add = [](std::vector<std::string>& list, const std::string& name) {
    if (std::ranges::find(list, name) == list.end()) list.push_back(name);
  };
  for (const auto& file : files)
    if (file.role == Role::constraints) add(chosen, stemOf(file.path));
  for (const auto& file : survey_->files)
    if (file.role == Role::constraints) add(others, stemOf(file.path));
  // The values a board variable's branches test are boards' names.
  for (const auto& run : build_.runs())
    if (run.branch) add(&run == &this->run() ? chosen : others, run.board);
  std::erase_if(others, [&](const auto& stem) { return std::ranges::find(chosen, stem) != chosen.end(); });
  return {std::move(chosen), std::move(others)};
}

const std::vector<FolderSurvey::File>& ProjectSetupModel::files() const {
  return remembered(files_, std::tuple(trimmedTop(), target.get(), boardID.get()), [&] { return settledFiles(); });
}

std::vector<FolderSurvey::File> ProjectSetupModel::settledFiles() const {
  auto files = readingFor({});
  chooseConstraints(files, true);
  const auto [chosen, others] = boardNames(files);
  if (const auto losers = secondDefinitions(files, chosen, others); !losers.empty()) {
    std::set<std::string> paths;
    for (const auto& [path, loser] : losers) paths.insert(path);
    files = readingFor(paths);
    chooseConstraints(files, true);
    for (auto& file : files)
      if (const auto loser = losers.find(file.path); loser != losers.end()) {
        file.role = loser->second.simulation ? Role::simulationSource : Role::setAside;
        file.reason = loser->second.reason;
      }
  }
  settleBoardFiles(files, chosen, others);
  markVendorOnly(files);
  replaceStandIns(files);
  settleIncluded(files);
  addMadeSources(files);
  return files;
}

std::vector<FolderBuild::Made> ProjectSetupModel::madeVerilog() const {
  std::vector<FolderBuild::Made> found;
  for (const auto& made : run().made) {
    const auto extension = ProjectLayout::lowerExtension(made.path);
    if ((extension == "v" || extension == "sv") && std::ranges::find(survey_->paths, made.path) == survey_->paths.end())
      found.push_back(made);
  }
  return found;
}

std::optional<FolderBuild::Made> ProjectSetupModel::madeFor(const std::string& module) const {
  for (auto& made : build_.madeFor(run(), module))
    if (std::ranges::find(survey_->paths, made.path) == survey_->paths.end()) return std::move(made);
  return std::nullopt;
}

std::optional<std::string> ProjectSetupModel::includerOf(const std::vector<File>& files, const std::string& path) const {
  const auto read = readPaths(files);
  for (const auto& named : survey_->namedFiles) {
    if (named.kind != FolderSurvey::NamedFile::Kind::include || !read.contains(named.by)) continue;
    const auto beside = (fs::path(named.by).parent_path() / named.name).lexically_normal().generic_string();
    if (beside == path || fs::path(named.name).lexically_normal().generic_string() == path) return named.by;
  }
  return std::nullopt;
}

void ProjectSetupModel::settleIncluded(std::vector<File>& files) const {
  struct Owner {
    std::string file, includer;
  };
  std::map<std::string, Owner> owners;
  const auto modulesOf = [&](const std::string& path) {
    std::vector<std::string> names;
    if (const auto found = survey_->design.files.find(survey_->folder / path); found != survey_->design.files.end())
      for (const auto& module : found->second.modules) names.push_back(module.name);
    return names;
  };
  const auto read = readPaths(files);
  for (const auto& file : files)
    if (file.role == Role::included && file.includedBy && read.contains(*file.includedBy))
      for (const auto& module : modulesOf(file.path)) owners.try_emplace(module, Owner{file.path, *file.includedBy});
  for (const auto& made : madeVerilog())
    if (const auto includer = includerOf(files, made.path)) owners.try_emplace(stemOf(made.path), Owner{made.path, *includer});
  for (auto& file : files) {
    if (file.role != Role::source && file.role != Role::unused && file.role != Role::simulationSource) continue;
    for (const auto& module : modulesOf(file.path))
      if (const auto owner = owners.find(module); owner != owners.end() && owner->second.file != file.path) {
        file.role = Role::setAside;
        file.reason = "declares " + module + " as " + owner->second.file + " does, which " + owner->second.includer + " includes";
        break;
      }
  }
}

void ProjectSetupModel::addMadeSources(std::vector<File>& files) const {
  for (const auto& missing : missingModules(files))
    if (const auto made = madeFor(missing.type); made && !includerOf(files, made->path) &&
                                                   std::ranges::find(files, made->path, &File::path) == files.end())
      files.push_back({.path = made->path, .role = Role::source});
}

// A module named after a file the folder's build makes, declared by a file
// the top reads: that file stands in for the one to be made. A made file
// that a source includes is read through it, and no source stands in.
std::vector<ProjectSetupModel::StandIn> ProjectSetupModel::standIns(const std::vector<File>& files) const {
  std::vector<StandIn> found;
  for (const auto& made : madeVerilog()) {
    if (includerOf(files, made.path)) continue;
    for (const auto& declaration : survey_->modules.declarations(stemOf(made.path))) {
      const auto path = declaration.file.lexically_relative(survey_->folder).generic_string();
      const auto file = std::ranges::find(files, path, &File::path);
      if (file != files.end() && (file->role == Role::source || (file->role == Role::simulationSource && file->reason == made.path)))
        found.push_back({path, made});
    }
  }
  return found;
}

// The build reads the file its Makefile makes, made or not yet; the
// simulations read the stand-in in its place.
void ProjectSetupModel::replaceStandIns(std::vector<File>& files) const {
  for (const auto& standIn : standIns(files)) {
    auto file = std::ranges::find(files, standIn.file, &File::path);
    file->role = Role::simulationSource;
    file->reason = standIn.made.path;
    // Where the stand-in was, as a made one would lie among the sources.
    if (std::ranges::find(files, standIn.made.path, &File::path) == files.end())
      files.insert(file, {.path = standIn.made.path, .role = Role::source});
  }
}

std::vector<std::string> ProjectSetupModel::fittingTops() const {
  if (!survey_) return candidates_;
  std::set<std::string> named;
  for (const auto& file : pinReading())
    if (const auto found = assignments_.find(file.path); file.role == Role::constraints && found != assignments_.end())
      for (const auto& assignment : found->second) named.insert(assignment.name.substr(0, assignment.name.find('[')));
  std::vector<std::pair<std::string, std::int64_t>> scored;
  std::int64_t best = 0;
  for (const auto& candidate : candidates_) {
    const auto ports = survey_->modules.ports(candidate).value_or(std::vector<VerilogStructure::Port>{});
    const auto score = std::ranges::count_if(ports, [&](const auto& port) { return named.contains(port.name); });
    scored.emplace_back(candidate, score);
    best = std::max<std::int64_t>(best, score);
  }
  if (best == 0) return candidates_;
  std::vector<std::string> fitting;
  for (const auto& [candidate, score] : scored)
    if (score == best) fitting.push_back(candidate);
  return fitting;
}

std::optional<std::string> ProjectSetupModel::topQuestion() const {
  const auto fitting = fittingTops();
  if (fitting.size() < 2) return std::nullopt;
  const std::string ask = ": choose the top module to build.";
  if (fitting.size() == candidates_.size()) return "Nothing instantiates " + alternativesText(fewOf(fitting)) + ask;
  // Every top is named, those the pins fit said apart: the others may be the one to build.
  const auto constraints = FolderSurvey::pathsOf(pinReading(), Role::constraints);
  return "Nothing instantiates " + alternativesText(fewOf(candidates_)) + "; " + conjunctionText(constraints) +
         (constraints.size() == 1 ? " names" : " name") + " the ports of " + conjunctionText(fewOf(fitting)) + " alike" + ask;
}

std::optional<std::string> ProjectSetupModel::topReason() const {
  if (auto branch = branchTopReason()) return branch;
  if (const auto built = buildTop(); built && *built == trimmedTop() && candidates_.size() > 1) {
    const auto part = *buildPart();
    const auto said = buildFileOpening(part.by) + " synthesizes " + *built + " (-top " + *built + ")";
    std::vector<std::string> others, tops;
    for (const auto& build : run().parts)
      if (build.by == part.by && build.top && *build.top != *built && build.rule) {
        others.push_back(*build.top + " for " + build.goal + " (" + placeText(*build.rule, part.by) + ")");
        tops.push_back(*build.top);
      }
    if (others.empty() || !part.rule) return said + ".";
    // Of several builds, the one set up is said, and how to take another.
    return said + " for " + part.goal + " (" + placeText(*part.rule, part.by) + "); it builds " + conjunctionText(others) +
           " too: choose " + alternativesText(tops) + " as the top to set " + (tops.size() == 1 ? "that build" : "its build") +
           " up.";
  }
  if (candidates_.size() < 2 || fittingTops() != std::vector{trimmedTop()}) return std::nullopt;
  const auto constraints = FolderSurvey::pathsOf(files(), Role::constraints);
  return "Nothing instantiates " + alternativesText(fewOf(candidates_)) + "; " + conjunctionText(constraints) +
         (constraints.size() == 1 ? " names" : " name") + " the ports of " + trimmedTop() + ".";
}

// Of several files that declare the top, the one the board variable's branch reads.
std::optional<std::string> ProjectSetupModel::branchTopReason() const {
  const auto choice = runChoice();
  if (!choice || !survey_) return std::nullopt;
  const auto declarations = survey_->modules.declarations(trimmedTop());
  if (declarations.size() < 2) return std::nullopt;
  const auto files = this->files();
  const auto [chosen, others] = boardNames(files);
  const auto mentions = build_.mentions(chosen, others);
  std::vector<std::string> paths;
  for (const auto& declaration : declarations) paths.push_back(declaration.file.lexically_relative(survey_->folder).generic_string());
  const auto synthesized = buildSources();
  for (const auto& path : paths) {
    const auto file = std::ranges::find(files, path, &File::path);
    const auto mention = std::ranges::find_if(mentions, [&](const FolderBuild::Mention& m) { return m.path == path && m.forBoard; });
    const auto by = std::ranges::find(synthesized, path) != synthesized.end() ? std::optional(sourcesBuild()->by)
                    : mention != mentions.end() ? std::optional(mention->by) : std::nullopt;
    if (file == files.end() || file->role != Role::source || !by) continue;
    std::vector<std::string> rest;
    std::ranges::copy_if(paths, std::back_inserter(rest), [&](const std::string& other) { return other != path; });
    return buildFileOpening(*by) + " reads " + path + " for " + *choice + " (" + placeText(*run().branch, *by) +
           "): " + conjunctionText(rest) + (rest.size() == 1 ? " declares " : " declare ") + trimmedTop() + " too.";
  }
  return std::nullopt;
}

std::optional<std::string> ProjectSetupModel::topProblem() const {
  if (!survey_ || trimmedTop().empty() || survey_->design.files.empty()) return std::nullopt;
  if (survey_->modules.declares(trimmedTop())) return std::nullopt;
  return "No design file declares the module " + trimmedTop() + ".";
}

std::optional<std::string> ProjectSetupModel::surveyError() const {
  return survey_ || isReading.get() ? std::nullopt : std::optional(survey_.error().message());
}

ProjectSetupModel::Reading ProjectSetupModel::reading() const {
  Reading reading;
  if (!survey_) return reading;
  const auto files = this->files();
  // The order reads the sources' texts: once for each set of them, not at each refresh.
  auto sources = FolderSurvey::pathsOf(files, Role::source);
  reading.sources = remembered(orders_, sources, [&] { return survey_->readingOrder(sources); });
  reading.constraints = FolderSurvey::pathsOf(files, Role::constraints);
  reading.testbenches = FolderSurvey::pathsOf(files, Role::testbench);
  reading.simulationSources = FolderSurvey::pathsOf(files, Role::simulationSource);
  const auto board = selectedBoard();
  for (const auto& file : files) {
    if (file.role == Role::unused) reading.leftOut.push_back({file.path, "not under the top module"});
    if (file.role == Role::included) reading.leftOut.push_back({file.path, "included by " + file.includedBy.value_or("")});
    if (file.role == Role::formal) reading.leftOut.push_back({file.path, "for formal verification only"});
    if (file.role == Role::vendorOnly)
      reading.leftOut.push_back({file.path, "another vendor's part: uses " + file.primitive.value_or("") + ", which this part lacks"});
    if (file.role == Role::otherBoard) reading.leftOut.push_back({file.path, "pins of another board than the " + board->name});
    if (file.role == Role::setAside) reading.leftOut.push_back({file.path, file.reason.value_or("")});
    if (file.role == Role::otherTop)
      reading.leftOut.push_back(
          {file.path, "tests " + file.testedTop.value_or("") + ", another top than " + trimmedTop()});
  }
  for (const auto& file : files)
    if (file.role == Role::simulationSource && file.reason) reading.standIns[file.path] = *file.reason;
  const std::set<std::string_view> present(survey_->paths.begin(), survey_->paths.end());
  for (const auto& source : reading.sources) {
    if (present.contains(source)) continue;
    const auto rule = std::ranges::find(run().made, source, &FolderBuild::Made::path);
    if (rule != run().made.end()) reading.made[source] = buildFileName(rule->by);
    else if (const auto made = madeFor(stemOf(source)); made && made->path == source) reading.made[source] = buildFileName(made->by);
  }
  if (board && reading.constraints.empty())
    reading.boardConstraints = ProjectCreator::boardConstraintsPath(*board, format());
  if (const auto part = boardsBuildPart(); part && part->pins)
    if (const auto copy = copyPath(*part); copy && std::ranges::find(reading.constraints, *copy) != reading.constraints.end())
      reading.copiedConstraints = Reading::Copied{*part->pins, *copy};
  for (const auto& [from, to] : copies_)
    if (std::ranges::find(reading.sources, to) != reading.sources.end()) reading.copiedSources.push_back({from, to});
  reading.notes = notes(files, reading.told);
  return reading;
}

const std::vector<DesignHierarchy::Issue::MissingModule>& ProjectSetupModel::missingModules(const std::vector<File>& files) const {
  // Only design files leave the hierarchy: the others don't tell the answers apart.
  std::set<std::string> aside;
  for (const auto& file : files)
    if ((file.role == Role::setAside || file.role == Role::vendorOnly) && survey_->design.files.contains(survey_->folder / file.path))
      aside.insert(file.path);
  return remembered(missing_, std::tuple(trimmedTop(), target->family, aside),
                    [&] { return missingIn(*survey_, trimmedTop(), target->family, aside); });
}

std::vector<DesignHierarchy::Issue::MissingModule> ProjectSetupModel::missingIn(const FolderSurvey& survey, const std::string& top,
                                                                                const std::string& family,
                                                                                const std::set<std::string>& aside) {
  const auto& library = PrimitiveLibrary::shared();
  const auto inputs = survey.hierarchyInputs(aside, library ? library->primitiveNames(family) : std::set<std::string>{});
  std::vector<DesignHierarchy::Issue::MissingModule> missing;
  if (!inputs.declarations.contains(top)) return missing;
  for (const auto& issue : DesignHierarchy::build(top, inputs).issues)
    if (const auto* module = std::get_if<DesignHierarchy::Issue::MissingModule>(&issue.value)) missing.push_back(*module);
  return missing;
}

std::vector<std::string> ProjectSetupModel::notes(const std::vector<File>& files, std::vector<std::string>& told) const {
  auto notes = refusalNotes();
  for (const auto& missing : missingModules(files)) {
    const auto made = madeFor(missing.type);
    // A made file a source includes has the include's own note.
    if (made && includerOf(files, made->path)) continue;
    auto note = "No file in the folder declares " + missing.type + ", which " + missing.instance + " in " +
                missing.file.lexically_relative(survey_->folder).generic_string() + " (line " +
                std::to_string(missing.line) + ") needs: ";
    if (made)
      note += buildFileName(made->by) + " makes it as " + made->path + " (line " + std::to_string(made->line) + ": " +
              made->command + "), which the project builds. Make it before building, or the build stops there.";
    else
      note += "add its file, or the build stops there: the project reads a file named " + missing.type + ".v or " +
              missing.type + ".sv anywhere in the folder.";
    notes.push_back(std::move(note));
  }
  std::ranges::move(missingFileNotes(files), std::back_inserter(notes));
  std::ranges::move(buildNotes(files, told), std::back_inserter(notes));
  if (const auto board = selectedBoard(); board && FolderSurvey::pathsOf(files, Role::constraints).empty())
    if (const auto ports = topPorts()) {
      const auto unmatched = BoardPortMatch::unmatchedPorts(*board, *ports);
      if (!unmatched.empty())
        notes.push_back("The " + board->name + " has no signal for " + conjunctionText(unmatched) +
                        ": give " + (unmatched.size() == 1 ? "it a pin" : "them pins") +
                        " in the pin planner before building.");
    }
  return notes;
}

std::vector<std::string> ProjectSetupModel::missingFileNotes(const std::vector<File>& files) const {
  using Kind = FolderSurvey::NamedFile::Kind;
  using Found = FolderSurvey::Found;
  const auto read = [paths = readPaths(files)](const std::string& path) { return paths.contains(path); };
  // The folder's own build makes what its build files name.
  const auto made = [&](const std::string& name) {
    const auto& run = this->run();
    const auto rule = std::ranges::find_if(run.made, [&](const FolderBuild::Made& made) {
      return made.path == name || made.path.ends_with("/" + name);
    });
    const auto by = rule != run.made.end() ? std::optional(rule->by) : build_.namedBy(name, run);
    return by ? ": " + buildFileName(*by) + " names it, so the folder's own build makes it. Make it first, or the build stops there."
              : ": add it, or the build stops there.";
  };
  const auto defined = buildDefines(files);
  const auto isDefined = [&](const std::string& macro) { return defined.contains(macro); };
  std::vector<std::string> notes;
  for (const auto& named : survey_->namedFiles) {
    if (!read(named.by) || !named.reached(isDefined)) continue;
    const auto found = survey_->find(named);
    if (found == Found::found) continue;
    const auto where = named.by + (named.kind == Kind::include ? " includes" : " reads as a memory") + " (line " +
                       std::to_string(named.line) + ")";
    if (named.kind == Kind::include)
      notes.push_back(named.name + ", which " + where + ", is in no folder the tools look in" + made(named.name));
    else if (found == Found::nowhere)
      notes.push_back(named.name + ", which " + where + ", isn't in the project folder, where the tools look for it" +
                      made(named.name));
    else
      notes.push_back(named.name + ", which " + where + ", lies beside it, where synthesis finds it but a simulation "
                      "doesn't: simulations look in the project folder and leave the memory empty. Name it as " +
                      (fs::path(named.by).parent_path() / named.name).generic_string() + " for both to find it.");
  }
  return notes;
}

std::set<std::string> ProjectSetupModel::buildDefines(const std::vector<File>& files) const {
  std::set<std::string> defined;
  for (const auto& define : build_.yosysDefines(buildCommands())) defined.insert(define.name);
  for (const auto& [path, macros] : survey_->definedMacros) {
    const auto file = std::ranges::find(files, path, &File::path);
    if (file != files.end() && (file->role == Role::source || file->role == Role::included || file->role == Role::header))
      defined.insert(macros.begin(), macros.end());
  }
  return defined;
}

std::vector<std::string> ProjectSetupModel::refusalNotes() const {
  std::vector<std::string> notes;
  for (const auto& refusal : build_.refusals())
    notes.push_back(buildFileOpening(refusal.by) + " can't be read at line " + std::to_string(refusal.line) + ": " +
                    refusal.reason + ", so Set Up takes nothing from it.");
  if (const auto& spent = build_.spent()) {
    const auto named = [](const std::vector<std::string>& names) { return conjunctionText(fewOf(names)); };
    auto note = "Set Up stopped reading the folder's build files at " + buildFileName(spent->by) + " (line " +
                std::to_string(spent->line) + "): together they take more than " +
                groupedDigits(std::int64_t(spent->steps)) + " steps to read. Nothing is taken from it";
    note += spent->unread.empty() ? "." : ", and the rest weren't read: " + named(spent->unread) + ".";
    if (!spent->boards.empty()) {
      std::vector<std::string> builds;
      for (const auto& board : spent->boards) builds.push_back(build_.runs().front().variable + "=" + board);
      note += " Nor were the builds for " + named(builds) + ".";
    }
    notes.push_back(std::move(note));
  }
  return notes;
}

std::vector<std::string> ProjectSetupModel::buildNotes(const std::vector<File>& files,
                                                       std::vector<std::string>& told) const {
  const auto read = [paths = readPaths(files)](const std::string& path) { return paths.contains(path); };
  std::vector<std::string> notes;
  for (const auto& standIn : standIns(files))
    notes.push_back(standIn.made.path + ", which " + buildFileName(standIn.made.by) + " makes (" + standIn.made.command +
                    "), isn't there yet: make it before building, or the build stops there. Simulations read " +
                    standIn.file + ", which declares " + stemOf(standIn.made.path) + " too, in its place.");
  // Quarnel's build folder is also where the folder's build may make a
  // source: one where Quarnel's own outputs lie would be lost to them.
  for (const auto& file : files)
    if (file.role == Role::source && file.path.starts_with(std::string(ProjectLayout::buildFolderName) + "/") &&
        !ProjectLayout::isApartFromOutputs(file.path, trimmedTop()))
      notes.push_back(file.path + ", which the folder's build makes, lies where Quarnel's build writes its own outputs, "
                      "so the project doesn't read it: make it in another folder to build it.");
  std::ranges::move(macroNotes(files, told), std::back_inserter(notes));
  std::ranges::move(outsideSourceNotes(told), std::back_inserter(notes));
  std::ranges::move(undecidedNotes(), std::back_inserter(notes));
  if (const auto part = boardsBuildPart(); part && part->pins && FolderBuild::isOutside(*part->pins)) {
    const auto outside = outside_.find(*part->pins);
    const auto copy = copyPath(*part);
    const std::string named = buildFileOpening(part->by) + " places the design with " + *part->pins + ", outside the folder";
    if (outside != outside_.end() && !outside->second)
      notes.push_back(named + ", which can't be read: " + outside->second.error());
    else if (!copy)
      notes.push_back(named + ": the project can't list it, and the folder already has a file named " +
                      fs::path(*part->pins).filename().string() + ". Copy its pins into the folder to place with them.");
    else if (assignments_.contains(*copy))
      told.push_back(notes.emplace_back(named + ", where the project can't list it: Set Up copies it to " + *copy +
                                        ", and later changes to " + *part->pins + " don't reach the build."));
  }
  return notes;
}

std::vector<FolderBuild::Define> ProjectSetupModel::yosysDefines() const {
  auto given = build_.yosysDefines(buildCommands());
  // The tools' own (FORMAL, VERILATOR) say which tool reads, never which board.
  std::erase_if(given, [](const FolderBuild::Define& define) { return FolderSurvey::isToolMacro(define.name); });
  return given;
}

bool ProjectSetupModel::fitsArguments(const FolderBuild::Define& define) {
  return !define.value || std::ranges::none_of(*define.value, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::vector<std::string> ProjectSetupModel::yosysDefineArguments() const {
  std::vector<std::string> arguments;
  for (const auto& define : yosysDefines())
    if (fitsArguments(define)) arguments.push_back(YosysDefines::Define{define.name, define.value}.argument());
  return arguments;
}

std::vector<std::string> ProjectSetupModel::macroNotes(const std::vector<File>& files,
                                                       std::vector<std::string>& told) const {
  const auto read = [paths = readPaths(files)](const std::string& path) { return paths.contains(path); };
  // The build's yosys defines, and every simulator's of the run.
  auto defines = build_.yosysDefines(buildCommands());
  std::ranges::copy(run().defines, std::back_inserter(defines));
  const auto toYosys = yosysDefines();
  const auto givenToYosys = [&](const std::string& name) {
    return std::ranges::find(toYosys, name, &FolderBuild::Define::name) != toYosys.end();
  };
  const auto argument = [](const FolderBuild::Define& define) { return YosysDefines::Define{define.name, define.value}.argument(); };
  const auto putIn = [&](const FolderBuild::Define& define) {
    return buildFileOpening(define.by) + " gives yosys " + argument(define) +
           ", and so does the project's build: Set Up puts it in the Yosys Arguments (Project Settings \u25b8 Build)";
  };
  // Each macro with its uses in the files the project reads, in the survey's order.
  std::vector<std::pair<std::string, std::vector<FolderSurvey::UndefinedMacro>>> macros;
  for (const auto& use : survey_->undefinedMacros) {
    if (!read(use.by)) continue;
    const auto known = std::ranges::find(macros, use.name, &decltype(macros)::value_type::first);
    if (known == macros.end()) macros.push_back({use.name, {use}});
    else known->second.push_back(use);
  }
  const bool simulates = !FolderSurvey::pathsOf(files, Role::testbench).empty();
  std::set<std::string> filledNames;
  std::vector<std::string> notes;
  for (const auto& [name, uses] : macros) {
    const auto given = [&](bool forSimulation) -> const FolderBuild::Define* {
      const auto found = std::ranges::find_if(defines, [&](const FolderBuild::Define& define) {
        // The build reads the files it gives yosys macros for; a simulator's line, those beneath its file.
        return define.name == name && define.forSimulation == forSimulation &&
               (!forSimulation ||
                std::ranges::any_of(uses, [&](const auto& use) { return governs(define.by, fs::path(use.by).parent_path()); }));
      });
      return found == defines.end() ? nullptr : &*found;
    };
    const auto* yosys = given(false);
    const auto* simulator = given(true);
    const bool filled = yosys && fitsArguments(*yosys) && givenToYosys(name);
    if (filled) filledNames.insert(name);
    const auto needed = std::ranges::find_if(uses, &FolderSurvey::UndefinedMacro::needed);
    if (needed != uses.end()) {
      const auto opening = "No file in the folder defines `" + name + ", which " + needed->by + " (line " +
                           std::to_string(needed->line) + ") uses";
      const auto* any = yosys ? yosys : simulator;
      if (filled) {
        notes.push_back(opening + ": " + buildFileName(yosys->by) + " gives yosys " + argument(*yosys) +
                        ", and Set Up puts it in the Yosys Arguments (Project Settings \u25b8 Build) for the build." +
                        (simulates ? " Simulations don't get it: define it in a file they read first to simulate." : ""));
        if (!simulates) told.push_back(notes.back());
      }
      else
        notes.push_back(opening + (any ? ": " + buildFileName(any->by) + " gives it to the tools with -D." : ".") +
                        " Define it in a file the build reads first, or the build stops there.");
      continue;
    }
    if (simulator) {
      const auto held = std::ranges::find_if(uses, &FolderSurvey::UndefinedMacro::holdsFinish);
      const auto& use = held != uses.end() ? *held : uses.front();
      notes.push_back(buildFileOpening(simulator->by) + " gives `" + name + " to its simulator with -D, which " +
                      "Quarnel's simulations don't: they leave out what `ifdef " + name + " holds in " + use.by + " (line " +
                      std::to_string(use.line) + ")" +
                      (use.holdsFinish ? ", and with it every $finish, so the simulation runs to its time limit" : "") +
                      ". Define it at the top of " + use.by + " to simulate as the folder does.");
    }
    if (!yosys) continue;
    const auto held = FolderSurvey::blocksText(uses, givenToYosys);
    if (filled)
      told.push_back(
          notes.emplace_back(putIn(*yosys) + (held.empty() ? "." : ", for what `ifdef " + name + " holds in " + held + ".")));
    else if (!held.empty())
      notes.push_back(buildFileOpening(yosys->by) + " gives yosys " + argument(*yosys) +
                      ", whose blank the Yosys Arguments can't hold: Quarnel's build leaves out what `ifdef " + name +
                      " holds in " + held + ". Define it in a file the build reads first to build that.");
  }
  // A define no file tests goes in too: it may still set a macro that a file's `ifndef would.
  for (const auto& define : toYosys)
    if (!filledNames.contains(define.name) && fitsArguments(define)) told.push_back(notes.emplace_back(putIn(define) + "."));
  return notes;
}

// Each source the build's synthesis reads outside the folder: copied in, or why it can't be.
std::vector<std::string> ProjectSetupModel::outsideSourceNotes(std::vector<std::string>& told) const {
  std::vector<std::string> notes;
  const auto part = sourcesBuild();
  if (!part) return notes;
  for (const auto& source : part->sources) {
    if (!FolderBuild::isOutside(source)) continue;
    const auto named = buildFileOpening(part->by) + "'s synthesis reads " + source + ", outside the folder";
    const auto outside = outside_.find(source);
    if (const auto copy = copies_.find(source); copy != copies_.end())
      told.push_back(notes.emplace_back(named + ", where the project can't list it: Set Up copies it to " + copy->second +
                                        ", and later changes to " + source + " don't reach the build."));
    else if (outside != outside_.end() && !outside->second)
      notes.push_back(named + ", which can't be read: " + outside->second.error());
    else
      notes.push_back(named + ": the project can't list it, and the folder already has a file named " +
                      fs::path(source).filename().string() + ". Copy " + source + " into the folder to build with it.");
  }
  return notes;
}

// What the build's synthesis reads that the reading can't know, with the
// line that keeps it from knowing: what the user checks by hand.
std::vector<std::string> ProjectSetupModel::undecidedNotes() const {
  std::vector<std::string> notes;
  const auto part = sourcesBuild() ? sourcesBuild() : buildPart();
  if (!part || part->unknownSources.empty() || !part->synthesis) return notes;
  const auto& undecided = run().undecided;
  std::vector<std::string> causes;
  for (const auto& word : part->unknownSources)
    for (const auto& entry : undecided)
      if (std::ranges::any_of(entry.variables, [&](const std::string& name) {
            return word.find("$(" + name + ")") != std::string::npos || word.find("${" + name + "}") != std::string::npos;
          }))
        if (const auto cause = entry.text + " (" + placeText(entry.place, part->by) + ")";
            std::ranges::find(causes, cause) == causes.end())
          causes.push_back(cause);
  const auto what = conjunctionText(fewOf(part->unknownSources));
  auto note = "Set Up can't tell which files " + buildFileName(part->by) + "'s synthesis (" +
              placeText(*part->synthesis, part->by) + ") reads in " + what;
  note += causes.empty() ? ", which only running make gives (Set Up never runs the folder's shell commands)"
                         : ": " + (causes.size() == 1 ? std::string("it depends on ") : std::string("they depend on ")) +
                               conjunctionText(causes) + ", which only running make decides";
  notes.push_back(note + ". Check that Built below holds every file make builds, and add those it lacks.");
  return notes;
}

BoardDefinition ProjectSetupModel::boardOnPorts(const BoardDefinition& board) const {
  const auto ports = topPorts();
  return BoardPortMatch::ontoPorts(board, ports.value_or(std::vector<VerilogStructure::Port>{}));
}

bool ProjectSetupModel::canSetUp() const {
  return !isReading.get() && survey_ && !trimmedTop().empty() && !target->device.empty() && !topProblem();
}

std::expected<Project, std::string> ProjectSetupModel::project() const {
  if (isReading.get()) return std::unexpected(std::string("The folder is still being read."));
  if (!survey_) return std::unexpected(survey_.error().message());
  const auto board = selectedBoard();
  Project project = survey_->project(files(), target.get(), trimmedTop(), format(), std::nullopt);
  // A module no file declares yet gets its file once the user adds it, wherever in the folder.
  for (const auto& missing : missingModules(files()))
    if (!madeFor(missing.type))
      for (const char* extension : {".v", ".sv"})
        if (const auto entry = "**/" + PathGlob::literal(missing.type + extension);
            std::ranges::find(project.sources, entry) == project.sources.end())
          project.sources.push_back(entry);
  if (board) {
    ProjectCreator::applyBoard(project, *board);
    if (const auto written = reading().boardConstraints) project.constraints = {*written};
  }
  // Where no board's clock runs at another figure, the build is timed as the folder's own: a
  // board's clock is timed at its own, and the clocks a PLL derives from it at theirs.
  if (const auto part = boardsBuildPart(); part && part->frequency && (!boardClockMHz() || *boardClockMHz() == part->frequency->mhz))
    project.flow.nextpnr.freqMHz = part->frequency->mhz;
  // The macros the folder's build gives yosys, where the user sees and can change them.
  project.flow.yosys.extraArgs = yosysDefineArguments();
  return project;
}

fs::path ProjectSetupModel::projectFileLocation() const {
  const auto components = FolderScanner::pathComponents(workspace_.rootURL);
  const std::string name = components.empty() ? std::string() : components.back();
  return workspace_.rootURL / (name + "." + std::string(ProjectFile::currentExtension));
}

std::vector<std::pair<std::string, std::string>> ProjectSetupModel::writtenFiles() const {
  const auto reading = this->reading();
  std::vector<std::pair<std::string, std::string>> written;
  const auto copy = [&](const Reading::Copied& copied) {
    if (const auto outside = outside_.find(copied.from); outside != outside_.end() && outside->second)
      written.emplace_back(copied.to, *outside->second);
  };
  std::ranges::for_each(reading.copiedSources, copy);
  if (const auto& copied = reading.copiedConstraints) {
    copy(*copied);
    return written;
  }
  const auto board = selectedBoard();
  if (!reading.boardConstraints || !board) return written;
  auto text = ConstraintReader::boardConstraintsFile(boardOnPorts(*board), format());
  // The file says what it can't give a pin, so that it reads as unfinished.
  if (const auto ports = topPorts())
    if (const auto unmatched = BoardPortMatch::unmatchedPorts(*board, *ports); !unmatched.empty())
      text += std::string(format() == ConstraintFormat::cst ? "\n// " : "\n# ") + "No signal of the " + board->name +
              " for: " + joinedText(unmatched, ", ") + ". Give " + (unmatched.size() == 1 ? "it a pin" : "them pins") +
              " before building.\n";
  written.emplace_back(*reading.boardConstraints, std::move(text));
  return written;
}

void ProjectSetupModel::setUp(std::function<void(bool)> done) {
  const auto fail = [&](std::string message) {
    error.set(std::move(message));
    done(false);
  };
  auto made = project();
  if (!made) return fail(made.error());
  const auto location = projectFileLocation();
  std::vector<fs::path> written;
  std::vector<fs::path> madeFolders;
  const FolderBoundary boundary(workspace_.rootURL);
  // A failed step takes back what the steps before it wrote.
  const auto undo = [&](std::string message) {
    for (const auto& file : written | std::views::reverse) (void)boundary.remove(file);
    for (const auto& folder : madeFolders | std::views::reverse) (void)boundary.remove(folder);
    fail(std::move(message));
  };
  for (const auto& [path, text] : writtenFiles()) {
    const auto file = safeJoin(workspace_.rootURL, path);
    if (!file) return undo((ProjectLayout::lowerExtension(path) == fileExtension(format()) ? "The pins can't be written to "
                                                                                           : "The copy can't be written to ") +
                           path + ".");
    if (auto folders = boundary.createFolders(file->parent_path(), &madeFolders); !folders) return undo(folders.error().message());
    // One an earlier attempt wrote stays; nothing replaces it.
    if (auto created = boundary.createFile(*file, text)) written.push_back(*file);
    else if (created.error().code != std::errc::file_exists) return undo(created.error().message());
  }
  // The project file is never replaced: a second Set Up can't overwrite the first.
  if (const auto saved = ProjectFile::save(*made, location); !saved) return undo(saved.error().message());
  // Set up here, the project file is the user's own; the folder may not be.
  ProjectTrust(workspace_.services().trustStore).trustNewProject(location, *made);
  workspace_.reloadTree([done = std::move(done)] { done(true); });
}

}  // namespace quarnel
