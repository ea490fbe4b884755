#pragma once
// A board with virtual inputs for the workspace, agent and window tests:
// the model core behind a chip's USER register, reached through the
// simulated vxJTAG adapter, and a build record that carries the layout.

#include "common/TestSupport.hpp"
#include "flow/RunHistory.hpp"
#include "instruments/InstrumentConstants.hpp"
#include "readout/VirtualInputCoreModel.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"
#include "support/SerialQueue.hpp"
#include "workspace/PinMonitorModel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quarnel::test {

/// Two inputs of an instance "u_core": a one-bit "go" and a five-bit "speed".
inline VirtualInputLayout coreInputLayout() {
  namespace C = InstrumentConstants;
  return {{{"u_core.go", 1, 0, 0}, {"u_core.speed", 5, 1, 3}}, "clk", C::series7IRLength, C::user2Instruction};
}

/// A vxJTAG adapter as board detection reports it.
inline USBDevice vxjtagDevice() {
  USBDevice device;
  device.vendorID = 0x1209;
  device.productID = 0x5306;
  device.locationID = 0x01200000;
  device.interfaces = {"vxjtag native"};
  return device;
}

/// The chip with the core in its USER register.
inline SimulatedTAP virtualInputChip(const std::shared_ptr<rigs::VirtualInputCoreModel>& core, std::uint32_t idcode) {
  namespace C = InstrumentConstants;
  SimulatedTAP tap(idcode, C::series7IRLength);
  tap.addRegister(C::user2Instruction, [core] { return core->capture(); },
                  [core](const std::vector<bool>& bits) { core->update(bits); });
  return tap;
}

/// Openers whose native link is a simulated vxJTAG adapter in front of the
/// chip, a new link at every open as the USB interface gives it.
inline PinMonitorModel::Openers vxjtagOpeners(const std::shared_ptr<rigs::VirtualInputCoreModel>& core,
                                              std::uint32_t idcode = 0x0362D093) {
  PinMonitorModel::Openers openers;
  openers.native = [core, idcode](const USBDevice&) -> std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> {
    return std::make_shared<SimulatedVXJTAG>(std::vector<SimulatedTAP>{virtualInputChip(core, idcode)});
  };
  openers.timers = std::make_shared<SerialQueue>("vxJTAG request limits");
  return openers;
}

/// Records a build that packed, as `fill` completes it.
inline void recordPackedBuild(const std::filesystem::path& project, const std::function<void(BuildRun&)>& fill) {
  BuildRun run;
  run.id = Uuid::random();
  run.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  BuildReport pack;
  pack.phase = BuildReport::Phase::pack;
  pack.status = BuildReport::Status::succeeded;
  run.reports.push_back(pack);
  fill(run);
  ASSERT_TRUE(RunHistory::forProject(project).save(run));
}

/// Records a build that packed, with the layout (none: built without them).
inline void recordVirtualInputBuild(const std::filesystem::path& project,
                                    std::optional<VirtualInputLayout> layout = coreInputLayout()) {
  recordPackedBuild(project, [&](BuildRun& run) {
    if (layout) run.virtualInputs = encodeJson(*layout);
  });
}

}  // namespace quarnel::test
