// The Program command with the installed openocd: a 7-series project whose
// CMSIS-DAP probe needs openocd, the probe's USB replaced by openocd's
// remote_bitbang driver talking to a simulated chip.

#include "workspace/OpenOCDBoardRig.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"
#include "workspace/BuiltRun.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OpenOCDProgramRealTools : public test::InUSEnglish {
 protected:
  test::OpenOCDBoardRig rig;
  fs::path openocd;
  test::WorkspaceFixture fixture{services()};
  WorkspaceModel& model = *fixture.model;
  Bytes payload;

  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    services.makeResolver = [this] { return test::resolverOf({{"openocd", openocd}}); };
    services.detectBoard = [](const ProjectFile&) { return DetectedBoard{"sim.xc7a35t", test::OpenOCDBoardRig::dapLink()}; };
    return services;
  }

  void SetUp() override {
    test::InUSEnglish::SetUp();
    const auto installed = test::programPath("openocd");
    if (!installed) QUARNEL_MISSING_TOOL(test::notInstalled({"openocd"}));
    openocd = rig.openocd(fixture.folder.path(), *installed);
    ASSERT_TRUE(ProjectFile::save(test::OpenOCDBoardRig::project(), fixture.folder.path() / "blinky.quarnel"));
    ASSERT_TRUE(fixture.load());
    for (int i = 0; i < 4096; ++i) payload.push_back(std::uint8_t((i * 37 + 11) ^ (i >> 5)));
    fixture.folder.write("build/top.bit", test::OpenOCDBoardRig::bitFile(payload));
    model.setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);
  }

  std::string consoleText() const { return model.console.buffer().plainText(); }
  bool finished() { return test::pumpUntil(fixture.main, [&] { return !model.isProgramming.get(); }, 60s); }
};

TEST_F(OpenOCDProgramRealTools, OpenOCDLoadsTheChipWithQuietLoadProgress) {
  // After finding the chip openocd checks its instruction register; the
  // chip answers 3 s late, and openocd prints nothing meanwhile.
  rig.peer.silenceOnce(SimulatedTAP::State::shiftIR, 3s);
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished());
  const auto text = consoleText();
  // openocd may end before the chip has taken every bit it sent.
  EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return !rig.received().empty(); }, 20s));
  EXPECT_EQ(rig.received(), test::OpenOCDBoardRig::sentBits(payload)) << text;
  EXPECT_NE(text.find("Board: sim.xc7a35t (DAPLink)\n"), std::string::npos) << text;
  const auto progress = text.rfind("Loading the bitstream into the FPGA\u2026 ");
  const auto loaded = text.find("loaded file ");
  ASSERT_NE(progress, std::string::npos) << "3 s of silence show the load's time\n" << text;
  ASSERT_NE(loaded, std::string::npos) << text;
  EXPECT_LT(progress, loaded) << "progress stops at openocd's loaded file line\n" << text;
  EXPECT_NE(text.find("\u2713 Programming succeeded in "), std::string::npos) << text;
  ASSERT_TRUE(model.lastProgramming.get());
  const auto report = model.lastProgramming.get()->reportForPhase(BuildReport::Phase::program);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, BuildReport::Status::succeeded);
}

TEST_F(OpenOCDProgramRealTools, StopBeforeTheWriteWritesNothing) {
  fixture.folder.write("tools/openocd.hold", "");
  const auto task = model.programming().program(std::nullopt, false);
  ASSERT_TRUE(task);
  // The run is looking at openocd's version when Stop is pressed.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return fs::exists(fixture.folder.path() / "tools/openocd.held"); }, 20s));
  model.programming().stopProgramming();
  fixture.folder.write("tools/openocd.go", "");
  ASSERT_TRUE(finished());
  EXPECT_NE(consoleText().find(WorkspaceModel::stoppedBeforeWriteText), std::string::npos) << consoleText();
  EXPECT_FALSE(rig.peer.firstCommand()) << "openocd never reached the chip";
  EXPECT_TRUE(rig.received().empty());
}

}  // namespace
}  // namespace quarnel
