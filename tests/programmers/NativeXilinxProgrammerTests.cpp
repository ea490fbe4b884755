/*
 * Programs a simulated Xilinx chip through a simulated adapter and compares the outcome with exact
 * texts, bits and records. A test writes its bitstream into the temporary project folder, calls
 * request() to build the chain, adapter and link, then hands the result to run(), which collects
 * the log lines and progress. The assertions read four places: the returned run, the collected
 * lines, the bits the chip received and the close count on the link. The fixture's chip, lines and
 * progress last for a whole test, so a second run in the same test adds to them.
 */
#include "programmers/NativeXilinxProgrammer.hpp"

#include "flow/RunHistory.hpp"
#include "common/TestSupport.hpp"
#include "configuration/simulated/SimulatedXilinx7.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using test::SimulatedXilinx7;
using Code = BuildDiagnostic::Code;
using Status = BuildReport::Status;
namespace fs = std::filesystem;

// The IDCODE that request() expects unless a test replaces it. Log lines and sentences print it in
// lower case with all eight digits, as 0x0362d093.
constexpr std::uint32_t xc7a35t = 0x0362D093;

// Makes a repeatable pattern in which neighbouring bytes differ, so a lost, doubled or swapped
// byte shows up in the comparison. Values wrap at 256: index 0 gives 5, index 1 gives 18, and
// index 20 gives 265, stored as 9.
Bytes payloadOf(std::size_t size) {
  Bytes payload(size);
  for (std::size_t i = 0; i < size; ++i) payload[i] = std::uint8_t(i * 13 + 5);
  return payload;
}

// Counts closes of the adapter's link.
class CountingByteLink final : public ByteLink {
 public:
  explicit CountingByteLink(std::shared_ptr<SimulatedVXJTAG> inner) : inner_(std::move(inner)) {}
  std::expected<void, Failure> send(std::span<const std::uint8_t> bytes) override { return inner_->send(bytes); }
  std::expected<std::optional<Bytes>, Failure> nextChunk() override { return inner_->nextChunk(); }
  // The call is counted before it is passed on. The tests ask for at least one close, so closing
  // more than once is accepted.
  void close() override {
    closes += 1;
    inner_->close();
  }
  // Atomic, so a close() from another thread can't race with the test that reads the count.
  std::atomic<int> closes = 0;

 private:
  std::shared_ptr<SimulatedVXJTAG> inner_;
};

class NativeXilinxProgrammerTest : public testing::Test {
 protected:
  // ICU's default locale belongs to the whole process, so it is set before each test. The expected
  // texts contain "3,084" with a comma, and a machine set to German would group with a dot
  // instead.
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }

  // Builds a request that fits the project, leaving the test to write build/top.bit itself. Each
  // call replaces adapter and link, so closes counts for the latest request only. The fixture
  // keeps a shared pointer to the link, which lets a test read the count after the request has
  // been moved away.
  NativeXilinxProgrammer::Request request(std::vector<SimulatedTAP> chain, std::uint32_t capabilities = 0) {
    adapter = std::make_shared<SimulatedVXJTAG>(std::move(chain), capabilities);
    link = std::make_shared<CountingByteLink>(adapter);
    NativeXilinxProgrammer::Request r;
    r.project.name = "blinky";
    r.project.target = {"xilinx7", "XC7A35T", "cpg236", std::nullopt};
    r.projectFolder = folder.path();
    r.bitstream = "build/top.bit";
    r.link = link;
    r.adapterName = "vxJTAG Pro";
    r.expectedIDCODE = xc7a35t;
    return r;
  }

  // Expects a run, even a failed or cancelled one. If program() returns an error instead, the
  // expectation fails and an empty BuildRun lets the test go on without reading a missing value. A
  // test that wants the error calls program() directly.
  BuildRun run(NativeXilinxProgrammer::Request r, std::stop_token stop = {}) {
    auto result = NativeXilinxProgrammer::program(
        std::move(r), [this](const std::string& line) { lines.push_back(line); },
        [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); }, stop);
    EXPECT_TRUE(result);
    return result.value_or(BuildRun{});
  }

  // Falls back to a default report when the run has no program phase, so callers can compare
  // fields without testing for a value first.
  static BuildReport programReport(const BuildRun& run) {
    return run.reportForPhase(BuildReport::Phase::program).value_or(BuildReport{});
  }

  test::TempFolder folder;
  std::shared_ptr<SimulatedVXJTAG> adapter;
  std::shared_ptr<CountingByteLink> link;
  SimulatedXilinx7 chip;
  std::vector<std::string> lines;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(NativeXilinxProgrammerTest, LoadsTheChipAndRecordsTheRun) {
  const auto payload = payloadOf(3000);
  folder.write("build/top.bit", SimulatedXilinx7::bitFile(payload));
  auto r = request({chip.tap()});
  // 50,000 Hz is 0.05 MHz, halfway between two values with one decimal. The log line below has to
  // show 0.1 MHz, not 0.0.
  r.hertz = 50'000;
  const auto record = run(std::move(r));
  const auto report = programReport(record);
  EXPECT_EQ(report.status, Status::succeeded) << testing::PrintToString(lines);
  EXPECT_EQ(chip.received(), SimulatedXilinx7::sentBits(payload));
  // The size is that of the whole file: 3,000 bytes of payload plus the 84 that bitFile adds.
  // Progress further down counts the payload alone and so ends at 3000 of 3000.
  const auto size = NativeRun::grouped(std::int64_t(SimulatedXilinx7::bitFile(payload).size()));
  // This has to be an ASSERT, because the checks below index lines[0] to lines[4] and would read
  // past the end of a shorter list.
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  EXPECT_EQ(size, "3,084") << "grouped in the user's locale";
  EXPECT_EQ(lines[0], "vxJTAG Pro: native JTAG, build/top.bit (" + size + " bytes)");
  EXPECT_EQ(lines[1], "Firmware 0x0102 (no raw scans: update it for chains with several chips)");
  EXPECT_EQ(lines[2], "Chain: 0x0362d093, IR 6 bits");
  EXPECT_EQ(lines[3], "JPROGRAM, CFG_IN, " + size + " bytes at 0.1 MHz, JSTART");
  EXPECT_EQ(lines[4], "DONE high (status 0b110001).");
  EXPECT_EQ(report.commandLine, (std::vector<std::string>{"vxJTAG", "JPROGRAM", "CFG_IN", "build/top.bit", "JSTART"}));
  EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>(3000, 3000)));
  EXPECT_GE(link->closes, 1);
  ASSERT_TRUE(report.logPath);
  EXPECT_EQ(folder.read(*report.logPath), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" +
                                                                  lines[3] + "\n" + lines[4] + "\n");
  const auto saved = RunHistory::forProgramming(folder.path()).loadRuns();
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.front(), record);

  // A second load into the same run keeps one program report.
  folder.write("build/top.bit", SimulatedXilinx7::bitFile(payload));
  auto again = request({chip.tap()});
  // Passing the finished run back in means a program report is already there. The new one has to
  // take its place, since plain appending would make the count 2.
  again.run = record;
  const auto twice = run(std::move(again));
  EXPECT_EQ(std::ranges::count_if(twice.reports, [](const BuildReport& b) { return b.phase == BuildReport::Phase::program; }),
            1);
}

// One way for a load to fail. The sentence is checked twice, as the diagnostic's message and as
// the last log line. An empty expected means the request names no IDCODE.
struct XilinxFailureCase {
  std::string name;
  std::string file;
  std::vector<std::uint32_t> chain;
  std::optional<std::uint32_t> expected;
  std::uint32_t capabilities = 0;
  std::string sentence;
  Code code;
};

class NativeXilinxProgrammerFailure : public NativeXilinxProgrammerTest,
                                      public testing::WithParamInterface<XilinxFailureCase> {};

TEST_P(NativeXilinxProgrammerFailure, StopsWithItsSentenceLoadsNothingAndClosesTheAdapter) {
  const auto& c = GetParam();
  folder.write("build/top.bit", c.file);
  std::vector<SimulatedTAP> taps;
  // One TAP for each IDCODE, in chain order. An empty list leaves the chain without a chip, which
  // is the EmptyChain case.
  for (const auto idcode : c.chain) taps.push_back(chip.tap(idcode));
  auto r = request(std::move(taps), c.capabilities);
  r.expectedIDCODE = c.expected;
  const auto report = programReport(run(std::move(r)));
  EXPECT_EQ(report.status, Status::failed);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_EQ(report.diagnostics[0].message, c.sentence);
  EXPECT_EQ(report.diagnostics[0].code, c.code);
  EXPECT_EQ(report.diagnostics[0].tool, "Quarnel (vxJTAG)");
  EXPECT_EQ(lines.back(), c.sentence);
  EXPECT_TRUE(chip.received().empty());
  EXPECT_GE(link->closes, 1);
}

// The cases fail at different checks. NotABitstream has 64 letters and so neither header nor sync
// word. AnotherPart has the right IDCODE, but the part named in the file's header differs from the
// project's, and that alone stops the load. With two chips and no expectation, the sentence prints
// 0x00000000 for the missing IDCODE and the first chip's as the hardware. The lambda names the
// tests, so case names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeXilinxProgrammerFailure,
    testing::Values(
        XilinxFailureCase{"NotABitstream", std::string(64, 'x'), {xc7a35t}, xc7a35t, 0,
                    "build/top.bit isn't a Xilinx bitstream (no .bit header and no sync word).", Code::toolFailed},
        XilinxFailureCase{"AnotherChip", SimulatedXilinx7::bitFile(payloadOf(64)), {0x13631093}, xc7a35t, 0,
                    "The chain has 0x13631093, not the project's chip: bitstream has 0x0362d093 hardware requires "
                    "0x13631093.",
                    Code::wrongChip},
        XilinxFailureCase{"TwoChipsAndNoExpectation", SimulatedXilinx7::bitFile(payloadOf(64)), {xc7a35t, 0x13631093},
                    std::nullopt, 0,
                    "The chain has 0x0362d093, 0x13631093, not the project's chip: bitstream has 0x00000000 hardware "
                    "requires 0x0362d093.",
                    Code::wrongChip},
        XilinxFailureCase{"AnotherPart", SimulatedXilinx7::bitFile(payloadOf(64), "7a100tcsg324"), {xc7a35t}, xc7a35t, 0,
                    "build/top.bit was built for 7a100tcsg324, the project's chip is XC7A35T (bitstream has "
                    "7a100tcsg324 hardware requires 0x0362d093). Nothing was loaded.",
                    Code::wrongChip},
        XilinxFailureCase{"EmptyChain", SimulatedXilinx7::bitFile(payloadOf(64)), {}, xc7a35t, 0,
                    "No chip answers on JTAG (the chain reads empty).", Code::noChipAnswer}),
    [](const auto& info) { return info.param.name; });

TEST_F(NativeXilinxProgrammerTest, AMissingFileMakesNoRunAndAStopIsACancelledRun) {
  auto missing = request({chip.tap()});
  // Both callbacks are empty here. A missing file gives an error value instead of a run, so no
  // report folder appears, yet the link must still be closed.
  const auto result = NativeXilinxProgrammer::program(std::move(missing), {}, {});
  EXPECT_EQ(result, std::unexpected(NativeRun::Failure{NativeRun::Failure::NoBitstream{"build/top.bit"}}));
  EXPECT_GE(link->closes, 1);
  EXPECT_FALSE(fs::exists(folder.path() / "build" / ".reports"));

  folder.write("build/top.bit", SimulatedXilinx7::bitFile(payloadOf(64)));
  std::stop_source stop;
  // The stop is requested before program() starts, so the run is cancelled with nothing loaded.
  // Cancelling is not a failure: the report has its own status and no diagnostics.
  stop.request_stop();
  const auto report = programReport(run(request({chip.tap()}), stop.get_token()));
  EXPECT_EQ(report.status, Status::cancelled);
  EXPECT_TRUE(report.diagnostics.empty());
  EXPECT_EQ(lines.back(), "Cancelled.");
  EXPECT_TRUE(chip.received().empty());
}

}  // namespace
}  // namespace quarnel
