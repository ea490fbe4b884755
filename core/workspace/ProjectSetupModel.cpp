#include "workspace/ProjectSetupModel.hpp"

#include "boards/ConstraintReader.hpp"
#include "creation/BoardPortMatch.hpp"
#include "creation/ProjectCreator.hpp"
#include "creation/TemplateRenderer.hpp"
#include "design/PrimitiveLibrary.hpp"
#include "project/ProjectFile.hpp"
#include "project/FolderScanner.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/ListText.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Role = FolderSurvey::Role;

std::string stemOf(const std::string& path) { return fs::path(path).stem().string(); }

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
    : workspace_(workspace), database_(database), survey_(FolderSurvey::make(workspace.rootURL)) {
  if (boards)
    for (const auto& entry : boards->entries)
      if (database_.familyWithID(entry.board.target.family)) boards_.push_back(entry);
  target.set(database_.resolveTarget(
      {database_.families.empty() ? std::string() : database_.families.front().id, "", std::nullopt, std::nullopt}));
  if (survey_) {
    candidates_ = survey_->topCandidates();
    for (const auto& file : survey_->files) {
      if (file.role != Role::constraints) continue;
      const auto format = constraintFormatFromExtension(ProjectLayout::lowerExtension(file.path));
      if (!format) continue;
      if (const auto text = TextFile::readLimited(survey_->folder / file.path))
        assignments_[file.path] = ConstraintReader::parse(*text, *format).assignments;
    }
  }
  top.set(candidates_.empty() ? std::string(ProjectCreator::topModule) : candidates_.front());
  setBoardID(guessedBoard());
}

std::optional<BoardDefinition> ProjectSetupModel::selectedBoard() const {
  if (!boardID.get()) return std::nullopt;
  const auto found = std::ranges::find(boards_, *boardID.get(), [](const auto& entry) { return entry.board.id; });
  return found == boards_.end() ? std::nullopt : std::optional(found->board);
}

void ProjectSetupModel::setBoardID(std::optional<std::string> id) {
  boardID.set(std::move(id));
  if (const auto board = selectedBoard()) target.set(board->target);
  // The board's constraints tell which top they were written for.
  if (const auto fitting = fittingTops(); !topByHand_ && !fitting.empty()) top.set(fitting.front());
}

void ProjectSetupModel::setTarget(DeviceTarget value) {
  if (const auto board = selectedBoard(); board && board->target != value) boardID.set(std::nullopt);
  target.set(std::move(value));
}

void ProjectSetupModel::setTop(std::string value) {
  if (value != top.get()) topByHand_ = true;
  top.set(std::move(value));
}

std::string ProjectSetupModel::trimmedTop() const { return trimmedOfBlanks(top.get()); }

ConstraintFormat ProjectSetupModel::format() const {
  const auto* family = database_.familyWithID(target->family);
  return family ? family->constraintFormat : ConstraintFormat::pcf;
}

// The board whose pins the folder's constraint files name most, at least
// two of them, or whose file stem names one of those files.
std::optional<std::string> ProjectSetupModel::guessedBoard() const {
  std::optional<std::string> best;
  std::int64_t bestScore = 1;
  for (const auto& entry : boards_) {
    const auto format = database_.familyWithID(entry.board.target.family)->constraintFormat;
    std::int64_t score = 0;
    bool named = false;
    for (const auto& [path, assignments] : assignments_) {
      if (ProjectLayout::lowerExtension(path) != fileExtension(format)) continue;
      score += agreement(entry.board, assignments);
      named = named || asciiLower(stemOf(path)) == TemplateRenderer::fileStem(entry.board.id);
    }
    if (score + (named ? 2 : 0) > bestScore) {
      best = entry.board.id;
      bestScore = score + (named ? 2 : 0);
    }
  }
  return best;
}

// A file named after the board, or one whose every pin is a pin of the board.
bool ProjectSetupModel::isTheBoards(const BoardDefinition& board, const std::string& constraintsPath) const {
  if (asciiLower(stemOf(constraintsPath)) == TemplateRenderer::fileStem(board.id)) return true;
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
            !survey_->design.ports(instance.type))
          file.primitive = instance.type;
    if (file.primitive) file.role = Role::vendorOnly;
  }
}

std::vector<FolderSurvey::File> ProjectSetupModel::files() const {
  auto files = survey_->reading(trimmedTop(), format());
  markVendorOnly(files);
  const auto board = selectedBoard();
  if (!board) return files;
  const auto boards = [&](const FolderSurvey::File& file) {
    return file.role == Role::constraints && isTheBoards(*board, file.path);
  };
  // Another board's pins would all be wrong: only where the folder holds
  // constraints of this board are the others set aside.
  if (std::ranges::none_of(files, boards)) return files;
  for (auto& file : files)
    if (file.role == Role::constraints && !boards(file)) file.role = Role::otherBoard;
  return files;
}

std::vector<std::string> ProjectSetupModel::fittingTops() const {
  if (!survey_) return candidates_;
  std::set<std::string> named;
  for (const auto& file : files())
    if (const auto found = assignments_.find(file.path); file.role == Role::constraints && found != assignments_.end())
      for (const auto& assignment : found->second) named.insert(assignment.name.substr(0, assignment.name.find('[')));
  std::vector<std::pair<std::string, std::int64_t>> scored;
  std::int64_t best = 0;
  for (const auto& candidate : candidates_) {
    const auto ports = survey_->design.ports(candidate).value_or(std::vector<VerilogStructure::Port>{});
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
  return "Nothing instantiates " + alternativesText(fitting) + ": choose the top module to build.";
}

std::optional<std::string> ProjectSetupModel::topReason() const {
  if (candidates_.size() < 2 || fittingTops() != std::vector{trimmedTop()}) return std::nullopt;
  const auto constraints = FolderSurvey::pathsOf(files(), Role::constraints);
  return "Nothing instantiates " + alternativesText(candidates_) + "; " + conjunctionText(constraints) +
         (constraints.size() == 1 ? " names" : " name") + " the ports of " + trimmedTop() + ".";
}

std::optional<std::string> ProjectSetupModel::topProblem() const {
  if (!survey_ || trimmedTop().empty() || survey_->design.files.empty()) return std::nullopt;
  if (survey_->design.declarationsByModule().contains(trimmedTop())) return std::nullopt;
  return "No design file declares the module " + trimmedTop() + ".";
}

std::optional<std::string> ProjectSetupModel::surveyError() const {
  return survey_ ? std::nullopt : std::optional(survey_.error().message());
}

ProjectSetupModel::Reading ProjectSetupModel::reading() const {
  Reading reading;
  if (!survey_) return reading;
  const auto files = this->files();
  reading.sources = survey_->readingOrder(FolderSurvey::pathsOf(files, Role::source));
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
  }
  if (board && reading.constraints.empty())
    reading.boardConstraints = ProjectCreator::boardConstraintsPath(*board, format());
  return reading;
}

BoardDefinition ProjectSetupModel::boardOnPorts(const BoardDefinition& board) const {
  const auto ports = survey_ ? survey_->design.ports(trimmedTop()) : std::nullopt;
  return BoardPortMatch::ontoPorts(board, ports.value_or(std::vector<VerilogStructure::Port>{}));
}

bool ProjectSetupModel::canSetUp() const {
  return survey_ && !trimmedTop().empty() && !target->device.empty() && !topProblem();
}

std::expected<Project, std::string> ProjectSetupModel::project() const {
  if (!survey_) return std::unexpected(survey_.error().message());
  const auto board = selectedBoard();
  Project project = survey_->project(files(), target.get(), trimmedTop(), format(), std::nullopt);
  if (board) {
    ProjectCreator::applyBoard(project, *board);
    if (const auto written = reading().boardConstraints) project.constraints = {*written};
  }
  return project;
}

fs::path ProjectSetupModel::projectFileLocation() const {
  const auto components = FolderScanner::pathComponents(workspace_.rootURL);
  const std::string name = components.empty() ? std::string() : components.back();
  return workspace_.rootURL / (name + "." + std::string(ProjectFile::currentExtension));
}

void ProjectSetupModel::setUp(std::function<void(bool)> done) {
  const auto fail = [&](std::string message) {
    error.set(std::move(message));
    done(false);
  };
  auto made = project();
  if (!made) return fail(made.error());
  const auto location = projectFileLocation();
  std::optional<fs::path> written, madeFolder;
  if (const auto path = reading().boardConstraints) {
    const auto board = selectedBoard();
    const auto file = safeJoin(workspace_.rootURL, *path);
    if (!file) return fail("The board's constraints can't be written to " + *path + ".");
    std::error_code error;
    if (!fs::exists(file->parent_path(), error)) madeFolder = file->parent_path();
    fs::create_directories(file->parent_path(), error);
    const auto text = ConstraintReader::boardConstraintsFile(boardOnPorts(*board), format());
    // One an earlier attempt wrote stays; nothing replaces it.
    if (auto created = createFileExclusively(*file, text)) written = *file;
    else if (created.error().code != std::errc::file_exists) return fail(created.error().message());
  }
  // The project file is never replaced: a second Set Up can't overwrite the first.
  if (const auto saved = ProjectFile::save(*made, location); !saved) {
    std::error_code ignored;
    if (written) fs::remove(*written, ignored);
    if (madeFolder) fs::remove(*madeFolder, ignored);
    return fail(saved.error().message());
  }
  // Set up here, the project file is the user's own; the folder may not be.
  ProjectTrust(workspace_.services().trustStore).trustNewProject(location, *made);
  workspace_.reloadTree([done = std::move(done)] { done(true); });
}

}  // namespace quarnel
