#pragma once
// What every generated block of a project window shares: the sheet each
// kind presents with its request, the block that made a file and the sheet
// reopened from it, the names the design and the project's blocks take,
// the settings and the block-RAM estimate of a check, and the reloads
// after a generator changed the project.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "devices/DeviceEntry.hpp"
#include "devices/DeviceTarget.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "project/Project.hpp"
#include "support/Observed.hpp"
#include "workspace/GeneratedBlockKind.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class WorkspaceContext;

class GeneratedBlocksModel {
 public:
  GeneratedBlocksModel(WorkspaceContext& context, ProjectBoardModel& projectBoard);
  GeneratedBlocksModel(const GeneratedBlocksModel&) = delete;
  GeneratedBlocksModel& operator=(const GeneratedBlocksModel&) = delete;

  // ---- The sheets ----------------------------------------------------------
  /// The request each kind's sheet is presented with; none while it is closed.
  Observed<std::optional<ClockRequest>> clockEditor;
  Observed<std::optional<MemoryRequest>> memoryEditor;
  Observed<std::optional<FifoRequest>> fifoEditor;
  Observed<std::optional<FilterRequest>> filterEditor;
  Observed<std::optional<ImageROMRequest>> imageEditor;
  Observed<std::optional<FontROMRequest>> fontEditor;

  // ---- Block kinds ---------------------------------------------------------
  /// The block that made the file, by its exact project-relative path.
  std::optional<GeneratedBlockReference> generatedBlockKind(const std::filesystem::path& file) const;
  static std::string editGeneratedBlockTitle(GeneratedBlockKind kind);
  static std::string generatedFileNotice(std::string_view name, GeneratedBlockKind kind);
  /// Presents the block's sheet with its saved request.
  void editGeneratedBlock(const GeneratedBlockReference& block);
  /// Present a kind's sheet with the project's block of that name (closed
  /// without one).
  void editGeneratedClock(std::string_view name);
  void editGeneratedFifo(std::string_view name);
  void editGeneratedFilter(std::string_view name);
  void editGeneratedMemory(std::string_view name);
  void editGeneratedFontROM(std::string_view name);
  void editImageROMNamed(std::string_view name);

  // ---- Names ---------------------------------------------------------------
  /// The module names the design index declares.
  std::set<std::string> designModuleNames() const;
  /// The design's module names with the names of one request list.
  template <class Request>
  std::set<std::string> takenNames(std::optional<std::vector<Request>> Project::*list) const;
  /// The clock an instance text connects: the first that can drive logic
  /// (`DesignClocks::instanceClock`), never a pad a PLL takes.
  std::string instanceClockName() const;
  /// The sentence that says which clock the instance texts connect and why:
  /// "It clocks from pll_48m_clk, the clock most of top's logic runs on."
  std::string instanceClockNote() const;

  /// What a sheet says once it wrote a block's file (project-relative),
  /// by whether the design already has an instance of the module:
  /// "Wrote src/fifos/rx.v. Instantiate it in your design." or
  /// "Wrote src/fifos/rx.v. u_rx in src/top.v builds with it from the next build."
  std::string writtenSentence(std::string_view file, std::string_view module) const;

  // ---- Checks and writes ---------------------------------------------------
  /// Done with none on success, else the failure's sentence.
  using BlockDone = std::function<void(std::optional<std::string>)>;

  /// What a check's estimate needs, read once on the main thread.
  struct EstimateSettings {
    DeviceTarget target;
    std::optional<std::filesystem::path> yosys;
    std::vector<std::string> synthesis;
    std::optional<DeviceResources> resources;
  };
  EstimateSettings runYosysEstimate() const;

  // Memories, font ROMs and image ROMs share one estimate: the blocks
  // counted from their shapes on an Intel part, where yosys can't map an
  // initialised memory, else measured by yosys.
  using Shape = std::pair<std::int64_t, std::int64_t>;  ///< width × depth
  static MemoryGenerator::EstimateResult blockRAMEstimate(const EstimateSettings& settings,
                                                          const std::vector<Shape>& shapes,
                                                          std::map<std::string, std::string> files, std::string top,
                                                          bool countOnIntel, std::stop_token stop);
  /// A number shared by no other check of this run: what tells checks apart.
  static std::uint64_t nextCheckID();

  /// After a generator changed the project: the project, the tree and the
  /// index reloaded in this order, then `done`.
  void reloadAfterBlockChange(std::function<void()> done);

 private:
  /// The open project, if any.
  const Project* openProject() const;
  template <class Request>
  std::optional<Request> requestNamed(std::optional<std::vector<Request>> Project::*list, std::string_view name) const;
  template <class Request>
  void setEditor(Observed<std::optional<Request>>& editor, std::optional<std::vector<Request>> Project::*list,
                 std::string_view name);

  WorkspaceContext& context_;
  ProjectBoardModel& projectBoard_;
};

template <class Request>
std::set<std::string> GeneratedBlocksModel::takenNames(std::optional<std::vector<Request>> Project::*list) const {
  auto taken = designModuleNames();
  if (const auto* open = openProject(); open && open->*list)
    for (const auto& request : *(open->*list)) taken.insert(request.name);
  return taken;
}

}  // namespace quarnel
