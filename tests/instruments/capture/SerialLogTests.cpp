/*
 * Checks how the serial log groups bytes into entries and how it trims itself to a byte limit.
 * Appending either extends the newest entry or starts one with the next id, then cuts the oldest
 * bytes once the total passes the limit. All appends in a test share one timestamp, so time plays
 * no part in the grouping.
 */
#include "instruments/capture/SerialLog.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using SerialLogDirection = SerialLog::Direction;
using Source = SerialLog::Source;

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
  // User sends stay apart even when they follow each other, unlike keyboard sends, so x and y take
  // ids 2 and 3.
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
  // 60 + 60 is 20 over the limit, so the sent entry shrinks from 60 to 40 bytes.
  log.append(bytes(60, 'r'), SerialLogDirection::received, std::nullopt, now);
  ASSERT_EQ(log.entries().size(), 2u);
  EXPECT_EQ(log.entries()[0].bytes, bytes(40, 's')) << "the oldest entry is cut, not dropped";
  EXPECT_EQ(log.byteCount(), 100);
  // These join the received entry, making 40 + 120 = 160. Cutting 60 removes all 40 sent bytes
  // with their entry, then 20 of the r bytes, which leaves 40 r and 60 R.
  log.append(bytes(60, 'R'), SerialLogDirection::received, std::nullopt, now);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].bytes.size(), 100u);
  EXPECT_EQ(log.entries()[0].bytes.front(), 'r');

  SerialLog single(100);
  // One append larger than the limit is cut as well, within its own entry.
  single.append(bytes(150, 'z'), SerialLogDirection::received, std::nullopt, now);
  EXPECT_EQ(single.entries()[0].bytes, bytes(100, 'z'));
}

}  // namespace
}  // namespace quarnel
