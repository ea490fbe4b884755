/*
 * Drives the FTDI link without hardware, mostly through a scripted transport that logs calls as
 * short strings. A test fills a Script, opens a link over it with linkOver, calls the link, then
 * compares the logged USB traffic, which begins with the claim. The link owns the transport while
 * the test shares the Script, so answers and faults can still be added after opening. Packets
 * scripted for reading carry two status bytes that the link must strip. The test for held channels
 * uses the simulated chip instead, and a few tests check only static helpers or message texts.
 */
#include "jtag/FTDIUSBLink.hpp"
#include "jtag/JTAGPrinting.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <deque>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Status = USBTransport::Status;
using Result = USBTransport::Result;

// A scripted transport: records every call, answers IN requests from a list.
struct Script {
  std::uint16_t bcd = 0x0700;
  std::size_t packet = 512;
  Result claim;
  std::deque<std::pair<Result, Bytes>> ins;
  std::vector<std::string> calls;
  // Kept apart from `calls`, so comparing the call list doesn't depend on how long a request may
  // wait.
  std::vector<std::chrono::milliseconds> inTimeouts;
  bool unplugged = false;
  Result failNextOut;
};

class ScriptedTransport final : public USBTransport {
 public:
  explicit ScriptedTransport(std::shared_ptr<Script> script) : s_(std::move(script)) {}
  Result claim(std::int64_t channel) override {
    s_->calls.push_back("claim " + std::to_string(channel));
    return s_->claim;
  }
  std::uint16_t bcdDevice() override { return s_->bcd; }
  std::size_t maxPacketSize(std::uint8_t) override { return s_->packet; }
  Result control(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                 std::chrono::milliseconds) override {
    s_->calls.push_back(fmt::format("control {:02x} {:02x} {:04x} {}", type, request, value, index));
    return {};
  }
  Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                 std::chrono::milliseconds) override {
    s_->calls.push_back(fmt::format("out {:02x} {}", endpoint, data.size()));
    // The failure is used up by one call and the next write succeeds again, unless the link itself
    // remembers the fault.
    return std::exchange(s_->failNextOut, Result{});
  }
  Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                std::chrono::milliseconds timeout) override {
    s_->calls.push_back(fmt::format("in {:02x}", endpoint));
    s_->inTimeouts.push_back(timeout);
    // With nothing scripted, a request times out at once without waiting, so tests that run dry
    // stay fast.
    if (s_->ins.empty()) return {Status::timeout};
    auto [result, bytes] = s_->ins.front();
    s_->ins.pop_front();
    // The scripted packet must fit the buffer the link passes in.
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    // Set whatever the status, so a scripted timeout can still deliver bytes.
    result.transferred = bytes.size();
    return result;
  }
  bool unplugged() override { return s_->unplugged; }
  void close() override { s_->calls.push_back("close"); }

 private:
  std::shared_ptr<Script> s_;
};

// Opening must succeed here; tests of a failing open don't use this helper.
std::unique_ptr<FTDIUSBLink> linkOver(const std::shared_ptr<Script>& script, std::int64_t channel = 0) {
  return std::move(FTDIUSBLink::open(std::make_unique<ScriptedTransport>(script), channel).value());
}

// One packet with two status bytes ahead of `payload`.
Bytes packet(Bytes payload) {
  payload.insert(payload.begin(), {0x32, 0x60});
  return payload;
}

TEST(FTDIUSBLink, StripsTwoStatusBytesPerPacket) {
  Bytes received(514, 0xAB);
  // 514 bytes are a full packet of 512 and a second one of 2, which holds nothing but status: 510
  // + 0 bytes remain.
  EXPECT_EQ(FTDIUSBLink::stripStatus(received, 512).size(), 510u);
  EXPECT_TRUE(FTDIUSBLink::stripStatus(Bytes{0x32, 0x60, 0x32, 0x60}, 2).empty());
  // Packets of 4 split this into 1 2 3 4 and 5 6 7; without the first two bytes of each, 3 4 and 7
  // remain.
  EXPECT_EQ(FTDIUSBLink::stripStatus(Bytes{1, 2, 3, 4, 5, 6, 7}, 4), (Bytes{3, 4, 7}));
}

TEST(FTDIUSBLink, FailureSentences) {
  const std::pair<Result, std::string> cases[] = {
      {{Status::busy}, "Another program is using the FTDI chip's JTAG channel."},
      {{Status::noDevice}, "The FTDI chip's JTAG channel wasn't found."},
      {{Status::notFound}, "The FTDI chip's JTAG channel wasn't found."},
      {{Status::other, 0, "LIBUSB_ERROR_PIPE"}, "The FTDI chip didn't answer: LIBUSB_ERROR_PIPE"},
  };
  for (const auto& [result, sentence] : cases)
    EXPECT_EQ(FTDIUSBLink::failureFor(result).message(), sentence);
  EXPECT_NE(FTDIUSBLink::failureFor({Status::access}).message().find("udev rule"), std::string::npos);
  EXPECT_EQ(FTDIUSBLink::failureFor({Status::other, 0, "LIBUSB_ERROR_IO"}).text(),
            "failed(\"LIBUSB_ERROR_IO\")");
  EXPECT_EQ(FTDIUSBLink::failureFor({Status::busy}).text(), "inUse");
}

TEST(FTDIUSBLink, OpeningAHeldOrMissingChannelFails) {
  auto chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {});
  auto open = chip->opener();
  // `first` has to stay alive, since it is what keeps the channel held for the next attempt.
  const auto first = open(USBDevice{}, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(open(USBDevice{}, 0).error(), FTDIUSBLink::Failure{FTDIUSBLink::Failure::InUse{}});
  // The set result wins over the hold of `first`, which would otherwise give InUse again.
  chip->setClaimResult(Status::access);
  EXPECT_TRUE(std::holds_alternative<FTDIUSBLink::Failure::NoPermission>(open(USBDevice{}, 0).error().value));
  // Under tests the standard opener never touches USB.
  EXPECT_EQ(FTDIUSBLink::openDevice(USBDevice{}, 0).error(),
            FTDIUSBLink::Failure{FTDIUSBLink::Failure::NotFound{}});
}

TEST(FTDIUSBLink, ChannelBUsesItsEndpointsAndIndex) {
  auto script = std::make_shared<Script>();
  script->ins.push_back({{}, packet({0xFA})});
  auto link = linkOver(script, 1);
  ASSERT_TRUE(link->control(0x0B, 0x0200));
  ASSERT_TRUE(link->write(Bytes{0xAA}));
  ASSERT_TRUE(link->read(1, 1s));
  // Channel 1 uses endpoints 04 and 83 where channel 0 uses 02 and 81. The control index counts
  // from one, hence 2.
  EXPECT_EQ(script->calls, (std::vector<std::string>{"claim 1", "control 40 0b 0200 2", "out 04 1",
                                                     "in 83"}));
}

TEST(FTDIUSBLink, VariantAndPacketSizeFromTheDevice) {
  auto script = std::make_shared<Script>();
  script->bcd = 0x0500;
  // A packet size of 0 means the device gave none, so the link falls back by variant: 64 bytes at
  // full speed, 512 at high speed.
  script->packet = 0;
  auto link = linkOver(script);
  EXPECT_EQ(link->variant(), MPSSE::Variant::fullSpeed);
  EXPECT_EQ(link->packetSize(), 64u);
  // An unknown device release is treated as high speed. The packet size is still 0, so 512 below
  // is the fallback too.
  script->bcd = 0;
  EXPECT_EQ(linkOver(script)->variant(), MPSSE::Variant::highSpeed);
  EXPECT_EQ(linkOver(script)->packetSize(), 512u);
}

TEST(FTDIUSBLink, WritesGoOutIn64KiBRequests) {
  auto script = std::make_shared<Script>();
  auto link = linkOver(script);
  // 131073 bytes make two full requests and one of a single byte. The empty write that follows
  // makes no request at all.
  ASSERT_TRUE(link->write(Bytes(2 * 65536 + 1, 0)));
  ASSERT_TRUE(link->write(Bytes{}));
  EXPECT_EQ(script->calls, (std::vector<std::string>{"claim 0", "out 02 65536", "out 02 65536",
                                                     "out 02 1"}));
}

TEST(FTDIUSBLink, ReadsServeShortAnswersFromWhatIsPending) {
  auto script = std::make_shared<Script>();
  script->ins.push_back({{}, packet({1, 2, 3, 4, 5})});
  auto link = linkOver(script);
  EXPECT_EQ(link->read(2, 1s), (Bytes{1, 2}));
  // The first read fetched all five bytes and kept three, so this one succeeds even with no time
  // left. The count below confirms that a single USB request was made.
  EXPECT_EQ(link->read(3, 0s), (Bytes{3, 4, 5}));
  EXPECT_EQ(link->read(0, 0s), Bytes{});
  EXPECT_EQ(std::ranges::count(script->calls, std::string("in 81")), 1);
}

TEST(FTDIUSBLink, ATimedOutReadDropsItsPartialAnswer) {
  auto script = std::make_shared<Script>();
  script->ins.push_back({{}, packet({1, 2})});
  auto link = linkOver(script);
  // Two of three bytes arrive, then the script is empty and requests time out until the deadline
  // passes.
  EXPECT_EQ(link->read(3, 20ms).error(), JTAGScanFailure::timeout());
  // Even a near deadline waits at least 50 ms per USB request.
  EXPECT_GE(script->inTimeouts.back(), 50ms);
  script->ins.push_back({{}, packet({7, 8, 9})});
  // Were 1 and 2 still pending, this would return 1 2 7 and every later answer would be shifted.
  EXPECT_EQ(link->read(3, 1s), (Bytes{7, 8, 9}));
}

TEST(FTDIUSBLink, KeepsBytesOfATransferCutShortByItsTimeout) {
  auto script = std::make_shared<Script>();
  // A timeout status with data: byte 1 has left the chip and can't be read again, so it must count
  // towards the answer.
  script->ins.push_back({{Status::timeout}, packet({1})});
  script->ins.push_back({{}, packet({2})});
  EXPECT_EQ(linkOver(script)->read(2, 1s), (Bytes{1, 2}));
}

TEST(FTDIUSBLink, UnplugAndClose) {
  auto script = std::make_shared<Script>();
  auto link = linkOver(script);
  script->failNextOut = {Status::noDevice};
  EXPECT_EQ(link->write(Bytes{1}).error(), JTAGScanFailure::link("the board was unplugged"));
  // The scripted control call would succeed, so this error comes from the link, which remembers
  // that the device is gone.
  EXPECT_EQ(link->control(0, 0).error(), JTAGScanFailure::link("the board was unplugged"));
  link->close();
  // A second close must not reach the transport, as the count below shows.
  link->close();
  EXPECT_EQ(std::ranges::count(script->calls, std::string("close")), 1);
  // Once the link is closed, that is reported in place of the earlier unplugging.
  EXPECT_EQ(link->read(1, 1s).error(), JTAGScanFailure::link("closed"));
  EXPECT_EQ(link->write(Bytes{1}).error(), JTAGScanFailure::link("closed"));

  auto other = std::make_shared<Script>();
  auto second = linkOver(other);
  other->unplugged = true;  // the device went away between two requests
  // With no packet scripted the request merely times out. Asking the transport whether the device
  // is gone turns that into an unplug error at once, not a timeout after 1 s.
  EXPECT_EQ(second->read(1, 1s).error(), JTAGScanFailure::link("the board was unplugged"));
  other->failNextOut = {Status::other, 0, "LIBUSB_ERROR_IO"};
  other->unplugged = false;
  // A new link, because `second` has already seen its device go away. Other USB errors carry the
  // sentence from failureFor.
  auto third = linkOver(other);
  EXPECT_EQ(third->write(Bytes{1}).error(),
            JTAGScanFailure::link("The FTDI chip didn't answer: LIBUSB_ERROR_IO"));
}

TEST(JTAGScanFailure, PlainTexts) {
  const std::pair<JTAGScanFailure, std::string> cases[] = {
      {JTAGScanFailure::link("closed"), "link(\"closed\")"},
      {JTAGScanFailure::tdoStuck(true), "tdoStuck(high: true)"},
      {JTAGScanFailure::unexpectedAnswer("sync answered 0000"),
       "unexpectedAnswer(\"sync answered 0000\")"},
      {JTAGScanFailure::timeout(), "timeout"},
      {JTAGScanFailure::cancelled(), "cancelled"},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(failure.text(), text);
  // The same kind of failure with a different detail is not equal.
  EXPECT_NE(JTAGScanFailure::tdoStuck(true), JTAGScanFailure::tdoStuck(false));
  EXPECT_NE(JTAGScanFailure::timeout(), JTAGScanFailure::cancelled());
}

}  // namespace
}  // namespace quarnel
