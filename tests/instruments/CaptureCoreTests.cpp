/*
 * Checks how analyzer settings and a table of signal widths become the numeric parameters of the
 * capture core. Probes are packed into one sample word in the order they are listed, and trigger
 * and store conditions refer to bit positions in that word. The last case checks the Verilog text
 * written from these parameters, so lane order, widths and condition modes have to agree with each
 * other.
 */
#include "instruments/CaptureCore.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Settings = LogicAnalyzerSettings;
using Condition = Settings::Trigger::Condition;

Settings probing(std::vector<std::string> paths) {
  Settings settings;
  for (auto& path : paths) settings.probes.push_back({std::move(path)});
  return settings;
}

// "wide" is wider than the 64 bits a condition can compare.
const std::map<std::string, std::int64_t> widths{{"a", 8}, {"b", 1}, {"c", 16}, {"wide", 100}};

TEST(CaptureCore, LanesLieSideBySide) {
  const auto p = CaptureCore::parameters(probing({"a", "b", "c"}), widths);
  ASSERT_TRUE(p.has_value());
  // Each lane starts where the previous one ends: 0, then 8, then 8 + 1 = 9, for 25 bits in all.
  EXPECT_EQ(p->lanes, (std::vector<CaptureCore::Lane>{{"a", 0, 8}, {"b", 8, 1}, {"c", 9, 16}}));
  EXPECT_EQ(p->width(), 25);
  // One unknown path fails the whole result instead of dropping that probe, and so does an empty
  // probe list.
  EXPECT_FALSE(CaptureCore::parameters(probing({"a", "missing"}), widths));
  EXPECT_FALSE(CaptureCore::parameters(probing({}), widths));
}

TEST(CaptureCore, DepthAndShareBeforeTheTrigger) {
  struct Case {
    std::int64_t depth, percent, addressBits, pre;
  };
  // 25 % of 1024 is 256. At 100 % the count stops at 1023, which leaves room for the trigger
  // sample itself; a negative share counts as 0.
  for (const auto& c : {Case{1024, 25, 10, 256}, Case{1024, 0, 10, 0}, Case{1024, 100, 10, 1023},
                        Case{64, -5, 6, 0}, Case{65536, 50, 16, 32768}}) {
    auto settings = probing({"a"});
    settings.depth = c.depth;
    settings.preTrigger = c.percent;
    const auto p = CaptureCore::parameters(settings, widths);
    ASSERT_TRUE(p.has_value()) << c.depth;
    EXPECT_EQ(p->addressBits, c.addressBits);
    EXPECT_EQ(p->preTrigger, c.pre) << c.depth << " " << c.percent;
  }
  // 1000 isn't a power of two; 1 is one, yet it is refused as too shallow.
  for (const std::int64_t depth : {1, 1000, 0, -64}) {
    auto settings = probing({"a"});
    settings.depth = depth;
    EXPECT_FALSE(CaptureCore::parameters(settings, widths)) << depth;
  }
}

TEST(CaptureCore, TriggerAndStoreConditionsPickTheirLanes) {
  auto settings = probing({"a", "wide"});
  settings.trigger = Settings::Trigger{"wide", Condition::notEquals, 7};
  settings.storeWhen = Settings::Trigger{"a", Condition::change, std::nullopt};
  settings.sampleEvery = 5;
  auto p = CaptureCore::parameters(settings, widths);
  ASSERT_TRUE(p.has_value());
  // "wide" begins after the 8 bits of "a", and its 100 bits are cut to 64 for the comparison.
  EXPECT_EQ(std::tuple(p->triggerLSB, p->triggerWidth, p->triggerMode, p->triggerValue), std::tuple(8, 64, 2, 7u));
  // A condition without a value writes 0.
  EXPECT_EQ(std::tuple(p->storeLSB, p->storeWidth, p->storeMode, p->storeValue), std::tuple(0, 8, 5, 0u));
  EXPECT_EQ(p->sampleEvery, 5);

  // A trigger on a signal that isn't probed falls back to the position, width and mode of having
  // no trigger, while its value stays.
  settings.trigger->probe = "elsewhere";
  settings.sampleEvery = 1;
  p = CaptureCore::parameters(settings, widths);
  EXPECT_EQ(std::tuple(p->triggerLSB, p->triggerWidth, p->triggerMode), std::tuple(0, 1, 0));
  EXPECT_EQ(p->triggerValue, 7u);
  EXPECT_EQ(p->sampleEvery, 1);
}

TEST(CaptureCore, InstantiationTextWritesFullValues) {
  auto settings = probing({"a", "b", "c"});
  auto p = CaptureCore::parameters(settings, widths);
  EXPECT_EQ(p->instantiationText(),
            "#(\n"
            "        .WIDTH(25), .ADDR(10), .PRE(256),\n"
            "        .TRIG_LSB(0), .TRIG_W(1), .TRIG_MODE(0), .TRIG_VALUE(64'd0),\n"
            "        .DIV(1), .QUAL_LSB(0), .QUAL_W(1), .QUAL_MODE(0), .QUAL_VALUE(64'd0)\n"
            "    )");
  // The largest 64-bit value must appear unsigned and in full, although lane "c" has just 16 bits.
  settings.trigger = Settings::Trigger{"c", Condition::equals, 18446744073709551615u};
  p = CaptureCore::parameters(settings, widths);
  EXPECT_NE(p->instantiationText().find(".TRIG_LSB(9), .TRIG_W(16), .TRIG_MODE(1), .TRIG_VALUE(64'd18446744073709551615)"),
            std::string::npos);
  EXPECT_TRUE(CaptureCore::moduleText().starts_with("// Quarnel logic analyzer capture core"));
}

}  // namespace
}  // namespace quarnel
