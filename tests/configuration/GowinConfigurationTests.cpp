/*
 * Runs erases, status waits, clock changes and whole SRAM loads against a simulated Gowin chip,
 * and compares what the engine returns with what the chip and the simulated FTDI link recorded. A
 * Rig owns one chip, its link and an open driver, and load() runs a load on it and keeps the
 * result, log lines and progress reports together as a LoadRun. The default settings run on real
 * time, so tests that would wait long shorten a limit or request a stop. Faults are chosen when
 * the Rig is built, while link faults are set on its chip just before the operation under test.
 */
#include "configuration/GowinConfiguration.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/SimulatedGowin.hpp"
#include "jtag/JTAGPrinting.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using test::GowinFSGenerator;
using test::SimulatedGowin;
using GowinConfigurationFailure = GowinConfiguration::Failure;
using Status = GowinConfiguration::Status;
using Phase = GowinConfiguration::Phase;

// A generated bitstream, a simulated Gowin chip expecting it behind the
// simulated FTDI chip, and an open driver.
struct Rig {
  // Members are initialised in this order whatever the constructor's list says: the bitstream is
  // parsed from the generator's text, and the simulated chip is built from the bitstream. Moving a
  // member up would read one that doesn't exist yet.
  GowinFSGenerator generator;
  GowinBitstream bitstream;
  SimulatedGowin gowin;
  std::shared_ptr<SimulatedFTDI> chip;
  std::unique_ptr<MPSSEJTAG> driver;

  // Without chipIDCODE the chip carries the IDCODE the file was made for; passing one makes file
  // and chip differ. The other TAPs join the same scan chain.
  explicit Rig(GowinFSGenerator generator = {}, SimulatedGowin::Faults faults = {},
               std::optional<std::uint32_t> chipIDCODE = std::nullopt, std::vector<SimulatedTAP> others = {})
      : generator(generator),
        bitstream(GowinBitstream::parse(generator.text()).value()),
        gowin(chipIDCODE.value_or(generator.idcode), bitstream.stream, bitstream.checksum, faults) {
    // The Gowin TAP goes in front of the others, which is why tap(0) is the Gowin chip in steps()
    // and in the tests.
    auto chain = others;
    chain.insert(chain.begin(), gowin.tap());
    chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, std::move(chain));
    driver = std::make_unique<MPSSEJTAG>(chip->openLink());
    // ASSERT_TRUE can't be used in a constructor because it returns from the function, so a failed
    // open is recorded here and the test runs on.
    EXPECT_TRUE(driver->open());
  }
  SimulatedGowin::Model& model() { return gowin.model(); }
  // The instructions the chip saw, without the status reads.
  std::vector<std::uint64_t> steps() const {
    // The number of 0x41 status reads depends on how long the simulated chip takes, so leaving
    // them out keeps the expected sequences independent of its latency.
    std::vector<std::uint64_t> out;
    for (auto code : chip->tap(0).instructions())
      if (code != 0x41) out.push_back(code);
    return out;
  }
};

struct LoadRun {
  GowinConfiguration::Result<GowinConfiguration::Outcome> result;
  std::vector<std::string> log;
  std::vector<std::tuple<std::int64_t, std::int64_t, Phase>> progress;
};

// Loads with a 6 MHz transfer clock and a 2 MHz control clock. The stop source is taken by value,
// but copies share one stop state, so a caller's later request still reaches the load.
LoadRun load(Rig& rig, GowinConfiguration settings = {}, std::stop_source stop = {},
         std::function<void()> onProgress = {}) {
  LoadRun run;
  run.result = settings.loadSRAM(
      rig.bitstream, *rig.driver, 6'000'000, 2'000'000,
      [&](std::int64_t done, std::int64_t total, Phase phase) {
        // The report is stored before the hook runs, so a hook that requests a stop still leaves
        // the report that triggered it in the list.
        run.progress.emplace_back(done, total, phase);
        if (onProgress) onProgress();
      },
      [&](const std::string& line) { run.log.push_back(line); }, stop.get_token());
  return run;
}

TEST(GowinStatus, DescriptionsAndErrorNames) {
  // Named bits are listed from the lowest up, and bits without a name are left out: 0x00000210
  // sets bits 4 and 9 and gives empty parentheses, while 0x0001A020 sets bits 5, 13, 15 and 16 and
  // gives four names.
  const std::pair<std::uint32_t, const char*> texts[] = {
      {0x00000000, "0x00000000 ()"},
      {0x00000210, "0x00000210 ()"},
      {0x0001A020, "0x0001a020 (memory erase, DONE final, ready, POR)"},
      {0xFFFC0400, "0xfffc0400 (non-JTAG active)"},
  };
  for (const auto& [raw, text] : texts) EXPECT_EQ(Status{raw}.description(), text);
  // Bits 0 to 3 are the errors. Bit 13 is set here as well but is DONE final, so it must not show
  // up among them.
  EXPECT_EQ(Status{0x0000200F}.errorNames(),
            (std::vector<std::string>{"CRC error", "bad command", "ID verify failed", "timeout"}));
  EXPECT_TRUE(Status{0x00006000}.errorNames().empty());
  // Bits are reversed within each byte and the bytes keep their order: 0x12 is 00010010 and
  // becomes 01001000, which is 0x48.
  EXPECT_EQ(GowinConfiguration::bitReversedBytes(Bytes{0x01, 0x80, 0xF0, 0x12}), (Bytes{0x80, 0x01, 0x0F, 0x48}));
  EXPECT_EQ((GowinConfigurationFailure{GowinConfigurationFailure::Stuck{"SRAM erase", Status{0x80}}}).text(), R"(stuck(step: "SRAM erase", Status(raw: 128)))");
}

// The order of the instructions is part of the contract with the chip, so the whole sequence is
// compared and not just the end state.
TEST(GowinConfiguration, EraseSendsItsInstructionsWithTheirWaits) {
  Rig rig;
  ASSERT_TRUE(GowinConfiguration{}.eraseSRAM(*rig.driver, {}));
  EXPECT_EQ(rig.steps(), (std::vector<std::uint64_t>{0x15, 0x05, 0x02, 0x09, 0x02, 0x3A, 0x02}));
  // Three waits, each polling until the chip shows its step.
  EXPECT_EQ(rig.model().statusReads, 3 * (rig.model().latency + 1));
  // Bit 5 is memory erase and must be set at the end. Bit 7 must be clear again; it is the bit
  // that stays set in the stuck erase of the next test, 0x00011080.
  EXPECT_EQ(rig.model().status & 0xA0u, 0x20u);
}

// The table fixes the order of the checks after each status read: first the condition, then the
// deadline, then the stop. A condition that holds therefore wins over a stop, and a wait that is
// both late and stopped reports Stuck and not a cancellation. Even a limit of zero reads the
// status once.
TEST(GowinConfiguration, WaitsEndOnTheConditionTheDeadlineOrAStop) {
  const auto never = [](Status) { return false; };
  const auto always = [](Status) { return true; };
  struct Case {
    const char* what;
    std::chrono::nanoseconds limit;
    bool stopped;
    std::function<bool(Status)> condition;
    std::optional<GowinConfigurationFailure> failure;
    int polls;
  };
  const Case cases[] = {
      {"holds at once, no time", 0s, false, always, std::nullopt, 1},
      {"holds at once, stopped", 1s, true, always, std::nullopt, 1},
      {"never, no time", 0s, false, never, GowinConfigurationFailure{GowinConfigurationFailure::Stuck{"step", Status{0x00011000}}}, 1},
      {"never, stopped", 10s, true, never, GowinConfigurationFailure::scan(JTAGScanFailure::cancelled()), 1},
      {"never, stopped and late", 0s, true, never, GowinConfigurationFailure{GowinConfigurationFailure::Stuck{"step", Status{0x00011000}}}, 1},
  };
  for (const auto& c : cases) {
    Rig rig;
    GowinConfiguration settings;
    settings.stepLimit = c.limit;
    std::stop_source stop;
    // The stop is requested before the wait starts, so the single poll expected of the 10 s case
    // shows that the stop ended it and not the limit.
    if (c.stopped) stop.request_stop();
    const auto result = settings.waitForStatus(*rig.driver, "step", c.condition, stop.get_token());
    EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.failure) << c.what;
    EXPECT_EQ(rig.model().statusReads, c.polls) << c.what;
  }

  // A chip that never finishes its erase ends the step at the deadline:
  // it is stuck, as only the deadline can tell.
  Rig stuck({}, {.eraseNeverEnds = true});
  GowinConfiguration settings;
  // This limit passes in real time, so it is kept short.
  settings.stepLimit = 50ms;
  const auto erase = settings.eraseSRAM(*stuck.driver, {});
  ASSERT_FALSE(erase);
  EXPECT_EQ(erase.error(), (GowinConfigurationFailure{GowinConfigurationFailure::Stuck{"SRAM erase", Status{0x00011080}}}));
}

// The driver's notion of its rate may change only once the new divisor has reached the chip;
// otherwise later waits would be counted in clocks of a rate that was never set. The high-speed
// chip divides 60 MHz by 2 × (1 + divisor), so divisor 14 gives 2 MHz.
TEST(GowinConfiguration, AClockChangeThatCannotBeWrittenKeepsTheRate) {
  Rig rig;
  ASSERT_EQ(GowinConfiguration::changeClock(*rig.driver, 2'000'000).value(),
            (GowinConfiguration::Clock{14, 2'000'000}));
  EXPECT_EQ(rig.chip->divisor(), 14);
  EXPECT_EQ(rig.driver->hertz(), 2'000'000u);
  rig.chip->unplug();
  EXPECT_FALSE(GowinConfiguration::changeClock(*rig.driver, 6'000'000));
  EXPECT_EQ(rig.driver->hertz(), 2'000'000u);
}

// Follows one load from the first status read to the return to the control clock. Each frame takes
// 8 bytes more than its data, so 991 data bytes make 999 in the stream.
TEST(GowinSRAMLoad, LoadsTheBitstreamAndChecksIt) {
  // 100 + 100 × 999 = 100,000 bytes: two transfer pieces.
  Rig rig({.frames = 100, .frameData = 991});
  ASSERT_EQ(rig.bitstream.stream.size(), 100000u);
  const auto run = load(rig);
  ASSERT_TRUE(run.result) << run.result.error().text();
  EXPECT_EQ(rig.model().received, rig.bitstream.stream);
  EXPECT_EQ(rig.model().checksumReceived, std::optional<std::uint32_t>(rig.bitstream.checksum));
  EXPECT_EQ(run.result->statusBefore, Status{0x00011000});
  EXPECT_FALSE(run.result->reloaded);
  // Both bits 13 and 14 have to be set; bit 13 is DONE final.
  EXPECT_EQ(run.result->statusAfter.raw & 0x6000u, 0x6000u);
  EXPECT_EQ(run.result->usercode, rig.bitstream.checksum);
  EXPECT_EQ(run.log, (std::vector<std::string>{"Status before: 0x00011000 (Gowin VLD, POR)",
                                              "Status after: " + run.result->statusAfter.description()}));
  using P = std::tuple<std::int64_t, std::int64_t, Phase>;
  // Progress is reported after each piece of at most 65,536 bytes, so the second report stands for
  // the remaining 34,464.
  EXPECT_EQ(run.progress, (std::vector<P>{{65536, 100000, Phase::write}, {100000, 100000, Phase::write}}));
  // The seven instructions of the erase appear unchanged after the leading 0x11; the rest belongs
  // to the transfer and the checks after it.
  EXPECT_EQ(rig.steps(), (std::vector<std::uint64_t>{0x11, 0x15, 0x05, 0x02, 0x09, 0x02, 0x3A, 0x02, 0x15, 0x12,
                                                    0x17, 0x0A, 0x08, 0x3A, 0x02, 0x13}));
  // Back at the control clock.
  EXPECT_EQ(rig.chip->divisor(), 14);
  EXPECT_EQ(rig.driver->hertz(), 2'000'000u);
  EXPECT_TRUE(rig.chip->violations().empty());

  // 100 + 65,428 + 8 = 65,536 bytes fill one piece exactly. A second report would mean that an
  // empty piece was sent after it.
  Rig exact({.frames = 1, .frameData = 65436 - 8});
  ASSERT_EQ(exact.bitstream.stream.size(), 65536u);
  EXPECT_EQ(load(exact).progress.size(), 1u);
}

TEST(GowinSRAMLoad, ChainPaddingAndVersionBits) {
  // Another device beside the chip: every scan is padded around it.
  Rig padded({}, {}, std::nullopt, {SimulatedTAP(0x12345679, 6)});
  // The total instruction length of 14 is 8 bits for the Gowin chip plus 6 for its neighbour. The
  // lookup knows only the Gowin length and returns nothing for the other device.
  const auto chain = JTAGChain::make({0x1100481B, 0x12345679}, 14, 0x1100481B,
                                     [](std::uint32_t idcode) -> std::optional<std::int64_t> {
                                       if (JTAGChain::idcodesMatch(idcode, 0x1100481B)) return 8;
                                       return std::nullopt;
                                     });
  ASSERT_TRUE(chain);
  // The driver has to know the chain before the load, since the padding of its scans follows from
  // it.
  padded.driver->setChain(*chain);
  const auto run = load(padded);
  ASSERT_TRUE(run.result) << run.result.error().text();
  EXPECT_EQ(padded.model().received, padded.bitstream.stream);

  // The file's and the chip's IDCODE differ only in the top four bits, the version, which the
  // comparison ignores. In the next rig the part number differs as well, 0x4 against 0x3 in bits
  // 12 to 15, and the load is refused before an erase.
  Rig version({.idcode = 0x0100481B}, {}, 0x1100481B);
  EXPECT_TRUE(load(version).result);
  Rig other({.idcode = 0x0100481B}, {}, 0x0100381B);
  EXPECT_EQ(load(other).result.error(), (GowinConfigurationFailure{GowinConfigurationFailure::WrongChip{0x0100481B, 0x0100381B}}));
  EXPECT_EQ(other.model().erases, 0);
}

// RELOAD is sent when the first status shows an error such as bit 0, CRC error, or bit 10,
// non-JTAG active. An error that survives RELOAD doesn't stop the load, whose own result decides.
TEST(GowinSRAMLoad, AnEarlierErrorIsClearedWithReloadFirst) {
  struct Case {
    std::uint32_t before;
    bool survives;
    bool reloaded;
  };
  for (const auto& c : {Case{0x00011000, false, false}, Case{0x00011001, false, true}, Case{0x00000400, false, true},
                        Case{0x00011001, true, true}}) {
    Rig rig({}, {.initialStatus = c.before, .errorSurvivesReload = c.survives});
    GowinConfiguration settings;
    // The pause after RELOAD runs on real time here, so it is cut to a millisecond.
    settings.reloadWait = 1ms;
    const auto run = load(rig, settings);
    ASSERT_TRUE(run.result) << c.before << ": " << run.result.error().text();
    EXPECT_EQ(run.result->reloaded, c.reloaded) << c.before;
    EXPECT_EQ(rig.model().reloads, c.reloaded ? 1 : 0);
    // The extra line for the RELOAD stands between the status before and the status after.
    EXPECT_EQ(run.log.size(), c.reloaded ? 3u : 2u);
    if (c.reloaded) {
      EXPECT_TRUE(run.log[1].starts_with("RELOAD cleared the last load's error: 0x")) << run.log[1];
    }
    if (c.survives) {
      // The line ends with the status read after RELOAD, so an error that is still there appears
      // in it by name.
      EXPECT_NE(run.log[1].find("CRC error"), std::string::npos);
    }
  }
}

TEST(GowinSRAMLoad, TheStatusAfterAndUsercodeDecide) {
  struct Case {
    const char* what;
    std::uint32_t idcode;
    SimulatedGowin::Faults faults;
    bool ok;
    std::function<bool(const GowinConfigurationFailure&)> expected;
  };
  // Only the type of the tag counts: the predicate accepts any failure of that kind, whatever
  // status it carries.
  const auto is = [](auto tag) {
    return [](const GowinConfigurationFailure& f) { return std::holds_alternative<decltype(tag)>(f.value); };
  };
  // The USERCODE rows rely on their rig building a file with this same checksum, so the
  // generator's defaults and the rows' IDCODE have to stay in step.
  const auto checksum = GowinBitstream::parse(GowinFSGenerator{}.text())->checksum;
  // The missing security bit fails a GW2A, with or without version bits in its IDCODE, but not a
  // GW1N. Of the USERCODE only the low 16 bits are compared, so 0xFFFF in the high half passes and
  // a checksum off by one doesn't.
  const Case cases[] = {
      {"DONE never set", 0x1100481B, {.neverDone = true}, false, is(GowinConfigurationFailure::NotDone{})},
      {"DONE with a CRC error", 0x1100481B, {.crcErrorAfterLoad = true}, false, is(GowinConfigurationFailure::Rejected{})},
      {"GW2A without security bit", 0x0000081B, {.noSecurityFinal = true}, false, is(GowinConfigurationFailure::NotStarted{})},
      {"GW2A with version bits", 0x1000081B, {.noSecurityFinal = true}, false, is(GowinConfigurationFailure::NotStarted{})},
      {"GW1N without security bit", 0x1100481B, {.noSecurityFinal = true}, true, {}},
      {"USERCODE with high bits", 0x1100481B, {.usercode = 0xFFFF0000u | checksum}, true, {}},
      {"USERCODE off by one", 0x1100481B, {.usercode = std::uint32_t(checksum + 1u)}, false,
       [&](const GowinConfigurationFailure& f) {
         return f == GowinConfigurationFailure{GowinConfigurationFailure::ChecksumMismatch{checksum, std::uint32_t(checksum + 1u)}};
       }},
  };
  for (const auto& c : cases) {
    Rig rig({.idcode = c.idcode}, c.faults);
    const auto run = load(rig);
    EXPECT_EQ(bool(run.result), c.ok) << c.what;
    if (!run.result) {
      EXPECT_TRUE(c.expected(run.result.error())) << c.what << ": " << run.result.error().text();
    }
  }
  // The checksum is expected even when the file carries a usercode.
  Rig own({.usercode = 0xABCD});
  EXPECT_EQ(load(own).result->usercode, own.bitstream.checksum);
}

TEST(GowinSRAMLoad, StopsAndLostLinksEndTheLoadAtTheControlClock) {
  // 100 + 200 × 999 = 199,900 bytes make four pieces, so a stop at the first report falls well
  // before the end and leaves exactly one report.
  Rig cancelled({.frames = 200, .frameData = 991});
  std::stop_source stop;
  const auto run = load(cancelled, {}, stop, [&] { stop.request_stop(); });
  EXPECT_EQ(run.result.error(), GowinConfigurationFailure::scan(JTAGScanFailure::cancelled()));
  EXPECT_EQ(run.progress.size(), 1u);
  // The cancelled transfer ran at the faster clock. Driver and divisor must both be back at 2 MHz,
  // and the TAP in idle, so that the next operation can start from there.
  EXPECT_EQ(cancelled.driver->hertz(), 2'000'000u);
  EXPECT_EQ(cancelled.chip->divisor(), 14);
  EXPECT_EQ(cancelled.chip->tap(0).state(), SimulatedTAP::State::idle);

  // A stop during the RELOAD pause only shortens it: a pause of an hour
  // ends at once (the bound is only there to tell the two apart).
  Rig reloading({}, {.initialStatus = 0x00011001});
  GowinConfiguration slow;
  slow.reloadWait = 1h;
  std::stop_source early;
  early.request_stop();
  const auto started = std::chrono::steady_clock::now();
  LoadRun shortened;
  // Called directly, with empty progress and log callbacks, which the load has to accept.
  shortened.result = slow.loadSRAM(reloading.bitstream, *reloading.driver, 6'000'000, 2'000'000, {}, {},
                                   early.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10min);
  // The stop is still seen by the next wait.
  EXPECT_EQ(shortened.result.error(), GowinConfigurationFailure::scan(JTAGScanFailure::cancelled()));
  EXPECT_EQ(reloading.model().reloads, 1);

  Rig unplugged({.frames = 200, .frameData = 991});
  // 80,000 bytes lie inside the 199,900-byte stream, so the link goes away in mid-transfer. The
  // load must end with the scan's failure and not wait for a status that can't come.
  unplugged.chip->unplugAfterOutBytes(80000);
  const auto lost = load(unplugged);
  ASSERT_FALSE(lost.result);
  EXPECT_TRUE(std::holds_alternative<GowinConfigurationFailure::Scan>(lost.result.error().value)) << lost.result.error().text();
}

}  // namespace
}  // namespace quarnel
