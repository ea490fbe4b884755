// program_device on a Gowin board written natively: the images alone
// (flash_data) and the whole flash, each through the window's confirmation
// to the simulated board's SPI flash, answered with the run in short.

#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "configuration/GowinBitstream.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/SimulatedGowinBoard.hpp"
#include "workspace/BuiltRun.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// Sets up a project whose settings name openFPGALoader and two flash images, but whose window gets
// a link to a simulated board. The tests then compare the simulated flash byte for byte with the
// files on disk.
class AgentHostNativeFlash : public test::AgentHostToolsFixture {
 protected:
  // The same generator supplies the .fs file of the project, the idcode of the board and the
  // stream expected in flash, so the three agree.
  test::GowinFSGenerator generator{.idcode = 0x0000081B, .frames = 40, .frameData = 468};
  test::SimulatedGowinBoard board;

  void SetUp() override {
    folder = temp.path() / "primer";
    auto project = Project::newProject("Primer", {"gowin", "GW2AR-18", std::nullopt, std::nullopt},
                                       ConstraintFormat::cst, "top", std::nullopt);
    project.boardId = "sipeed.tang-primer-20k-dock";
    project.programmer = ProgrammerSettings{
        .tool = "openFPGALoader",
        .args = {"-b", "tangprimer20k"},
        .verify = true,
        .flashData = {{"data/font.bin", 0x100000, "font"}, {"data/table.bin", 0x180000, std::nullopt}},
        .writesFlashData = true};
    // The folder has to exist before the project is saved into it; the temp.write calls come
    // after.
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ProjectFile::save(project, folder / "primer.quarnel"));
    temp.write("primer/data/font.bin", std::string(3000, 'f'));
    // 66000 bytes are 0x101D0, so this image runs from 0x180000 to 0x1901D0 and crosses a 64 KiB
    // boundary. The 3000-byte font ends at 0x100BB8, well before it.
    temp.write("primer/data/table.bin", std::string(66000, 't'));
    temp.write("primer/build/top.fs", generator.text());
    tool("openFPGALoader", "echo done >> " + (folder / "tool-ran").string());
  }

  std::shared_ptr<WorkspaceModel> boardWindow() {
    WorkspaceModel::Services s;
    s.detectBoard = [](const ProjectFile&) {
      return std::optional(DetectedBoard{"sipeed.tang-primer-20k-dock", test::SimulatedGowinBoard::ftdi()});
    };
    s.openFTDILink = [this](const USBDevice&, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
      // This runs on each opening of the link: the board is made again from the parsed bitstream
      // and its flash is loaded from address 0 before the channel is handed out.
      const auto parsed = GowinBitstream::parse(generator.text()).value();
      // The design an earlier Program Flash wrote.
      board.make(generator.idcode, parsed).spiFlash().load(0, parsed.stream);
      return board.open(channel);
    };
    // The configuration code gets its time from the simulated board, so both sides go by one
    // clock.
    s.gowinConfiguration.clock = board.clock();
    auto window = openWindow(s);
    // The window is told of a finished run with this bitstream, so nothing has to be built before
    // programming.
    window->setBuildOutcome(test::builtRun("build/top.fs"), std::nullopt, std::nullopt);
    return window;
  }
  JSONValue target(std::string name) { return JSONValue::object({{"target", JSONValue(std::move(name))}}); }
  Bytes fileBytes(const std::string& path) const {
    const auto text = temp.read("primer/" + path);
    return Bytes(text.begin(), text.end());
  }
};

TEST_F(AgentHostNativeFlash, FlashDataIsWrittenNativelyAndAnsweredWithTheSummary) {
  auto host = makeHost();
  auto window = boardWindow();
  auto slot = start(*host, request(Op::programDevice, target("flash_data")));
  // Waiting for either the confirmation or an answer makes an early refusal end the wait, and the
  // next assertion then prints its text.
  ASSERT_TRUE(pump([&] { return window->programRequest.get().has_value() || slot->has_value(); }));
  ASSERT_FALSE(slot->has_value()) << answer(**slot).encodedData();
  // An image is shown by its label when it has one, here font, and otherwise by its file name,
  // here table.bin.
  EXPECT_EQ(window->programRequest.get()->commandLine,
            "FTDI ERASE_SRAM SPI_FLASH_DATA font@0x100000 table.bin@0x180000 (6 MHz)");
  // The call stays open until the window's question is answered, so the result can only be waited
  // for after this line.
  window->answerProgram(true);
  ASSERT_TRUE(pump([&] { return slot->has_value(); }, 60s));
  const auto summary = answer(**slot);
  EXPECT_EQ(field(summary, "status"), "succeeded") << summary.encodedData();
  EXPECT_EQ(field(summary, "target"), "flash");
  EXPECT_EQ(field(summary, "dataOnly"), "true") << summary.encodedData();
  // The answer gives the id in lower case, so the window's id is turned to lower case before the
  // comparison.
  EXPECT_EQ(field(summary, "id"), window->lastProgramming.get()->id.lowerText());
  ASSERT_TRUE(board.gowin);
  EXPECT_EQ(board.gowin->spiFlash().read(0x100000, 3000), fileBytes("data/font.bin"));
  EXPECT_EQ(board.gowin->spiFlash().read(0x180000, 66000), fileBytes("data/table.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder / "tool-ran")) << "no outside tool";
}

TEST_F(AgentHostNativeFlash, FlashWritesTheBitstreamWithTheImages) {
  auto host = makeHost();
  auto window = boardWindow();
  auto slot = start(*host, request(Op::programDevice, target("flash")));
  ASSERT_TRUE(pump([&] { return window->programRequest.get().has_value() || slot->has_value(); }));
  ASSERT_FALSE(slot->has_value()) << answer(**slot).encodedData();
  // For the whole flash the bitstream stands in the first line and each image gets a line of its
  // own, unlike the single line for the images alone.
  EXPECT_EQ(window->programRequest.get()->commandLine,
            "FTDI ERASE_SRAM SPI_FLASH build/top.fs (6 MHz)\nfont at 0x100000\ntable.bin at 0x180000");
  window->answerProgram(true);
  ASSERT_TRUE(pump([&] { return slot->has_value(); }, 60s));
  const auto summary = answer(**slot);
  EXPECT_EQ(field(summary, "status"), "succeeded") << summary.encodedData();
  EXPECT_EQ(field(summary, "bitstream"), "build/top.fs");
  const auto stream = GowinBitstream::parse(generator.text())->stream;
  // Flash holds the parsed stream and not the text of the .fs file, so the expected bytes come
  // from parsing that text again.
  EXPECT_EQ(board.gowin->spiFlash().read(0, std::int64_t(stream.size())), stream);
  EXPECT_EQ(board.gowin->spiFlash().read(0x180000, 66000), fileBytes("data/table.bin"));
}

}  // namespace
}  // namespace quarnel
