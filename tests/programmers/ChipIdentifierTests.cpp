// Chip identification behind a shared USB adapter: the vxJTAG and FTDI
// routes against simulated adapters, the tool routes with stand-in runs,
// and the alerts that tell the outcome.

#include "programmers/ChipIdentifier.hpp"

#include "jtag/FTDIUSBLink.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace quarnel {
namespace {

using Outcome = ChipIdentification::Outcome;
// Shared by "arty" and "cmod" in the library below, so a chip with this code can settle the board
// only when one of the two is a candidate.
constexpr std::uint32_t artyIDCODE = 0x0362D093;  // XC7A35T
constexpr std::uint32_t gowinIDCODE = 0x0000081B;

// The last argument is the name given to openFPGALoader's "-b" option. With nullopt the board gets
// no programmer here, and the caller may set one afterwards, as library() does for the Tang.
BoardLibrary::Entry entry(std::string id, std::string name, std::string family, std::optional<std::string> idcode,
                          std::optional<std::string> board) {
  BoardLibrary::Entry entry;
  entry.board.id = std::move(id);
  entry.board.name = std::move(name);
  entry.board.target.family = std::move(family);
  entry.board.target.device = "any";
  entry.board.idcode = std::move(idcode);
  if (board) {
    ProgrammerSettings settings;
    settings.tool = "openFPGALoader";
    settings.args = {"-b", *board};
    entry.board.programmer = settings;
  }
  return entry;
}

// The entries are chosen for their differences: "arty" and "cmod" have the same IDCODE, "nexys"
// and "basys" each their own, "icebreaker" has none, and the Tang is programmed through a named
// cable instead of a "-b" board. The order counts too, since a test below takes the first entry to
// be "arty".
BoardLibrary library() {
  auto tang = entry("sipeed.tang-primer-20k-dock", "Tang Primer 20K", "gowin", "0x0000081B", std::nullopt);
  ProgrammerSettings gatemate;
  gatemate.tool = "openFPGALoader";
  gatemate.cable = "gatemate_evb_jtag";
  tang.board.programmer = gatemate;
  return {{entry("arty", "Arty A7-35", "xilinx7", "0x0362D093", "arty"),
           entry("nexys", "Nexys A7-100", "xilinx7", "0x13631093", "nexys_a7_100"),
           entry("basys", "Basys 3", "xilinx7", "0x0362A093", "basys3"),
           entry("cmod", "Cmod A7", "xilinx7", "0x0362D093", "cmod_a7"),
           entry("icebreaker", "iCEBreaker", "ice40", std::nullopt, "ice40_generic"), tang},
          {}};
}

// The location and the address together give the "1:5" that the tests expect after "--busdev-num",
// so changing either breaks those argument checks. There is no serial number, which is why the
// notice speaks of a board remembered for the port.
USBDevice usbDevice(std::uint16_t vendor, std::uint16_t product, std::vector<std::string> interfaces = {}) {
  USBDevice device;
  device.vendorID = vendor;
  device.productID = product;
  device.locationID = 0x01200000;
  device.address = 5;
  device.interfaces = std::move(interfaces);
  return device;
}

// Leaves board and reason empty: the state in which several boards are possible and the chip has
// to be asked.
BoardDetection::Detected detected(USBDevice device, std::vector<std::string> candidates) {
  return {.device = std::move(device), .candidates = std::move(candidates)};
}

// A vxJTAG in front of the simulated one that refuses setTCK with `status`.
class RefusingClock final : public ByteLink {
 public:
  // The inner adapter is shared so that a test can keep its own handle and look at the adapter
  // after the identifier is done with this wrapper.
  RefusingClock(std::shared_ptr<SimulatedVXJTAG> inner, std::uint8_t status) : inner_(std::move(inner)), status_(status) {}
  std::expected<void, Failure> send(std::span<const std::uint8_t> bytes) override {
    // The refusal has to be set up before the bytes are passed on, because the simulated adapter
    // must already hold it when the setTCK frame arrives. Other commands go through untouched.
    for (const auto& frame : reader_.feed(bytes))
      if (VXJTAG::commandFromCode(frame.command) == VXJTAG::Command::setTCK)
        inner_->injectNext(SimulatedVXJTAG::Fault::refuse, status_);
    return inner_->send(bytes);
  }
  std::expected<std::optional<Bytes>, Failure> nextChunk() override { return inner_->nextChunk(); }
  void close() override { inner_->close(); }

 private:
  std::shared_ptr<SimulatedVXJTAG> inner_;
  std::uint8_t status_;
  // Kept as a member so that a frame split over two sends is still recognized.
  VXJTAG::FrameReader reader_;
};

class ChipIdentifierTest : public testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    // The notices are compared as whole English sentences, with lists such as "Arty A7-35 or Cmod
    // A7", so the machine's own locale must not shape them.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }

  /// The stand-in tool: each run answers the next of `answers` and
  /// records its arguments.
  ChipIdentifier identifier() {
    ChipIdentifier identifier;
    // The function captures the fixture, so the identifier must not outlive the test.
    identifier.run = [this](const Runner::Request& request, std::stop_token) -> std::expected<ChipIdentifier::ToolRun, std::string> {
      // Recorded before the check for answers, so runs also counts a run that had none to give.
      runs.push_back(request);
      // A run the test didn't plan for comes back as an error instead of reading from an empty
      // vector.
      if (answers.empty()) return std::unexpected(std::string("no answer"));
      // Taken as a copy, because erasing the first element on the next line would leave a
      // reference to it dangling.
      auto answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    return identifier;
  }
  // A finished run with status 0 that lists one chip. Just the IDCODE varies; manufacturer, family
  // and model stay the same for each code, so a board found through this table was found by its
  // IDCODE. The value is padded to eight digits.
  static ChipIdentifier::ToolRun detectTable(std::uint32_t idcode) {
    return {0, false,
            fmt::format("index 0:\n\tidcode 0x{:08x}\n\tmanufacturer xilinx\n\tfamily artix a7 35t\n\tmodel xc7a35\n"
                        "\tirlength 6\n",
                        idcode)};
  }

  BoardLibrary boards = library();
  std::vector<Runner::Request> runs;
  std::vector<ChipIdentifier::ToolRun> answers;
  // Nothing needs to exist at these two paths, since run is replaced and they merely show up in
  // the recorded requests.
  const std::filesystem::path openFPGALoader = "/tools/openFPGALoader";
  const std::filesystem::path openocd = "/tools/openocd";
};

TEST_F(ChipIdentifierTest, TheVXJTAGsOwnProtocolReadsTheChainAndClosesTheAdapter) {
  // The interface name is what opens the way to the adapter's own protocol; a later test leaves it
  // out and gets the tools.
  const auto vxjtag = usbDevice(0x1209, 0x5306, {"vxjtag native"});
  struct Case {
    const char* what;
    std::vector<SimulatedTAP> chain;
    // When set, the adapter refuses the clock command with this status.
    std::optional<std::uint8_t> refuseClock;
    std::optional<Outcome> outcome;
    // The place of the answering chip on the chain, counted from 0, or empty when no chip
    // answered.
    std::optional<std::int64_t> index;
  };
  // In the first row the code fits both "arty" and "cmod", so the result is narrowed to two. In
  // the second the all-ones word at index 0 is passed over and the chip at index 1 identifies
  // "nexys". In the third a chip is on the chain, yet the refusal with status 6 has to be told as
  // no chip.
  const Case cases[] = {
      {"one chip", {SimulatedTAP(artyIDCODE, 6)}, std::nullopt, Outcome{Outcome::Narrowed{{"arty", "cmod"}}}, 0},
      {"behind an all-ones word", {SimulatedTAP(0xFFFFFFFF, 6), SimulatedTAP(0x13631093, 6)}, std::nullopt,
       Outcome{Outcome::Identified{"nexys"}}, 1},
      {"TDO stuck (status 6)", {SimulatedTAP(artyIDCODE, 6)}, 6, Outcome{Outcome::NoChip{}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto identifier = this->identifier();
    // Held apart from link, which may be the refusing wrapper, so that the check after the call
    // reaches the adapter itself.
    auto simulated = std::make_shared<SimulatedVXJTAG>(c.chain);
    std::shared_ptr<ByteLink> link = simulated;
    if (c.refuseClock) link = std::make_shared<RefusingClock>(simulated, *c.refuseClock);
    identifier.openNative = [&](const USBDevice&) { return link; };
    const auto result = identifier.identify(detected(vxjtag, {"arty", "nexys", "cmod"}), boards, nullptr,
                                            openFPGALoader, openocd);
    ASSERT_TRUE(result) << c.what << ": " << result.error().message();
    EXPECT_EQ(result->outcome, *c.outcome) << c.what;
    EXPECT_EQ(result->tool, "vxJTAG");
    EXPECT_EQ(result->output, "");
    EXPECT_EQ(result->chip ? std::optional(result->chip->index) : std::nullopt, c.index) << c.what;
    // A send that fails is the sign of a closed adapter. Without the closing, whatever wants to
    // use the adapter next would find it still held.
    EXPECT_FALSE(simulated->send(Bytes{})) << c.what << ": the adapter is closed before the result comes";
    // Holds for the row without a chip as well: here an empty chain is the final answer, whereas
    // an FTDI channel that finds nothing goes on to the tools.
    EXPECT_TRUE(runs.empty());
  }
  const auto notice = ChipIdentifier::resultText(
      {Outcome{Outcome::NoChip{}}, std::nullopt, "", "vxJTAG"}, detected(vxjtag, {"arty"}), boards);
  EXPECT_EQ(notice->title, "No Chip Answered");
  EXPECT_EQ(notice->message, "vxJTAG found no chip on the JTAG chain. Check the board's power and, on boards with a "
                             "JTAG switch or jumper, that JTAG is selected.");
}

TEST_F(ChipIdentifierTest, AVXJTAGWithoutItsNativeInterfaceGoesToTheToolsAndOneInUseFails) {
  auto identifier = this->identifier();
  // NotFound means the protocol can't be used on this device, which isn't an error: the identifier
  // moves on to openFPGALoader.
  identifier.openNative = [](const USBDevice&) -> std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> {
    return std::unexpected(ByteLink::Failure{ByteLink::Failure::NotFound{}});
  };
  answers = {detectTable(0x13631093)};
  const auto older = identifier.identify(detected(usbDevice(0x1209, 0x5306, {"vxjtag native"}), {"arty", "nexys"}),
                                         boards, nullptr, openFPGALoader, openocd);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->tool, "openFPGALoader");
  EXPECT_EQ(older->outcome, Outcome{Outcome::Identified{"nexys"}});

  // InUse is different and ends the identification at once. The one prepared answer is already
  // used up, so a tool run would have failed with another message than the one expected below.
  identifier.openNative = [](const USBDevice&) -> std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> {
    return std::unexpected(ByteLink::Failure{ByteLink::Failure::InUse{}});
  };
  const auto held = identifier.identify(detected(usbDevice(0x1209, 0x5306, {"vxjtag native"}), {"arty"}), boards,
                                        nullptr, openFPGALoader, openocd);
  ASSERT_FALSE(held);
  EXPECT_EQ(ChipIdentifier::toolFailureNotice(held.error()).message,
            "vxJTAG didn't run: another program is using the vxJTAG (stop its live pins first)");
  // Without the interface name the protocol is never tried.
  runs.clear();
  // openNative still reports InUse at this point, so a successful result proves that it wasn't
  // asked.
  answers = {detectTable(artyIDCODE)};
  EXPECT_TRUE(identifier.identify(detected(usbDevice(0x1209, 0x5306), {"arty"}), boards, nullptr, openFPGALoader, openocd));
  EXPECT_EQ(runs.size(), 1u);
}

TEST_F(ChipIdentifierTest, AKnownFTDIChannelIsReadNativelyAndAnEmptyChainFallsToTheTools) {
  const auto ftdi = usbDevice(0x0403, 0x6010);
  std::shared_ptr<SimulatedFTDI> chip;
  auto identifier = this->identifier();
  // Captures chip by reference, so assigning a new simulated device below changes what the next
  // identification opens, without a new identifier.
  identifier.openFTDI = [&](const USBDevice&, std::int64_t channel) -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
    return chip->openLink(channel);
  };
  // Only the Tang among the two candidates has this IDCODE, so the native read identifies it and
  // no tool has to run.
  chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {SimulatedTAP(gowinIDCODE, 8)});
  const auto native = identifier.identify(detected(ftdi, {"sipeed.tang-primer-20k-dock", "arty"}), boards, nullptr,
                                          openFPGALoader, openocd);
  ASSERT_TRUE(native) << native.error().message();
  EXPECT_EQ(native->tool, "Quarnel (FTDI)");
  EXPECT_EQ(native->outcome, Outcome{Outcome::Identified{"sipeed.tang-primer-20k-dock"}});
  EXPECT_TRUE(runs.empty());

  chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {SimulatedTAP(gowinIDCODE, 8)});
  // With TDO stuck the native read sees no chip even though one is on the chain. That result isn't
  // final: the prepared openFPGALoader answer is used, and the result names that tool.
  chip->setStuckTDO(true);
  answers = {detectTable(artyIDCODE)};
  const auto tools = identifier.identify(detected(ftdi, {"sipeed.tang-primer-20k-dock", "arty"}), boards, nullptr,
                                         openFPGALoader, openocd);
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->tool, "openFPGALoader");
  EXPECT_EQ(runs.size(), 1u);
}

TEST_F(ChipIdentifierTest, OpenFPGALoaderTriesAtMostThreeDistinctProbesUntilAChipAnswers) {
  auto identifier = this->identifier();
  const auto ftdi = usbDevice(0x0403, 0x6010);
  // Status 0 and no time limit hit: a run that worked and saw nothing, which lets the next probe
  // be tried.
  const ChipIdentifier::ToolRun empty{0, false, "No chip\n"};
  // The third answer must stay unused, since the second run already finds a chip.
  answers = {empty, detectTable(artyIDCODE), empty};
  const auto result = identifier.identify(detected(ftdi, {"nexys", "arty", "cmod", "basys", "icebreaker"}), boards,
                                          nullptr, openFPGALoader, openocd);
  ASSERT_TRUE(result);
  ASSERT_EQ(runs.size(), 2u) << "the second attempt found the chip";
  // The first candidate's board name goes first, then bus and address, so that with several
  // adapters connected the tool opens the right one.
  EXPECT_EQ(runs[0].arguments,
            (std::vector<std::string>{"-b", "nexys_a7_100", "--busdev-num", "1:5", "--detect"}));
  EXPECT_EQ(runs[0].timeout, std::chrono::seconds(10));
  EXPECT_EQ(result->output, detectTable(artyIDCODE).output) << "only the run whose chips were taken";
  EXPECT_EQ(result->outcome, (Outcome{Outcome::Narrowed{{"arty", "cmod"}}}));

  runs.clear();
  answers = {empty, empty, empty, empty};
  const auto none = identifier.identify(detected(ftdi, {"nexys", "arty", "cmod", "basys"}), boards, nullptr,
                                        openFPGALoader, openocd);
  EXPECT_EQ(runs.size(), 3u) << "four boards, three attempts";
  ASSERT_TRUE(none);
  EXPECT_EQ(none->outcome, Outcome{Outcome::NoChip{}});

  // Candidates without openFPGALoader settings: one run selecting the device alone.
  runs.clear();
  // "icebreaker" does have a "-b" name in library() but no IDCODE, and the expected arguments
  // leave that name out.
  answers = {empty};
  EXPECT_TRUE(identifier.identify(detected(ftdi, {"icebreaker"}), boards, nullptr, openFPGALoader, openocd));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"--busdev-num", "1:5", "--detect"}));
}

// A run ended by its limit or a crash proves nothing about the chain: it is
// told as a run that didn't finish, never as "no chip", and the failure
// names the tool the route needed.
TEST_F(ChipIdentifierTest, FailuresNameTheRoutesToolAndUnfinishedRunsAreNotNoChip) {
  auto identifier = this->identifier();
  const auto ftdi = usbDevice(0x0403, 0x6010);
  // No exit status and the time limit hit. The message quotes the last line of the output, "JTAG
  // init: waiting", and not the "Info" line before it.
  answers = {{std::nullopt, true, "Info: scanning\nJTAG init: waiting\n"}};
  const auto late = identifier.identify(detected(ftdi, {"arty"}), boards, nullptr, openFPGALoader, openocd);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "openFPGALoader didn't run: it didn't finish within 10 s: JTAG init: waiting");

  // This run did end by itself, but with a status other than 0, so its output isn't read as an
  // empty chain.
  answers = {{139, false, "fault\n"}};
  const auto crashed = identifier.identify(detected(ftdi, {"arty"}), boards, nullptr, openFPGALoader, openocd);
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error().message(), "openFPGALoader didn't run: The chip detection run ended with status 139: fault");

  // openocd is on offer here and still isn't used in place of openFPGALoader; the failure names
  // the tool that this adapter needs.
  EXPECT_EQ(identifier.identify(detected(ftdi, {"arty"}), boards, nullptr, std::nullopt, openocd).error(),
            ChipIdentifier::Failure{ChipIdentifier::Failure::NoTool{"openFPGALoader"}});
  // A CMSIS-DAP probe that openFPGALoader can't drive needs openocd alone.
  auto dap = usbDevice(0x0D28, 0x0204);
  dap.product = "DAPLink";
  const auto withoutOpenOCD = identifier.identify(detected(dap, {"arty"}), boards, nullptr, openFPGALoader, std::nullopt);
  ASSERT_FALSE(withoutOpenOCD);
  EXPECT_EQ(ChipIdentifier::toolFailureNotice(withoutOpenOCD.error()).message,
            "openocd wasn't found. Install the toolchain in Settings \u25B8 Toolchains.");
  runs.clear();
  // The code is printed in lower-case hex and has to match the library's upper-case "0x0362D093".
  // "cmod" has the same IDCODE but isn't among the candidates, so the result is Identified and not
  // Narrowed.
  answers = {{0, false, "Info : JTAG tap: quarnel.tap tap/device found: 0x0362d093 (mfg: 0x049 (Xilinx))\n"}};
  const auto throughOpenOCD = identifier.identify(detected(dap, {"arty", "nexys"}), boards, nullptr, std::nullopt, openocd);
  ASSERT_TRUE(throughOpenOCD);
  EXPECT_EQ(throughOpenOCD->tool, "openocd");
  EXPECT_EQ(throughOpenOCD->outcome, Outcome{Outcome::Identified{"arty"}});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].executable, openocd);
}

TEST_F(ChipIdentifierTest, NoticesTellTheOutcome) {
  const ChipIdentification::Chip chip{.index = 0, .idcode = artyIDCODE, .manufacturer = "xilinx", .model = "xc7a35"};
  // Includes "icebreaker", a board without an IDCODE, because the notice for a silent chain adds
  // advice for such a candidate.
  const auto usb = detected(usbDevice(0x0403, 0x6010), {"arty", "nexys", "icebreaker"});
  struct Case {
    ChipIdentifier::Result result;
    // Title and message, or empty when the result calls for no alert.
    std::optional<std::pair<std::string, std::string>> notice;
  };
  // An identified board without a chip gives no notice, because there is no IDCODE to report. In
  // the last row the output ends in blank lines; they are skipped and the last line with text is
  // quoted, not the first error. The checks after the loop use rows 0 and 3 by index, so new rows
  // belong at the end.
  const Case cases[] = {
      {{Outcome{Outcome::Identified{"arty"}}, chip, "", "openFPGALoader"},
       std::pair<std::string, std::string>{
           "It's a Arty A7-35",
           "The chip answered with IDCODE 0x0362d093 (xilinx xc7a35). Quarnel remembers this board for this USB port."}},
      {{Outcome{Outcome::Narrowed{{"arty", "cmod"}}}, chip, "", "openFPGALoader"},
       std::pair<std::string, std::string>{
           "Still Several Boards",
           "The chip (xilinx xc7a35, IDCODE 0x0362d093) fits Arty A7-35 or Cmod A7, so the chip can't tell them apart. "
           "Choose the board yourself: Start a Project on the welcome screen, or the board menu in a project window's "
           "toolbar."}},
      {{Outcome{Outcome::Identified{"arty"}}, std::nullopt, "", "openFPGALoader"}, std::nullopt},
      {{Outcome{Outcome::NoMatch{chip}}, chip, "", "openFPGALoader"},
       std::pair<std::string, std::string>{
           "None of These Boards",
           "The chip is xilinx xc7a35 (IDCODE 0x0362d093), which none of the boards for this USB adapter has. It may "
           "be a board Quarnel doesn't know: add it in Window \u25B8 Boards."}},
      {{Outcome{Outcome::NoChip{}}, std::nullopt, "first error line\nJTAG init failed: ERROR, no device\n\n",
        "openFPGALoader"},
       std::pair<std::string, std::string>{
           "No Chip Answered",
           "openFPGALoader found no chip on the JTAG chain: JTAG init failed: ERROR, no device If it's the "
           "iCEBreaker: that board has no JTAG chip to answer. Start a project for it and choose it in the board "
           "menu."}},
  };
  for (const auto& c : cases) {
    const auto notice = ChipIdentifier::resultText(c.result, usb, boards);
    // Stops the test on a mismatch, so the lines below can dereference both sides after the one
    // check for an empty notice.
    ASSERT_EQ(notice.has_value(), c.notice.has_value());
    if (!notice) continue;
    EXPECT_EQ(notice->title, c.notice->first);
    EXPECT_EQ(notice->message, c.notice->second);
  }
  // The same result is turned into a notice twice, so a difference in id can't come from the
  // content.
  const auto a = ChipIdentifier::resultText(cases[0].result, usb, boards), b = ChipIdentifier::resultText(cases[0].result, usb, boards);
  EXPECT_NE(a->id, b->id) << "every notice is a new alert";

  const ChipIdentifier::Result nothing{Outcome{Outcome::NoChip{}}, std::nullopt, "", "openFPGALoader"};
  // noAnswerNotice is worded for a network adapter: it names the adapter and advises on its
  // wiring, where resultText speaks of the board's power and JTAG switch.
  EXPECT_EQ(ChipIdentifier::noAnswerNotice(nothing, "bench", "Arty A7-35").message,
            "No chip answered behind bench. Check that the board is switched on and that TDO and GND are wired to its "
            "JTAG header.");
  // The same function also covers the case where the expected chip did answer, and then the title
  // carries the board name passed in.
  EXPECT_EQ(ChipIdentifier::noAnswerNotice(cases[0].result, "bench", "Arty A7-35").title, "It's the Arty A7-35");
  // "Nexys" is the text of the argument, not the library's "Nexys A7-100", so the caller decides
  // how the board is called.
  EXPECT_EQ(ChipIdentifier::noAnswerNotice(cases[3].result, "bench", "Nexys").message,
            "The chip behind bench is xilinx xc7a35 (IDCODE 0x0362d093), not the Nexys's. Check which board the "
            "adapter is wired to.");
}

TEST_F(ChipIdentifierTest, OnlyBoardsWithAJTAGIDCodeAndOpenFPGALoaderCanBeIdentified) {
  EXPECT_TRUE(ChipIdentifier::canIdentify("arty", boards));
  EXPECT_FALSE(ChipIdentifier::canIdentify("icebreaker", boards)) << "iCE40 has no IDCODE";
  EXPECT_FALSE(ChipIdentifier::canIdentify("unknown", boards));
  // A separate library, so the changes don't reach the fixture's boards. The first entry is
  // "arty", whose IDCODE stays in place: both refusals below come from the programmer alone, first
  // missing and then set to another tool.
  auto noProgrammer = library();
  noProgrammer.entries.front().board.programmer.reset();
  EXPECT_FALSE(ChipIdentifier::canIdentify("arty", noProgrammer));
  noProgrammer.entries.front().board.programmer = ProgrammerSettings{.tool = "openocd"};
  EXPECT_FALSE(ChipIdentifier::canIdentify("arty", noProgrammer));
}

}  // namespace
}  // namespace quarnel
