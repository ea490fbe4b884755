#include "programmers/NativeGowinProgrammer.hpp"

#include "flow/RunHistory.hpp"
#include "common/TestSupport.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/SimulatedGowin.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"
#include "support/ByteCountText.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/locid.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using test::GowinFSGenerator;
using test::SimulatedGowin;
using Code = BuildDiagnostic::Code;
using Status = BuildReport::Status;
namespace fs = std::filesystem;

// Counts the driver's closes of its link.
class CountingMPSSELink final : public MPSSELink {
 public:
  CountingMPSSELink(std::unique_ptr<MPSSELink> inner, std::shared_ptr<int> closes)
      : inner_(std::move(inner)), closes_(std::move(closes)) {}
  std::expected<void, JTAGScanFailure> control(std::uint8_t request, std::uint16_t value) override {
    return inner_->control(request, value);
  }
  std::expected<void, JTAGScanFailure> write(std::span<const std::uint8_t> bytes) override {
    return inner_->write(bytes);
  }
  std::expected<Bytes, JTAGScanFailure> read(std::int64_t count, std::chrono::nanoseconds timeout) override {
    return inner_->read(count, timeout);
  }
  void close() override {
    *closes_ += 1;
    inner_->close();
  }
  MPSSE::Variant variant() const override { return inner_->variant(); }

 private:
  std::unique_ptr<MPSSELink> inner_;
  std::shared_ptr<int> closes_;
};

struct Board {
  GowinFSGenerator generator;
  SimulatedGowin::Faults faults;
  std::optional<std::uint32_t> chipIDCODE;
  std::vector<SimulatedTAP> others;
};

class NativeGowinProgrammerTest : public testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }

  // Puts the bitstream into the project and a chip expecting it on a
  // simulated FTDI chip.
  NativeGowinProgrammer::Request request(const Board& board, std::optional<std::string> text = std::nullopt) {
    const auto fsText = board.generator.text();
    folder.write("build/top.fs", text.value_or(fsText));
    const auto parsed = GowinBitstream::parse(fsText).value();
    gowin.emplace(board.chipIDCODE.value_or(board.generator.idcode), parsed.stream, parsed.checksum, board.faults);
    auto chain = board.others;
    chain.insert(chain.begin(), gowin->tap());
    chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, std::move(chain));
    NativeGowinProgrammer::Request r;
    r.project.name = "blinky";
    r.projectFolder = folder.path();
    r.bitstream = "build/top.fs";
    r.link = std::make_unique<CountingMPSSELink>(chip->openLink(), closes);
    r.adapterName = "FT2232H";
    r.configuration.stepLimit = 200ms;
    r.configuration.reloadWait = 1ms;
    return r;
  }

  std::expected<BuildRun, NativeGowinProgrammer::Failure> program(NativeGowinProgrammer::Request r,
                                                                  std::stop_source stop = {}) {
    lines.clear();
    return NativeGowinProgrammer::program(
        std::move(r), [&](const std::string& line) { lines.push_back(line); },
        [&](std::int64_t, std::int64_t, GowinConfiguration::Phase) {
          if (stopOnProgress) stop.request_stop();
        },
        stop.get_token());
  }

  BuildReport report(const BuildRun& run) const { return run.reportForPhase(BuildReport::Phase::program).value(); }

  test::TempFolder folder;
  std::optional<SimulatedGowin> gowin;
  std::shared_ptr<SimulatedFTDI> chip;
  std::shared_ptr<int> closes = std::make_shared<int>(0);
  std::vector<std::string> lines;
  bool stopOnProgress = false;
};

TEST_F(NativeGowinProgrammerTest, LoadsAndRecordsTheRun) {
  auto r = request({.generator = {.frames = 60, .frameData = 200}});
  const auto bitstream = GowinBitstream::parse(folder.read("build/top.fs")).value();
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  const auto fileSize = fs::file_size(folder.path() / "build/top.fs");
  ASSERT_GE(bitstream.stream.size(), 1000u);
  const std::vector<std::string> expected{
      fmt::format("FT2232H: native JTAG over MPSSE, build/top.fs ({} bytes)", localNumber(double(fileSize), 0, 0)),
      fmt::format("60 frames, every frame CRC checked, IDCODE 0x1100481b, checksum 0x{:04x}", bitstream.checksum),
      "Chain: 0x1100481b, IR 8 bits",
      fmt::format("Erase, then {},{:03} bytes at 6 MHz", bitstream.stream.size() / 1000, bitstream.stream.size() % 1000),
      "Status before: 0x00011000 (Gowin VLD, POR)",
      "Status after: 0x00017020 (memory erase, Gowin VLD, DONE final, security final, POR)",
      fmt::format("DONE, no error; USERCODE 0x{:04x} matches the checksum.", bitstream.checksum),
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(gowin->model().received, bitstream.stream);

  const auto program = report(*run);
  EXPECT_EQ(program.status, Status::succeeded);
  EXPECT_TRUE(program.diagnostics.empty());
  EXPECT_EQ(program.commandLine, (std::vector<std::string>{"FTDI", "ERASE_SRAM", "XFER_WRITE", "build/top.fs"}));
  const auto logPath = "build/.reports/" + run->id.lowerText() + "/program.log";
  EXPECT_EQ(program.logPath, logPath);
  EXPECT_EQ(program.artifacts, (std::vector<BuildReport::Artifact>{{BuildReport::Artifact::Kind::log, logPath}}));
  EXPECT_EQ(folder.read(logPath), fmt::format("{}\n", fmt::join(expected, "\n")));
  const auto saved = RunHistory::forProject(folder.path()).loadRuns();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.front(), *run);
  EXPECT_EQ(*closes, 1);
  EXPECT_TRUE(chip->released());
}

struct FailureCase {
  const char* what;
  Board board;
  std::function<void(NativeGowinProgrammer::Request&)> adjust;
  std::string sentence;  // a leading part of it, when it ends in "…"
  Code code;
};

TEST_F(NativeGowinProgrammerTest, EachFailureGivesItsSentenceAndCode) {
  const auto none = [](NativeGowinProgrammer::Request&) {};
  const auto plain = GowinBitstream::parse(GowinFSGenerator{}.text()).value();
  const auto checksum = plain.checksum;
  auto badFrame = GowinFSGenerator{}.lines();
  badFrame[GowinFSGenerator::firstFrame][0] ^= 1;
  const FailureCase cases[] = {
      {"not a bitstream", {}, [&](auto&) { folder.write("build/top.fs", "hello\n"); },
       "build/top.fs isn't a Gowin bitstream (notBinary(line: 1)). Nothing was erased or loaded.",
       Code::bitstreamDamaged},
      {"bad CRC in the first frame", {}, [&](auto&) { folder.write("build/top.fs", GowinFSGenerator::text(badFrame)); },
       "build/top.fs is damaged: frame 1 doesn't match its CRC. Nothing was erased or loaded.", Code::bitstreamDamaged},
      {"cut short", {}, [&](auto&) {
         auto lines = GowinFSGenerator{}.lines();
         lines.resize(GowinFSGenerator::firstFrame + 3);
         folder.write("build/top.fs", GowinFSGenerator::text(lines));
       },
       "build/top.fs is cut short: 3 of 8 frames. Nothing was erased or loaded.", Code::bitstreamDamaged},
      {"unknown chip", {}, [&](auto&) { folder.write("build/top.fs", GowinFSGenerator{.idcode = 0x0000281B}.text()); },
       "Quarnel doesn't load the chip 0x0000281b natively yet.", Code::toolFailed},
      {"compressed", {}, [&](auto&) { folder.write("build/top.fs", GowinFSGenerator{.compressed = true}.text()); },
       "build/top.fs is compressed; Quarnel loads uncompressed Gowin bitstreams natively.", Code::toolFailed},
      {"project expects another chip", {}, [](auto& r) { r.expectedIDCODE = 0x0100381B; },
       "build/top.fs was built for another chip (bitstream has 0x1100481b hardware requires 0x0100381b). Nothing "
       "was loaded.",
       Code::wrongChip},
      {"another chip on the board", {.chipIDCODE = 0x0100381B}, none,
       "The board's chip isn't the project's: bitstream has 0x1100481b hardware requires 0x0100381b. Nothing was "
       "loaded.",
       Code::wrongChip},
      {"two devices of unknown length", {.others = {SimulatedTAP(0x12345679, 6), SimulatedTAP(0x2345678B, 5)}}, none,
       "The JTAG chain can't be set up: unknownIRLengths([305419897, 591751051]).", Code::toolFailed},
      {"DONE never set", {.faults = {.neverDone = true}}, none,
       "DONE stayed low after the load (status 0x00011020 (memory erase, Gowin VLD, POR)): the chip didn't accept the "
       "bitstream.",
       Code::configurationNotDone},
      {"CRC error after the load", {.faults = {.crcErrorAfterLoad = true}}, none,
       "The chip reports DONE but also CRC error (status 0x00013021 (CRC error, memory erase, Gowin VLD, DONE "
       "final, POR)): the design doesn't run.",
       Code::configurationRejected},
      {"GW2A that did not start", {.generator = {.idcode = 0x0000081B}, .faults = {.noSecurityFinal = true}}, none,
       "The chip reports DONE without an error (status 0x00013020 (memory erase, Gowin VLD, DONE final, POR)), but "
       "not that the design started: part of the bitstream was lost on the way. Unplug the board, plug it in again "
       "and program again.",
       Code::configurationRejected},
      {"USERCODE unlike the checksum", {.faults = {.usercode = 0x00001235u + checksum}}, none,
       fmt::format("USERCODE reads 0x{:08x}, not the checksum 0x{:04x} Quarnel sent: bits were lost on the way.",
                   0x00001235u + checksum, checksum),
       Code::configurationRejected},
      {"erase never ends", {.faults = {.eraseNeverEnds = true}}, none,
       "The chip didn't finish the SRAM erase (status 0x00011080 (edit mode, Gowin VLD, POR)).",
       Code::configurationNotDone},
      {"TDO stuck", {}, [&](auto&) { chip->setStuckTDO(true); },
       "TDO is stuck at 1: no chip answers. Is the board switched on?", Code::tdoStuck},
      {"unplugged mid-stream", {.generator = {.frames = 100, .frameData = 991}},
       [&](auto&) { chip->unplugAfterOutBytes(60000); }, "The USB connection to FT2232H failed: …",
       Code::usbTransferFailed},
      {"flash data with an SRAM load", {}, [](auto& r) { r.flashData = {{"font", 0x100000, Bytes{1}}}; },
       "Quarnel writes flash data natively only into a GW2A's SPI flash. Nothing was erased.", Code::toolFailed},
      {"flash not built yet", {}, [](auto& r) { r.target = ProgrammingTarget::flash; },
       "Quarnel doesn't write a Gowin chip's flash natively yet; …", Code::toolFailed},
  };
  for (const auto& c : cases) {
    *closes = 0;
    auto r = request(c.board);
    c.adjust(r);
    const auto run = program(std::move(r));
    ASSERT_TRUE(run) << c.what;
    const auto program = report(*run);
    EXPECT_EQ(program.status, Status::failed) << c.what;
    ASSERT_EQ(program.diagnostics.size(), 1u) << c.what;
    const auto& diagnostic = program.diagnostics.front();
    const auto prefix = c.sentence.ends_with("…") ? c.sentence.substr(0, c.sentence.size() - 3) : c.sentence;
    if (prefix == c.sentence) EXPECT_EQ(diagnostic.message, c.sentence) << c.what;
    else EXPECT_TRUE(diagnostic.message.starts_with(prefix)) << c.what << ": " << diagnostic.message;
    EXPECT_EQ(diagnostic.code, c.code) << c.what;
    EXPECT_EQ(diagnostic.tool, "Quarnel (FTDI)");
    EXPECT_EQ(lines.back(), diagnostic.message) << c.what;
    EXPECT_EQ(*closes, 1) << c.what;
    EXPECT_TRUE(chip->released()) << c.what;
  }
}

TEST_F(NativeGowinProgrammerTest, ABadFileNeverOpensTheAdapter) {
  auto r = request({}, "hello\n");
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  // Only the closing driver's leave-MPSSE request reached the chip.
  EXPECT_TRUE(chip->writes().empty());
  EXPECT_EQ(chip->controlRequests(), (std::vector<SimulatedFTDI::ControlRequest>{{0x0B, 0}}));
  EXPECT_EQ(*closes, 1);
  const auto log = folder.read(report(*run).logPath.value());
  EXPECT_EQ(log, "FT2232H: native JTAG over MPSSE, build/top.fs (6 bytes)\n"
                 "build/top.fs isn't a Gowin bitstream (notBinary(line: 1)). Nothing was erased or loaded.\n");
}

TEST_F(NativeGowinProgrammerTest, CancellingEndsAsCancelledWithTheDriverClosed) {
  stopOnProgress = true;
  auto r = request({.generator = {.frames = 200, .frameData = 991}});
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  const auto program = report(*run);
  EXPECT_EQ(program.status, Status::cancelled);
  EXPECT_TRUE(program.diagnostics.empty());
  EXPECT_EQ(lines.back(), "Cancelled.");
  EXPECT_TRUE(folder.read(program.logPath.value()).ends_with("\nCancelled.\n"));
  EXPECT_EQ(*closes, 1);
  EXPECT_TRUE(chip->released());
}

TEST_F(NativeGowinProgrammerTest, ClocksVersionBitsAndEarlierErrors) {
  struct Case {
    std::uint32_t hertz;
    const char* shown;
  };
  for (const auto& c : {Case{0, "0.1 MHz"}, Case{48'000'000, "30 MHz"}, Case{2'500'000, "2.5 MHz"}}) {
    auto r = request({});
    r.hertz = c.hertz;
    ASSERT_TRUE(program(std::move(r)));
    EXPECT_TRUE(lines[3].ends_with(std::string(" bytes at ") + c.shown)) << lines[3];
  }
  // The project's chip and the board's differ from the file only in the
  // version bits; the chip held an error from an earlier load.
  auto r = request({.generator = {.idcode = 0x0100481B}, .faults = {.initialStatus = 0x00011001}, .chipIDCODE = 0x1100481B});
  r.expectedIDCODE = 0x2100481B;
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  EXPECT_EQ(report(*run).status, Status::succeeded) << lines.back();
  EXPECT_EQ(lines[lines.size() - 2], "The chip held an error from an earlier load; Quarnel restarted it first.");
}

TEST_F(NativeGowinProgrammerTest, PathsOutsideTheProjectAndOddFilesAreRefusedBeforeReading) {
  test::TempFolder outside;
  outside.write("id_rsa", "secret");
  fs::create_directories(folder.path() / "build/folder.fs");
  fs::create_symlink(outside.path() / "id_rsa", folder.path() / "key.fs");
  ASSERT_EQ(::mkfifo((folder.path() / "pipe.fs").c_str(), 0600), 0);
  using F = NativeGowinProgrammer::Failure;
  const std::pair<std::string, F> cases[] = {
      {"build/missing.fs", {F::NoBitstream{"build/missing.fs"}}},
      {"../x/id_rsa", {F::OutsideProject{"../x/id_rsa"}}},
      {(outside.path() / "id_rsa").string(), {F::OutsideProject{(outside.path() / "id_rsa").string()}}},
      {"key.fs", {F::OutsideProject{"key.fs"}}},
      {"build/folder.fs", {F::NotABitstreamFile{"build/folder.fs"}}},
      {"pipe.fs", {F::NotABitstreamFile{"pipe.fs"}}},
  };
  for (const auto& [path, failure] : cases) {
    *closes = 0;
    auto r = request({});
    r.bitstream = path;
    const auto run = program(std::move(r));
    ASSERT_FALSE(run) << path;
    EXPECT_EQ(run.error(), failure) << path;
    EXPECT_EQ(*closes, 1) << path;
    EXPECT_TRUE(lines.empty());
  }
  EXPECT_FALSE(fs::exists(folder.path() / "build/.reports"));
  EXPECT_EQ((F{F::OutsideProject{"key.fs"}}).message(),
            "key.fs lies outside the project folder: Quarnel loads only bitstreams inside the project.");
}

TEST_F(NativeGowinProgrammerTest, TheNewProgramReportReplacesTheOldAndTheHistoryIsTrimmed) {
  const auto history = RunHistory::forProject(folder.path());
  for (int i = 0; i < 20; ++i) {
    BuildRun old;
    old.id = Uuid::random();
    old.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::hours(i + 1);
    ASSERT_TRUE(history.save(old));
  }
  BuildRun earlier;
  earlier.id = Uuid::random();
  earlier.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  BuildReport synthesis, oldProgram, pack;
  synthesis.phase = BuildReport::Phase::synthesis;
  oldProgram.phase = BuildReport::Phase::program;
  oldProgram.status = Status::failed;
  pack.phase = BuildReport::Phase::pack;
  earlier.reports = {synthesis, oldProgram, pack};
  auto r = request({});
  r.run = earlier;
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  ASSERT_EQ(run->reports.size(), 3u);
  EXPECT_EQ(run->reports[0].phase, BuildReport::Phase::synthesis);
  EXPECT_EQ(run->reports[1].phase, BuildReport::Phase::pack);
  EXPECT_EQ(run->reports[2].phase, BuildReport::Phase::program);
  EXPECT_EQ(run->reports[2].status, Status::succeeded);
  const auto saved = history.loadRuns();
  ASSERT_EQ(saved.size(), 20u);
  EXPECT_EQ(saved.front().id, earlier.id);
}

TEST_F(NativeGowinProgrammerTest, AnUnwritableProjectStillGivesTheRecord) {
  auto r = request({});
  fs::remove_all(folder.path() / "build");
  folder.write("build", "not a folder");
  folder.write("top.fs", GowinFSGenerator{}.text());
  r.bitstream = "top.fs";
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  EXPECT_EQ(report(*run).status, Status::succeeded);
}

TEST(NativeGowinProgrammer, Summaries) {
  EXPECT_EQ(NativeGowinProgrammer::methodSummary("a.fs", ProgrammingTarget::flash, true),
            (std::vector<std::string>{"FTDI", "ERASE_SRAM", "SPI_FLASH", "a.fs"}));
  EXPECT_EQ(NativeGowinProgrammer::methodSummary("a.fs", ProgrammingTarget::flash, false),
            (std::vector<std::string>{"FTDI", "EFLASH_ERASE", "EF_PROGRAM", "a.fs"}));
  EXPECT_EQ(NativeGowinProgrammer::flashDataSummary({{"font", 0x100000, {}}, {"b", 0x10000, {}}}),
            (std::vector<std::string>{"FTDI", "ERASE_SRAM", "SPI_FLASH_DATA", "font@0x100000", "b@0x010000"}));
}

}  // namespace
}  // namespace quarnel
