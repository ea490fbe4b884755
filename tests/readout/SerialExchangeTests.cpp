// User text to bytes (escapes, hex) and the collector's stop conditions.

#include "readout/SerialExchange.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Bytes = SerialExchange::Bytes;
using Ending = SerialExchange::LineEnding;
using Stop = SerialExchange::Stop;

// Takes the length from the view, so no terminating zero is added.
Bytes of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One row of the escape table. The backslashes in text are doubled for C++, so "\\x41" stands for
// the four characters a user would type.
struct EscapeRow {
  const char* name;
  const char* text;
  Ending ending;
  Bytes bytes;
};

class SerialEscapes : public ::testing::TestWithParam<EscapeRow> {};

// Escapes are resolved first and the line ending is added afterwards, so a typed newline followed
// by the crlf ending gives 0A 0D 0A.
TEST_P(SerialEscapes, ResolveToBytes) {
  EXPECT_EQ(SerialExchange::bytesToSend(GetParam().text, GetParam().ending), GetParam().bytes);
}

// Whatever is not a complete, known escape passes through unchanged, backslash included. A doubled
// backslash becomes one and uses it up, so the x41 after it stays plain text. A trailing backslash
// does not swallow the line ending.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialEscapes,
    ::testing::Values(EscapeRow{"NewlineThenCRLF", "A\\n", Ending::crlf, {0x41, 0x0A, 0x0D, 0x0A}},
                    EscapeRow{"HexEscape", "\\x41", Ending::none, {0x41}},
                    EscapeRow{"HexEscapeCutShort", "\\x4", Ending::none, of("\\x4")},
                    EscapeRow{"HexEscapeBadDigit", "\\xG1", Ending::none, of("\\xG1")},
                    EscapeRow{"DoubleBackslashBeforeX", "\\\\x41", Ending::none, of("\\x41")},
                    EscapeRow{"UnknownEscape", "\\q", Ending::none, {0x5C, 0x71}},
                    EscapeRow{"TrailingBackslash", "a\\", Ending::lf, {0x61, 0x5C, 0x0A}},
                    EscapeRow{"TabAndCR", "\\t\\r", Ending::cr, {0x09, 0x0D, 0x0D}},
                    EscapeRow{"Utf8", "\u00e9", Ending::none, {0xC3, 0xA9}},
                    EscapeRow{"LowerCaseHex", "\\xfF", Ending::none, {0xFF}},
                    EscapeRow{"Empty", "", Ending::none, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialExchange, ReadsHexDigitsInEveryUsualSpelling) {
  for (const char* text : {"0x48 0x49", "48:49", "48,49", "4849", "0X48\n49"})
    EXPECT_EQ(SerialExchange::bytesFromHex(text), (Bytes{0x48, 0x49})) << text;
  // An odd number of digits or a character that is not hex fails the whole text; empty or blank
  // text is valid and gives no bytes.
  EXPECT_FALSE(SerialExchange::bytesFromHex("484"));
  EXPECT_FALSE(SerialExchange::bytesFromHex("48 4G"));
  EXPECT_EQ(SerialExchange::bytesFromHex(""), Bytes{});
  EXPECT_EQ(SerialExchange::bytesFromHex("  \t"), Bytes{});
  EXPECT_TRUE(containsByteSequence({}, {}));
  EXPECT_FALSE(containsByteSequence(of("ab"), of("abc")));
  EXPECT_TRUE(containsByteSequence(of("xabc"), of("bc")));
}

// The collector over a clock of its own.
struct Feed {
  // The collector is started at the same zero time as now, so the spells passed to after add up to
  // the time since the start.
  SerialExchange::Collector collector;
  SerialExchange::Clock::time_point now;
  explicit Feed(SerialExchange::Request request) : collector(std::move(request), {}), now{} {}
  // Moves the clock, offers the chunk and only then checks the time, so a stop caused by data wins
  // over one due at the same moment. True means the collector has finished.
  bool after(std::chrono::milliseconds spell, std::string_view chunk = {}) {
    now += spell;
    const Bytes bytes = of(chunk);
    return collector.receive(bytes, now) || collector.checkTime(now);
  }
};

TEST(SerialExchangeCollector, StopsByEachCondition) {
  Feed bytes({.maxBytes = 4});
  EXPECT_FALSE(bytes.after(1ms, "abc"));
  // Six bytes are offered against a limit of 4, so only the d of the second chunk is kept.
  EXPECT_TRUE(bytes.after(1ms, "def"));
  EXPECT_EQ(bytes.collector.stop, Stop::maxBytes);
  EXPECT_EQ(bytes.collector.received, of("abcd")) << "bytes beyond maxBytes are dropped";
  EXPECT_TRUE(bytes.after(1ms, "more")) << "a finished collector takes nothing";
  EXPECT_EQ(bytes.collector.received.size(), 4u);

  Feed capped({.time = 60s});
  EXPECT_FALSE(capped.after(29'999ms));
  EXPECT_TRUE(capped.after(1ms));
  EXPECT_EQ(capped.collector.stop, Stop::time) << "time is capped at 30 s";

  Feed split({.until = Bytes{0x0D, 0x0A}});
  // The chunk ends inside the two-byte pattern, so the search has to cover what was received
  // earlier and not just the new chunk.
  EXPECT_FALSE(split.after(1ms, "OK\r"));
  EXPECT_TRUE(split.after(1ms, "\nrest"));
  EXPECT_EQ(split.collector.stop, Stop::until) << "found across two chunks";

  // The x arrives at 1001 ms, so the quiet limit falls at 1201 ms, well before the 5 s limit.
  // Empty chunks must not restart the spell: 199 ms later it still runs, and one more millisecond
  // ends it.
  Feed quiet({.time = 5s, .quiet = 200ms});
  EXPECT_FALSE(quiet.after(1000ms)) << "quiet counts only after the first byte";
  EXPECT_FALSE(quiet.after(1ms, "x"));
  EXPECT_EQ(quiet.collector.deadline(), quiet.now + 200ms);
  EXPECT_FALSE(quiet.after(199ms));
  EXPECT_TRUE(quiet.after(1ms));
  EXPECT_EQ(quiet.collector.stop, Stop::quiet);

  // A limit of 0 is taken literally and not as unlimited: the collector stops at once and keeps
  // nothing.
  Feed none({.maxBytes = 0});
  EXPECT_TRUE(none.after(1ms, "x"));
  EXPECT_EQ(none.collector.stop, Stop::maxBytes);
  EXPECT_TRUE(none.collector.received.empty());
}

}  // namespace
}  // namespace quarnel
