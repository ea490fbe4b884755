#include "workspace/ProjectSetupModel.hpp"

#include "boards/ConstraintReader.hpp"
#include "creation/ProjectCreator.hpp"
#include "creation/TemplateRenderer.hpp"
#include "project/ProjectFile.hpp"
#include "project/FolderScanner.hpp"
#include "support/Files.hpp"
#include "support/ListText.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <iterator>
#include <map>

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
  if (survey_) candidates_ = survey_->topCandidates();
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
}

void ProjectSetupModel::setTarget(DeviceTarget value) {
  if (const auto board = selectedBoard(); board && board->target != value) boardID.set(std::nullopt);
  target.set(std::move(value));
}

void ProjectSetupModel::setTop(std::string value) { top.set(std::move(value)); }

std::string ProjectSetupModel::trimmedTop() const { return trimmedOfBlanks(top.get()); }

ConstraintFormat ProjectSetupModel::format() const {
  const auto* family = database_.familyWithID(target->family);
  return family ? family->constraintFormat : ConstraintFormat::pcf;
}

// The board whose pins the folder's constraint files name most, at least
// two of them, or whose file stem names one of those files.
std::optional<std::string> ProjectSetupModel::guessedBoard() const {
  if (!survey_) return std::nullopt;
  std::map<ConstraintFormat, std::vector<ConstraintReader::Assignment>> assigned;
  std::map<ConstraintFormat, std::vector<std::string>> stems;
  for (const auto& file : survey_->files) {
    if (file.role != Role::constraints) continue;
    const auto extension = fs::path(file.path).extension().string();
    const auto format = constraintFormatFromExtension(asciiLower(extension.empty() ? extension : extension.substr(1)));
    if (!format) continue;
    const auto text = TextFile::readLimited(survey_->folder / file.path);
    if (!text) continue;
    auto read = ConstraintReader::parse(*text, *format).assignments;
    std::ranges::move(read, std::back_inserter(assigned[*format]));
    stems[*format].push_back(asciiLower(stemOf(file.path)));
  }
  std::optional<std::string> best;
  std::int64_t bestScore = 1;
  for (const auto& entry : boards_) {
    const auto format = database_.familyWithID(entry.board.target.family)->constraintFormat;
    const auto named = std::ranges::find(stems[format], TemplateRenderer::fileStem(entry.board.id)) != stems[format].end();
    const std::int64_t score = agreement(entry.board, assigned[format]) + (named ? 2 : 0);
    if (score > bestScore) {
      best = entry.board.id;
      bestScore = score;
    }
  }
  return best;
}

std::optional<std::string> ProjectSetupModel::topQuestion() const {
  if (candidates_.size() < 2) return std::nullopt;
  return "Nothing instantiates " + alternativesText(candidates_) + ": choose the top module to build.";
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
  const auto files = survey_->reading(trimmedTop(), format());
  reading.sources = FolderSurvey::pathsOf(files, Role::source);
  reading.constraints = FolderSurvey::pathsOf(files, Role::constraints);
  reading.testbenches = FolderSurvey::pathsOf(files, Role::testbench);
  reading.simulationSources = FolderSurvey::pathsOf(files, Role::simulationSource);
  reading.leftOut = FolderSurvey::pathsOf(files, Role::unused);
  if (const auto board = selectedBoard(); board && reading.constraints.empty())
    reading.boardConstraints = ProjectCreator::boardConstraintsPath(*board, format());
  return reading;
}

bool ProjectSetupModel::canSetUp() const {
  return survey_ && !trimmedTop().empty() && !target->device.empty() && !topProblem();
}

std::expected<Project, std::string> ProjectSetupModel::project() const {
  if (!survey_) return std::unexpected(survey_.error().message());
  const auto board = selectedBoard();
  Project project = survey_->project(target.get(), trimmedTop(), format(), std::nullopt);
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
    const auto text = ConstraintReader::boardConstraintsFile(*board, format());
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
  workspace_.reloadTree([done = std::move(done)] { done(true); });
}

}  // namespace quarnel
