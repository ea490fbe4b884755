/*
 * Runs whole programmings against a simulated Gowin chip behind a simulated FTDI chip and checks
 * the log lines, the saved record and what the chip received. The fixture's request() writes the
 * bitstream and builds both chips, a test then adjusts the request, and program() moves it into
 * the programmer while collecting lines and, if asked, requesting a stop. A refused path gives a
 * Failure without a record, while the later failures tested here come back as a run whose report
 * is failed. The chips stay in the fixture, so a test can look into them after the link is gone.
 */
#include "programmers/NativeGowinProgrammer.hpp"

#include "flow/RunHistory.hpp"
#include "common/TestSupport.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/ModelledGowinClock.hpp"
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
  // Takes over the inner link but shares the counter, because the link moves into the programmer
  // with the request and the test reads the count afterwards.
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
  // Counts calls rather than keeping a flag, so a second close shows up as 2.
  void close() override {
    *closes_ += 1;
    inner_->close();
  }
  MPSSE::Variant variant() const override { return inner_->variant(); }

 private:
  std::unique_ptr<MPSSELink> inner_;
  std::shared_ptr<int> closes_;
};

// Describes the hardware and bitstream for one run; a default Board is a lone chip that matches
// the generated file.
struct Board {
  GowinFSGenerator generator;
  SimulatedGowin::Faults faults;
  // When empty, the chip answers with the generator's IDCODE; set it to put a chip on the board
  // that the file wasn't built for.
  std::optional<std::uint32_t> chipIDCODE;
  // Devices behind the Gowin chip, in chain order.
  std::vector<SimulatedTAP> others;
  test::SimulatedSPIFlash::Options spi;
  // Devices on the chain ahead of the Gowin chip.
  std::vector<SimulatedTAP> ahead;
};

class NativeGowinProgrammerTest : public testing::Test {
 protected:
  // ICU's default locale belongs to the whole process, so it is fixed here to keep formatted
  // numbers the same on every machine.
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }

  // Puts the bitstream into the project and a chip expecting it on a
  // simulated FTDI chip.
  NativeGowinProgrammer::Request request(const Board& board, std::optional<std::string> text = std::nullopt) {
    // The chip is modelled on the generated text even when other text goes into the file, so a
    // damaged file still meets a chip that expects the good one.
    const auto fsText = board.generator.text();
    folder.write("build/top.fs", text.value_or(fsText));
    const auto parsed = GowinBitstream::parse(fsText).value();
    // Each call replaces the chip, which gives it a fresh flash and fresh counters. Anything a
    // test does to the chip, or takes from it, must therefore come after its request().
    gowin.emplace(board.chipIDCODE.value_or(board.generator.idcode), parsed, board.faults, board.spi);
    // The chip goes in front of the others, then the devices ahead go in front of it: ahead {A}
    // and others {B} give A, chip, B.
    auto chain = board.others;
    chain.insert(chain.begin(), gowin->tap());
    chain.insert(chain.begin(), board.ahead.begin(), board.ahead.end());
    chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, std::move(chain));
    // The FTDI chip and the programmer's clock below both run on the Gowin model's time, so
    // clocked bits, waits and the chip's own delays are measured on one scale.
    chip->setTime(gowin->time());
    NativeGowinProgrammer::Request r;
    r.project.name = "blinky";
    r.projectFolder = folder.path();
    r.bitstream = "build/top.fs";
    r.link = std::make_unique<CountingMPSSELink>(chip->openLink(), closes);
    r.adapterName = "FT2232H";
    r.configuration.stepLimit = 200ms;
    r.configuration.reloadWait = 1ms;
    r.configuration.clock = std::make_shared<test::ModelledGowinClock>(gowin->time());
    return r;
  }

  // Copies of a stop source share one state, so a caller can keep its own copy and stop the run
  // from elsewhere. The progress callback stops it when stopOnProgress is set.
  std::expected<BuildRun, NativeGowinProgrammer::Failure> program(NativeGowinProgrammer::Request r,
                                                                  std::stop_source stop = {}) {
    // Without this, a test that programs several times would find the earlier runs' lines at its
    // fixed indexes.
    lines.clear();
    return NativeGowinProgrammer::program(
        std::move(r), [&](const std::string& line) { lines.push_back(line); },
        [&](std::int64_t done, std::int64_t, GowinConfiguration::Phase phase) {
          // Without a phase the first progress report stops the run. With one, a report of 0 done
          // is let pass, so some work of that phase has happened by the time the stop comes.
          if (stopOnProgress && (!stopOnPhase || (phase == *stopOnPhase && done > 0))) stop.request_stop();
        },
        stop.get_token());
  }

  // Expects the run to hold a program report; value() throws if there is none.
  BuildReport report(const BuildRun& run) const { return run.reportForPhase(BuildReport::Phase::program).value(); }

  test::TempFolder folder;
  std::optional<SimulatedGowin> gowin;
  std::shared_ptr<SimulatedFTDI> chip;
  // It keeps counting across runs, so loops that expect one close set it back to 0 first.
  std::shared_ptr<int> closes = std::make_shared<int>(0);
  std::vector<std::string> lines;
  bool stopOnProgress = false;
  // Narrows stopOnProgress to one phase and has no effect while that is false. Both keep their
  // values between runs of one test.
  std::optional<GowinConfiguration::Phase> stopOnPhase;
};

TEST_F(NativeGowinProgrammerTest, LoadsAndRecordsTheRun) {
  auto r = request({.generator = {.frames = 60, .frameData = 200}});
  const auto bitstream = GowinBitstream::parse(folder.read("build/top.fs")).value();
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  // This counts the characters of the text file, while the size in the Erase line is that of the
  // parsed stream.
  const auto fileSize = fs::file_size(folder.path() / "build/top.fs");
  // The expected Erase line groups digits by hand: 12005 becomes 12 and 005. With a single comma
  // that is right from 1,000 to 999,999 bytes.
  ASSERT_GE(bitstream.stream.size(), 1000u);
  // The two status lines differ by 0x6020: bit 0x20 is named memory erase, 0x2000 DONE final and
  // 0x4000 security final. The bits 0x1000 and 0x10000, Gowin VLD and POR, are set in both.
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
  // Paths in the record are relative to the project folder, and the run's id in lower case names
  // the folder of its log.
  const auto logPath = "build/.reports/program/" + run->id.lowerText() + "/program.log";
  EXPECT_EQ(program.logPath, logPath);
  EXPECT_EQ(program.artifacts, (std::vector<BuildReport::Artifact>{{BuildReport::Artifact::Kind::log, logPath}}));
  // The log file holds the same lines the callback got, each ended by a newline.
  EXPECT_EQ(folder.read(logPath), fmt::format("{}\n", fmt::join(expected, "\n")));
  const auto saved = RunHistory::forProgramming(folder.path()).loadRuns();
  ASSERT_EQ(saved.size(), 1u);
  // Compares the whole record, so every field that operator== looks at has to survive saving and
  // loading.
  EXPECT_EQ(saved.front(), *run);
  EXPECT_EQ(*closes, 1);
  EXPECT_TRUE(chip->released());
}

// One row of a failure table, used for SRAM loads and for flash writes. Each of the two tests has
// its own way of matching a sentence that ends in an ellipsis.
struct FailureCase {
  const char* what;
  Board board;
  // Runs after request(), so it can overwrite the bitstream file or set a fault on the chip as
  // well as change the request.
  std::function<void(NativeGowinProgrammer::Request&)> adjust;
  std::string sentence;  // a leading part of it, when it ends in "…"
  Code code;
};

TEST_F(NativeGowinProgrammerTest, EachFailureGivesItsSentenceAndCode) {
  const auto none = [](NativeGowinProgrammer::Request&) {};
  const auto plain = GowinBitstream::parse(GowinFSGenerator{}.text()).value();
  // The faulty USERCODE below is this plus 0x1235, which can't equal the checksum whatever its
  // value.
  const auto checksum = plain.checksum;
  auto badFrame = GowinFSGenerator{}.lines();
  // Flipping the lowest bit turns the character 0 into 1 or back, so the line is still binary and
  // just its CRC is wrong.
  badFrame[GowinFSGenerator::firstFrame][0] ^= 1;
  // Most sentences print IDCODEs in hex, but the chain failure lists them in decimal: 305419897 is
  // 0x12345679 and 591751051 is 0x2345678B.
  const FailureCase cases[] = {
      {"not a bitstream", {}, [&](auto&) { folder.write("build/top.fs", "hello\n"); },
       "build/top.fs isn't a Gowin bitstream (notBinary(line: 1)). Nothing was erased or loaded.",
       Code::bitstreamDamaged},
      {"bad CRC in the first frame", {}, [&](auto&) { folder.write("build/top.fs", GowinFSGenerator::text(badFrame)); },
       "build/top.fs is damaged: frame 1 doesn't match its CRC. Nothing was erased or loaded.", Code::bitstreamDamaged},
      {"cut short", {}, [&](auto&) {
         auto lines = GowinFSGenerator{}.lines();
         // Keeps everything before the frames and three of the generator's eight, the counts the
         // sentence gives.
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
      {"flash data on a GW1N", {}, [](auto& r) {
         r.target = ProgrammingTarget::flash;
         // Leaving out the bitstream doesn't help here: the refusal depends on the chip, and the
         // default generator's isn't a GW2A.
         r.dataOnly = true;
         r.flashData = {{"font", 0x100000, Bytes{1}}};
       },
       "Quarnel writes flash data natively only into a GW2A's SPI flash. Nothing was erased.", Code::toolFailed},
  };
  for (const auto& c : cases) {
    *closes = 0;
    // The order matters: adjust needs the file and chip that request() makes, and program() moves
    // the request away.
    auto r = request(c.board);
    c.adjust(r);
    const auto run = program(std::move(r));
    // A failed programming is still a run with a record; the failure is in its report.
    ASSERT_TRUE(run) << c.what;
    const auto program = report(*run);
    EXPECT_EQ(program.status, Status::failed) << c.what;
    ASSERT_EQ(program.diagnostics.size(), 1u) << c.what;
    const auto& diagnostic = program.diagnostics.front();
    // The ellipsis takes three bytes in UTF-8, so cutting three leaves the part before it. What
    // follows in the real message isn't compared.
    const auto prefix = c.sentence.ends_with("…") ? c.sentence.substr(0, c.sentence.size() - 3) : c.sentence;
    if (prefix == c.sentence) EXPECT_EQ(diagnostic.message, c.sentence) << c.what;
    else EXPECT_TRUE(diagnostic.message.starts_with(prefix)) << c.what << ": " << diagnostic.message;
    EXPECT_EQ(diagnostic.code, c.code) << c.what;
    EXPECT_EQ(diagnostic.tool, "Quarnel (FTDI)");
    // The user sees the same sentence at the end of the log as in the diagnostic.
    EXPECT_EQ(lines.back(), diagnostic.message) << c.what;
    EXPECT_EQ(*closes, 1) << c.what;
    // Expected after every failure in the table, even when the cable was pulled in the middle of
    // the stream.
    EXPECT_TRUE(chip->released()) << c.what;
  }
}

TEST_F(NativeGowinProgrammerTest, ABadFileNeverOpensTheAdapter) {
  // The chip behind the link is a working one, so the refusal can come from the file's six bytes
  // alone.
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
  // No phase is set, so the very first progress report requests the stop.
  stopOnProgress = true;
  auto r = request({.generator = {.frames = 200, .frameData = 991}});
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  const auto program = report(*run);
  EXPECT_EQ(program.status, Status::cancelled);
  // A cancelled run isn't a failed one, so it carries no diagnostic.
  EXPECT_TRUE(program.diagnostics.empty());
  EXPECT_EQ(lines.back(), "Cancelled.");
  // The leading newline makes sure the word stands on a line of its own.
  EXPECT_TRUE(folder.read(program.logPath.value()).ends_with("\nCancelled.\n"));
  EXPECT_EQ(*closes, 1);
  EXPECT_TRUE(chip->released());
}

TEST_F(NativeGowinProgrammerTest, ClocksVersionBitsAndEarlierErrors) {
  struct Case {
    std::uint32_t hertz;
    const char* shown;
  };
  // Requests outside the range are moved to its ends: 0 Hz becomes 0.1 MHz and 48 MHz becomes 30
  // MHz. A value between them, 2.5 MHz, is kept.
  for (const auto& c : {Case{0, "0.1 MHz"}, Case{48'000'000, "30 MHz"}, Case{2'500'000, "2.5 MHz"}}) {
    auto r = request({});
    r.hertz = c.hertz;
    ASSERT_TRUE(program(std::move(r)));
    // The fourth line is the Erase line, after those for the file, the frames and the chain.
    EXPECT_TRUE(lines[3].ends_with(std::string(" bytes at ") + c.shown)) << lines[3];
  }
  // The project's chip and the board's differ from the file only in the
  // version bits; the chip held an error from an earlier load.
  auto r = request({.generator = {.idcode = 0x0100481B}, .faults = {.initialStatus = 0x00011001}, .chipIDCODE = 0x1100481B});
  // The file has 0 in the top four bits, the board 1 and the project 2; the other 28 bits are
  // 0x100481B in all three. A difference below those four bits, as with 0x0100381B, is refused in
  // the failure table.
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
  // The link's own path lies inside the project, so its target has to be resolved to find that it
  // leads out.
  fs::create_symlink(outside.path() / "id_rsa", folder.path() / "key.fs");
  // Opening a FIFO for reading blocks until a writer comes, so the file's type has to be checked
  // first or this test would hang.
  ASSERT_EQ(::mkfifo((folder.path() / "pipe.fs").c_str(), 0600), 0);
  using F = NativeGowinProgrammer::Failure;
  // Nothing creates ../x/id_rsa, yet it counts as outside rather than missing, so the place is
  // judged before the existence.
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
    // The link came in with the request and is closed even though no programming took place.
    EXPECT_EQ(*closes, 1) << path;
    EXPECT_TRUE(lines.empty());
  }
  // None of the refused requests left a log or a record behind.
  EXPECT_FALSE(fs::exists(folder.path() / "build/.reports"));
  EXPECT_EQ((F{F::OutsideProject{"key.fs"}}).message(),
            "key.fs lies outside the project folder: Quarnel loads only bitstreams inside the project.");
}

TEST_F(NativeGowinProgrammerTest, AProgrammingIsARecordOfItsOwnAndLeavesTheBuildsAlone) {
  const auto history = RunHistory::forProject(folder.path());
  // Twenty builds, one to twenty hours old, with a newer one added below. If the programming were
  // saved among them, the comparison at the end would show the extra record or a dropped old one.
  for (int i = 0; i < 20; ++i) {
    BuildRun old;
    old.id = Uuid::random();
    old.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::hours(i + 1);
    ASSERT_TRUE(history.save(old));
  }
  BuildRun earlier;
  earlier.id = Uuid::random();
  earlier.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  earlier.project = "built";
  BuildReport synthesis, oldProgram, pack;
  synthesis.phase = BuildReport::Phase::synthesis;
  // An earlier version kept a programming's report in the build's record.
  oldProgram.phase = BuildReport::Phase::program;
  oldProgram.status = Status::failed;
  pack.phase = BuildReport::Phase::pack;
  earlier.reports = {synthesis, oldProgram, pack};
  ASSERT_TRUE(history.save(earlier));
  // Read back from disk, so that both sides of the later comparison have gone through saving and
  // loading.
  const auto builds = history.loadRuns();
  auto r = request({});
  // The build being programmed lends its project name, built instead of blinky, but neither its id
  // nor its reports.
  r.run = earlier;
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  ASSERT_EQ(run->reports.size(), 1u);
  EXPECT_EQ(run->reports[0].phase, BuildReport::Phase::program);
  EXPECT_EQ(run->reports[0].status, Status::succeeded);
  EXPECT_EQ(run->project, "built");
  EXPECT_NE(run->id, earlier.id);
  EXPECT_EQ(history.loadRuns(), builds) << "the builds' records are neither rewritten nor trimmed";
  EXPECT_EQ(RunHistory::forProgramming(folder.path()).loadRuns(), std::vector{*run});
}

TEST_F(NativeGowinProgrammerTest, AnUnwritableProjectStillGivesTheRecord) {
  auto r = request({});
  // The folder becomes a plain file of the same name, so build/.reports can't be created. This has
  // to follow request(), which writes into the folder, and the bitstream moves to the project's
  // root.
  fs::remove_all(folder.path() / "build");
  folder.write("build", "not a folder");
  folder.write("top.fs", GowinFSGenerator{}.text());
  r.bitstream = "top.fs";
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  // The chip was loaded, so a log that can't be written doesn't turn the run into a failure.
  EXPECT_EQ(report(*run).status, Status::succeeded);
}

// The flash paths: the SPI flash behind a GW2A with its images, the images
// alone, and the embedded flash of a GW1N.
constexpr std::uint32_t gw2aChip = 0x0000081B;
const GowinFSGenerator gw2aDesign{.idcode = gw2aChip, .frames = 40, .frameData = 468};

// The bytes step by 13 and wrap at 256: with seed 1 they start 1, 14, 27, and index 20 gives 261,
// stored as 5. As 13 is odd, no value repeats within 256 bytes, so shifted data shows, and the
// seed tells images apart.
Bytes imageBytes(std::size_t count, std::uint8_t seed) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(i * 13 + seed);
  return bytes;
}

TEST_F(NativeGowinProgrammerTest, WritesTheSPIFlashWithItsImages) {
  auto r = request({.generator = gw2aDesign});
  const auto bitstream = GowinBitstream::parse(folder.read("build/top.fs")).value();
  r.target = ProgrammingTarget::flash;
  r.expectedIDCODE = gw2aChip;
  // The log line expected below says 6 MHz all the same: the SPI flash isn't written at the speed
  // asked for here.
  r.hertz = 30'000'000;
  r.readBackPasses = 3;
  // Both addresses are multiples of 0x10000, the 64 KB block that an image has to start on.
  r.flashData = {{"font", 0x100000, imageBytes(5000, 1)}, {"table", 0x180000, imageBytes(300, 2)}};
  const auto run = program(std::move(r));
  ASSERT_TRUE(run);
  // The new variable hides the method of the same name even in its own initializer, so the call
  // needs this.
  const auto report = this->report(*run);
  EXPECT_EQ(report.status, Status::succeeded) << lines.back();
  EXPECT_EQ(report.commandLine, (std::vector<std::string>{"FTDI", "ERASE_SRAM", "SPI_FLASH", "build/top.fs"}));
  auto& flash = gowin->spiFlash();
  // The bitstream belongs at address 0, with the images above it.
  EXPECT_EQ(flash.read(0, std::int64_t(bitstream.stream.size())), bitstream.stream);
  EXPECT_EQ(flash.read(0x100000, 5000), imageBytes(5000, 1));
  EXPECT_EQ(flash.read(0x180000, 300), imageBytes(300, 2));
  EXPECT_EQ(lines[3], "Erase the SRAM, then the board's SPI flash, and write it (6 MHz)");
  EXPECT_EQ(lines[4], "Then the flash data: font at 0x100000, table at 0x180000");
  EXPECT_EQ(lines.back(), "Written to the flash: after RELOAD the chip loaded it, checked every frame and reports DONE "
                          "and USERCODE 0xabcd, the file's. The design starts from flash.");
  // Searched for in all lines, because its place among them isn't part of what is tested.
  EXPECT_NE(std::ranges::find(lines, "SPI flash: ID EF4017, status 0x00 (each the majority of 21)"), lines.end());
}

TEST_F(NativeGowinProgrammerTest, WritesTheEmbeddedFlashWithOtherDevicesAroundTheChipAndRefusesTheSPIFlash) {
  // Their bypass bits sit in every scan on both sides of the Gowin chip; a
  // second Gowin chip's IR is known, another maker's is what remains.
  const std::vector<SimulatedTAP> ahead{SimulatedTAP(0x12345679, 6)};
  // The instruction registers are 6, 8 and 8 bits long, 22 in all. Taking off two known eights
  // leaves 6 for the first device, which works for one unknown device but not for two, as the
  // failure table shows.
  const std::vector<SimulatedTAP> behind{SimulatedTAP(0x0100381B, 8)};
  // The same chain is tried with a GW2A, which is refused, and with a GW1N, whose embedded flash
  // can be written.
  for (const bool spiFlash : {true, false}) {
    auto r = request({.generator = spiFlash ? gw2aDesign : GowinFSGenerator{.idcode = 0x1100581B},
                      .others = behind,
                      .ahead = ahead});
    r.target = ProgrammingTarget::flash;
    if (spiFlash) r.expectedIDCODE = gw2aChip;
    r.readBackPasses = 1;
    const auto run = program(std::move(r));
    ASSERT_TRUE(run);
    if (spiFlash) {
      // Every clock of a scan reaches the chip's SPI bus, the other devices'
      // bypass bits too: the SPI flash is written only on a chain of one.
      EXPECT_EQ(report(*run).status, Status::failed);
      ASSERT_EQ(report(*run).diagnostics.size(), 1u);
      EXPECT_EQ(report(*run).diagnostics.front().message,
                "Quarnel writes a Gowin chip's SPI flash natively only when the chip is alone on the JTAG chain "
                "(this one has 3 devices); openFPGALoader can write it. Nothing was erased.");
      continue;
    }
    EXPECT_EQ(report(*run).status, Status::succeeded) << lines.back();
    EXPECT_TRUE(lines.back().starts_with("Written to the flash")) << lines.back();
  }
}

TEST_F(NativeGowinProgrammerTest, WritesTheImagesAloneAndSaysWhatRunsAndWhatWasChecked) {
  struct Case {
    int readBackPasses;
    bool otherDesign;
    std::size_t images;
    std::string first;
    std::string last;
  };
  const Case cases[] = {
      {3, false, 2,
       "Erase the SRAM, then the blocks of font at 0x100000, table at 0x180000 in the board's SPI flash, and write "
       "them (6 MHz)",
       "Written. After RELOAD the chip started CRC-clean from its flash, so the bitstream wasn't hit; it now runs "
       "this project's build."},
      {0, true, 1, "Erase the SRAM, then the blocks of font at 0x100000 in the board's SPI flash, and write it (6 MHz)",
       "Written, but not read back: verifying is off. After RELOAD the chip started CRC-clean from its flash, so the "
       "bitstream wasn't hit; it now runs another design (USERCODE 0x5678; this build's is 0xabcd)."},
  };
  for (const auto& c : cases) {
    auto r = request({.generator = gw2aDesign, .faults = {.foreignDesignUsercode = 0x5678}});
    const auto bitstream = GowinBitstream::parse(folder.read("build/top.fs")).value();
    // A run with images alone doesn't write address 0, so what is put there now is what the chip
    // finds after RELOAD. It has to follow request(), which made this flash.
    gowin->spiFlash().load(0, c.otherDesign ? imageBytes(1000, 9) : bitstream.stream);
    r.target = ProgrammingTarget::flash;
    r.dataOnly = true;
    r.expectedIDCODE = gw2aChip;
    r.readBackPasses = c.readBackPasses;
    r.flashData = {{"font", 0x100000, imageBytes(5000, 1)}, {"table", 0x180000, imageBytes(300, 2)}};
    // Drops the table when the case wants one image; the log then says it instead of them.
    r.flashData.resize(c.images);
    const auto run = program(std::move(r));
    ASSERT_TRUE(run);
    const auto report = this->report(*run);
    EXPECT_EQ(report.status, Status::succeeded) << lines.back();
    EXPECT_EQ(lines[3], c.first);
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_EQ(report.commandLine[2], "SPI_FLASH_DATA");
    EXPECT_EQ(gowin->spiFlash().read(0x100000, 5000), imageBytes(5000, 1));
    // Several passes still give one line, and 0 passes give none.
    EXPECT_EQ(std::ranges::count_if(lines, [](const auto& l) { return l.starts_with("Read back "); }),
              c.readBackPasses > 0 ? 1 : 0);
  }
}

TEST_F(NativeGowinProgrammerTest, WritesTheEmbeddedFlashOfAGW1N) {
  struct Case {
    std::uint32_t idcode;
    std::string line;
  };
  for (const auto& c : {Case{0x1100581B, "Erase the SRAM and the GW1N(R)-9's flash, then write it"},
                        Case{0x0100481B, "Erase the SRAM and the GW1N(R)-9C's flash, then write it (not yet checked "
                                         "on this chip's hardware)"}}) {
    // This is the idle status 0x00011000 with the CRC error bit, 0x1, added, so the chip has to be
    // restarted before the erase.
    auto r = request({.generator = {.idcode = c.idcode}, .faults = {.initialStatus = 0x00011001}});
    const auto bitstream = GowinBitstream::parse(folder.read("build/top.fs")).value();
    r.target = ProgrammingTarget::flash;
    const auto run = program(std::move(r));
    ASSERT_TRUE(run);
    EXPECT_EQ(report(*run).status, Status::succeeded) << lines.back();
    EXPECT_EQ(report(*run).commandLine, (std::vector<std::string>{"FTDI", "EFLASH_ERASE", "EF_PROGRAM", "build/top.fs"}));
    EXPECT_EQ(lines[3], c.line);
    // The embedded flash holds an image made from the bitstream, not the bare stream, so the
    // comparison is with that image over its whole length.
    const auto image = GowinConfiguration::embeddedFlashImage(bitstream);
    EXPECT_EQ(gowin->embeddedFlash(std::int64_t(image.size())), image);
    EXPECT_EQ(lines[lines.size() - 2], "The chip held an error from an earlier load; Quarnel restarted it first.");
    EXPECT_EQ(lines.back(), "Written to the flash: after RELOAD the chip reports DONE and USERCODE 0xabcd, the file's. "
                            "The design starts from flash.");
  }
}

TEST_F(NativeGowinProgrammerTest, FlashFailuresSayWhatBecameOfTheBoard) {
  // The SPI flash cases share this; the GW1N case sets the target alone, since its default chip
  // isn't a GW2A.
  const auto flash = [](NativeGowinProgrammer::Request& r) {
    r.target = ProgrammingTarget::flash;
    r.expectedIDCODE = gw2aChip;
  };
  const FailureCase cases[] = {
      {"unknown SPI flash", {.generator = gw2aDesign, .spi = {.jedec = {0xC2, 0x20, 0x16}}}, flash,
       "The board's SPI flash answers the ID C22016, which Quarnel has no timings for. The flash is untouched: "
       "Quarnel restarted the chip from it.",
       Code::toolFailed},
      {"protected SPI flash", {.generator = gw2aDesign, .spi = {.status = 0x1C}}, flash,
       "The board's SPI flash is write-protected (status register 0x1C). The flash is untouched: Quarnel restarted "
       "the chip from it. Quarnel doesn't lift the protection; openFPGALoader's --unprotect-flash does.",
       Code::toolFailed},
      {"image off a block", {.generator = gw2aDesign},
       [&](auto& r) {
         flash(r);
         // 0x108000 is sixteen and a half times 0x10000, so the image would start in the middle of
         // a block.
         r.flashData = {{"font", 0x108000, Bytes{1}}};
       },
       "font starts at 0x108000, which isn't on a 64 KB block (0x\u20260000): …", Code::toolFailed},
      {"slow pages", {.generator = gw2aDesign, .spi = {.pageProgramTime = 5ms}}, flash,
       "The board's SPI flash was still busy (status register 0x03) after writing the page at 0x000000: it's slower "
       "than Quarnel's timings for it, so pages after it may be lost. The flash is half written: the board starts "
       "nothing from flash until it's written again.",
       Code::flashCheckFailed},
      {"GW1N flash that doesn't start", {.faults = {.neverDone = true}},
       [](auto& r) { r.target = ProgrammingTarget::flash; },
       "The flash was written, but after RELOAD the chip doesn't start it (status 0x00011020 (memory erase, Gowin "
       "VLD, POR)). The board starts nothing until the flash is written again.",
       Code::flashCheckFailed},
  };
  for (const auto& c : cases) {
    auto r = request(c.board);
    c.adjust(r);
    const auto run = program(std::move(r));
    ASSERT_TRUE(run) << c.what;
    const auto report = this->report(*run);
    EXPECT_EQ(report.status, Status::failed) << c.what;
    ASSERT_EQ(report.diagnostics.size(), 1u) << c.what;
    const auto& message = report.diagnostics.front().message;
    // Keeps the text through the first colon and space, here up to the bracketed block address,
    // whose own ellipsis stays in. The end of the message is checked separately, so just the
    // middle is left open.
    const auto prefix = c.sentence.ends_with("…") ? c.sentence.substr(0, c.sentence.find(": ") + 2) : c.sentence;
    if (prefix == c.sentence) EXPECT_EQ(message, c.sentence) << c.what;
    else EXPECT_TRUE(message.starts_with(prefix) && message.ends_with(" Nothing was erased.")) << c.what << ": " << message;
    EXPECT_EQ(report.diagnostics.front().code, c.code) << c.what;
  }
}

TEST_F(NativeGowinProgrammerTest, AStopInAFlashWriteSaysWhatTheFlashHolds) {
  // Between batches of pages: the flash is half written.
  stopOnProgress = true;
  // Reports with 0 done are let pass, so the stop finds at least some of the flash written.
  stopOnPhase = GowinConfiguration::Phase::write;
  auto r = request({.generator = gw2aDesign});
  r.target = ProgrammingTarget::flash;
  r.expectedIDCODE = gw2aChip;
  auto run = program(std::move(r));
  ASSERT_TRUE(run);
  EXPECT_EQ(report(*run).status, Status::cancelled);
  EXPECT_TRUE(report(*run).diagnostics.empty());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "The flash may be erased or half written: the board starts nothing from flash "
                                     "until it's written again. SRAM loads still work.");
  EXPECT_EQ(lines.back(), "Cancelled.");
  // Shows that the stop fell after the first page, which is what makes the warning about a
  // half-written flash true.
  EXPECT_GT(gowin->spiFlash().counters().pagesProgrammed, 0);

  // While the flash is read back: every page was written.
  stopOnPhase = GowinConfiguration::Phase::verify;
  // stopOnProgress is still set from the first part, and the new request brings a new, unwritten
  // flash.
  auto reading = request({.generator = gw2aDesign});
  reading.target = ProgrammingTarget::flash;
  reading.expectedIDCODE = gw2aChip;
  // Needed for the stop to happen at all: with 0 passes nothing is read back and the verify phase
  // would report no progress.
  reading.readBackPasses = 1;
  reading.flashData = {{"font", 0x100000, imageBytes(5000, 3)}};
  run = program(std::move(reading));
  ASSERT_TRUE(run);
  EXPECT_EQ(report(*run).status, Status::cancelled);
  EXPECT_EQ(lines[lines.size() - 2], "The flash was written, but the stop came while Quarnel read it back, so it "
                                     "isn't checked: program the flash again to be sure of it.");

  // While the chip starts from its new flash: the flash is whole.
  stopOnPhase = GowinConfiguration::Phase::reload;
  auto late = request({.generator = {.idcode = 0x1100581B}});
  late.target = ProgrammingTarget::flash;
  // The length also serves as a mark: the clock below knows the reload wait by its 600 ms, so no
  // earlier wait may be that long.
  late.configuration.flashReloadWait = 600ms;
  // Taken after request(), so that it runs on the time of the chip now on the board.
  const auto clock = std::make_shared<test::ModelledGowinClock>(gowin->time());
  std::stop_source stop;
  // Passes everything to the modelled clock but requests the stop as the reload wait begins. A
  // local class can't use the test's own variables, so it is handed copies of both.
  struct StoppingClock final : GowinClock {
    std::shared_ptr<test::ModelledGowinClock> inner;
    std::stop_source stop;
    Duration now() const override { return inner->now(); }
    void sleep(Duration d, std::stop_token token) const override {
      // sleep() is const, so the stop goes through a copy of the source, which shares its state.
      // It is requested before the wait starts, so the token is already stopped inside it.
      if (d == 600ms) std::stop_source(stop).request_stop();
      inner->sleep(d, token);
    }
  };
  auto stopping = std::make_shared<StoppingClock>();
  stopping->inner = clock;
  stopping->stop = stop;
  late.configuration.clock = stopping;
  // The clock picks the moment this time, so the progress callback must stay out of it.
  stopOnProgress = false;
  // Passed by value, but still the same stop state that the clock holds.
  run = program(std::move(late), stop);
  ASSERT_TRUE(run);
  EXPECT_EQ(report(*run).status, Status::cancelled);
  EXPECT_EQ(lines[lines.size() - 2],
            "The flash was written, but the stop came before Quarnel checked that the chip starts from it.");
  EXPECT_EQ(lines.back(), "Cancelled.");
}

// The last argument of methodSummary picks the flash: true gives the SPI flash steps, false those
// of the embedded flash.
TEST(NativeGowinProgrammer, Summaries) {
  EXPECT_EQ(NativeGowinProgrammer::methodSummary("a.fs", ProgrammingTarget::flash, true),
            (std::vector<std::string>{"FTDI", "ERASE_SRAM", "SPI_FLASH", "a.fs"}));
  EXPECT_EQ(NativeGowinProgrammer::methodSummary("a.fs", ProgrammingTarget::flash, false),
            (std::vector<std::string>{"FTDI", "EFLASH_ERASE", "EF_PROGRAM", "a.fs"}));
  // Addresses are padded to six hex digits, so 0x10000 reads 0x010000, and the images stay in the
  // order given rather than sorted by address.
  EXPECT_EQ(NativeGowinProgrammer::flashDataSummary({{"font", 0x100000, {}}, {"b", 0x10000, {}}}),
            (std::vector<std::string>{"FTDI", "ERASE_SRAM", "SPI_FLASH_DATA", "font@0x100000", "b@0x010000"}));
}

}  // namespace
}  // namespace quarnel
