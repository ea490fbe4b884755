/*
 * Checks how the serial log joins appended bytes into entries, keeps to its byte limit, renders
 * bytes as text or hex and judges whether bytes look like text. The first two tests drive log
 * objects, where the result of an append depends on the entry before it, so the order of calls
 * matters. The rendering and text checks call static functions on plain bytes and need no log.
 */
#include "readout/SerialLog.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using SerialLogDirection = SerialLog::Direction;
using Source = SerialLog::Source;

// Round brackets ask for count copies of value; braces would build a two-byte list instead.
SerialLog::Bytes bytes(std::size_t count, std::uint8_t value) { return SerialLog::Bytes(count, value); }

TEST(SerialLog, JoinsReceivedRunsAndKeyboardSendsOnly) {
  const auto now = std::chrono::system_clock::now();
  SerialLog log;
  log.append({}, SerialLogDirection::received, std::nullopt, now);
  EXPECT_TRUE(log.entries().empty()) << "no bytes, no entry";
  log.append({'a'}, SerialLogDirection::received, std::nullopt, now);
  log.append({'b'}, SerialLogDirection::received, std::nullopt, now);
  log.append({'1'}, SerialLogDirection::sent, Source::keyboard, now);
  log.append({'2'}, SerialLogDirection::sent, Source::keyboard, now);
  // Sends from this source stay apart even when adjacent, so x and y get ids 2 and 3.
  log.append({'x'}, SerialLogDirection::sent, Source::user, now);
  log.append({'y'}, SerialLogDirection::sent, Source::user, now);
  ASSERT_EQ(log.entries().size(), 4u);
  EXPECT_EQ(log.entries()[0].bytes, (SerialLog::Bytes{'a', 'b'}));
  EXPECT_EQ(log.entries()[1].bytes, (SerialLog::Bytes{'1', '2'}));
  EXPECT_EQ(log.entries()[3].id, 3);
  log.clear();
  log.append({'c'}, SerialLogDirection::received, std::nullopt, now);
  EXPECT_EQ(log.entries().front().id, 4) << "ids keep rising across a clear";
  EXPECT_EQ(log.byteCount(), 1);
}

TEST(SerialLog, KeepsExactlyTheNewestBytes) {
  const auto now = std::chrono::system_clock::now();
  SerialLog log(100);
  log.append(bytes(60, 's'), SerialLogDirection::sent, Source::user, now);
  log.append(bytes(60, 'r'), SerialLogDirection::received, std::nullopt, now);
  ASSERT_EQ(log.entries().size(), 2u);
  EXPECT_EQ(log.entries()[0].bytes, bytes(40, 's')) << "the oldest entry is cut, not dropped";
  EXPECT_EQ(log.byteCount(), 100);
  // The run joins the received entry before it, which makes 40 + 120 = 160 bytes. Cutting 60 from
  // the front takes all 40 sent bytes and 20 of the r bytes, leaving 40 r and 60 R in one entry.
  log.append(bytes(60, 'R'), SerialLogDirection::received, std::nullopt, now);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].bytes.size(), 100u);
  EXPECT_EQ(log.entries()[0].bytes.front(), 'r');

  SerialLog single(100);
  single.append(bytes(150, 'z'), SerialLogDirection::received, std::nullopt, now);
  EXPECT_EQ(single.entries()[0].bytes, bytes(100, 'z'));
}

struct RenderRow {
  const char* name;
  SerialLog::Bytes bytes;
  const char* text;
  const char* textWithBreaks;
  const char* printable;
  const char* hex;
};

class SerialLogRendering : public ::testing::TestWithParam<RenderRow> {};

TEST_P(SerialLogRendering, RendersEveryWay) {
  const auto& row = GetParam();
  EXPECT_EQ(SerialLog::text(row.bytes, false), row.text);
  EXPECT_EQ(SerialLog::text(row.bytes, true), row.textWithBreaks);
  EXPECT_EQ(SerialLog::printableText(row.bytes), row.printable);
  EXPECT_EQ(SerialLog::hexText(row.bytes), row.hex);
}

// A line feed and a typed backslash followed by n must stay distinguishable: text() doubles the
// typed backslash, so the result differs from the escape of 0x0A, while printableText() leaves the
// pair as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialLogRendering,
    ::testing::Values(RenderRow{"LineEnd", {0x41, 0x0D, 0x0A}, "A\\r\\n", "A\\r\\n\n", "A\n", "41 0D 0A"},
                    RenderRow{"Utf8", {0xC3, 0xA9}, "\u00e9", "\u00e9", "\u00e9", "C3 A9"},
                    RenderRow{"CutUtf8", {0xC3}, "\\xC3", "\\xC3", "\\xC3", "C3"},
                    RenderRow{"BadUtf8", {0xC3, 0x41}, "\\xC3A", "\\xC3A", "\\xC3A", "C3 41"},
                    RenderRow{"BackslashN", {0x5C, 0x6E}, "\\\\n", "\\\\n", "\\n", "5C 6E"},
                    RenderRow{"TabAndNul", {0x09, 0x00}, "\\t\\x00", "\\t\\x00", "\t\\x00", "09 00"},
                    RenderRow{"Overlong", {0xC0, 0x80}, "\\xC0\\x80", "\\xC0\\x80", "\\xC0\\x80", "C0 80"},
                    RenderRow{"Empty", {}, "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialLog, LooksLikeTextAtNineInTen) {
  SerialLog::Bytes eight(8, 'a');
  eight.insert(eight.end(), 2, 0x01);
  EXPECT_FALSE(SerialLog::looksLikeText(eight));
  // Nine of ten bytes meet the limit exactly, and that is enough; the eight of ten above fall
  // short.
  SerialLog::Bytes nine(9, 'a');
  nine.push_back(0x01);
  EXPECT_TRUE(SerialLog::looksLikeText(nine));
  EXPECT_TRUE(SerialLog::looksLikeText({}));
  // Neither byte counts against text, although the pair is not valid UTF-8.
  EXPECT_TRUE(SerialLog::looksLikeText(SerialLog::Bytes{0xFF, 0x80}));
}

}  // namespace
}  // namespace quarnel
