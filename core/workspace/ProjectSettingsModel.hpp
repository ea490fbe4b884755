#pragma once
// The editable form of a project's settings while the Project Settings
// sheet is open: every number a text as typed, checked tab by tab, and
// turned back into a project only for Save. It writes nothing and reads
// nothing from disk.

#include "design/ConfigurationPin.hpp"
#include "devices/BuildFlow.hpp"
#include "devices/DeviceDatabase.hpp"
#include "devices/DeviceTarget.hpp"
#include "project/FlowSettings.hpp"
#include "project/ProgrammerDraft.hpp"
#include "project/Project.hpp"
#include "project/ProjectFile.hpp"
#include "support/Observed.hpp"
#include "tools/WriteWall.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class WorkspaceModel;

class ProjectSettingsModel {
 public:
  /// `database` may be null (it failed to load); it must outlive the model.
  ProjectSettingsModel(Project project, const DeviceDatabase* database);

  const Project original;
  const DeviceDatabase* const database;

  Observed<DeviceTarget> target;
  Observed<std::string> top;
  Observed<std::string> sources;      ///< one pattern a line
  Observed<std::string> constraints;  ///< one pattern a line
  Observed<std::string> testbenches;  ///< one pattern a line
  Observed<std::string> simulationSources;  ///< the simulation's models, one pattern a line
  Observed<bool> testbenchesWriteFolders;   ///< SimulationSettings::testbenchesWriteFolders
  Observed<std::string> yosysArguments;    ///< separated by white space
  Observed<std::string> nextpnrArguments;  ///< separated by white space
  Observed<std::string> frequency;  ///< MHz; empty for none
  Observed<std::string> seed;       ///< empty for none
  Observed<bool> timingAllowFail;
  Observed<std::set<ConfigurationPin>> configPins;
  Observed<ProgrammerDraft> programmer;
  Observed<std::optional<std::string>> toolchain;
  Observed<std::optional<BuildFlow>> buildWith;
  Observed<LintSettings> lint;

  /// The tabs in the order the sheet shows and checks them.
  static constexpr std::array tabs{ProjectSettingsTab::general, ProjectSettingsTab::build, ProjectSettingsTab::programmer,
                                   ProjectSettingsTab::blocks, ProjectSettingsTab::libraries};
  /// The text the sheet remembers a tab by ("general", "build", …).
  static std::string_view tabName(ProjectSettingsTab tab);
  /// The tab of exactly that text (letter case counts); none for any other.
  static std::optional<ProjectSettingsTab> tabNamed(std::string_view name);
  /// The tab the sheet opens on: the one asked for, else the one
  /// remembered, else General.
  static ProjectSettingsTab openingTab(std::optional<ProjectSettingsTab> requested,
                                       const std::optional<std::string>& remembered);

  /// The tab's messages for the user, in a fixed order; empty when fine.
  std::vector<std::string> validate(ProjectSettingsTab tab) const;
  /// Every tab's messages, tab by tab.
  std::vector<std::string> problems() const;
  /// The project the fields describe, on `original`; texts that don't
  /// read become none (and `validate` names them).
  Project makeProject() const;
  /// Save is offered: something changed and no tab has a problem.
  bool canSave() const;
  /// What Save writes: the settings the user changed in the sheet laid
  /// over `current`, the project as the workspace holds it now, so that a
  /// clock, core or other change made meanwhile (by an agent, say) stays.
  Project projectForSave(const Project& current) const;
  /// Writes projectForSave of the workspace's project through its save;
  /// `done` gets the failure's sentence, if any.
  void save(WorkspaceModel& workspace, std::function<void(std::optional<std::string>)> done) const;
  /// The sentence of a failed save: another program's change has its own.
  static std::string saveFailureText(const ProjectFile::Failure& failure);

  static std::vector<std::string> patternList(std::string_view text);
  static std::vector<std::string> argumentList(std::string_view text);
  /// MHz from a text with "." or "," as decimal separator; none for what
  /// isn't entirely a finite number.
  static std::optional<double> frequencyValue(std::string_view text);
  /// The shortest text that reads back as `megahertz`: 27, 25.175, 1000.
  static std::string frequencyText(double megahertz);
  static std::optional<std::int64_t> seedValue(std::string_view text);

  /// What letting testbenches write in the project's folders allows, as
  /// the sheet says it beneath the switch.
  static inline const std::string testbenchesWriteFoldersText =
      "A testbench writes only in build/ and in the data files it names, none that the project holds or reads. "
      "With this on, it writes " + WriteWall::widenedRule +
      ", through a layer of its own: what it may not keep never reaches the project, and nothing you change "
      "meanwhile is lost. In a project from elsewhere Quarnel first asks you to trust its testbench files, and asks "
      "again when one is added or changed.";
  static constexpr std::string_view frequencyMessage = "The clock frequency must be a positive number in MHz.";
  static constexpr std::string_view seedMessage = "The seed must be a whole number.";
  static constexpr std::string_view changedOnDiskText =
      "The project file was changed by another program. Close the settings and open them again to see the changes.";

  // ---- The toolchain pin ------------------------------------------------
  struct ToolchainChoice {
    std::string title;
    std::optional<std::string> value;  ///< none: follow the recommended release
    friend bool operator==(const ToolchainChoice&, const ToolchainChoice&) = default;
  };
  static std::vector<ToolchainChoice> toolchainChoices(const std::optional<std::string>& pinned,
                                                       const std::vector<std::string>& installed,
                                                       const std::optional<std::string>& recommended);
  static std::string toolchainFooter(const std::optional<std::string>& pinned, const std::vector<std::string>& installed);

  // ---- What Program runs now ------------------------------------------------
  /// The footer of the route section: how the SRAM (and flash) load goes
  /// when the system loads the chip itself; none when the tool does.
  static std::optional<std::string> nativeRouteFooter(const WorkspaceModel& workspace);

  // ---- Flash data ---------------------------------------------------------
  /// Where a new flash data file goes: past the last bitstream (1 MiB
  /// without one) and past every listed file, on a 64 KB block.
  static std::int64_t nextFreeFlashOffset(const ProgrammerDraft& draft, const WorkspaceModel& workspace);
  /// "70,000 bytes → 0x030000–0x04FFFF"; none without an image or size.
  static std::optional<std::string> flashRangeText(const ProgrammerDraft::FlashDataRow& row,
                                                   const WorkspaceModel& workspace);
  /// The problems of the rows that have an image, as the section shows them.
  static std::vector<std::string> flashDataIssues(const ProgrammerDraft& draft, const WorkspaceModel& workspace);
  /// "The last build's bitstream takes 0x000000–0x02FFFF."; none without one.
  static std::optional<std::string> bitstreamFlashLine(const WorkspaceModel& workspace);
  /// A file chosen for a row as a project-relative path; none (and the
  /// section says "Choose a file inside the project folder.") outside it.
  static std::optional<std::string> flashFileInProject(const std::filesystem::path& chosen,
                                                       const std::filesystem::path& projectFolder);
  static constexpr std::string_view outsideProjectFileText = "Choose a file inside the project folder.";

 private:
  bool openXC7Builds(const DeviceTarget& target) const;
};

}  // namespace quarnel
