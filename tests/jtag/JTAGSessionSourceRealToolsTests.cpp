// The openocd pin source: the real openocd over remote_bitbang sampling
// the simulated chip of live pins.
#include "jtag/JTAGSessionSource.hpp"
#include "jtag/PinSourceFailure.hpp"

#include "common/TestSupport.hpp"
#include "jtag/BSDLParser.hpp"
#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Chip = SimulatedPinChip;

// Each test gets its own fixture object, and with it a new server and a chip in its starting
// state.
class JTAGSessionSourceRealTools : public testing::Test {
 protected:
  void SetUp() override { QUARNEL_NEEDS_PROGRAMS("openocd"); }
  SimulatedJTAGServer server{SimulatedJTAGServer::Protocol::remoteBitbang, {Chip::tap()}};
  // The port is known only once the server member exists, so the commands are built on demand.
  std::vector<std::string> adapter() const {
    return {"adapter driver remote_bitbang", "remote_bitbang host localhost",
            "remote_bitbang port " + std::to_string(server.port()), "adapter speed 1000"};
  }
  PinMonitorSetup setup() const {
    PinMonitorSetup s;
    s.bsdl = BSDLParser::parse(Chip::bsdlText()).value();
    // The register is read from the setup's own BSDL, so that must be parsed first.
    s.boundaryRegister = BoundaryRegister::read(s.bsdl, std::string(Chip::package), BoundaryRegister::ScanOrder::standard);
    s.openocd = "/usr/bin/openocd";
    return s;
  }
};

TEST_F(JTAGSessionSourceRealTools, SamplesTheLivePinsOneCaptureAReading) {
  auto source = JTAGSessionSource::open(setup(), {}, adapter());
  ASSERT_TRUE(source) << PinSourceFailure(source.error()).message();
  EXPECT_EQ((*source)->foundIDCODE(), Chip::idcode);
  std::vector<std::vector<bool>> seen;
  for (int i = 0; i < 8; ++i) {
    auto reading = (*source)->nextSample({});
    ASSERT_TRUE(reading) << reading.error().message();
    EXPECT_EQ(reading->captures, 1);
    EXPECT_FALSE(reading->time) << "the monitor's clock times it";
    seen.push_back(reading->bits);
  }
  // Consecutive captures of the live register: LED[0] toggles each time.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i][1], seen[i - 1][1]) << i;
  for (const auto& bits : seen) EXPECT_TRUE(bits[0]) << "BTN stays high";
  (*source)->close();
}

TEST_F(JTAGSessionSourceRealTools, ABSDLWithoutSamplingClosesOpenOCD) {
  // Each part of the test changes its own copy of the setup, so the second starts again with the
  // full instruction table.
  auto withoutSample = setup();
  withoutSample.bsdl.instructions.erase("SAMPLE");
  withoutSample.bsdl.instructions.erase("PRELOAD");
  const auto refused = JTAGSessionSource::open(withoutSample, {}, adapter());
  ASSERT_FALSE(refused);
  EXPECT_EQ(PinSourceFailure(refused.error()).message(), "A scan failed: The BSDL file has no SAMPLE instruction.");

  auto preloadOnly = setup();
  preloadOnly.bsdl.instructions.erase("SAMPLE");
  // The table may name the sampling instruction in this combined form; the source must then open
  // and read just as with a plain SAMPLE.
  preloadOnly.bsdl.instructions["SAMPLE/PRELOAD"] = {"00011100"};
  auto source = JTAGSessionSource::open(preloadOnly, {}, adapter());
  ASSERT_TRUE(source) << PinSourceFailure(source.error()).message();
  // Opening alone would only prove that the name was found; a reading shows that the opcode works
  // on the chip.
  EXPECT_TRUE((*source)->nextSample({}));
  (*source)->close();
}

}  // namespace
}  // namespace quarnel
