#pragma once
// The virtual inputs of a project window: how the board's inputs are
// reached, one access (checks, route, probe of the core, write or read,
// read-back), the settings in the project file, and which design signals
// can be driven.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "design/ModuleIndex.hpp"
#include "instruments/VirtualInputLayout.hpp"
#include "instruments/VirtualInputSettings.hpp"
#include "workspace/VirtualInputActivity.hpp"

#include <cstdint>
#include <expected>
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

class LivePinsModel;
class LogicAnalyzerActivity;
class ProjectBoardModel;
class VXJTAGClient;
class WorkspaceContext;

class VirtualInputsModel {
 public:
  /// What the inputs take from parts of the window that have no model of
  /// their own yet.
  struct WindowParts {
    /// The IDCODE the project's chip answers with.
    std::function<std::optional<std::uint32_t>()> expectedIDCODE;
    /// A logic analyzer capture is past its checks and waits for its Wi-Fi adapter.
    std::function<bool()> analyzerStarting;
  };

  /// Gives the access its route and registers it as a holder of the probe
  /// that programming takes back. An access borrows the pin monitor's
  /// vxJTAG client, or the analyzer's openocd session while it waits for
  /// its trigger.
  VirtualInputsModel(WorkspaceContext& context, ProjectBoardModel& board, LivePinsModel& livePins,
                     LogicAnalyzerActivity& analyzer, WindowParts window);
  VirtualInputsModel(const VirtualInputsModel&) = delete;
  VirtualInputsModel& operator=(const VirtualInputsModel&) = delete;
  /// Stops a running access: the window closes.
  void close();

  /// The window's virtual-input access, for the window's lifetime.
  const std::shared_ptr<VirtualInputActivity> virtualInputs;
  using VirtualInputValues = std::map<std::string, std::uint64_t>;
  using VirtualInputResult = std::expected<VirtualInputLayout::Readback, VirtualInputFailure>;
  /// The virtual-input layout of the newest build that got through.
  std::optional<VirtualInputLayout> lastVirtualInputLayout() const;
  /// How the board's virtual inputs are reached now, or why they can't be.
  /// Reads the project, the run history and the devices; changes nothing.
  std::expected<VirtualInputSetup, VirtualInputUnavailable> virtualInputSetup() const;
  /// One access: writes `values` and pulses `pulses` (no values: only
  /// reads), then reads back. Borrows the pin monitor's vxJTAG client on the
  /// native route; stops a pin monitor that holds the probe otherwise.
  void accessVirtualInputs(std::optional<VirtualInputValues> values, std::optional<std::set<std::string>> pulses,
                           std::function<void(VirtualInputResult)> done);
  /// The panel's access: nothing while one runs; a failure goes to the
  /// activity's `failure`.
  void writeVirtualInputs(std::optional<VirtualInputValues> values, std::optional<std::set<std::string>> pulses);
  /// Stores the settings in the project file; `done` gets the failure text.
  void setVirtualInputSettings(bool enabled, std::vector<VirtualInputSettings::Input> inputs,
                               std::optional<std::string> clock, std::function<void(std::optional<std::string>)> done);
  /// Why the project's part can't have Virtual Inputs (its family, or the
  /// vendor tools that build it); none when it can or without a project.
  std::optional<std::string> unavailableReason() const;
  /// The hierarchy's and viewers' Drive Signal: adds the input (once),
  /// enables the inputs and shows the panel; on a part without them it
  /// only shows the panel, which says why.
  void addVirtualInput(const std::string& path, std::function<void()> done = {});
  void showVirtualInputsPanel();
  /// The settings differ from the inputs of the newest build.
  bool virtualInputsNeedBuild() const;
  std::vector<VirtualInputSettings::Issue> virtualInputIssues() const;
  /// The design signals below the top that can be driven.
  std::vector<ModuleIndex::DesignSignal> drivableSignals() const;
  /// The drivable ones of `paths` that aren't inputs yet, in their order;
  /// none on a part without Virtual Inputs.
  std::vector<std::string> driveCandidates(const std::vector<std::string>& paths) const;
  /// Why the signal at `path` can't be driven; none when it can or isn't found.
  std::optional<std::string> virtualInputSignalProblem(const std::string& path) const;
  static constexpr std::string_view virtualInputsNoProjectText = "Open a project to use Virtual Inputs.";

 private:
  void setUpVirtualInputs();
  /// The thread's part of an access: connect (or the borrowed client),
  /// check the core, write or read, close.
  static VirtualInputResult runVirtualInputAccess(const VirtualInputSetup& setup,
                                                  const VirtualInputActivity::Connect& connect,
                                                  std::shared_ptr<VXJTAGClient> borrowed,
                                                  std::optional<VirtualInputValues> values,
                                                  std::optional<std::set<std::string>> pulses, std::stop_token stop);
  void finishVirtualInputAccess(VirtualInputResult result, std::function<void(VirtualInputResult)> done);

  WorkspaceContext& context_;
  ProjectBoardModel& board_;
  LivePinsModel& livePins_;
  LogicAnalyzerActivity& analyzer_;
  WindowParts window_;
};

}  // namespace quarnel
