#pragma once
// The project's KiCad schematics as a window knows them: the import sheet
// (the netlist exported off the main thread, the plan shown, then the
// cores, the module and the links written when the user confirms), and the
// imported schematics that stay linked to their modules, watched and
// re-imported when saved.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "schematic/KiCadCLI.hpp"
#include "schematic/KiCadNetlist.hpp"
#include "schematic/SchematicLink.hpp"
#include "support/Observed.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <chrono>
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
#include <utility>
#include <vector>

namespace quarnel {

class FolderWatcher;
class ProjectCoresModel;
class SettingsStore;
class WorkspaceContext;

class SchematicsModel {
 public:
  using Path = std::filesystem::path;
  using Duration = std::chrono::milliseconds;

  SchematicsModel(WorkspaceContext& context, ProjectCoresModel& cores);
  SchematicsModel(const SchematicsModel&) = delete;
  SchematicsModel& operator=(const SchematicsModel&) = delete;

  Observed<std::optional<SchematicImportState>, NotifyRule::always> schematicImport;
  Observed<std::optional<SchematicChange>> schematicChange;
  /// The window asks for a .kicad_sch file and begins its import.
  Observed<bool> isSchematicChooserPresented{false};

  // ---- Schematic import ----------------------------------------------------
  /// Opens the import sheet for a .kicad_sch file: its netlist is
  /// exported and the import planned off the main thread. Nothing without
  /// a project.
  void beginSchematicImport(const Path& schematic);
  void setSchematicImportUseAsTop(bool useAsTop);
  /// Adds the plan's cores, writes the module and saves the links; closes
  /// the sheet and opens the module, then, when asked, hands the agent the
  /// import's prompt. `done` gets whether it finished.
  void startSchematicImport(bool askAgent = false, std::function<void(bool)> done = {});
  void closeSchematicImport();
  static std::string kicadFailureText(const KiCadCLI::ExportProblem& problem);
  static std::string kicadExportFailureText(const KiCadCLI::ExportFailure& failure);
  /// The export through the kicad-cli chosen in Settings, or the one the
  /// user's shell, or the system's program folders, hold.
  static std::expected<void, std::string> exportWithKiCad(const Path& schematic, const Path& netlist,
                                                          std::stop_token stop,
                                                          const std::optional<Path>& chosen = std::nullopt);
  /// exportWithKiCad with the Settings location of `settings`.
  using SchematicExporter = std::function<std::expected<void, std::string>(const Path&, const Path&, std::stop_token)>;
  static SchematicExporter kicadExporter(const SettingsStore* settings);
  /// A schematic's netlist as KiCad wrote it, and what it reads as.
  struct ExportedNetlist {
    KiCadNetlist netlist;
    std::string text;
  };
  /// Exports into a temporary folder that goes with the call, so that a
  /// failed export leaves nothing; the failure as its sentence.
  static std::expected<ExportedNetlist, std::string> exportNetlist(const SchematicExporter& exporter,
                                                                   const Path& schematic, std::stop_token stop);
  /// build/schematic/<module>.xml: where an imported schematic's netlist is
  /// kept, named from the schematic as the import names its module.
  Path storedNetlistPath(const Path& schematic) const;
  /// The kicad-cli chosen in Settings, if any.
  static std::optional<Path> kicadCLIChoice(const SettingsStore* settings);
  static constexpr std::string_view kicadDownload = "https://www.kicad.org/download/";

  // ---- Linked schematics ---------------------------------------------------
  // Each imported schematic stays linked to its module: a saved schematic
  // is exported again and, when the Verilog differs, the module rewritten
  // and the change shown in the bar. Without kicad-cli nothing is said and
  // the last generated file stays.
  /// The project's links with the schematic each names, in the list's order.
  std::vector<std::pair<SchematicLink, Path>> linkedSchematics() const;
  /// One folder watcher for each folder that holds a linked schematic.
  void watchSchematics();
  void stopWatchingSchematics();
  /// Checks the linked schematics after `delay`; a request within the
  /// delay replaces the pending one, so a burst of saves gives one check.
  void startSchematicChecks(Duration delay);
  /// Re-imports every linked schematic whose folder changed since it was
  /// seen last; one check at a time, a request during it gives one more pass.
  void checkSchematics(std::function<void()> done = {});
  /// The latest change time of the .kicad_sch files in the schematic's
  /// folder (any sheet of a design); none when the schematic is missing.
  static std::optional<std::filesystem::file_time_type> schematicStamp(const Path& schematic);
  void reimportSchematic(const SchematicLink& link, const Path& schematic, const Path& kicadCLI,
                         std::function<void()> done = {});
  /// Puts the new netlist in the stored one's place, for the next import
  /// to compare with. When it can't, the older one is taken away, or
  /// compared with no more, and the sentence says so.
  std::optional<std::string> storeImportedNetlist(const Path& stored, const std::string& text);
  /// The first kicad-cli of version 7 or newer: the Settings location,
  /// the login shell's PATH, then the system's program folders.
  static std::optional<Path> findKiCadCLIQuietly(const std::optional<Path>& chosen, std::stop_token stop);
  static constexpr Duration schematicWatchLatency{300};
  static constexpr Duration schematicCheckDelay{800};
  bool isCheckingSchematics() const { return isCheckingSchematics_; }
  std::size_t schematicWatcherCount() const { return schematicWatchers_.size(); }
  /// Shows the agent panel and hands it the changed schematic's prompt.
  void explainSchematicChangeWithAgent(const SchematicChange& change);

 private:
  void checkSchematicsPass(std::function<void()> done);
  /// Shows that an import's netlist wasn't kept, in the console and its problems.
  void tellNetlistNotKept(const std::string& sentence);
  void raiseSchematicChange(SchematicChange change);

  WorkspaceContext& context_;
  ProjectCoresModel& cores_;
  std::map<std::string, std::shared_ptr<FolderWatcher>> schematicWatchers_;
  std::map<std::string, std::filesystem::file_time_type> schematicStamps_;
  std::uint64_t schematicCheckGeneration_ = 0;
  bool isCheckingSchematics_ = false;
  bool schematicRecheck_ = false;
  /// Stored netlists left from an earlier import, as the last one's couldn't be stored.
  std::set<Path> staleNetlists_;
};

}  // namespace quarnel
