#include "workspace/WorkspaceModel.hpp"

#include "workspace/BuildModel.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/HDMICaptureModel.hpp"
#include "workspace/HIDInputModel.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/ROMsModel.hpp"
#include "workspace/SchematicsModel.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include "support/Trash.hpp"
#include "support/WaitLimit.hpp"

#include "workspace/WorkspaceRegistry.hpp"

#include <cstdlib>
#include <thread>

namespace quarnel {

namespace {

// The instruments the logic analyzer works beside, each a model of the window's.
LogicAnalyzerModel::Instruments analyzerInstruments(WorkspaceModel& model) {
  using Reason = LAUnavailable::Reason;
  auto& serial = model.serialModel();
  return {*serial.serial,
          serial.analyzerReadsUART,
          *model.livePins().pinMonitor,
          [&model] { return model.virtualInputs().virtualInputs->isActive.get(); },
          [&serial] { return serial.serialPorts(); },
          [&serial](const USBDevice& device, const std::optional<std::string>& boardID) {
            return serial.serialPortForBoard(device, boardID);
          },
          [&model]() -> std::expected<JTAGProbe, Reason> {
            using Kind = LivePinsModel::WiFiProbe::Kind;
            const auto wifi = model.livePins().wiFiProbe();
            if (wifi.kind == Kind::choose) return std::unexpected(Reason::chooseNetworkRoute);
            if (wifi.kind == Kind::none) return std::unexpected(Reason::noBoardConnected);
            return *wifi.probe;
          },
          [&model](const JTAGProbe& probe, std::function<void(std::optional<std::string>)> done) {
            model.livePins().unlockWiFiProbe(probe, std::move(done));
          },
          [&model] { return model.programming().expectedIDCODE(); }};
}

}  // namespace

std::shared_ptr<WorkspaceModel> WorkspaceModel::create(Path rootURL, Executor& main, Services services) {
  // The model is freed on the thread that made it (the main thread): a
  // last reference dropped elsewhere hands the release over.
  std::shared_ptr<WorkspaceModel> model(
      new WorkspaceModel(std::move(rootURL), main, std::move(services)),
      [&main, owner = std::this_thread::get_id()](WorkspaceModel* released) {
        if (std::this_thread::get_id() == owner) {
          delete released;
        } else {
          main.post([released] { delete released; });
        }
      });
  // The model opens a new selection before any view hears of it, so views
  // that follow the selection find the new file already shown.
  model->selectionOpens_ = model->selection.observe([weak = std::weak_ptr<WorkspaceModel>(model)] {
    if (auto self = weak.lock()) self->openSelection(self->selection.get());
  });
  model->buildEndReloads_ = model->isBuilding.observe([weak = std::weak_ptr<WorkspaceModel>(model)] {
    const auto self = weak.lock();
    if (!self || self->isBuilding.get() || !self->netlistWaitsForBuild_) return;
    self->netlistWaitsForBuild_ = false;
    if (const auto& task = self->watchTask.get()) self->fileChangedOnDisk(*task);
  });
  return model;
}

std::shared_ptr<WorkspaceModel> WorkspaceModel::create(Path rootURL, Executor& main) {
  return create(std::move(rootURL), main, Services{});
}

WorkspaceModel::WorkspaceModel(Path rootURL, Executor& main, Services services)
    : WorkspaceContext(std::move(rootURL), main, std::move(services)),
      projectBoard_(std::make_unique<ProjectBoardModel>(*this)),
      pins_(std::make_unique<PinsModel>(*this, *projectBoard_)),
      projectCores_(std::make_unique<ProjectCoresModel>(*this, *projectBoard_)),
      schematics_(std::make_unique<SchematicsModel>(*this, *projectCores_)),
      files_(std::make_unique<FilesModel>(*this, *projectBoard_)),
      serialModel_(std::make_unique<SerialModel>(*this, *projectBoard_)),
      hidInputModel_(std::make_unique<HIDInputModel>(*this, *serialModel_)),
      generatedBlocks_(std::make_unique<GeneratedBlocksModel>(*this, *projectBoard_)),
      clocks_(std::make_unique<ClocksModel>(*this, *projectBoard_, *generatedBlocks_)),
      memories_(std::make_unique<MemoriesModel>(*this, *generatedBlocks_)),
      filters_(std::make_unique<FiltersModel>(*this, *projectBoard_, *generatedBlocks_)),
      roms_(std::make_unique<ROMsModel>(*this, *generatedBlocks_)),
      livePins_(std::make_unique<LivePinsModel>(*this, *projectBoard_, *pins_,
                                                LivePinsModel::WindowParts{[this] { return programming_->expectedIDCODE(); }})),
      logicAnalyzer_(std::make_unique<LogicAnalyzerModel>(*this, *projectBoard_, analyzerInstruments(*this))),
      virtualInputs_(std::make_unique<VirtualInputsModel>(
          *this, *projectBoard_, *livePins_, *logicAnalyzer_->logicAnalyzer,
          VirtualInputsModel::WindowParts{[this] { return programming_->expectedIDCODE(); },
                                          [this] { return logicAnalyzer_->isBusy(); }})),
      builds_(std::make_unique<BuildModel>(*this, *projectBoard_, *logicAnalyzer_)),
      simulation_(std::make_unique<SimulationModel>(*this)),
      programming_(std::make_unique<ProgrammingModel>(
          *this, *projectBoard_, *serialModel_->serial,
          ProgrammingModel::Build{[this] { return builds().canBuild(); },
                                  [this](std::function<void()> then) {
                                    auto& builds = this->builds();
                                    builds.afterSuccessfulBuild = std::move(then);
                                    if (builds.build()) return true;
                                    builds.afterSuccessfulBuild = nullptr;
                                    return false;
                                  },
                                  [this] { return builds().lastBitstreamURL(); }})),
      problems_(std::make_unique<ProblemsModel>(*this, *programming_, *logicAnalyzer_)),
      hdmiCapture_(std::make_unique<HDMICaptureModel>(
          *this, HDMICaptureModel::WindowParts{[this](const Path& url) { return indexedSource(url); }})) {
  if (!services_.lint) services_.lint = [](WorkspaceModel& model) { model.runLint(); };
  trashFolder = Trash::homeFolder();
  lintsAutomatically = !*services_.isTestRun;
}

WorkspaceModel::~WorkspaceModel() {
  // Workers hold the window weakly; they are asked to stop and joined
  // before the capabilities they may read go.
  for (auto& [id, worker] : workers_) worker.thread.request_stop();
  workers_.clear();
}

void WorkspaceModel::close() {
  flushAutosave();
  // A document in conflict cannot be saved; its edits go to a recovery
  // file rather than being lost with the window.
  preserveUnsavedEdits();
  answerProgram(false);
  answerCoreLicence(false);
  answerImport(ImportOutcome{ImportOutcome::Declined{}});
  // A programming run waiting for a password would otherwise wait for ever.
  answerPassword(std::nullopt);
  // A run nobody sees any more is stopped: the runner ends its tool's
  // process group (SIGTERM, then SIGKILL).
  for (auto* task : {&buildTask, &simulationTask, &programTask, &reindexTask, &lintTask})
    if (*task) (*task)->cancel();
  // The agent waiting on a run of this window gets its answer now.
  builds_->close();
  simulation_->close();
  // The programming run is stopped before its write when it has not begun;
  // its agent learns from the state as it stands.
  programming_->close();
  for (auto& [id, worker] : workers_) worker.thread.request_stop();
  stopWatchingFile();
  stopFolderWatching();
  schematics_->stopWatchingSchematics();
  // A board left with a key held would keep it held: the capture's last
  // release goes out before the port closes.
  hidInputModel_->close();
  serialModel_->close();
  livePins_->close();
  virtualInputs_->close();
  logicAnalyzer_->close();
  // A recording ends with its final sizes in the header; then the sound and
  // the picture close.
  hdmiCapture_->close();
  cancel(netlistTask);
  if (const auto& shown = waveform.get()) (void)shown->saveViewNow();
  closed_ = true;
  // An agent's pin edits wait on the index and the report; they learn now
  // that the window is gone.
  for (auto& waiter : std::exchange(reindexWaiters_, {})) waiter();
  pins_->close();
  WorkspaceRegistry::shared().remove(this);
}

bool WorkspaceModel::stopWork(std::chrono::milliseconds limit) {
  const WaitLimit wait(limit);
  bool ended = stopWorkers(wait.left());
  ended = livePins_->pinMonitor->stopWork(wait.left()) && ended;
  ended = logicAnalyzer_->logicAnalyzer->stopWork(wait.left()) && ended;
  ended = virtualInputs_->virtualInputs->stopWork(wait.left()) && ended;
  ended = serialModel_->serial->stopWork(wait.left()) && ended;
  if (const auto& shown = netlist.get()) ended = shown->stopWork(wait.left()) && ended;
  if (const auto& shown = waveform.get()) ended = shown->stopWork(wait.left()) && ended;
  return ended;
}

// ---- Presentation -----------------------------------------------------------

Observed<bool>& WorkspaceModel::panelFlag(Panel panel) {
  switch (panel) {
    case Panel::pinPlanner: return showsPinPlanner;
    case Panel::logicAnalyzer: return showsLogicAnalyzer;
    case Panel::programmer: return showsProgrammer;
    case Panel::virtualInputs: return showsVirtualInputs;
    case Panel::hdmiInput: return showsHDMIInput;
    case Panel::serialMonitor: return showsSerialMonitor;
  }
  return showsPinPlanner;
}

void WorkspaceModel::showPanel(Panel panel) {
  flushAutosave();
  selection.set(std::nullopt);
  for (Panel other : {Panel::pinPlanner, Panel::logicAnalyzer, Panel::programmer, Panel::virtualInputs,
                      Panel::hdmiInput, Panel::serialMonitor})
    if (other != panel) panelFlag(other).set(false);
  panelFlag(panel).set(true);
  if (panel == Panel::pinPlanner) pins().refreshPinReport();
}

void WorkspaceContext::showProjectSettings(ProjectSettingsTab tab, std::optional<std::string> setting) {
  projectSettingsTab.set(tab);
  projectSettingsSetting.set(std::move(setting));
  isProjectSettingsPresented.set(true);
}

}  // namespace quarnel
