/*
 * Checks the value change dump written from pin names, timed samples, a scan count and a duration.
 * One test compares a whole file, the other only the parts that change with a zero duration, odd
 * names or very close times. Both pass the same fixed date, so the header doesn't depend on when
 * they run.
 */
#include "support/PinCaptureVCD.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Change = PinCaptureVCD::Change;
const Date date = parseISO8601("2026-12-19T10:00:00Z").value();

TEST(PinCaptureVCD, WritesTheHeaderRateAndOnlyTheLevelsThatChange) {
  // Times are in seconds and stamps in microseconds, so 0.5 becomes #500000. led[0] keeps its
  // level there, so only btn is listed, and the end time of 2.0 s adds a last stamp without
  // values.
  const auto text = PinCaptureVCD::write({"btn", "led[0]"}, {{0.0, {false, true}}, {0.5, {true, true}}}, 201, 2.0,
                                         date, std::nullopt);
  EXPECT_EQ(text,
            "$date 2026-12-19T10:00:00Z $end\n"
            "$version Quarnel pin capture (JTAG boundary scan, SAMPLE) $end\n"
            "$comment 201 scans in 2.0 s, about 100 scans per second. A pin-state monitor, not a logic analyzer: "
            "each scan reads all pins at one moment, unrelated to the design's clock; signals faster than about 50 "
            "Hz alias. $end\n"
            "$timescale 1us $end\n"
            "$scope module pins_100Hz $end\n"
            "$var wire 1 ! btn $end\n"
            "$var wire 1 \" led [0] $end\n"
            "$upscope $end\n$enddefinitions $end\n"
            "#0\n$dumpvars\n0!\n1\"\n$end\n"
            "#500000\n1!\n"
            "#2000000\n");
}

TEST(PinCaptureVCD, EdgeCasesOfRateNamesAndTimes) {
  // A duration of 0 must give a rate of 0 in the comment, the scope name and the alias limit, not
  // the result of a division by zero.
  const auto one = PinCaptureVCD::write({"a"}, {{0.0, {true}}}, 1, 0.0, date, "IDCODE 0x0362d093");
  EXPECT_NE(one.find("about 0 scans per second from IDCODE 0x0362d093."), std::string::npos);
  EXPECT_NE(one.find("pins_0Hz"), std::string::npos);
  EXPECT_NE(one.find("about 0 Hz alias"), std::string::npos);
  EXPECT_TRUE(one.ends_with("$enddefinitions $end\n#0\n$dumpvars\n1!\n$end\n"));

  // A name that already has a space before its index gets no second one, and a bracket that forms
  // no index is left as it is.
  EXPECT_EQ(PinCaptureVCD::referenceName("data [3]"), "data [3]");
  EXPECT_EQ(PinCaptureVCD::referenceName("  clk "), "clk");
  EXPECT_EQ(PinCaptureVCD::referenceName("a]b"), "a]b");

  // 1.1 µs and 1.3 µs share one timestamp; an end time equal to the last
  // change writes none.
  const auto close =
      PinCaptureVCD::write({"a", "b"}, {{0.0000011, {false, false}}, {0.0000013, {true, false}}}, 2, 0.0000013, date,
                           std::nullopt);
  // 21 is the length of "$enddefinitions $end\n", so the rest starts at the first stamp.
  const auto values = close.substr(close.find("$enddefinitions $end\n") + 21);
  EXPECT_EQ(values, "#1\n$dumpvars\n0!\n0\"\n$end\n1!\n");
  // Without samples there are no first levels to dump, so the text ends with the header.
  const auto none = PinCaptureVCD::write({"a"}, {}, 0, 0, date, std::nullopt);
  EXPECT_EQ(none.substr(none.size() - 21), "$enddefinitions $end\n");
}

}  // namespace
}  // namespace quarnel
