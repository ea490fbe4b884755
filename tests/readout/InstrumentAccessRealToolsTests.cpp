// The host side of the analyzer and the virtual inputs against the
// installed openocd, which drives a simulated chip over remote_bitbang: the
// analyzer's readout register and the virtual-input register on one TAP.

#include "common/TestSupport.hpp"
#include "instruments/InstrumentConstants.hpp"
#include "readout/LACapturing.hpp"
#include "readout/LAJTAGTransport.hpp"
#include "readout/SimulatedAnalyzer.hpp"
#include "readout/VCDWriter.hpp"
#include "readout/VirtualInputAccess.hpp"
#include "readout/VirtualInputCoreModel.hpp"
#include "readout/VirtualInputOpenOCDScanner.hpp"
#include "jtag/JTAGSession.hpp"
#include "jtag/simulated/RemoteBitbangPeer.hpp"
#include "simulation/VCDParser.hpp"
#include "support/ScratchFolder.hpp"
#include "support/TextFile.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
namespace C = InstrumentConstants;

// Bit 0 has to be 1, because the JTAG standard uses that bit to tell an IDCODE from a bypass bit;
// the last digit 3 is binary 0011.
constexpr std::uint32_t chipIDCODE = 0x0A1B2093;

// A file that cannot be opened yields an empty string, so a missing golden file shows up as a
// failed text comparison.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixture puts two chip-side models behind one simulated TAP, serves it over remote_bitbang
// and lets a real openocd connect. Tests talk through the Tcl channel and can change the models
// while the connection is open.
class InstrumentAccessRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("openocd");
    // Addresses 0 to 15 hold 100 to 115. With the trigger at address 6 the trigger sample is 106,
    // the value the layout's trigger condition names, and with 4 samples before it the window
    // starts at address 2.
    for (std::uint64_t a = 0; a < 16; ++a) analyzer->memory.push_back(100 + a);  // a free-running counter
    analyzer->captured = analyzer->status;
    analyzer->captured.triggerAddress = 6;
    analyzer->captured.preCount = 4;
    analyzer->triggerAfterPolls = 2;
    SimulatedTAP tap(chipIDCODE, C::ownTapIRLength);
    // The callbacks copy the shared pointers, so the models live as long as the TAP can call them.
    tap.addRegister(C::er1Instruction, [a = analyzer] { return a->captureRegister(); },
                    [a = analyzer](const std::vector<bool>& bits) { a->updateRegister(bits); });
    tap.addRegister(C::user2Instruction, [v = inputs] { return v->capture(); },
                    [v = inputs](const std::vector<bool>& bits) { v->update(bits); });
    // The peer has to exist first, since openocd is started with the port it reports.
    peer = std::make_unique<RemoteBitbangPeer>(tap, 0, 0);
    const auto port = peer->port();
    auto started = JTAGSession::start(
        test::programPath("openocd").value(),
        remoteBitbangArguments(port, C::ownTapIRLength),
        {}, 10s);
    ASSERT_TRUE(started.has_value()) << started.error().message();
    session = *started;
    channel = std::make_unique<TclChannel>(session->port());
    ASSERT_TRUE(channel->connect().has_value());
  }
  // gtest runs this even after a failed assertion in SetUp, so session may still be null. The
  // channel talks to the session's port and is dropped before the session closes.
  void TearDown() override {
    channel.reset();
    if (session) session->close();
  }

  LogicAnalyzerLayout layout() const {
    LogicAnalyzerLayout layout;
    layout.lanes = {{"u_counter.count", 0, 8}};
    layout.addressBits = 4;
    layout.preTrigger = 4;
    layout.clock = "clk";
    layout.clockHz = 12'000'000;
    layout.trigger = LogicAnalyzerSettings::Trigger{"u_counter.count", LogicAnalyzerSettings::Trigger::Condition::equals, 106};
    layout.jtag = LogicAnalyzerLayout::JTAG::ownTapOnChipPins();
    return layout;
  }
  static VirtualInputLayout inputLayout() { return {{{"go", 1, 0, 0}, {"speed", 5, 1, 3}}, "clk", C::ownTapIRLength, C::user2Instruction}; }

  std::shared_ptr<rigs::SimulatedAnalyzer> analyzer = std::make_shared<rigs::SimulatedAnalyzer>();
  std::shared_ptr<rigs::VirtualInputCoreModel> inputs =
      std::make_shared<rigs::VirtualInputCoreModel>(inputLayout().inputs);
  std::unique_ptr<RemoteBitbangPeer> peer;
  std::shared_ptr<JTAGSession> session;
  std::unique_ptr<TclChannel> channel;
};

TEST_F(InstrumentAccessRealTools, ACaptureThroughOpenOCDMatchesTheBoardAndExportsAGoldenVCD) {
  LAJTAGTransport transport(TclRun::overChannel(*channel), C::er1Instruction, 8);
  ASSERT_TRUE(transport.open({}).has_value());
  EXPECT_EQ(transport.dataBits(), 64);
  EXPECT_EQ(transport.offset(), 0) << "a 72-bit scan through the 64-bit register";
  EXPECT_EQ(transport.inputDelay(), 0);

  // The capture reads its clock from the executor, so its time moves just when the loop advances
  // it. Ten steps of 50 ms bound the wait at 500 ms of executor time.
  ManualExecutor executor;
  std::optional<LACapturing::Result> result;
  LACapturing::capture(
      transport, layout(), {1000ms, 50ms}, executor, [&] { return std::chrono::steady_clock::time_point(executor.now()); },
      {}, {}, [&](LACapturing::Result r) { result = std::move(r); });
  for (int i = 0; i < 10 && !result; ++i) executor.advance(50ms);
  // The outer optional tells whether the callback ran, the inner result whether the capture
  // succeeded.
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->has_value()) << result->error().message();
  const auto& capture = **result;
  ASSERT_EQ(capture.sampleCount(), 16);
  EXPECT_EQ(capture.triggerIndex, 4);
  // The window wraps in the 16-word memory: sample 0 is 102, sample 4 is the trigger 106, sample
  // 13 is 115 and sample 14 is 100 again from address 0.
  for (std::int64_t i = 0; i < 16; ++i) EXPECT_EQ(capture.data[std::size_t(i)], 100 + (2 + i) % 16) << i;

  // The date is fixed because the text is compared with a stored file.
  const auto date = parseISO8601("2026-12-17T08:00:00Z").value();
  const auto text = VCDWriter::write(capture, "counter_top", date, std::nullopt);
  EXPECT_EQ(text, fileText(std::filesystem::path(QUARNEL_TESTS_DIR) / "readout/fixtures/capture-golden.vcd"));

  auto folder = ScratchFolder::make("capture-").value();
  const auto saved = VCDWriter::save(folder.path(), text, date).value();
  const auto waveform = VCDParser::load(saved, 1 << 20).value();
  const auto trigger = waveform.findVariable("quarnel_la.trigger").value();
  // Sample 4 at 12 MHz lies 4 / 12,000,000 s = 333.333 ns after the first sample, which is 333,333
  // in picoseconds.
  EXPECT_EQ(waveform.traces[trigger.trace].valueAtTime(333'333)->content,
            Waveform::Value::scalar(Waveform::Logic::one).content);
  if (test::hasProgramForPart("vcd2fst")) {
    const auto fst = folder.path() / "capture.fst";
    const auto command = "vcd2fst '" + saved.string() + "' '" + fst.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(fst));
  }
}

TEST_F(InstrumentAccessRealTools, VirtualInputsShareTheAnalyzersConnection) {
  LAJTAGTransport transport(TclRun::overChannel(*channel), C::er1Instruction, 8);
  ASSERT_TRUE(transport.open({}).has_value());
  VirtualInputOpenOCDScanner scanner(C::user2Instruction, C::er1Instruction, TclRun::overChannel(*channel));
  ASSERT_TRUE(VirtualInputAccess::check(scanner, inputLayout()).has_value());
  const auto written =
      VirtualInputAccess::write(scanner, inputLayout(), {{"speed", 17}}, {"go"}, 10, VirtualInputAccess::pause);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  // "go" was sent as a pulse, so it reads back as its default 0, while "speed" keeps the written
  // 17.
  EXPECT_EQ(written->values, (std::map<std::string, std::uint64_t>{{"go", 0}, {"speed", 17}}));
  EXPECT_TRUE(transport.readStatus({}).has_value()) << "the analyzer's instruction is loaded again";

  inputs->clockRunning = false;
  const auto stopped = VirtualInputAccess::write(scanner, inputLayout(), {{"speed", 2}}, {}, 3, VirtualInputAccess::pause);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().failure, VirtualInputAccess::Failure{VirtualInputAccess::Failure::ClockNotRunning{"clk"}});
  // The error carries the values still in force: 17 from the earlier write, not the 2 that was
  // just sent.
  EXPECT_EQ(stopped.error().inForce->values.at("speed"), 17u);
}

}  // namespace
}  // namespace quarnel
