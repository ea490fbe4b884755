// The Program command on boards loaded without a programmer tool: a Gowin
// board whose FTDI channel is known, through the real MPSSE driver, and a
// 7-series chip behind the vxJTAG adapter, through the real client; each to
// a simulated chip, with its progress lines, falling back to the programmer
// tool only when the link doesn't open.

#include "workspace/ProjectSettingsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"
#include "workspace/BuiltRun.hpp"

#include "configuration/GowinBitstream.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/SimulatedGowinBoard.hpp"
#include "configuration/simulated/SimulatedXilinx7.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using GowinConfigurationPhase = GowinConfiguration::Phase;
using Outcome = ProgrammingModel::ProgramOutcome;

// Drives the programming model with its outside world replaced: services supply the detected
// board, the link to a simulated chip, and a shell script in place of the programmer tool. Each
// fixture saves a project, loads it, writes a bitstream and marks it as built; a test then starts
// a run, pumps the main executor until it ends, and reads the console, the last report and the
// chip's contents. The service callbacks read the fixture's fields when they are called, so a test
// picks the chip, a failure or a hook just before starting a run. The script leaves a marker file,
// which tells a native load from a fallback.
constexpr auto tangPrimer = "sipeed.tang-primer-20k-dock";

// What a test reads back from the window after a run.
std::string consoleText(const test::WorkspaceFixture& fixture) { return fixture.model->console.buffer().plainText(); }
// Waits for the running flag to clear, for at most 20 seconds. It returns at once when nothing is
// running, so it belongs after the call that starts a run.
bool finished(test::WorkspaceFixture& fixture) {
  return test::pumpUntil(fixture.main, [&] { return !fixture.model->isProgramming.get(); }, 20s);
}
// The script appends to a relative path, so this works because the tool runs with the project
// folder as its working directory. The marker outlives a run: a test that needs a second answer
// has to remove it first.
bool toolRan(const test::WorkspaceFixture& fixture) { return fs::exists(fixture.folder.path() / "programmed"); }
// Empty when no run has been recorded, so tests assert it before they read the status.
std::optional<BuildReport> programReport(const test::WorkspaceFixture& fixture) {
  const auto& run = fixture.model->lastProgramming.get();
  return run ? run->reportForPhase(BuildReport::Phase::program) : std::nullopt;
}

// Member order matters here: services() runs while the fixture member is being built and reads the
// simulated board's clock at once, so the board has to be declared earlier. The other fields are
// captured through this and read later.
class WorkspaceNativeLoad : public test::InUSEnglish {
 protected:
  test::GowinFSGenerator generator{.idcode = 0x0000081B, .frames = 40, .frameData = 468};
  // When empty, the chip answers with the generator's IDCODE, the one the bitstream was made for.
  // Setting it makes the chip and the file disagree.
  std::optional<std::uint32_t> chipIDCODE;
  std::optional<std::string> openFailure;
  test::SimulatedGowinBoard simulated;
  // Holds no chip until a channel has opened, so only tests whose link opens may dereference it.
  std::optional<test::SimulatedGowin>& gowin = simulated.gowin;
  // Counts attempts, including those that then fail, because it goes up before anything else in
  // the opener.
  int opens = 0;
  // Called inside the opener, before the failure check and before the chip is made, which lets a
  // test act in the middle of opening.
  std::function<void()> onOpen;
  /// Sets up each chip as its channel opens (what its flash holds, say).
  std::function<void(test::SimulatedGowin&)> prepare;
  test::SimulatedGowin::Faults faults;
  test::SimulatedSPIFlash::Options spi;
  std::string board = tangPrimer;
  // Still empty when the services are built; SetUp fills it in, and the resolver callback picks up
  // the path when it runs.
  fs::path programmer;
  test::WorkspaceFixture fixture{services()};
  WorkspaceModel& model = *fixture.model;

  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    services.makeResolver = [this] { return test::resolverOf({{"openFPGALoader", programmer}}); };
    services.detectBoard = [this](const ProjectFile&) { return DetectedBoard{board, test::SimulatedGowinBoard::ftdi()}; };
    services.openFTDILink = [this](const USBDevice&, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
      ++opens;
      if (onOpen) onOpen();
      if (openFailure) return std::unexpected(*openFailure);
      const auto parsed = GowinBitstream::parse(generator.text()).value();
      // Each open makes a chip anew, so what an earlier run sent doesn't show up in a later run's
      // checks.
      auto& made = simulated.make(chipIDCODE.value_or(generator.idcode), parsed, faults, spi);
      // Runs after the chip exists but before the link is handed over, so flash contents set here
      // are in place before the first transfer.
      if (prepare) prepare(made);
      return simulated.open(channel);
    };
    // A short limit, so that a step that never completes ends a test quickly; the clock comes from
    // the simulated board.
    services.gowinConfiguration.stepLimit = 300ms;
    services.gowinConfiguration.clock = simulated.clock();
    return services;
  }

  /// Writes two images into the project and names them in its settings.
  void addImages(bool verify) {
    fixture.folder.write("data/font.bin", std::string(5000, 'f') + "end");
    fixture.folder.write("data/table.bin", std::string(70000, 't'));
    auto project = fixture.model->project.get()->project;
    // The last value is an optional label. Without one the image goes by its file name, so the
    // console and command lines say font.bin but table, not table.bin.
    project.programmer->flashData = {{"data/font.bin", 0x100000, std::nullopt}, {"data/table.bin", 0x180000, "table"}};
    project.programmer->writesFlashData = true;
    project.programmer->verify = verify;
    // The outer optional tells whether the callback has come, the inner result whether the save
    // worked; they are checked in that order.
    std::optional<std::expected<void, ProjectFile::Failure>> saved;
    fixture.model->saveProject(project, [&](auto outcome) { saved = outcome; });
    ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);
  }
  Bytes fileBytes(const std::string& path) const {
    const auto text = fixture.folder.read(path);
    return Bytes(text.begin(), text.end());
  }

  // The order counts: the project file has to be on disk before load(), and the bitstream is
  // written before the outcome that names it is set.
  void SetUp() override {
    test::InUSEnglish::SetUp();
    auto project = Project::newProject("Blinky", {"gowin", "GW2AR-18", std::nullopt, std::nullopt},
                                       ConstraintFormat::cst, "blinky", std::nullopt);
    project.boardId = tangPrimer;
    ProgrammerSettings settings;
    settings.tool = "openFPGALoader";
    settings.args = {"-b", "tangprimer20k"};
    project.programmer = settings;
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blinky.quarnel"));
    // Only a call whose arguments contain top.fs prints and leaves the marker, so the tool being
    // started for some other purpose doesn't count as programming.
    programmer = test::writeTool(fixture.folder, "openFPGALoader",
                                 "case \"$*\" in *top.fs*) echo \"writing $*\"; echo done >> programmed;; esac");
    ASSERT_TRUE(fixture.load());
    fixture.folder.write("build/top.fs", generator.text());
    model.setBuildOutcome(test::builtRun("build/top.fs"), std::nullopt, std::nullopt);
  }

};

TEST_F(WorkspaceNativeLoad, TheBoardsChannelLoadsTheChipWithProgressAndARecord) {
  ASSERT_TRUE(model.programming().nativeRoute(ProgrammingTarget::sram));
  EXPECT_TRUE(std::holds_alternative<NativeFTDI::Route>(model.programming().nativeRoute(ProgrammingTarget::sram)->value));
  EXPECT_TRUE(model.programming().nativeRoute(ProgrammingTarget::flash));
  EXPECT_TRUE(ProjectSettingsModel::nativeRouteFooter(model).value_or("").starts_with(
      "Quarnel loads the SRAM and writes the board's SPI flash and its flash data itself"));
  // The expected IDCODE follows from the project's device and equals the generator's default,
  // which is why an unchanged fixture passes the chip check.
  EXPECT_EQ(model.programming().expectedIDCODE(), 0x0000081Bu);
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  const auto text = consoleText(fixture);
  EXPECT_EQ(opens, 1);
  EXPECT_FALSE(toolRan(fixture)) << text;
  // Compares the whole stream the chip took in with the parsed file, so a lost, repeated or
  // reordered byte would fail.
  EXPECT_EQ(gowin->model().received, GowinBitstream::parse(generator.text())->stream);
  EXPECT_NE(text.find("Board: sipeed.tang-primer-20k-dock (Dual RS232-HS)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Loading the bitstream into the FPGA\u2026 100 %\n"), std::string::npos) << text;
  const auto checksum = GowinBitstream::parse(generator.text())->checksum;
  // The checksum is taken from the file at run time and printed as at least four hex digits, so
  // the text follows the generator's output.
  EXPECT_NE(text.find(fmt::format("DONE, no error; USERCODE 0x{:04x} matches the checksum.", checksum)), std::string::npos)
      << text;
  EXPECT_LT(text.find("100 %"), text.find("\u2713 Programming succeeded")) << "the summary comes last";
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::succeeded);
  ASSERT_TRUE(programReport(fixture)->logPath);
  EXPECT_TRUE(fs::exists(fixture.folder.path() / *programReport(fixture)->logPath));
}

TEST_F(WorkspaceNativeLoad, AChannelThatDoesntOpenFallsBackToTheTool) {
  openFailure = "Another program is using the FTDI chip.";
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  const auto text = consoleText(fixture);
  // The script's own output must come straight after the explanation, and its arguments show that
  // the project's settings were used for the fallback.
  EXPECT_NE(text.find("The FTDI chip's JTAG channel couldn't be opened (Another program is using the FTDI chip.): "
                      "programming through openFPGALoader.\nwriting -b tangprimer20k"),
            std::string::npos)
      << text;
  EXPECT_TRUE(toolRan(fixture));
}

TEST_F(WorkspaceNativeLoad, AnotherChipOrAStopBeforeTheWriteLoadsNothing) {
  // The chip now answers 0x0100481B while project and file expect 0x0000081B. The run has to fail
  // before sending data, and it must not go on to the tool: the fallback is for a link that
  // doesn't open, not for a wrong chip.
  chipIDCODE = 0x0100481B;
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::failed) << consoleText(fixture);
  EXPECT_TRUE(gowin->model().received.empty());
  EXPECT_FALSE(toolRan(fixture));

  // Stop pressed while the channel opens.
  chipIDCODE.reset();
  // The opener carries on after the stop and still returns a link, so this checks that the run
  // looks for a cancel after opening and before writing.
  onOpen = [this] { model.programming().stopProgramming(); };
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::cancelled) << consoleText(fixture);
  EXPECT_TRUE(gowin->model().received.empty());
  EXPECT_NE(consoleText(fixture).find("\u25A0 Programming cancelled"), std::string::npos) << consoleText(fixture);
  EXPECT_FALSE(toolRan(fixture));
}

// A run asked for by an agent waits in programRequest until answerProgram is called. The command
// line shown there must be the native method with its clock, not the tool's, because that is what
// the user agrees to.
TEST_F(WorkspaceNativeLoad, TheAgentIsShownTheNativeMethodAndItIsBound) {
  std::optional<Outcome> answer;
  model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { answer = o; });
  ASSERT_TRUE(model.programRequest.get());
  EXPECT_EQ(model.programRequest.get()->commandLine, "FTDI ERASE_SRAM XFER_WRITE build/top.fs (6 MHz)");
  model.answerProgram(true);
  ASSERT_TRUE(finished(fixture));
  // The answer may still be queued on the main executor when the running flag clears, so the queue
  // is drained before it is read.
  fixture.main.runPending();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<Outcome::Programmed>(answer->value)) << consoleText(fixture);
  EXPECT_EQ(opens, 1);

  // The bitstream changed after the user allowed the run: nothing is loaded.
  answer.reset();
  opens = 0;
  model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { answer = o; });
  // One added newline is enough for the file to differ from what was confirmed. The zero count
  // below shows that the refusal comes before the channel is opened.
  fixture.folder.write("build/top.fs", generator.text() + "\n");
  model.answerProgram(true);
  ASSERT_TRUE(finished(fixture));
  EXPECT_EQ(opens, 0);
  EXPECT_NE(consoleText(fixture).find(ProgrammingModel::changedSinceConfirmedText), std::string::npos);
}

TEST_F(WorkspaceNativeLoad, ProgramFlashWritesTheBitstreamAndTheImagesByteForByte) {
  addImages(true);
  // The flash data is listed below the command, one line per image, named by its label or else its
  // file name. The report checked further down holds just the command's words, without the clock
  // or these lines.
  EXPECT_EQ(model.programming().nativeCommandText("build/top.fs", ProgrammingTarget::flash, model.programming().flashDataLayout(ProgrammingTarget::flash, false)),
            "FTDI ERASE_SRAM SPI_FLASH build/top.fs (6 MHz)\nfont.bin at 0x100000\ntable at 0x180000");
  ASSERT_TRUE(model.programming().program(ProgrammingTarget::flash, false));
  ASSERT_TRUE(finished(fixture));
  const auto text = consoleText(fixture);
  EXPECT_FALSE(toolRan(fixture)) << text;
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::succeeded) << text;
  EXPECT_EQ(programReport(fixture)->commandLine, (std::vector<std::string>{"FTDI", "ERASE_SRAM", "SPI_FLASH", "build/top.fs"}));
  const auto stream = GowinBitstream::parse(generator.text())->stream;
  auto& flash = gowin->spiFlash();
  // The bitstream starts at address 0 and each image at its own address; all three are read back
  // from the simulated flash itself, independently of the model's own verify step.
  EXPECT_EQ(flash.read(0, std::int64_t(stream.size())), stream);
  // 5000 filler bytes plus the three of "end", which would expose a write that drops an uneven
  // tail.
  EXPECT_EQ(flash.read(0x100000, 5003), fileBytes("data/font.bin"));
  EXPECT_EQ(flash.read(0x180000, 70000), fileBytes("data/table.bin"));
  EXPECT_NE(text.find("Then the flash data: font.bin at 0x100000, table at 0x180000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Writing the flash\u2026 100 %\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Read back 2 data images 3 \u00d7"), std::string::npos) << text;
  EXPECT_NE(text.find("reports DONE and USERCODE 0xabcd, the file's. The design starts from flash."), std::string::npos)
      << text;
}

TEST_F(WorkspaceNativeLoad, WriteFlashDataWritesOnlyTheImages) {
  addImages(false);
  const auto stream = GowinBitstream::parse(generator.text())->stream;
  // Puts the design into the flash beforehand, because this run sends no bitstream. The lambda
  // refers to the local stream, so the run has to finish within this test, as it does.
  prepare = [&](test::SimulatedGowin& chip) { chip.spiFlash().load(0, stream); };
  // The second argument asks for the flash data alone; the bitstream is left out of the command
  // line as well.
  ASSERT_TRUE(model.programming().program(ProgrammingTarget::flash, true));
  ASSERT_TRUE(finished(fixture));
  const auto text = consoleText(fixture);
  EXPECT_FALSE(toolRan(fixture)) << text;
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::succeeded) << text;
  EXPECT_EQ(programReport(fixture)->commandLine,
            (std::vector<std::string>{"FTDI", "ERASE_SRAM", "SPI_FLASH_DATA", "font.bin@0x100000", "table@0x180000"}));
  EXPECT_EQ(gowin->spiFlash().read(0x100000, 5003), fileBytes("data/font.bin"));
  EXPECT_EQ(gowin->spiFlash().read(0x180000, 70000), fileBytes("data/table.bin"));
  // With 64 KiB blocks, the 5003-byte image takes one block and the 70000-byte image two, since
  // 70000 is more than 65536: three in all. A higher count would mean that flash outside the
  // images was erased.
  EXPECT_EQ(gowin->spiFlash().counters().blocksErased, 3) << "only the images' blocks";
  // addImages(false) turned verifying off, and the console has to say so instead of leaving the
  // impression of a checked write.
  EXPECT_NE(text.find("Written, but not read back: verifying is off."), std::string::npos) << text;
}

TEST_F(WorkspaceNativeLoad, TheAgentsFlashDataWriteIsShownAndBound) {
  addImages(true);
  const auto stream = GowinBitstream::parse(generator.text())->stream;
  prepare = [&](test::SimulatedGowin& chip) { chip.spiFlash().load(0, stream); };
  std::optional<Outcome> answer;
  // No target is given, yet the data-only argument leads to a flash command, where the same call
  // without it gives an SRAM load.
  model.programming().runProgramming(std::nullopt, true, "Claude", [&](Outcome o) { answer = o; });
  ASSERT_TRUE(model.programRequest.get());
  EXPECT_EQ(model.programRequest.get()->commandLine, "FTDI ERASE_SRAM SPI_FLASH_DATA font.bin@0x100000 table@0x180000 (6 MHz)");
  model.answerProgram(true);
  ASSERT_TRUE(finished(fixture));
  fixture.main.runPending();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<Outcome::Programmed>(answer->value)) << consoleText(fixture);
  EXPECT_EQ(gowin->spiFlash().read(0x180000, 70000), fileBytes("data/table.bin"));
  EXPECT_FALSE(toolRan(fixture));
}

// The fallback holds for flash as for SRAM: an unopened link has changed nothing on the board, so
// the tool can take over from the start.
TEST_F(WorkspaceNativeLoad, AFlashWriteFallsBackToTheToolWhenTheChannelDoesntOpen) {
  openFailure = "Another program is using the FTDI chip.";
  ASSERT_TRUE(model.programming().program(ProgrammingTarget::flash, false));
  ASSERT_TRUE(finished(fixture));
  EXPECT_NE(consoleText(fixture).find("programming through openFPGALoader."), std::string::npos) << consoleText(fixture);
  EXPECT_TRUE(toolRan(fixture));
}

// A TEC0117: its GW1NR-9 keeps the design in its own flash.
class WorkspaceNativeEmbeddedFlash : public WorkspaceNativeLoad {
 protected:
  // Calls the outermost base's SetUp and skips the one in between, which would save a project for
  // the other chip. Generator and board are replaced first; the service callbacks read them later,
  // so this works although the fixture was built with the old values.
  void SetUp() override {
    generator = {.idcode = 0x1100581B, .frames = 60, .frameData = 234};
    board = "trenz.tec0117";
    test::InUSEnglish::SetUp();
    auto project = Project::newProject("Blinky", {"gowin", "GW1NR-9", std::nullopt, std::nullopt},
                                       ConstraintFormat::cst, "blinky", std::nullopt);
    project.boardId = board;
    // Asks for 10 MHz, while the command text and the console both show 6 MHz (6000 kHz): the
    // requested clock is an upper wish that the chip's limit overrides.
    project.programmer = ProgrammerSettings{.tool = "openFPGALoader", .args = {"-b", "tec0117"}, .frequencyHz = 10'000'000};
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blinky.quarnel"));
    // Unlike the other fixture's script, this one leaves its marker on any call, whatever the
    // arguments.
    programmer = test::writeTool(fixture.folder, "openFPGALoader", "echo done >> programmed");
    ASSERT_TRUE(fixture.load());
    fixture.folder.write("build/top.fs", generator.text());
    model.setBuildOutcome(test::builtRun("build/top.fs"), std::nullopt, std::nullopt);
  }
};

TEST_F(WorkspaceNativeEmbeddedFlash, ProgramFlashWritesTheChipsOwnFlashAndItStartsFromIt) {
  ASSERT_TRUE(model.programming().nativeRoute(ProgrammingTarget::flash));
  EXPECT_EQ(model.programming().nativeCommandText("build/top.fs", ProgrammingTarget::flash),
            "FTDI EFLASH_ERASE EF_PROGRAM build/top.fs (6 MHz)")
      << "the page clock is capped at the chip's";
  ASSERT_TRUE(model.programming().program(ProgrammingTarget::flash, false));
  ASSERT_TRUE(finished(fixture));
  const auto text = consoleText(fixture);
  EXPECT_FALSE(toolRan(fixture)) << text;
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::succeeded) << text;
  // The embedded flash doesn't hold the file's stream as it is, so the expected bytes come from
  // the conversion, and as many bytes are read back as it produced.
  const auto image = GowinConfiguration::embeddedFlashImage(GowinBitstream::parse(generator.text()).value());
  EXPECT_EQ(gowin->embeddedFlash(std::int64_t(image.size())), image);
  EXPECT_NE(text.find("Erase the SRAM and the GW1N(R)-9's flash, then write it\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" at 6000 kHz\n"), std::string::npos) << text;
  EXPECT_NE(text.find("reports DONE and USERCODE 0xabcd, the file's. The design starts from flash."), std::string::npos)
      << text;
}

// A 7-series board behind the vxJTAG adapter's native interface: the load
// goes through the real client, programmer and configuration steps to a
// simulated chip.
USBDevice vxjtag(bool native = true) {
  USBDevice device;
  device.vendorID = 0x1209;
  device.productID = 0x5306;
  device.product = "vxJTAG";
  device.locationID = 0x01400000;
  // Without the native interface the list stays empty, which is how a test stands in for firmware
  // that offers no native route.
  if (native) device.interfaces = {"vxjtag cdc", "vxjtag native"};
  return device;
}

// Like the Gowin fixture, the link is replaced and the callbacks read the fields late. The
// difference is the chip: it is one member that lasts for the whole test, so anything sent in an
// earlier run still shows in received().
class WorkspaceVXJTAGLoad : public test::InUSEnglish {
 protected:
  Bytes payload = payloadOf(20'000);
  test::SimulatedXilinx7 chip;
  // The IDCODE the adapter's chain reports. It matches the generated bit file by default; the chip
  // test changes it to force a mismatch.
  std::uint32_t chipIDCODE = 0x0362D093;
  bool nativeFirmware = true;
  std::optional<ByteLink::Failure> openFailure;
  std::function<void()> onOpen;
  int opens = 0;
  fs::path programmer;
  test::WorkspaceFixture fixture{services()};
  WorkspaceModel& model = *fixture.model;

  static Bytes payloadOf(std::size_t size) {
    Bytes bytes(size);
    // Gives 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives 6. The
    // pattern repeats only after 256 bytes, so shifted or swapped bytes show up in a comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 7 + 3);
    return bytes;
  }

  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    services.makeResolver = [this] { return test::resolverOf({{"openFPGALoader", programmer}}); };
    services.detectBoard = [this](const ProjectFile&) { return DetectedBoard{"arty", vxjtag(nativeFirmware)}; };
    // Either returns a failure whose kind decides what happens next, or a new simulated adapter
    // with a single chip on its chain. The IDCODE is read at this moment, so a change between runs
    // takes effect.
    services.openNativeLink = [this](const USBDevice&) -> std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> {
      ++opens;
      if (onOpen) onOpen();
      if (openFailure) return std::unexpected(*openFailure);
      return std::make_shared<SimulatedVXJTAG>(std::vector<SimulatedTAP>{chip.tap(chipIDCODE)});
    };
    return services;
  }

  void SetUp() override {
    test::InUSEnglish::SetUp();
    auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", "cpg236", std::nullopt},
                                       ConstraintFormat::xdc, "blinky", std::nullopt);
    ProgrammerSettings settings;
    settings.tool = "openFPGALoader";
    settings.args = {"-c", "cmsisdap"};
    project.programmer = settings;
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blinky.quarnel"));
    programmer = test::writeTool(fixture.folder, "openFPGALoader",
                                 "case \"$*\" in *top.bit*) echo \"writing $*\"; echo done >> programmed;; esac");
    ASSERT_TRUE(fixture.load());
    fixture.folder.write("build/top.bit", test::SimulatedXilinx7::bitFile(payload));
    model.setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);
  }

};

TEST_F(WorkspaceVXJTAGLoad, TheAdaptersNativeInterfaceLoadsTheChipWithProgress) {
  ASSERT_TRUE(model.programming().nativeRoute(ProgrammingTarget::sram));
  EXPECT_TRUE(std::holds_alternative<ProgrammingModel::NativeRoute::VXJTAG>(model.programming().nativeRoute(ProgrammingTarget::sram)->value));
  // The board is the same, but the route depends on the target: only the SRAM load is native here.
  EXPECT_FALSE(model.programming().nativeRoute(ProgrammingTarget::flash)) << "7-series flash writes go through the tool";
  EXPECT_TRUE(ProjectSettingsModel::nativeRouteFooter(model).value_or("").starts_with("The vxJTAG is connected"));
  EXPECT_EQ(model.programming().nativeCommandText("build/top.bit", ProgrammingTarget::sram),
            "vxJTAG JPROGRAM CFG_IN build/top.bit JSTART (6 MHz)");
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  const auto text = consoleText(fixture);
  EXPECT_EQ(opens, 1);
  EXPECT_FALSE(toolRan(fixture)) << text;
  // The chip records bits as they arrive on the wire, so the payload goes through sentBits before
  // the two are compared.
  EXPECT_EQ(chip.received(), test::SimulatedXilinx7::sentBits(payload));
  EXPECT_NE(text.find("Board: arty (vxJTAG)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Chain: 0x0362d093, IR 6 bits\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Loading the bitstream into the FPGA\u2026 100 %\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DONE high (status 0b110001).\n"), std::string::npos) << text;
  EXPECT_LT(text.find("100 %"), text.find("\u2713 Programming succeeded")) << "the summary comes last";
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::succeeded);
  EXPECT_EQ(programReport(fixture)->commandLine,
            (std::vector<std::string>{"vxJTAG", "JPROGRAM", "CFG_IN", "build/top.bit", "JSTART"}));
}

TEST_F(WorkspaceVXJTAGLoad, OlderFirmwareGoesThroughTheToolAndABusyAdapterEndsTheRun) {
  // The two failures part ways. An interface that isn't found means the adapter can't do it
  // natively, so the tool takes over; an adapter in use ends the run without trying the tool.
  openFailure = ByteLink::Failure{ByteLink::Failure::NotFound{}};
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  EXPECT_NE(consoleText(fixture).find(std::string(ProgrammingModel::vxjtagOlderFirmwareText) + "\nwriting"), std::string::npos)
      << consoleText(fixture);
  EXPECT_TRUE(toolRan(fixture));
  // Clears the first run's marker, otherwise the check after the second run would see it and fail.
  fs::remove(fixture.folder.path() / "programmed");

  openFailure = ByteLink::Failure{ByteLink::Failure::InUse{}};
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  EXPECT_NE(consoleText(fixture).find(ProgrammingModel::vxjtagInUseText), std::string::npos) << consoleText(fixture);
  EXPECT_FALSE(toolRan(fixture));

  // Detection is asked again through the callback, so the route disappears without reloading the
  // project.
  nativeFirmware = false;
  EXPECT_FALSE(model.programming().nativeRoute(ProgrammingTarget::sram)) << "no native interface listed";
}

TEST_F(WorkspaceVXJTAGLoad, AnotherChipOrAStopBeforeTheWriteLoadsNothing) {
  chipIDCODE = 0x13631093;
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::failed) << consoleText(fixture);
  // The message names both IDCODEs, the file's first and then the chip's, so the console shows
  // which one is out of place.
  EXPECT_NE(consoleText(fixture).find("not the project's chip: bitstream has 0x0362d093 hardware requires 0x13631093."),
            std::string::npos)
      << consoleText(fixture);
  EXPECT_TRUE(chip.received().empty());
  EXPECT_FALSE(toolRan(fixture));

  // Stop pressed while the adapter opens.
  chipIDCODE = 0x0362D093;
  onOpen = [this] { model.programming().stopProgramming(); };
  ASSERT_TRUE(model.programming().program(std::nullopt, false));
  ASSERT_TRUE(finished(fixture));
  ASSERT_TRUE(programReport(fixture));
  EXPECT_EQ(programReport(fixture)->status, BuildReport::Status::cancelled) << consoleText(fixture);
  EXPECT_TRUE(chip.received().empty());
  EXPECT_NE(consoleText(fixture).find("\u25A0 Programming cancelled"), std::string::npos) << consoleText(fixture);
  EXPECT_FALSE(toolRan(fixture));
}

TEST_F(WorkspaceVXJTAGLoad, TheAgentIsShownTheNativeMethodAndItIsBound) {
  std::optional<Outcome> answer;
  model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { answer = o; });
  ASSERT_TRUE(model.programRequest.get());
  EXPECT_EQ(model.programRequest.get()->commandLine, "vxJTAG JPROGRAM CFG_IN build/top.bit JSTART (6 MHz)");
  model.answerProgram(true);
  ASSERT_TRUE(finished(fixture));
  fixture.main.runPending();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<Outcome::Programmed>(answer->value)) << consoleText(fixture);
  EXPECT_EQ(chip.received(), test::SimulatedXilinx7::sentBits(payload));

  // The bitstream changed after the user allowed the run: nothing is loaded.
  answer.reset();
  // The confirmed run raised this to 1; it starts from zero so that the check below speaks for the
  // refused run alone.
  opens = 0;
  model.programming().runProgramming(std::nullopt, false, "Claude", [&](Outcome o) { answer = o; });
  // Still a well-formed bit file, just with 64 payload bytes, so the refusal is due to the change
  // and not to a file that can't be read.
  fixture.folder.write("build/top.bit", test::SimulatedXilinx7::bitFile(payloadOf(64)));
  model.answerProgram(true);
  ASSERT_TRUE(finished(fixture));
  EXPECT_EQ(opens, 0);
  EXPECT_NE(consoleText(fixture).find(ProgrammingModel::changedSinceConfirmedText), std::string::npos);
}

// Feeds progress reports straight into the line filter, which returns text only when there is
// something new to show, and compares everything it let through.
TEST(NativeLoadLines, PercentLinesEveryFivePointsAndPhaseLinesOnChange) {
  ProgrammingModel::NativeLoadLines lines;
  std::vector<std::string> shown;
  const auto report = [&](std::int64_t done, std::int64_t total, GowinConfigurationPhase phase) {
    if (auto line = lines.progress(done, total, phase)) shown.push_back(*line);
  };
  // A line appears when the percentage enters a new step of five. 0 and 3 share the first step and
  // print nothing, 5 opens the next, 9 stays in it, 10 prints, 12 doesn't. 99 prints once although
  // many steps were jumped, and 100 is a step of its own.
  for (int percent : {0, 3, 5, 9, 10, 12, 99, 100}) report(percent, 100, GowinConfigurationPhase::write);
  const auto load = [](int p) {
    return "\r\x1b[2mLoading the bitstream into the FPGA\u2026 " + std::to_string(p) + " %\x1b[0m\n";
  };
  EXPECT_EQ(shown, (std::vector<std::string>{load(5), load(10), load(99), load(100)}));

  ProgrammingModel::NativeLoadLines flash{.flash = true};
  shown.clear();
  // report holds a reference to lines, so assigning the fresh flash value switches its mode and
  // forgets the earlier percentage.
  lines = flash;
  for (int i = 0; i < 10; ++i) report(i, 10, GowinConfigurationPhase::erase);
  // A total of zero counts as complete: it shows 100 % and must not divide.
  report(3, 0, GowinConfigurationPhase::write);
  // Erasing again after a write prints nothing, so a flash job that alternates the two doesn't
  // repeat the line. After the read-back two reports later the phase is announced once more, which
  // gives four lines in all.
  report(1, 4, GowinConfigurationPhase::erase);
  report(1, 4, GowinConfigurationPhase::verify);
  report(2, 4, GowinConfigurationPhase::erase);
  const auto faint = [](std::string text) { return "\x1b[2m" + text + "\x1b[0m\n"; };
  EXPECT_EQ(shown, (std::vector<std::string>{faint("Erasing the flash\u2026"), "\r" + faint("Writing the flash\u2026 100 %"),
                                             faint("Reading the flash data back\u2026"),
                                             faint("Erasing the flash\u2026")}));
}

}  // namespace
}  // namespace quarnel
