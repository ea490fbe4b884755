/*
 * Runs Xilinx7Configuration against simulated parts and checks what reaches the chip, what load
 * returns and how data is padded for longer chains. The load tests put a chip's TAP behind an
 * XilinxRig, call load through the rig's client and then compare the returned status or failure,
 * the bits the chip took in or the adapter's counters. A chip that is inspected afterwards stays
 * in a named variable, because the test reads its state through that object. The padding test
 * needs no rig, since it looks at the chunks directly.
 */
#include "configuration/Xilinx7Configuration.hpp"

#include "configuration/simulated/SimulatedXilinx7.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using LoadFailure = Xilinx7Configuration::Failure;
using test::SimulatedXilinx7;

constexpr std::uint32_t rawScans = 1u << 6;

JTAGChain chainOf(std::vector<std::int64_t> irLengths, std::int64_t active) {
  JTAGChain chain;
  for (auto length : irLengths) chain.devices.push_back({0x0362D093, length});
  chain.active = active;
  return chain;
}

// Multiplying by an odd number gives 256 different bytes in a row (11, 48, 85, ...) before the
// pattern repeats, so a lost or doubled byte shows up in a comparison.
Bytes payloadOf(std::size_t size) {
  Bytes payload(size);
  for (std::size_t i = 0; i < size; ++i) payload[i] = std::uint8_t(i * 37 + 11);
  return payload;
}

XilinxBitstream rawOf(Bytes payload) {
  XilinxBitstream bitstream;
  bitstream.payload = std::move(payload);
  return bitstream;
}

using Report = std::pair<std::int64_t, std::int64_t>;

// Holds a started client on its own simulated adapter. The client is built from the adapter, so
// adapter has to stay declared first, and the destructor closes the client before either pointer
// is released.
struct XilinxRig {
  explicit XilinxRig(std::vector<SimulatedTAP> chain, std::uint32_t capabilities = 0)
      : adapter(std::make_shared<SimulatedVXJTAG>(std::move(chain), capabilities)),
        client(VXJTAGClient::make(adapter, 2s, std::make_shared<ManualExecutor>())) {
    client->start();
  }
  ~XilinxRig() { client->close(); }
  std::shared_ptr<SimulatedVXJTAG> adapter;
  std::shared_ptr<VXJTAGClient> client;
};

TEST(Xilinx7Configuration, LoadsThePayloadIntoCfgInAndChecksDone) {
  SimulatedXilinx7 chip;
  chip.state->initDelay = 3;
  XilinxRig rig({chip.tap()});
  const auto bitstream = rawOf(payloadOf(1300));
  std::vector<Report> reports;
  const Xilinx7Configuration configuration{chainOf({6}, 0), false};
  const auto status = configuration.load(bitstream, *rig.client, 10'000'000, 4'000'000,
                                         [&](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); });
  // Ends the test on failure, because status-> below needs a value.
  ASSERT_TRUE(status) << (status ? "" : std::to_string(status.error().value.index()));
  EXPECT_TRUE(status->capture & Xilinx7Configuration::doneBit);
  EXPECT_EQ(chip.received(), SimulatedXilinx7::sentBits(bitstream.payload));
  ASSERT_FALSE(reports.empty());
  // Progress counts payload bytes, not bits, and starts with a report of 0.
  EXPECT_EQ(reports.front(), Report(0, 1300));
  EXPECT_EQ(reports.back(), Report(1300, 1300));
  EXPECT_EQ(rig.adapter->appliedTCK(), 4'000'000u) << "the control clock comes back after the data";
}

TEST(Xilinx7Configuration, RefusesOrStopsWithTheCaseThatSaysWhy) {
  {
    XilinxRig rig({SimulatedXilinx7{}.tap(), SimulatedXilinx7{}.tap()});
    // The flag is false, so raw scans are not available, yet a chain of two needs them.
    const Xilinx7Configuration configuration{chainOf({6, 6}, 0), false};
    EXPECT_EQ(configuration.load(rawOf(payloadOf(8)), *rig.client, 1'000'000, 4'000'000, {}),
              std::unexpected(LoadFailure{LoadFailure::NeedsRawScans{}}));
    EXPECT_EQ(rig.adapter->counters().requests, 0) << "nothing is sent";
  }
  {
    SimulatedTAP silent(0x0362D093, 6);
    // IEEE 1149.1 fixes the two lowest bits of an instruction capture at 01, so all zeros cannot
    // come from a device that answers.
    silent.onInstructionCapture([] { return std::uint64_t(0); });
    XilinxRig rig({silent});
    const Xilinx7Configuration configuration{chainOf({6}, 0), false};
    EXPECT_EQ(configuration.load(rawOf(payloadOf(8)), *rig.client, 1'000'000, 4'000'000, {}),
              std::unexpected(LoadFailure{LoadFailure::NoAnswer{0}}));
  }
  {
    SimulatedXilinx7 chip;
    chip.state->rejects = true;
    XilinxRig rig({chip.tap()});
    const Xilinx7Configuration configuration{chainOf({6}, 0), false};
    EXPECT_EQ(configuration.load(rawOf(payloadOf(8)), *rig.client, 1'000'000, 4'000'000, {}),
              std::unexpected(LoadFailure{LoadFailure::NotDone{{0b010001}}}));
  }
  {
    SimulatedXilinx7 chip;
    XilinxRig rig({chip.tap()});
    std::stop_source stop;
    // Stopping before load begins makes the outcome certain: the cancellation comes back wrapped
    // in a Client failure and no data is shifted.
    stop.request_stop();
    const Xilinx7Configuration configuration{chainOf({6}, 0), false};
    EXPECT_EQ(configuration.load(rawOf(payloadOf(8)), *rig.client, 1'000'000, 4'000'000, {}, stop.get_token()),
              std::unexpected(LoadFailure{LoadFailure::Client{{VXJTAGClient::Failure::Cancelled{}}}}));
    EXPECT_TRUE(chip.received().empty());
  }
}

TEST(Xilinx7Configuration, AChipThatNeverInitialisesGetsTwentyPollsThenTheData) {
  SimulatedXilinx7 chip;
  // Far more than the twenty polls, so the wait runs out; the 8 payload bytes must still arrive,
  // as 64 bits.
  chip.state->initDelay = 1000;
  XilinxRig rig({chip.tap()});
  const Xilinx7Configuration configuration{chainOf({6}, 0), false};
  (void)configuration.load(rawOf(payloadOf(8)), *rig.client, 1'000'000, 4'000'000, {});
  // Set TCK, reset, presence, JPROGRAM, 20 waits with a capture each, CFG_IN, set TCK, ...
  EXPECT_EQ(chip.received().size(), 64u);
  const auto requests = rig.adapter->counters().requests;
  // Adds up to 52. The polls make up 40 of them, two requests each.
  EXPECT_EQ(requests, 4 + 40 + 1 + 1 + 1 /*data*/ + 1 /*barrier*/ + 1 + 1 + 1 + 1);
}

TEST(Xilinx7Configuration, DataIsPaddedForTheDevicesBetweenTargetAndTDI) {
  const Xilinx7Configuration middle{chainOf({6, 6, 6}, 1), true};
  // 1000 bytes are 8000 bits: a full chunk of 4096 and a rest of 3904, which grows by one bypass
  // bit for each device listed after the target, here to 3905.
  const auto chunks = middle.chainPaddedPayload(Xilinx7Configuration::bitReversedBytes(payloadOf(1000)));
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(VXJTAG::readLE32(chunks[0], 0), 4096u);
  EXPECT_EQ(chunks[0][4], 6) << "Pause-DR between chunks";
  EXPECT_EQ(chunks[0][5], 2) << "raw scans";
  EXPECT_EQ(VXJTAG::readLE32(chunks[1], 0), 3905u);
  EXPECT_EQ(chunks[1][4], 1);
  EXPECT_EQ(chunks[1].back(), 0xFF);
  // Three 6-bit instructions packed from bit 0 upwards: six ones for BYPASS, 000101 with its
  // lowest bit first, and six ones again, 18 bits in three bytes.
  EXPECT_EQ(middle.instructionBits(Xilinx7Configuration::cfgIn), (Bytes{0x7F, 0xF1, 0x03}));

  const Xilinx7Configuration first{chainOf({6, 6, 6}, 0), true};
  const auto padded = first.chainPaddedPayload(Xilinx7Configuration::bitReversedBytes(payloadOf(1000)));
  EXPECT_EQ(VXJTAG::readLE32(padded[1], 0), 3906u);
  const Xilinx7Configuration last{chainOf({6, 6, 6}, 2), true};
  EXPECT_EQ(VXJTAG::readLE32(last.chainPaddedPayload(payloadOf(1000))[1], 0), 3904u);

  const Xilinx7Configuration one{chainOf({6}, 0), false};
  EXPECT_EQ(one.chainPaddedPayload(payloadOf(512)).size(), 1u);
  const auto two = one.chainPaddedPayload(payloadOf(513));
  ASSERT_EQ(two.size(), 2u);
  // 512 bytes fill one chunk of 4096 bits exactly, so byte 513 opens a second one with 8 bits.
  EXPECT_EQ(VXJTAG::readLE32(two[1], 0), 8u);
  EXPECT_TRUE(one.chainPaddedPayload({}).empty());
  EXPECT_EQ(Xilinx7Configuration::bitReversedBytes({0x01, 0xAA}), (Bytes{0x80, 0x55}));
}

}  // namespace
}  // namespace quarnel
