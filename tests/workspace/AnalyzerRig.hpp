#pragma once
// A board with a logic analyzer for the workspace, agent and window tests:
// the analyzer model behind a fake connect that reads it through the real
// JTAG transport, and a build record that carries the analyzer's layout.

#include "common/TestSupport.hpp"
#include "flow/RunHistory.hpp"
#include "readout/LAJTAGTransport.hpp"
#include "readout/SimulatedAnalyzer.hpp"
#include "workspace/LogicAnalyzerActivity.hpp"
#include "workspace/VirtualInputRig.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

/// Eight bits of the core's counter, 16 samples, read over the chip's JTAG.
LogicAnalyzerLayout jtagLayout() {
  LogicAnalyzerLayout layout;
  layout.lanes = {{"u_core.count", 0, 8}};
  layout.addressBits = 4;
  layout.preTrigger = 4;
  layout.clock = "clk";
  layout.clockHz = 100'000'000;
  layout.jtag = LogicAnalyzerLayout::JTAG::chipBSCANE2();
  return layout;
}

/// Records a build that packed, with the analyzer's layout (none: built
/// without it) and the virtual inputs' when given.
inline void recordAnalyzerBuild(const std::filesystem::path& project, std::optional<LogicAnalyzerLayout> layout,
                                std::optional<VirtualInputLayout> inputs = std::nullopt) {
  recordPackedBuild(project, [&](BuildRun& run) {
    if (layout) run.logicAnalyzer = encodeJson(*layout);
    if (inputs) run.virtualInputs = encodeJson(*inputs);
  });
}

/// A connect that reads `board` through the JTAG transport; every close
/// counts in `closes`, and what is sent through the lent session (it
/// answers "0") is kept in `lent`.
inline LogicAnalyzerActivity::Connect modelConnect(std::shared_ptr<rigs::SimulatedAnalyzer> board,
                                                   std::shared_ptr<std::mutex> lock,
                                                   std::shared_ptr<std::atomic<int>> closes,
                                                   std::shared_ptr<std::vector<std::string>> lent) {
  return [board, lock, closes, lent](const LACaptureSetup& setup,
                                     std::stop_token stop) -> std::expected<LAConnection, LAConnectFailure> {
    TclRun::Function run = [board, lock](const std::string& command, TclRun::Deadline, std::stop_token) {
      const std::scoped_lock hold(*lock);
      return board->answer(command);
    };
    auto transport = std::make_shared<LAJTAGTransport>(run, 0x32, setup.layout.width());
    if (auto opened = transport->open(stop); !opened) return std::unexpected(LAConnectFailure{opened.error()});
    TclRun::Function raw = [lent](const std::string& command, TclRun::Deadline,
                                  std::stop_token) -> std::expected<std::string, TclRun::Failure> {
      lent->push_back(command);
      return std::string("0");
    };
    return LAConnection{transport, "JTAG (model)", [closes] { ++*closes; }, LASharedJTAG{raw, 0x32, lock}};
  };
}

/// An analyzer model whose memory holds address * 3, triggered at address 2.
inline std::shared_ptr<rigs::SimulatedAnalyzer> countingAnalyzer() {
  auto analyzer = std::make_shared<rigs::SimulatedAnalyzer>();
  for (std::uint64_t a = 0; a < 16; ++a) analyzer->memory.push_back(a * 3);
  analyzer->captured = analyzer->status;
  analyzer->captured.triggerAddress = 2;
  analyzer->captured.preCount = 4;
  return analyzer;
}

}  // namespace quarnel::test
