/*
 * Checks that virtual inputs are read and written over JTAG only on a board with the matching
 * core, and that a write is confirmed by reading it back. Most tests run the access functions
 * against a behavioural core model whose clock, write acceptance and magic byte can be altered.
 * The last two put real scanners in between, one producing openocd command texts and one driving a
 * simulated adapter. The model keeps its values and counters between calls, so later expectations
 * in a test depend on earlier steps.
 */
#include "readout/VirtualInputAccess.hpp"

#include "readout/VirtualInputCoreModel.hpp"
#include "readout/VirtualInputNativeScanner.hpp"
#include "readout/VirtualInputOpenOCDScanner.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using rigs::VirtualInputCoreModel;
using AccessFailure = VirtualInputAccess::Failure;
using Values = std::map<std::string, std::uint64_t>;

// Each input lists path, width, bit offset and default. The values take 69 bits and start at bit
// 16 of the model's register, so mode sits in bits 17 to 20 and its pulse bits, 69 further on, in
// 86 to 89.
VirtualInputLayout layout() {
  return {{{"enable", 1, 0, 0}, {"mode", 4, 1, 5}, {"wide", 64, 5, 0}}, "clk", 6, 3};
}

// Counts the waits between attempts instead of sleeping. The count adds up over calls on the same
// object.
struct Writer {
  int pauses = 0;
  std::expected<VirtualInputLayout::Readback, VirtualInputAccess::WriteFailure> operator()(
      VirtualInputScanning& scanner, const Values& values, const std::set<std::string>& pulsed, int attempts = 10) {
    return VirtualInputAccess::write(scanner, layout(), values, pulsed, attempts, [this] { ++pauses; });
  }
};

TEST(VirtualInputAccess, AConfirmedWriteKeepsTheInputsItDoesNotName) {
  VirtualInputCoreModel board(layout().inputs);
  board.values = {{"enable", 1}, {"mode", 9}, {"wide", ~0ull}};
  const auto checked = VirtualInputAccess::check(board, layout());
  ASSERT_TRUE(checked.has_value());
  EXPECT_EQ(checked->values, board.values);
  EXPECT_TRUE(board.updates.back() == std::vector<bool>(std::size_t(board.length()), false))
      << "the check leaves a zero key behind";

  Writer writer;
  // 0x13 needs five bits. Without the mask its top bit would land on the lowest bit of wide, which
  // follows mode directly. The unknown name is ignored and doesn't fail the write.
  const auto written = writer(board, {{"mode", 0x13}, {"not.an.input", 1}}, {});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(written->values, (Values{{"enable", 1}, {"mode", 3}, {"wide", ~0ull}})) << "masked to 4 bits";
  EXPECT_EQ(written->writes, 1);
  EXPECT_EQ(board.scans, 3 + 1);
  EXPECT_EQ(writer.pauses, 0);

  const auto pulsed = writer(board, {{"wide", 7}}, {"enable"});
  ASSERT_TRUE(pulsed.has_value()) << pulsed.error().message();
  EXPECT_EQ(pulsed->values, (Values{{"enable", 0}, {"mode", 3}, {"wide", 7}})) << "a pulse returns to the default";
}

TEST(VirtualInputAccess, ASlowClockIsWaitedForAndAStoppedOneIsReported) {
  VirtualInputCoreModel slow(layout().inputs);
  // After the write, two captures still show the old values and the third shows the new ones, so
  // two pauses are needed.
  slow.clockLag = 2;
  Writer writer;
  const auto written = writer(slow, {{"enable", 1}}, {});
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->values.at("enable"), 1u);
  EXPECT_EQ(writer.pauses, 2);

  for (const int attempts : {10, 1}) {
    VirtualInputCoreModel stopped(layout().inputs);
    // The model still counts the write but never changes its values. That risen count tells a
    // stopped clock from a refused write. No pause follows the last attempt, so ten attempts pause
    // nine times and one attempt not at all.
    stopped.clockRunning = false;
    Writer patient;
    const auto failure = patient(stopped, {{"enable", 1}}, {}, attempts).error();
    EXPECT_EQ(failure.failure, AccessFailure{AccessFailure::ClockNotRunning{"clk"}});
    EXPECT_EQ(patient.pauses, attempts - 1);
    ASSERT_TRUE(failure.inForce.has_value());
    EXPECT_EQ(failure.inForce->values.at("enable"), 0u) << "the values in force, not the ones asked for";
    EXPECT_EQ(failure.inForce->writes, 1);
  }

  VirtualInputCoreModel deaf(layout().inputs);
  // Here the write count doesn't move either, which gives NotApplied instead of a clock failure.
  deaf.acceptsWrites = false;
  EXPECT_EQ(Writer{}(deaf, {{"enable", 1}}, {}).error().failure, AccessFailure{AccessFailure::NotApplied{}});
}

TEST(VirtualInputAccess, ABoardWithoutTheBuildsCoreIsNeverWritten) {
  VirtualInputCoreModel plain(layout().inputs);
  plain.magic = 0x3C;
  EXPECT_EQ(VirtualInputAccess::check(plain, layout()).error(), AccessFailure{AccessFailure::NoCore{0x3C}});
  EXPECT_EQ(VirtualInputAccess::read(plain, layout()).error(), AccessFailure{AccessFailure::NoCore{0x3C}});
  EXPECT_EQ(Writer{}(plain, {{"enable", 1}}, {}).error().failure, AccessFailure{AccessFailure::NoCore{0x3C}});

  auto otherInputs = layout().inputs;
  // The extra input follows the others, so magic, write count and the known values keep their
  // places and a plain read succeeds. The register is longer, though, and its pulse bits start 3
  // bits later, so a write laid out for the other build would hit wrong bits.
  otherInputs.push_back({"extra", 3, 69, 0});
  VirtualInputCoreModel other(otherInputs);
  EXPECT_EQ(VirtualInputAccess::check(other, layout()).error(), AccessFailure{AccessFailure::OtherBuild{}});
  EXPECT_TRUE(VirtualInputAccess::read(other, layout()).has_value()) << "a plain read doesn't notice";
  EXPECT_EQ(Writer{}(other, {{"enable", 1}}, {}).error().failure, AccessFailure{AccessFailure::OtherBuild{}});
  EXPECT_EQ(other.writes, 0) << "nothing was written into the other build's register";
}

TEST(VirtualInputOpenOCDScanner, OneCommandTextSelectsScansAndRestores) {
  std::vector<std::string> sent;
  // The lambda refers to this variable, so assigning it later changes what both scanners receive.
  std::expected<std::string, TclRun::Failure> reply = std::string("5c01");
  const auto run = [&](const std::string& text, TclRun::Deadline, std::stop_token) {
    sent.push_back(text);
    return reply;
  };
  VirtualInputOpenOCDScanner alone(3, std::nullopt, run);
  // Bytes run lowest first while hex text runs highest digit first, so the order flips in both
  // directions.
  EXPECT_EQ(alone.write({0x96, 0x00}, 16).value(), (VirtualInputScanning::Bytes{0x01, 0x5c}));
  EXPECT_EQ(sent.back(), "irscan quarnel.tap 0x3; drscan quarnel.tap 16 0x0096");
  // A Tcl script returns the result of its last command. As the other instruction is restored
  // after the scan, the scan's result is kept in a variable and read back at the end.
  VirtualInputOpenOCDScanner shared(3, 0x32, run);
  ASSERT_TRUE(shared.write({0x96, 0x00}, 16).has_value());
  EXPECT_EQ(sent.back(),
            "irscan quarnel.tap 0x3; set quarnel_vin [drscan quarnel.tap 16 0x0096]; irscan quarnel.tap 0x32; "
            "set quarnel_vin");

  reply = std::string("zz");
  EXPECT_EQ(alone.write({0}, 8).error(), (VirtualInputScanFailure{VirtualInputScanFailure::BadReply{"zz"}}));
  reply = std::unexpected(TclRun::Failure{TclRun::Failure::Kind::failed, "invalid command name \"irscan\""});
  EXPECT_EQ(VirtualInputAccess::read(alone, layout()).error(),
            (AccessFailure{AccessFailure::Scan{{VirtualInputScanFailure::IO{"invalid command name \"irscan\""}}}}));
}

TEST(VirtualInputNativeScanner, WritesGoThroughTheAdapterToTheCore) {
  // Shared ownership lets the register callbacks and the test use the same model.
  auto board = std::make_shared<VirtualInputCoreModel>(layout().inputs);
  SimulatedTAP tap(0x0362D093, 6);
  tap.addRegister(3, [board] { return board->capture(); }, [board](const std::vector<bool>& bits) { board->update(bits); });
  auto adapter = std::make_shared<SimulatedVXJTAG>(std::vector<SimulatedTAP>{tap});
  auto client = VXJTAGClient::make(adapter, std::chrono::seconds(2), std::make_shared<ManualExecutor>());
  client->start();
  VirtualInputNativeScanner scanner(client, 6, 3);

  const auto commands = scanner.commands({0xAB, 0xCD}, 12);
  EXPECT_EQ(commands[0].second, (VirtualInputScanning::Bytes{6, 0, 1, 0, 3}));
  EXPECT_EQ(commands[1].second, (VirtualInputScanning::Bytes{12, 0, 0, 0, 1, 1, 0xAB, 0xCD}));

  EXPECT_TRUE(VirtualInputAccess::check(scanner, layout()).has_value());
  const auto written = Writer{}(scanner, {{"mode", 2}}, {});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(written->values.at("mode"), 2u);

  // Losing the adapter must surface as a scan failure, not as a missing core.
  adapter->unplug();
  const auto failure = VirtualInputAccess::read(scanner, layout()).error();
  EXPECT_TRUE(std::holds_alternative<AccessFailure::Scan>(failure.value)) << failure.message();
}

}  // namespace
}  // namespace quarnel
