#pragma once
// What the agent tool catalog asks of the application. The agent host
// implements it: each operation finds the call's project (an open window,
// else the folder the request named), does its work on the main thread and
// ends once with the answer record or an MCPToolError for the agent.

#include "mcp/MCPTool.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel {

class AgentOperations {
 public:
  enum class Operation {
    projectInfo, deviceInfo, searchPackages, searchLibrary, boardInfo, designHierarchy, lint,
    compareBuilds, toolchainChanges, pinCheck, clockSetup, memorySetup, fifoSetup, filterSetup,
    imageROM, fontROM, pinAssign, schematicNetlist, addCore, addFiles, runBuildTool, seedSweep,
    programDevice, pinStates, serial, configureLogicAnalyzer, readLogicAnalyzer,
    configureVirtualInputs, setVirtualInputs, hdmiCapture, hdmiAudio, hidInput, simulate, readLog,
    timingPaths, waveformQuery, waveformCompare, openInEditor,
  };
  /// Where a build of runBuildTool stops; none runs the whole flow.
  enum class BuildStop { synthesis, placeAndRoute };

  struct Request {
    Operation operation = Operation::projectInfo;
    JSONValue arguments = JSONValue::object();  ///< empty for operations given the context only
    MCPToolContext context;
    std::optional<BuildStop> stopAfter;  ///< runBuildTool
    bool arm = false;                    ///< readLogicAnalyzer: arm and wait for the trigger first
    std::stop_token stop;                ///< requested when the agent went away
  };

  /// A board as list_boards shows it.
  struct BoardListEntry {
    std::string id;
    std::string name;
    std::string vendor;
    std::string part;
    friend bool operator==(const BoardListEntry&, const BoardListEntry&) = default;
  };

  virtual ~AgentOperations() = default;
  /// An operation that switches to the main thread itself and may wait
  /// (a build, a confirmation); `done` is called exactly once.
  virtual void perform(Request request, MCPTool::Completion done) = 0;
  /// An operation that answers at once; called on the main thread.
  virtual MCPTool::Result performNow(const Request& request) = 0;
  /// The boards of the host's fixed library when it has one, else of the
  /// board store, in the library's order; called on the main thread.
  virtual std::vector<BoardListEntry> boardList() = 0;
};

/// The answer of list_boards: the entries as a JSON array in the text, and
/// as {"boards": [...]} in the structured value.
MCPToolOutput boardListResult(const std::vector<AgentOperations::BoardListEntry>& entries);

}  // namespace quarnel
