/*
 * Builds the table of project menu entries from the state of one window's model and carries out
 * the chosen entry. entries() takes a snapshot: it reads titles and enabled flags once, so it has
 * to be called again after the model changes. perform() passes the choice on to the model's parts
 * or raises a flag or editor request that the window shows. The small rule functions are shared by
 * both, so that what is greyed out and what is refused follow the same test. A null model is
 * accepted by entries(), while perform() needs a real one.
 */
#include "workspace/ProjectCommands.hpp"

#include "workspace/BuildModel.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ROMsModel.hpp"
#include "workspace/SchematicsModel.hpp"
#include "workspace/SimulationModel.hpp"

namespace quarnel {

namespace {

// Swaps the two targets: flash gives sram, and sram gives flash. The second program entry is the
// default one passed through here, so the two never name the same target.
ProgrammingTarget other(ProgrammingTarget target) {
  return target == ProgrammingTarget::flash ? ProgrammingTarget::sram : ProgrammingTarget::flash;
}

}  // namespace

// Gives nothing without a project or without a chosen build flow, as well as for openXC7.
// entries() and perform() both read an empty result as "a seed sweep is possible".
std::optional<std::string> ProjectCommands::requiredVendorTool(const WorkspaceModel& model) {
  const auto& loaded = model.project.get();
  if (!loaded || !loaded->project.flow.buildWith) return std::nullopt;
  switch (*loaded->project.flow.buildWith) {
    case BuildFlow::vivado: return "Vivado";
    case BuildFlow::quartus: return "Quartus";
    case BuildFlow::openXC7: break;
  }
  return std::nullopt;
}

// Needs a loaded project with a programmer set. A flash request still waiting for its answer
// blocks this, so that a second one can't be started on top of it.
bool ProjectCommands::canProgram(const WorkspaceModel& model) {
  const auto& loaded = model.project.get();
  return loaded && loaded->project.programmer && model.programming().canBuildAndProgram() && !model.programming().flashRequest.get();
}

bool ProjectCommands::canWriteFlashData(const WorkspaceModel& model) {
  return model.programming().canWriteFlashData() && !model.programming().flashRequest.get();
}

// The rows must match `count`: one too many doesn't compile, and one too few would leave a blank,
// disabled entry at the end.
std::array<ProjectCommands::Entry, ProjectCommands::count> ProjectCommands::entries(const WorkspaceModel* model) {
  const bool hasProject = model && model->project.get();
  const bool simulating = model && model->isSimulating.get();
  // Without a model the target falls back to sram, so the two program entries still have labels
  // while disabled.
  const auto target = model ? model->programming().defaultProgrammingTarget() : ProgrammingTarget::sram;
  // Each of these flags already includes the null check. Rows that dereference the model put the
  // flag first and rely on && stopping there.
  const bool canBuild = model && model->builds().canBuild();
  const bool canSimulate = model && model->simulation().canSimulate();
  const bool canStart = model && model->programming().canStartProgram();
  return {{
      {Item::build, "Build", "Ctrl+B", canBuild},
      {Item::seedSweep, "Seed Sweep…", "", canBuild && !requiredVendorTool(*model)},
      {Item::cancel, simulating ? "Cancel Simulation" : "Cancel Build", "Ctrl+.",
       model && (model->isBuilding.get() || simulating)},
      {Item::simulate, "Simulate", "Ctrl+U", canSimulate},
      {Item::simulateTestbench, "Simulate Testbench", "", canSimulate && !model->simulation().testbenches().empty()},
      {Item::openLastWaveform, "Open Last Waveform", "Ctrl+Alt+U",
       model && model->simulation().lastWaveformURL().has_value()},
      {Item::buildAndProgram, "Build & Program", "Ctrl+R", model && canProgram(*model)},
      {Item::programDefault, ProgramMenuItems::programLabel(target), "Ctrl+Shift+R", canStart},
      {Item::programOther, ProgramMenuItems::programLabel(other(target)), "Ctrl+Alt+Shift+R",
       canStart && !model->programming().programBlockReason(other(target))},
      {Item::writeFlashData, "Write Flash Data", "", model && canWriteFlashData(*model)},
      {Item::addCore, "Add Core…", "Ctrl+Shift+L", hasProject},
      {Item::addClock, "Add Clock…", "", hasProject},
      {Item::addMemory, "Add Memory…", "", hasProject},
      {Item::addFIFO, "Add FIFO…", "", hasProject},
      {Item::addFilter, "Add Filter…", "", hasProject},
      {Item::addImageROM, "Add Image ROM…", "", hasProject},
      {Item::addFontROM, "Add Font ROM…", "", hasProject},
      {Item::importSchematic, "Import KiCad Schematic…", "", hasProject},
      {Item::board, "Board", "", true},
      {Item::projectSettings, "Project Settings…", "Ctrl+Alt+,", hasProject},
      {Item::setUpAsProject, "Set Up as Project…", "", model && !hasProject},
  }};
}

// True means the entry was dealt with here, not that its action succeeded or even started.
bool ProjectCommands::perform(Item item, WorkspaceModel& model) {
  const auto target = model.programming().defaultProgrammingTarget();
  switch (item) {
    case Item::build: return model.builds().build(), true;
    case Item::seedSweep:
      // Tests the same rule as the menu row again. When it fails nothing is shown, but the entry
      // still counts as handled.
      if (model.builds().canBuild() && !requiredVendorTool(model)) model.isSeedSweepPresented.set(true);
      return true;
    case Item::cancel: return model.cancelRun(), true;
    case Item::simulate: return model.simulation().simulate(std::nullopt), true;
    case Item::openLastWaveform: return model.simulation().openLastWaveform(), true;
    case Item::buildAndProgram:
      // Through the one request: a flash target asks first, as every other road does.
      if (canProgram(model)) model.programming().requestProgram(target, true);
      return true;
    case Item::programDefault: return model.programming().requestProgram(target), true;
    case Item::programOther: return model.programming().requestProgram(other(target)), true;
    case Item::writeFlashData: return model.programming().requestFlashData(), true;
    case Item::addCore: return model.isAddCorePresented.set(true), true;
    case Item::importSchematic: return model.schematics().isSchematicChooserPresented.set(true), true;
    case Item::addClock: return model.generatedBlocks().clockEditor.set(model.clocks().newClockRequest(100)), true;
    case Item::addFIFO: return model.generatedBlocks().fifoEditor.set(model.memories().newFifoRequest(8)), true;
    case Item::addFilter: return model.generatedBlocks().filterEditor.set(model.filters().newFilterRequest()), true;
    case Item::addMemory:
      return model.generatedBlocks().memoryEditor.set(model.memories().defaultMemoryRequest()), true;
    case Item::addImageROM:
      return model.generatedBlocks().imageEditor.set(model.roms().newImageROMRequest("", ImageROMRequest::PixelFormat::palette4)), true;
    case Item::addFontROM: return model.generatedBlocks().fontEditor.set(model.roms().newFontROMRequest()), true;
    case Item::projectSettings: return model.isProjectSettingsPresented.set(true), true;
    case Item::setUpAsProject: return model.isProjectSetupPresented.set(true), true;
    // Board and Simulate Testbench end up here, which tells the caller to handle them itself.
    default: return false;
  }
}

}  // namespace quarnel
