/*
 * Finds a window's capability model from its type alone, so that code which includes just the
 * header never needs the definition of WorkspaceModel. A call to capabilityOf makes a null pointer
 * of the wanted type, overload resolution turns that into a pointer to the matching accessor, and
 * the accessor is then called on the window. The template's body is visible only here, so each
 * capability needs both an accessor overload and an explicit instantiation.
 */
#include "workspace/WorkspaceCapabilities.hpp"

#include "workspace/WorkspaceModel.hpp"

namespace quarnel {

namespace {

// The accessor of the window that hands out each capability.
auto capabilityAccessor(BuildModel*) { return &WorkspaceModel::builds; }
// The pointer parameter only selects the overload; it has no name and is never read, so null is
// fine.
auto capabilityAccessor(ClocksModel*) { return &WorkspaceModel::clocks; }
auto capabilityAccessor(FilesModel*) { return &WorkspaceModel::files; }
auto capabilityAccessor(FiltersModel*) { return &WorkspaceModel::filters; }
auto capabilityAccessor(GeneratedBlocksModel*) { return &WorkspaceModel::generatedBlocks; }
auto capabilityAccessor(HDMICaptureModel*) { return &WorkspaceModel::hdmiCapture; }
auto capabilityAccessor(HIDInputModel*) { return &WorkspaceModel::hidInputModel; }
auto capabilityAccessor(LivePinsModel*) { return &WorkspaceModel::livePins; }
auto capabilityAccessor(LogicAnalyzerModel*) { return &WorkspaceModel::logicAnalyzer; }
auto capabilityAccessor(MemoriesModel*) { return &WorkspaceModel::memories; }
auto capabilityAccessor(PinsModel*) { return &WorkspaceModel::pins; }
auto capabilityAccessor(ProblemsModel*) { return &WorkspaceModel::problems; }
auto capabilityAccessor(ProgrammingModel*) { return &WorkspaceModel::programming; }
auto capabilityAccessor(ProjectBoardModel*) { return &WorkspaceModel::projectBoard; }
auto capabilityAccessor(ProjectCoresModel*) { return &WorkspaceModel::projectCores; }
auto capabilityAccessor(ROMsModel*) { return &WorkspaceModel::roms; }
auto capabilityAccessor(SchematicsModel*) { return &WorkspaceModel::schematics; }
auto capabilityAccessor(SerialModel*) { return &WorkspaceModel::serialModel; }
auto capabilityAccessor(SimulationModel*) { return &WorkspaceModel::simulation; }
auto capabilityAccessor(VirtualInputsModel*) { return &WorkspaceModel::virtualInputs; }

}  // namespace

// The window is its own context. The conversion to the base class needs the full definition of
// WorkspaceModel, which the header only declares.
WorkspaceContext& contextOf(WorkspaceModel& window) { return window; }

template <class Capability>
Capability& capabilityOf(WorkspaceModel& window) {
  // A type without an accessor overload above fails to compile at this line.
  return (window.*capabilityAccessor(static_cast<Capability*>(nullptr)))();
}

// Callers see just the template's declaration. A capability left out of this list still compiles
// where it is used, but fails at link time.
template BuildModel& capabilityOf(WorkspaceModel&);
template ClocksModel& capabilityOf(WorkspaceModel&);
template FilesModel& capabilityOf(WorkspaceModel&);
template FiltersModel& capabilityOf(WorkspaceModel&);
template GeneratedBlocksModel& capabilityOf(WorkspaceModel&);
template HDMICaptureModel& capabilityOf(WorkspaceModel&);
template HIDInputModel& capabilityOf(WorkspaceModel&);
template LivePinsModel& capabilityOf(WorkspaceModel&);
template LogicAnalyzerModel& capabilityOf(WorkspaceModel&);
template MemoriesModel& capabilityOf(WorkspaceModel&);
template PinsModel& capabilityOf(WorkspaceModel&);
template ProblemsModel& capabilityOf(WorkspaceModel&);
template ProgrammingModel& capabilityOf(WorkspaceModel&);
template ProjectBoardModel& capabilityOf(WorkspaceModel&);
template ProjectCoresModel& capabilityOf(WorkspaceModel&);
template ROMsModel& capabilityOf(WorkspaceModel&);
template SchematicsModel& capabilityOf(WorkspaceModel&);
template SerialModel& capabilityOf(WorkspaceModel&);
template SimulationModel& capabilityOf(WorkspaceModel&);
template VirtualInputsModel& capabilityOf(WorkspaceModel&);

}  // namespace quarnel
