#pragma once
// The project's library cores as a window knows them: the installed
// library, adding a core (the licence question is the window's), updating
// and removing one without losing what the user edited, and the licence
// list.
//
// Everything runs on the main executor; work that waits holds the window
// weakly (WorkspaceContext).

#include "library/CoreAdding.hpp"
#include "library/CoreLibrary.hpp"
#include "library/LibraryCore.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class WorkspaceContext;

class ProjectCoresModel {
 public:
  ProjectCoresModel(WorkspaceContext& context, ProjectBoardModel& projectBoard);
  ProjectCoresModel(const ProjectCoresModel&) = delete;
  ProjectCoresModel& operator=(const ProjectCoresModel&) = delete;

  /// Copies the library core (or its variant for the project's family)
  /// with the cores it needs into the project, after the licence question
  /// when a licence has conditions. `id` and `version` may come from an
  /// agent: they are checked before anything is looked up. Without a
  /// requester (the window) the core's first rtl/ file is opened.
  void addCore(std::string id, std::optional<std::string> version, std::optional<std::string> requester,
               std::function<void(CoreAddOutcome)> done);
  std::shared_ptr<const CoreLibrary> coreLibrary() const;
  /// Every core parameter the top module also declares, bound to its name.
  std::map<std::string, std::string> coreParameterBindings(const LibraryCore& core) const;
  /// The clock a core's instance connects its clock ports to.
  std::string coreClock() const;
  /// Its frequency: the board's or a clock block's, else Build ▸ Clock.
  std::optional<double> coreClockMHz() const;
  /// Every indexed module to the project files declaring it.
  std::map<std::string, std::vector<std::string>> projectModuleFiles() const;
  /// The project's cores that have a newer version in the library.
  std::map<std::string, LibraryCore> availableCoreUpdates() const;
  /// The files under the core's two folders (hidden ones skipped) as
  /// `CoreAdding::reader` reads them.
  std::map<std::string, CoreAdding::Existing> currentCoreFiles(const std::string& id) const;
  std::optional<CoreAdding::UpdatePlan> coreUpdatePlan(const std::string& id) const;
  std::optional<CoreAdding::RemovePlan> coreRemovalPlan(const std::string& id) const;
  /// Carries the update out: files the user edited (or may have) go to
  /// the Trash before they are replaced or removed, each write is atomic,
  /// and on any failure the earlier changes are put back from the plan so
  /// that the project stays at the old version. `done` gets the sentence.
  void applyCoreUpdate(const CoreAdding::UpdatePlan& plan, std::function<void(std::expected<void, std::string>)> done);
  /// Deletes the core's unedited files, moves edited ones to the Trash,
  /// drops emptied core folders and saves the project without the core.
  void applyCoreRemoval(const CoreAdding::RemovePlan& plan, const std::string& id,
                        std::function<void(std::expected<void, std::string>)> done);
  /// The LICENCES.md text for the project's cores; none without a project.
  std::optional<std::string> libraryLicenceList() const;

 private:
  WorkspaceContext& context_;
  ProjectBoardModel& projectBoard_;
};

}  // namespace quarnel
