/*
 * Tests VXJTAGUSBLink between the client above it and a USB transport below it. One transport
 * plays back scripted results for the link's own rules on claiming, empty reads, closing and
 * unplugging; the other joins the link to the simulated adapter, so that whole requests pass
 * through client, link and frame decoder. The link owns its transport, so tests keep hold of
 * shared state to steer and inspect it after opening.
 */
#include "jtag/VXJTAGClient.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quarnel {
namespace {

using Status = USBTransport::Status;
using LinkFailure = ByteLink::Failure;

// IN results handed out in order; with none queued a read times out.
class ScriptedVXTransport final : public USBTransport {
 public:
  // Outlives the transport's move into the link, and its mutex covers the script that the test
  // fills while the link may be reading on another thread.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<Result, Bytes>> reads;
    std::vector<Bytes> writes;
    // A default Result stands for success. Tests change claimResult before opening the link and
    // writeResult before the first send.
    Result claimResult;
    Result writeResult;
    std::int64_t claimedInterface = -1;
    void queue(Result result, Bytes bytes = {}) {
      std::lock_guard lock(mutex);
      reads.emplace_back(std::move(result), std::move(bytes));
      changed.notify_all();
    }
  };
  explicit ScriptedVXTransport(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  Result claim(std::int64_t number) override {
    std::lock_guard lock(shared_->mutex);
    shared_->claimedInterface = number;
    return shared_->claimResult;
  }
  std::uint16_t bcdDevice() override { return 0; }
  std::size_t maxPacketSize(std::uint8_t) override { return 512; }
  Result control(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, std::chrono::milliseconds) override {
    return {};
  }
  Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data, std::chrono::milliseconds) override {
    EXPECT_EQ(endpoint, 0x02);
    std::lock_guard lock(shared_->mutex);
    shared_->writes.emplace_back(data.begin(), data.end());
    // The data is recorded and its full size reported even when the scripted status is a failure,
    // so the link has to judge by the status.
    return {shared_->writeResult.status, data.size(), shared_->writeResult.detail};
  }
  // Endpoint 0x82 is number 2 with the IN direction bit 0x80 set. The 4096-byte buffer holds eight
  // 512-byte packets.
  Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    EXPECT_EQ(endpoint, 0x82);
    EXPECT_EQ(buffer.size(), 4096u);
    std::unique_lock lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, timeout, [this] { return !shared_->reads.empty(); }))
      return {Status::timeout, 0, {}};
    // The entry is moved out before pop_front() destroys it.
    auto [result, bytes] = std::move(shared_->reads.front());
    shared_->reads.pop_front();
    std::ranges::copy(bytes, buffer.begin());
    // The size comes from the queued bytes, so a script can pass an empty Result along with data.
    result.transferred = bytes.size();
    return result;
  }
  bool unplugged() override { return false; }
  void close() override {}

 private:
  std::shared_ptr<Shared> shared_;
};

// The USB side of the simulated adapter: bulk OUT into its frame decoder,
// bulk IN from its replies and stream frames.
class AdapterTransport final : public USBTransport {
 public:
  explicit AdapterTransport(std::shared_ptr<SimulatedVXJTAG> adapter) : adapter_(std::move(adapter)) {}
  Result claim(std::int64_t) override { return {}; }
  std::uint16_t bcdDevice() override { return 0; }
  std::size_t maxPacketSize(std::uint8_t) override { return 512; }
  Result control(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, std::chrono::milliseconds) override {
    return {};
  }
  Result bulkOut(std::uint8_t, std::span<const std::uint8_t> data, std::chrono::milliseconds) override {
    // Any failure of the simulated adapter to take data is reported as a missing device.
    if (!adapter_->send(data)) return {Status::noDevice, 0, {}};
    return {Status::ok, data.size(), {}};
  }
  Result bulkIn(std::uint8_t, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    if (adapter_->isUnplugged()) return {Status::noDevice, 0, {}};
    // Asking for no more than the buffer's size keeps the copy below within bounds.
    const auto chunk = adapter_->takeChunk(timeout, buffer.size());
    // The adapter may be unplugged during the wait, so an empty result is checked again before it
    // counts as a mere timeout.
    if (!chunk) return {adapter_->isUnplugged() ? Status::noDevice : Status::timeout, 0, {}};
    std::ranges::copy(*chunk, buffer.begin());
    return {Status::ok, chunk->size(), {}};
  }
  bool unplugged() override { return adapter_->isUnplugged(); }
  void close() override {}

 private:
  std::shared_ptr<SimulatedVXJTAG> adapter_;
};

// Every command through the real client and the real USB link.
TEST(VXJTAGUSBLink, TheClientDrivesTheSimulatedAdapterThroughTheLink) {
  auto adapter = std::make_shared<SimulatedVXJTAG>(std::vector<SimulatedTAP>{SimulatedTAP(0x0362D093, 6)});
  auto link = VXJTAGUSBLink::open(std::make_unique<AdapterTransport>(adapter), 2);
  ASSERT_TRUE(link);
  // Nobody advances this executor, so no request here can run into its time limit.
  auto client = VXJTAGClient::make(*link, std::chrono::seconds(2), std::make_shared<ManualExecutor>());
  // No start() is needed before this: prepare() also gets the client going.
  client->prepare();
  EXPECT_TRUE(client->info());
  EXPECT_EQ(client->setTCK(4'000'000), 4'000'000u);
  EXPECT_EQ(client->detectChain()->idcodes, std::vector<std::uint32_t>{0x0362D093});
  Bytes scan = littleEndianBytes32(32);
  // End state 1, the flag that asks for captured bits, and four bytes to shift in. No IR scan
  // comes first, so the test relies on IDCODE being the selected register.
  scan.insert(scan.end(), {1, 1, 0, 0, 0, 0});
  const auto replies = client->batch({{VXJTAG::Command::scanDR, scan}});
  ASSERT_TRUE(replies);
  EXPECT_EQ(VXJTAG::readLE32((*replies)[0].bytes, 1), 0x0362D093u);
  EXPECT_TRUE(client->writeScans(std::vector<Bytes>(40, scan), 16384, {}, 0, 0));
  adapter->push(VXJTAG::Frame{0x32, 0, 0, Bytes(12, 1)});
  EXPECT_EQ(client->nextStreamFrame()->frame.payload, Bytes(12, 1));
  adapter->unplug();
  while (!client->ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(client->ended(), VXJTAGClient::Failure{VXJTAGClient::Failure::Link{"The vxJTAG was unplugged."}});
}

// Opening is a separate step so that a test can script the claim's result first.
struct LinkRig {
  std::shared_ptr<ScriptedVXTransport::Shared> shared = std::make_shared<ScriptedVXTransport::Shared>();
  std::expected<std::shared_ptr<VXJTAGUSBLink>, LinkFailure> open() {
    return VXJTAGUSBLink::open(std::make_unique<ScriptedVXTransport>(shared), 2);
  }
};

TEST(VXJTAGUSBLink, FindsTheNativeInterfaceByName) {
  USBDevice device;
  device.interfaces = {"vxjtag jtag", "vxjtag uart", "vxjtag native"};
  EXPECT_EQ(VXJTAGUSBLink::findInterface(device), 2);
  device.interfaces = {"vxjtag jtag", "VXJTAG NATIVE"};
  // The name is compared with case, so the upper-case variant doesn't count as the native
  // interface.
  EXPECT_EQ(VXJTAGUSBLink::findInterface(device), std::nullopt);
  const auto opened = VXJTAGUSBLink::openDevice(device);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(),
            "The vxJTAG's native interface wasn't found. Its firmware may be older than the native protocol.");
}

TEST(VXJTAGUSBLink, ClaimFailuresReadForTheUser) {
  struct Case {
    Status status;
    std::string message;
  };
  const Case cases[] = {
      {Status::busy, "Another program is using the vxJTAG. Quit it (openocd, the vxJTAG tools) and try again."},
      {Status::noDevice, "The vxJTAG was unplugged."},
      {Status::other, "The vxJTAG didn't answer: LIBUSB_ERROR_IO"},
  };
  for (const auto& c : cases) {
    LinkRig rig;
    // All three cases carry the same detail, but it appears in the message only for a status
    // without a text of its own.
    rig.shared->claimResult = {c.status, 0, "LIBUSB_ERROR_IO"};
    const auto link = rig.open();
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().message(), c.message);
  }
}

TEST(VXJTAGUSBLink, DeliversChunksSkipsEmptyReadsAndEndsOnClose) {
  LinkRig rig;
  auto link = rig.open();
  ASSERT_TRUE(link);
  EXPECT_EQ(rig.shared->claimedInterface, 2);
  rig.shared->queue({}, {1, 2, 3});
  // A successful read of no bytes is passed over, so the second nextChunk() already returns {4}.
  rig.shared->queue({}, {});
  rig.shared->queue({}, {4});
  EXPECT_EQ((*link)->nextChunk().value(), std::optional<Bytes>(Bytes{1, 2, 3}));
  EXPECT_EQ((*link)->nextChunk().value(), std::optional<Bytes>(Bytes{4}));
  ASSERT_TRUE((*link)->send(Bytes{9, 9}));
  EXPECT_EQ(rig.shared->writes, std::vector<Bytes>{Bytes({9, 9})});
  (*link)->close();
  (*link)->close();
  // After close() reading ends with a value that holds no chunk, not with an error, while sending
  // fails as Unplugged. Closing twice is allowed.
  EXPECT_EQ((*link)->nextChunk().value(), std::optional<Bytes>());
  EXPECT_EQ((*link)->send(Bytes{1}).error(), LinkFailure{LinkFailure::Unplugged{}});
}

TEST(VXJTAGUSBLink, UnpluggingEndsTheStreamWithUnplugged) {
  LinkRig rig;
  auto link = rig.open();
  ASSERT_TRUE(link);
  rig.shared->queue({}, {7});
  rig.shared->queue({Status::noDevice, 0, {}});
  EXPECT_EQ((*link)->nextChunk().value(), std::optional<Bytes>(Bytes{7}));
  // Data that came before the unplugging is delivered first; only then does the failure show.
  EXPECT_EQ((*link)->nextChunk().error(), LinkFailure{LinkFailure::Unplugged{}});
  // The scripted transport would still accept this write, so the refusal comes from the link
  // remembering that the device is gone.
  EXPECT_EQ((*link)->send(Bytes{1}).error(), LinkFailure{LinkFailure::Unplugged{}});
}

TEST(VXJTAGUSBLink, AFailedWriteFailsOnlyItsRequest) {
  LinkRig rig;
  auto link = rig.open();
  ASSERT_TRUE(link);
  // Only writes fail. Reads find an empty script and time out, which doesn't end the link.
  rig.shared->writeResult = {Status::timeout, 0, {}};
  auto client = VXJTAGClient::make(*link, std::chrono::seconds(2), std::make_shared<ManualExecutor>());
  client->start();
  // The clock stands still, so this error comes straight from the failed write and not from the
  // request's time limit.
  EXPECT_EQ(client->info().error(),
            VXJTAGClient::Failure{VXJTAGClient::Failure::Link{"The vxJTAG didn't answer: the USB request timed out"}});
  // The client stays open after the failed request, and its end is recorded only by close().
  EXPECT_EQ(client->ended(), std::nullopt);
  client->close();
  EXPECT_EQ(client->ended(), VXJTAGClient::Failure{VXJTAGClient::Failure::Closed{}});
}

}  // namespace
}  // namespace quarnel
