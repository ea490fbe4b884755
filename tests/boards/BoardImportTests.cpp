/*
 * Checks how constraint files become a board draft. Names and section headings decide which
 * assignments are clocks and which group a signal joins, while the file format and part names in
 * the text decide the family and device. classifySignals puts these together for a list of texts
 * and returns the draft, the names that got no pin and the lines it couldn't read. The expected
 * parts depend on the contents of the shared device database.
 */
#include "boards/BoardImport.hpp"

#include "devices/DeviceDatabase.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and so doesn't compile in a
// function that returns one.
const DeviceDatabase& database() {
  const auto& shared = DeviceDatabase::shared();
  EXPECT_TRUE(shared);
  return *shared;
}

TEST(BoardImport, ClockLikeNames) {
  // clk_p counts and clk_n doesn't, so a differential pair yields one clock and not two. An
  // indexed name such as clk[0] and an enable such as clock_en are ordinary signals.
  for (const char* name : {"clk", "clock", "osc", "clk_50m", "clk50mhz", "clk_in", "clkin", "clk_p", "sys_clk",
                           "pll_clock", "CLK"})
    EXPECT_TRUE(BoardImport::isClockLike(name)) << name;
  for (const char* name : {"clk[0]", "clk_n", "clock_en", "led"}) EXPECT_FALSE(BoardImport::isClockLike(name)) << name;
}

TEST(BoardImport, GroupsFollowTheNameThenTheSection) {
  struct Case {
    const char* name;
    std::optional<std::string> section;
    std::optional<std::string> group;
  };
  // A clear name beats the section: KEY1 under "Misc" is still a button. sw[3] and txd take a
  // fitting section first, and without one sw[3] falls back to "Buttons" while txd gets no group.
  // A heading serves as a group only if it is short: 40 characters pass, 41 or six words don't,
  // nor does "Reset pins:" with its colon.
  for (const auto& c : std::vector<Case>{
           {"LED_R", std::nullopt, "LEDs"},
           {"btn_n", std::nullopt, "Buttons"},
           {"KEY1", "Misc", "Buttons"},
           {"sw[3]", "Switches", "Switches"},
           {"sw[3]", std::nullopt, "Buttons"},
           {"uart_tx", std::nullopt, "UART"},
           {"TX", std::nullopt, "UART"},
           {"txd", "Serial", "Serial"},
           {"txd", std::nullopt, std::nullopt},
           {"reset_b", "Reset pins:", std::nullopt},
           {"reset_b", "one two three four five six", std::nullopt},
           {"reset_b", std::string(41, 'x'), std::nullopt},
           {"reset_b", std::string(40, 'x'), std::string(40, 'x')},
       })
    EXPECT_EQ(BoardImport::groupFor(c.name, c.section), c.group) << c.name;
}

TEST(BoardImport, FamiliesAndPartsFromTheText) {
  const auto& db = database();
  // A PCF means ice40 even if the text names a MachXO2 part. The other formats serve several
  // families, so the text is searched without regard to case, and ecp5 or max10 is the fallback.
  EXPECT_EQ(BoardImport::familyFor(ConstraintFormat::pcf, "# LCMXO2-1200HC-4TG144C", db), "ice40");
  EXPECT_EQ(BoardImport::familyFor(ConstraintFormat::lpf, "# part lcmxo2-1200hc-4tg144c\n", db), "machxo2");
  EXPECT_EQ(BoardImport::familyFor(ConstraintFormat::lpf, "LOCATE COMP \"led\" SITE \"A1\";", db), "ecp5");
  EXPECT_EQ(BoardImport::familyFor(ConstraintFormat::qsf, "set_global_assignment -name FAMILY \"cyclone iv e\"", db),
            "cycloneive");
  EXPECT_EQ(BoardImport::familyFor(ConstraintFormat::qsf, "set_location_assignment PIN_A1 -to led", db), "max10");
  // LCMXO2-1200HC-4TG144C splits into device 1200HC, speed 4 and package TG144; the final C is
  // dropped. DeviceTarget holds the package before the speed, so the two values swap places in the
  // next check.
  EXPECT_EQ(BoardImport::machXO2Part("x LCMXO2-1200HC-4TG144C y"),
            (BoardImport::MachXO2Part{"1200HC", "4", "TG144"}));
  EXPECT_EQ(BoardImport::fromProject("LCMXO2-1200HC-4TG144C", "machxo2", db),
            (DeviceTarget{"machxo2", "1200HC", "TG144", "4"}));
  EXPECT_TRUE(BoardImport::containsWord("an UP5K board", "up5k"));
  // Only whole words count: neither "up5k2" nor "hx1kx" may pass for a device.
  EXPECT_FALSE(BoardImport::containsWord("up5k2 hx1kx", "up5k"));
  // The longest device id found as a word wins.
  EXPECT_EQ(BoardImport::fromProject("# lp1k or lp384", "ice40", db).device, "lp384");
  EXPECT_EQ(BoardImport::fromProject("# hx8k", "ice40", db).device, "hx8k");
}

// A PCF that names no part starts on one whose package has its pins, a
// device its file's name begins with first.
TEST(BoardImport, APCFWithoutAPartStartsOnAPartItsPinsFit) {
  // The same pins are read under two file names. "hx8kdemo" begins with hx8k, which is tried first
  // and fits; "demo" hints at nothing, so the search settles on lp4k in the same package.
  const std::string hx8kdemo = "set_io leds[0] C3\nset_io ser_rx B10\nset_io flash_csb R12\nset_io clk J3\n";
  EXPECT_EQ(BoardImport::classifySignals({hx8kdemo}, ConstraintFormat::pcf, "hx8kdemo", database()).draft.target,
            (DeviceTarget{"ice40", "hx8k", std::string("cm225"), std::nullopt}));
  EXPECT_EQ(BoardImport::classifySignals({hx8kdemo}, ConstraintFormat::pcf, "demo", database()).draft.target,
            (DeviceTarget{"ice40", "lp4k", std::string("cm225"), std::nullopt}));
  const std::string icebreaker = "set_io clk 35\nset_io ser_tx 9\nset_io led1 26\n";
  EXPECT_EQ(BoardImport::classifySignals({icebreaker}, ConstraintFormat::pcf, "icebreaker", database()).draft.target,
            (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  // Pins no package has leave the family's first part.
  EXPECT_EQ(BoardImport::classifySignals({"set_io clk Z99\n"}, ConstraintFormat::pcf, "x", database()).draft.target.device,
            "lp384");
}

TEST(BoardImport, ClassifiesAssignmentsAndReportsWhatItLeftOut) {
  const std::string first =
      "# LEDs\n"
      "set_io led[0] 11\n"
      "set_io clk 35\n"
      "set_io -nowarn btn_n 10\n"
      "garbage here\n";
  // Each line here tests a rule across texts. The second led[0] loses to the first, so pin 11
  // stays and 99 is ignored. clk[0] remains a signal, but user_led becomes a clock because it has
  // a frequency, although its name doesn't suggest one and the frequency comes before the pin.
  const std::string second =
      "set_io led[0] 99\n"
      "set_io clk[0] 12\n"
      "set_frequency user_led 25\n"
      "set_io user_led 13\n";
  const auto result = BoardImport::classifySignals({first, second}, ConstraintFormat::pcf, "icestick", database());
  EXPECT_EQ(result.draft.name, "icestick");
  EXPECT_EQ(result.draft.target.family, "ice40");
  std::vector<std::string> clocks, signals;
  for (const auto& row : result.draft.clocks) clocks.push_back(row.clock.name + "@" + row.clock.pin);
  for (const auto& row : result.draft.signals) signals.push_back(row.signal.name + "@" + row.signal.pin);
  EXPECT_EQ(clocks, (std::vector<std::string>{"clk@35", "user_led@13"}));
  EXPECT_EQ(signals, (std::vector<std::string>{"led[0]@11", "btn_n@10", "clk[0]@12"}));
  // 0 stands for a frequency the file didn't give. The draft then reports that the clock needs one
  // above 0 MHz, so the user has to fill it in.
  EXPECT_EQ(result.draft.clocks[0].clock.frequencyMHz, 0);
  EXPECT_EQ(result.draft.clocks[1].clock.frequencyMHz, 25);
  EXPECT_EQ(result.draft.signals[0].signal.group, "LEDs");
  // The ending _n marks the signal as active low. Without such a hint the value stays absent,
  // which differs from a definite false.
  EXPECT_EQ(result.draft.signals[1].signal.activeLow, true);
  EXPECT_EQ(result.draft.signals[0].signal.activeLow, std::nullopt);
  ASSERT_EQ(result.problems.size(), 1u);
  // Lines count from 1, and "garbage here" is the fifth line of the first text.
  EXPECT_EQ(result.problems[0].line, 5);

  const auto noPin = BoardImport::classifySignals({"set_frequency clk 12\n"}, ConstraintFormat::pcf, "x", database());
  // A frequency alone makes no clock row; the name is reported so that the assignment isn't lost
  // silently.
  EXPECT_EQ(noPin.withoutPin, (std::vector<std::string>{"clk"}));
  EXPECT_TRUE(noPin.draft.clocks.empty());
}

}  // namespace
}  // namespace quarnel
