// Chip identification with the installed tools against simulated chains:
// openFPGALoader 0.10 through a Wi-Fi JTAG adapter's XVC port, and openocd
// 0.12 for a CMSIS-DAP probe, its USB lines turned into remote_bitbang ones.

#include "programmers/ChipIdentifier.hpp"

#include "common/TestSupport.hpp"
#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "workspace/OpenOCDBoardRig.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Outcome = ChipIdentification::Outcome;

// The programmer settings matter as much as the IDCODE: a board whose programmer isn't
// openFPGALoader doesn't count as identifiable.
BoardLibrary::Entry identifiedBoard(std::string id, std::string name, std::string idcode) {
  BoardLibrary::Entry entry;
  entry.board.id = std::move(id);
  entry.board.name = std::move(name);
  entry.board.target = {"xilinx7", "XC7A35T", std::nullopt, std::nullopt};
  entry.board.idcode = std::move(idcode);
  entry.board.programmer = ProgrammerSettings{.tool = "openFPGALoader", .args = {"-c", "cmsisdap"}};
  return entry;
}

// The two IDCODEs differ in more than the version digit, so they stay distinct when a tool leaves
// that digit out.
const BoardLibrary boards{{identifiedBoard("arty", "Arty A7-35", "0x0362D093"), identifiedBoard("nexys", "Nexys A7-100", "0x13631093")},
                          {}};

TEST(ChipIdentifierRealTools, OpenFPGALoaderReadsTheChainBehindAWifiAdapter) {
  const auto tool = test::programPath("openFPGALoader");
  if (!tool) QUARNEL_MISSING_TOOL(test::notInstalled({"openFPGALoader"}));
  // The simulated chip carries the Nexys's IDCODE while the call below asks about "arty" alone.
  // That makes the expected outcome NoMatch, although the library does know the chip's board.
  SimulatedJTAGServer server(SimulatedJTAGServer::Protocol::xvc, {SimulatedTAP(0x13631093, 6)});
  const auto adapter =
      NetworkJTAGAdapter::fromAnnouncement("bench", "127.0.0.1", 80, {{"xvc", std::to_string(server.port())}});
  const auto result = ChipIdentifier{}.identifyAdapter(*adapter, nullptr, {"arty"}, boards, nullptr, tool, std::nullopt);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->tool, "openFPGALoader");
  ASSERT_TRUE(result->chip) << result->output;
  // openFPGALoader prints the IDCODE without its version bits.
  EXPECT_EQ(result->chip->idcode & 0x0FFFFFFFu, 0x03631093u);
  EXPECT_EQ(result->outcome, Outcome{Outcome::NoMatch{*result->chip}});
  EXPECT_EQ(ChipIdentifier::noAnswerNotice(*result, "bench", "Arty A7-35").title, "Another Chip Answered");

  // The adapter gone: the run fails, and that is not "no chip".
  std::uint16_t closed = 0;
  { closed = SimulatedJTAGServer(SimulatedJTAGServer::Protocol::xvc, {}).port(); }
  // The server above was a temporary that ended with its statement, so this port was valid a
  // moment ago and nobody listens on it now.
  const auto gone = NetworkJTAGAdapter::fromAnnouncement("bench", "127.0.0.1", 80, {{"xvc", std::to_string(closed)}});
  const auto failed = ChipIdentifier{}.identifyAdapter(*gone, nullptr, {"arty"}, boards, nullptr, tool, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<ChipIdentifier::Failure::DidntRun>(failed.error().value));
}

TEST(ChipIdentifierRealTools, OpenOCDIdentifiesTheChipBehindACMSISDAPProbe) {
  const auto installed = test::programPath("openocd");
  if (!installed) QUARNEL_MISSING_TOOL(test::notInstalled({"openocd"}));
  test::TempFolder folder;
  test::OpenOCDBoardRig rig;
  const auto openocd = rig.openocd(folder.path(), *installed);
  // "nexys" comes first in the list, so the answer "arty" shows that the IDCODE decides and not
  // the order.
  const BoardDetection::Detected detected{.device = test::OpenOCDBoardRig::dapLink(), .candidates = {"nexys", "arty"}};
  // No openFPGALoader is passed, since this probe's route has to manage with openocd alone. The
  // openocd given is the one the rig returned, not the installed path.
  const auto result = ChipIdentifier{}.identify(detected, boards, nullptr, std::nullopt, openocd);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->tool, "openocd");
  EXPECT_EQ(result->outcome, Outcome{Outcome::Identified{"arty"}}) << result->output;
  // The tool's own text must survive in the result, including the line that reports the chip.
  EXPECT_NE(result->output.find("JTAG tap:"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
