#pragma once
// The navigator's file actions and the files that come into the project:
// the top module and the sources, renaming and trashing items, new files
// and folders from the New File sheet, and files added from outside through
// the Add Files sheet, for the user and the agent alike.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "design/DesignHierarchy.hpp"
#include "project/NewSourceFile.hpp"
#include "project/SourceImport.hpp"
#include "support/Observed.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class WorkspaceContext;

class FilesModel {
 public:
  using Path = std::filesystem::path;

  FilesModel(WorkspaceContext& context, ProjectBoardModel& board);
  FilesModel(const FilesModel&) = delete;
  FilesModel& operator=(const FilesModel&) = delete;

  /// The New File sheet's preset while it is open.
  Observed<std::optional<NewFilePreset>> newFilePreset;
  /// The rename or trash question the navigator asks.
  Observed<std::optional<FileActionRequest>> fileActionRequest;
  /// The sentence of a navigator action that failed, until it is shown.
  Observed<std::optional<std::string>> fileActionFailure;
  /// Why the user's Add Files couldn't open its sheet.
  Observed<std::optional<std::string>> importFailure;

  // ---- Design and file actions of the navigator -----------------------------
  using ActionDone = std::function<void(std::optional<std::string>)>;  ///< gets the failure's sentence, if any
  /// Makes `name` the project's top module and saves the project; nothing
  /// without a project or when it already is the top.
  void setTopModule(const std::string& name, ActionDone done = {});
  /// Appends a project-relative path to the sources and saves the project;
  /// nothing without a project or when the sources list it already.
  void addSourcePath(const std::string& path, ActionDone done = {});
  /// Writes a skeleton of a module no file declares, with the ports its
  /// instance uses, as "<type>.v" in "src" (else beside the instantiating
  /// file), adds it to the sources and rescans. Failures go to `designError`.
  void createMissingModule(const DesignHierarchy::Node& node, std::function<void()> done = {});
  /// The modules a file declares, in file order: from the index, or read
  /// from a Verilog file the project doesn't list.
  std::vector<std::string> modulesDeclared(const Path& url) const;
  /// A project testbench file.
  bool isTestbench(const Path& url) const;
  /// The relative path of an item the navigator may rename or trash: inside
  /// the folder, not the folder itself, not the project file.
  std::expected<std::string, std::string> changeableRelativePath(const Path& url) const;
  /// The folder of an import's other half: "sim/<x>" for the folder
  /// "src/<x>" and back, when it exists as a folder.
  std::optional<Path> twinFolder(const Path& url) const;
  /// Renames an item in place (with its twin), moves the project's entries
  /// with it and rescans. Renaming to the same name does nothing.
  void renameItem(const Path& url, const std::string& newName, ActionDone done);
  /// Moves an item (and its twin, when asked) to the Trash, takes the
  /// project's entries for it out and rescans.
  void trashItem(const Path& url, bool includingTwin, ActionDone done);
  static std::string invalidNameText(std::string_view name);
  static constexpr std::string_view projectFileText = "The project file can't be moved or renamed here.";

  // ---- New files -----------------------------------------------------------
  /// Opens the New File sheet with a preset; nothing without a project.
  void newFile(NewFilePreset preset);
  using NewFileOutcome = std::expected<NewSourceFile::Result, NewSourceFile::Problem>;
  /// What Create would do now; none without a project. A testbench gets
  /// the ports its module has in the index.
  std::optional<NewFileOutcome> newFileOutcome(NewSourceFile::Request request) const;
  /// Creates the item (never over an existing one), saves the project
  /// when it changed, rescans and opens a new file; `done` gets the new
  /// item's location or the failure's sentence.
  void createNewFile(NewSourceFile::Request request, std::function<void(std::expected<Path, std::string>)> done);
  /// The folders the sheet offers: src and every folder of the tree but
  /// hidden ones and the top-level build folder, sorted.
  std::vector<std::string> newFileFolders() const;
  /// Every file and folder of the tree, relative to the project folder.
  std::set<std::string> allProjectPaths() const;
  /// Every file of the tree, relative to the project folder.
  std::set<std::string> existingFilePaths() const;
  /// Each module of the design with the project-relative file of its first
  /// declaration; modules declared outside the folder are left out.
  std::map<std::string, std::string> moduleFilePaths() const;
  static constexpr std::string_view noProjectText = "Open a project to add files to it.";

  // ---- Adding files --------------------------------------------------------
  /// The user's Add Files: lists the chosen files off the main thread and
  /// opens the sheet, or says in `importFailure` why not. Nothing without a
  /// project or while an agent's request waits; locations inside the
  /// project are left out.
  void addFiles(std::vector<Path> chosen);
  /// The agent's add_files: the same sheet with the agent's choices;
  /// `answer` gets the outcome once (declined when `stop` is requested or
  /// the window closes).
  struct ImportAsk {
    std::vector<std::string> include;  ///< paths as the sheet shows them
    std::vector<std::string> exclude;
    std::map<std::string, SourceImport::FolderResolution> resolutions;
    std::optional<std::string> requester;
  };
  void requestImport(std::vector<Path> chosen, ImportAsk ask, std::stop_token stop,
                     std::function<void(ImportOutcome)> answer);
  /// The plan of a request under the sheet's choices; none without a project.
  std::optional<SourceImport::Plan> importPlan(const ImportRequest& request, const SourceImport::Choices& choices) const;
  /// Carries a plan out off the main thread: the files it replaces go to
  /// the Trash first (a Trash that fails stops it before anything is
  /// copied), each copy is a new file, then the project is saved when the
  /// plan changed it and the folder rescanned. `done` gets the failure's
  /// sentence; files copied before a failure stay.
  void copyImport(SourceImport::Plan plan, ActionDone done);
  static constexpr std::string_view importBusyText = "Add Files to Project is already open in the window.";
  static constexpr std::string_view importNeedsProjectText =
      "Files can only be added to a project. Set the folder up as a project first.";

 private:
  WorkspaceContext& context_;
  ProjectBoardModel& board_;
  std::uint64_t collectGeneration_ = 0;
  /// Withdraws the agent's import when its call is cancelled.
  std::unique_ptr<std::stop_callback<std::function<void()>>> importQuestionCancel_;
};

}  // namespace quarnel
