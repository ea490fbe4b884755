#pragma once
// The window's simulations: one testbench at a time through the simulation
// controller (the Simulate command and the agent's simulate), its steps in
// the console, its verdict in the run state, and the waveform it wrote.
//
// Everything runs on the main executor; a simulation's work runs on a
// worker of the window and hands its end back there (WorkspaceContext).

#include "simulation/SimulationController.hpp"
#include "simulation/SimulationRun.hpp"
#include "workspace/TaskHandle.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class WorkspaceContext;

class SimulationModel {
 public:
  using Path = std::filesystem::path;

  explicit SimulationModel(WorkspaceContext& context);
  SimulationModel(const SimulationModel&) = delete;
  SimulationModel& operator=(const SimulationModel&) = delete;

  /// The project's testbenches, relative to the project folder, in scan order.
  std::vector<std::string> testbenches() const;
  /// The open testbench, else the last one run, else the first.
  std::optional<std::string> currentTestbench() const;
  /// A project is loaded, nothing runs, and it isn't restricted, as last
  /// judged.
  bool canSimulate() const;
  /// Starts a simulation, or returns nothing (changing nothing). The
  /// agent's testbench is taken as given; a window's missing one becomes
  /// currentTestbench().
  std::optional<TaskHandle> simulate(std::optional<std::string> testbench,
                                     std::chrono::milliseconds timeLimit = std::chrono::seconds(180),
                                     bool fromAgent = false);
  using SimulationAnswer = std::function<void(std::optional<SimulationRun>, std::optional<std::string>)>;
  /// The agent's simulate: answers with the run this call recorded, or why
  /// there is none. Cancelling the agent's call is cancelling `simulationTask`.
  void simulateForAgent(std::optional<std::string> testbench, std::chrono::milliseconds timeLimit,
                        SimulationAnswer answer);
  void handleSimulationEvent(const SimulationController::Event& event);
  void finishSimulation(std::optional<SimulationRun> run, std::optional<std::string> error,
                        std::optional<ProblemFix> fix);
  /// The window closes: the agents waiting on a simulation get their answer.
  void close();
  static std::string simulationTitle(SimulationRun::Status status);
  /// The styled verdict line, without its reset and line feed.
  static std::string simulationSummary(const SimulationRun& run);
  static std::optional<ProblemFix> simulationFailureFix(const SimulationController::Failure& failure);
  std::optional<Path> lastWaveformURL() const;
  void openLastWaveform();
  /// "Run the testbench and show its waveform": simulates the current
  /// testbench and opens the dump it wrote, unless the run failed.
  void simulateAndShowWaveform();
  static constexpr std::string_view noTestbenchText = "This project has no testbench.";

 private:
  /// A project is loaded and nothing runs.
  bool isIdle() const;
  WorkspaceContext& context_;
  std::vector<SimulationAnswer> simulationWaiters_;
};

}  // namespace quarnel
