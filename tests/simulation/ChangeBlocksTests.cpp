#include "simulation/ChangeBlocks.hpp"
#include "simulation/Waveform.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {
namespace {

using Value = Waveform::Value;
using Logic = Waveform::Logic;
constexpr std::size_t block = ChangeBlocks::blockSize;

struct Random {
  std::mt19937_64 engine;
  std::uint64_t next() { return engine(); }
};

ChangeBlocks levelsAt(const std::vector<std::uint64_t>& times) {
  ChangeBlocks blocks;
  for (std::size_t i = 0; i < times.size(); ++i)
    blocks.append({}, {times[i], std::uint8_t(i % 2), 0, 0}, {}, false);
  return blocks;
}

// A value as written to a trace and the bit text it reads back as: the
// written digits fitted to the width, extended by the first digit when
// that is x or z and by 0 otherwise.
struct Written {
  std::string digits;
  bool repeated = false;
  std::string text;
};

Written randomValue(Random& random, std::int64_t width) {
  const auto w = std::size_t(width);
  const std::uint64_t r = random.next();
  Written v;
  switch (r % 6) {
    case 0: v = {"x", false, std::string(w, 'x')}; break;
    case 1: v = {"z", true, std::string(w, 'z')}; break;
    case 2: v = {"1", true, std::string(w, '1')}; break;
    default: {
      // A few digits, or a full-width value: some with an x or z digit.
      const std::size_t count = r % 3 == 0 ? w : 1 + (r >> 8) % std::min<std::size_t>(w, 70);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t d = random.next();
        v.digits.push_back(d % 37 == 0 ? 'x' : d % 41 == 0 ? 'z' : char('0' + (d & 1)));
      }
      const char first = v.digits.front();
      const char fill = first == 'x' || first == 'z' ? first : '0';
      v.text = std::string(w - count, fill) + v.digits;
    }
  }
  return v;
}

// Values of every form read back as written, over several blocks, at widths
// around each byte and plane boundary, read in order and at random, and a
// trace built twice alike is equal.
TEST(ChangeBlocks, BitValuesRoundTripAtEveryWidth) {
  for (const std::int64_t width : {2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 100, 257}) {
    Random random{std::mt19937_64(std::uint64_t(width))};
    Waveform::Trace trace, again;
    trace.width = again.width = width;
    std::vector<std::pair<std::uint64_t, std::string>> expected;
    std::uint64_t time = 0;
    while (expected.size() < 2 * block + 300) {
      time += 1 + random.next() % 50;
      const Written v = randomValue(random, width);
      if (!expected.empty() && expected.back().second == v.text) continue;
      trace.appendBits(time, v.digits, v.repeated, false);
      again.appendBits(time, v.digits, v.repeated, false);
      expected.emplace_back(time, v.text);
    }
    ASSERT_EQ(trace.size(), expected.size()) << width;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(trace.times()[i], expected[i].first) << width << " " << i;
      ASSERT_EQ(trace.value(i), Value::bits(expected[i].second)) << width << " " << i;
      const bool plain = expected[i].second.find_first_of("xz") == std::string::npos;
      ASSERT_EQ(trace.numericValue(i, false).has_value(), plain) << width << " " << i;
    }
    for (int k = 0; k < 300; ++k) {
      const std::size_t i = random.next() % expected.size();
      ASSERT_EQ(trace.value(i), Value::bits(expected[i].second)) << width << " " << i;
    }
    EXPECT_EQ(trace, again) << width;
  }
}

// Plain words of one to 64 bits, levels and reals keep their values whole,
// the repeats that are dropped are dropped, and a word fills only the bytes
// its width needs.
TEST(ChangeBlocks, WordsLevelsAndRealsRoundTrip) {
  for (const std::int64_t width : {1, 2, 8, 13, 24, 32, 48, 64}) {
    Random random{std::mt19937_64(std::uint64_t(width))};
    Waveform::Trace trace;
    trace.width = width;
    std::vector<std::uint64_t> words;
    for (std::uint64_t t = 0; words.size() < block + 700; t += 3) {
      const std::uint64_t word = random.next() & ChangeBlocks::widthMask(width);
      if (width == 1) trace.appendLevel(t, Logic(word));
      else trace.appendWord(t, word, false);
      if (words.empty() || words.back() != word) words.push_back(word);
    }
    ASSERT_EQ(trace.size(), words.size()) << width;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (width == 1) ASSERT_EQ(trace.level(i), Logic(words[i])) << i;
      else ASSERT_EQ(trace.plainWord(i), words[i]) << width << " " << i;
    }
    trace.shrink();
    const double wordBytes = double((width + 7) / 8);
    EXPECT_LE(double(trace.memoryBytes()) / double(trace.size()), 1.25 + (width == 1 ? 0 : wordBytes)) << width;
  }

  Waveform::Trace reals;
  reals.isReal = true;
  const double numbers[] = {0.5, -1e300, 3.25, 1e-310, -0.0, 7};
  for (std::size_t i = 0; i < 3000; ++i) reals.appendReal(i * 10, numbers[i % 6]);
  ASSERT_EQ(reals.size(), 3000u);
  for (std::size_t i = 0; i < 3000; i += 7) EXPECT_EQ(reals.value(i), Value::real(numbers[i % 6])) << i;
}

// A bus whose plain words are mostly short keeps them in the bytes they
// need; one of full-width words at distances that a third code bit would
// lengthen has its first block written again without it. Either reads back
// as written, over the first block's end, with a time that goes back in
// it and a repeat dropped right after it.
TEST(ChangeBlocks, ShortWordsTakeTheBytesTheyNeed) {
  struct Case {
    std::int64_t width;
    std::uint64_t wordMask;
    std::uint64_t firstStep, stepSpread;
    double bytesPerChange;
  };
  for (const Case& c : {Case{32, 0xFFFF, 10, 0, 3.1}, Case{16, 0xFF, 10, 0, 2.1}, Case{64, 0xFFFFFF, 1, 4, 4.1},
                        Case{32, 0xFFFFFFFF, 16, 16, 5.1}, Case{64, ~std::uint64_t(0), 16, 16, 9.1}}) {
    Random random{std::mt19937_64(std::uint64_t(c.width) * 31 + c.wordMask % 97)};
    Waveform::Trace trace, again;
    trace.width = again.width = c.width;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    std::uint64_t time = 1000;
    bool repeated = false;
    for (std::size_t i = 0; expected.size() < 3 * block; ++i) {
      // Once in the first block the time goes back; the word written at the
      // first block's end comes again next, and is dropped.
      time = i == 500 ? time - 999 : time + c.firstStep + (c.stepSpread == 0 ? 0 : random.next() % c.stepSpread);
      const bool repeat = expected.size() == block && !std::exchange(repeated, true);
      const std::uint64_t word = repeat ? expected.back().second : random.next() & c.wordMask;
      if (!repeat && !expected.empty() && expected.back().second == word) continue;
      trace.appendWord(time, word, false);
      again.appendWord(time, word, false);
      if (!repeat) expected.emplace_back(time, word);
    }
    ASSERT_EQ(trace.size(), expected.size()) << c.width;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(trace.times()[i], expected[i].first) << c.width << " " << i;
      ASSERT_EQ(trace.plainWord(i), expected[i].second) << c.width << " " << i;
    }
    EXPECT_EQ(trace, again) << c.width;
    trace.shrink();
    EXPECT_LE(double(trace.memoryBytes()) / double(trace.size()), c.bytesPerChange) << c.width;
  }
}

// Strings given to traces of every kind keep their bytes beside the
// trace's own values, over several blocks, with a string of hundreds of
// bytes in a bus's first block that is written again without its third
// code bit, and a repeated string dropped as a repeated value is.
TEST(ChangeBlocks, StringsKeepTheirBytesInTracesOfEveryKind) {
  struct Case {
    std::int64_t width;
    bool isReal;
    std::uint64_t wordMask;
  };
  for (const Case& c : {Case{1, false, 1}, Case{8, false, 0xFF}, Case{16, false, 0xFF}, Case{32, false, 0xFFFFFFFF},
                        Case{64, false, ~std::uint64_t(0)}, Case{70, false, ~std::uint64_t(0)}, Case{64, true, 0}}) {
    Random random{std::mt19937_64(std::uint64_t(c.width) * 7 + c.isReal)};
    Waveform::Trace trace, again;
    trace.width = again.width = c.width;
    trace.isReal = again.isReal = c.isReal;
    std::vector<std::pair<std::uint64_t, Value>> expected;
    std::uint64_t time = 0;
    while (expected.size() < 2 * block + 500) {
      time += 16 + random.next() % 16;
      const std::uint64_t r = random.next();
      const std::string text(r % 5 == 0 ? 300 + r % 200 : r % 4, char('A' + r % 26));
      const std::uint64_t word = (r >> 8) & c.wordMask;
      Value value = r % 3 == 0   ? Value::string(text)
                    : c.isReal   ? Value::real(double(r % 1000) / 8)
                    : c.width == 1 ? Value::scalar(Logic(word))
                                   : Value::bits(fmt::format("{:0{}b}", word, c.width));
      for (Waveform::Trace* to : {&trace, &again}) {
        if (r % 3 == 0) to->appendText(time, text);
        else if (c.isReal) to->appendReal(time, double(r % 1000) / 8);
        else if (c.width == 1) to->appendLevel(time, Logic(word));
        else to->appendWord(time, word, false);
      }
      if (!expected.empty() && expected.back().second == value) continue;
      expected.emplace_back(time, std::move(value));
    }
    ASSERT_EQ(trace.size(), expected.size()) << c.width;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(trace.times()[i], expected[i].first) << c.width << " " << i;
      ASSERT_EQ(trace.value(i), expected[i].second) << c.width << " " << i;
      if (std::holds_alternative<Value::Text>(expected[i].second.content)) {
        ASSERT_EQ(trace.numericValue(i, false), std::nullopt) << c.width << " " << i;
      }
    }
    EXPECT_TRUE(trace.hasTexts);
    EXPECT_EQ(trace, again) << c.width;
  }
}

// Reads and searches agree with a plain list of the same times, over
// several blocks, for small steps, jumps past four bytes and past the
// distance a change can hold, and times that go back.
TEST(ChangeBlocks, TimesReadAndSearchAsAPlainList) {
  constexpr std::uint64_t top = ~std::uint64_t(0);
  struct Case {
    const char* name;
    std::uint64_t first;
    std::uint64_t step;
    std::size_t jumpAt;  // index of one large jump, or 0 for none
    std::uint64_t jump;
  };
  const Case cases[] = {
      {"small steps", 100, 7, 0, 0},
      {"a jump past four bytes", 100, 3, 2500, std::uint64_t(1) << 40},
      {"steps past four bytes", 100, std::uint64_t(1) << 31, 0, 0},
      {"near the end of the range", 0, 1, 1, top - 9000},
      {"a jump past the distance a change holds", 0, 5, 3000, std::uint64_t(1) << 63},
      {"a slow signal near the end of the range", top - (std::uint64_t(1) << 53), (std::uint64_t(1) << 40) + 12345, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::uint64_t> plain;
    std::uint64_t t = c.first;
    for (std::size_t i = 0; i < 5000; ++i) {
      if (c.jumpAt != 0 && i == c.jumpAt) t += c.jump;
      t += c.step;
      plain.push_back(t);
    }
    const ChangeBlocks blocks = levelsAt(plain);
    ASSERT_EQ(blocks.times(), plain) << c.name;
    EXPECT_EQ(blocks.times().back(), plain.back()) << c.name;
    for (std::size_t i = 0; i < plain.size(); i += 97) {
      for (const std::uint64_t probe : {plain[i] - 1, plain[i], plain[i] + 1}) {
        const auto expected = std::size_t(std::ranges::upper_bound(plain, probe) - plain.begin());
        EXPECT_EQ(blocks.firstAfter(probe), expected) << c.name << " " << probe;
      }
    }
    EXPECT_EQ(blocks.lastIndexAtOrBefore(0), std::nullopt) << c.name;
  }

  // Times that go back are read back as they were written.
  std::vector<std::uint64_t> back = {50, 40, 1000, 7, std::uint64_t(1) << 62, 3};
  for (std::uint64_t i = 0; back.size() < block + 10; ++i) back.push_back(4 + i);
  EXPECT_EQ(levelsAt(back).times(), back);
}

// Times of a clock's steps count in those steps, so that a distance of a
// hundred ticks fits the byte a level takes; a distance off the steps,
// within a block or after several, makes the unit smaller without changing
// a time read.
TEST(ChangeBlocks, DistancesCountInTheirCommonStep) {
  std::vector<std::uint64_t> plain;
  for (std::size_t i = 0; i < 3 * block; ++i) plain.push_back(1000 + 100 * i);
  ChangeBlocks steady = levelsAt(plain);
  steady.shrink();
  EXPECT_LT(steady.memoryBytes(), plain.size() * 11 / 10 + 512);
  for (const std::size_t odd : {std::size_t(7), block / 2, 2 * block + 3}) {
    std::vector<std::uint64_t> times = plain;
    for (std::size_t i = odd; i < times.size(); ++i) times[i] += 3;
    EXPECT_EQ(levelsAt(times).times(), times) << odd;
  }
}

// The searches by time land on the right side of each block's first change,
// also when the time asked is exactly that first time.
TEST(ChangeBlocks, SearchesAtABlocksFirstTime) {
  std::vector<std::uint64_t> plain;
  for (std::size_t i = 0; i < 3 * block + 5; ++i) plain.push_back(10 * i + 10);
  const ChangeBlocks blocks = levelsAt(plain);
  EXPECT_EQ(blocks.blockCount(), 4u);
  for (const std::size_t first : {std::size_t(0), block, 2 * block, 3 * block}) {
    const std::uint64_t t = plain[first];
    EXPECT_EQ(blocks.firstAfter(t), first + 1) << first;
    EXPECT_EQ(blocks.firstAfter(t - 1), first) << first;
    EXPECT_EQ(blocks.lastIndexAtOrBefore(t), first) << first;
    EXPECT_EQ(blocks.lastIndexAtOrBefore(t - 1), first == 0 ? std::nullopt : std::optional(first - 1)) << first;
    EXPECT_EQ(blocks.firstReaching(0, double(t)), first) << first;
    EXPECT_EQ(blocks.firstReaching(0, double(t) - 0.5), first) << first;
    EXPECT_EQ(blocks.firstReaching(0, double(t) + 0.5), first + 1) << first;
    if (first > 0) { EXPECT_EQ(blocks.firstReaching(first - 1, double(t)), first) << first; }
    EXPECT_EQ(blocks.firstReaching(first + 1, double(t)), first + 1) << first;
    EXPECT_EQ(blocks.times()[first], t);
  }
  EXPECT_EQ(blocks.firstAfter(plain.back()), plain.size());
  EXPECT_EQ(blocks.firstReaching(0, double(plain.back()) + 1), plain.size());
  EXPECT_EQ(ChangeBlocks().lastIndexAtOrBefore(3), std::nullopt);
}

// A change at the last change's time replaces it, also when that one opened
// a block, and a read after a change never sees the block as it was.
TEST(ChangeBlocks, ReplacingAndAppendingKeepReadsCurrent) {
  std::vector<std::uint64_t> plain;
  for (std::size_t i = 0; i < block; ++i) plain.push_back(2 * i);
  ChangeBlocks blocks = levelsAt(plain);
  EXPECT_EQ(blocks.at(block - 1).form, 1);  // decoded, and cached
  blocks.append({}, {plain.back(), 0, 0, 0}, {}, false);
  EXPECT_EQ(blocks.at(block - 1).form, 0);
  blocks.append({}, {plain.back() + 1, 1, 0, 0}, {}, false);  // opens a block
  EXPECT_EQ(blocks.blockCount(), 2u);
  blocks.append({}, {plain.back() + 1, 0, 0, 0}, {}, false);  // and replaces its only change
  EXPECT_EQ(blocks.blockCount(), 2u);
  EXPECT_EQ(blocks.size(), block + 1);
  EXPECT_EQ(blocks.at(block), (ChangeBlocks::Change{plain.back() + 1, 0, 0, 0}));
  const ChangeBlocks copy = blocks;
  blocks.append({}, {plain.back() + 5, 1, 0, 0}, {}, true);
  blocks.append({}, {plain.back() + 6, 1, 0, 0}, {}, true);  // a repeat, dropped
  EXPECT_EQ(blocks.size(), block + 2);
  EXPECT_EQ(copy.size(), block + 1);
  EXPECT_EQ(copy.firstAfter(plain.back() + 5), block + 1);
  EXPECT_NE(copy, blocks);
}

// The search passes over blocks of short gaps and finds what a walk over
// the gaps finds: bursts of close times between quiet stretches, gaps past
// four bytes, a time that goes back, at every gap width from a tick to the
// whole span.
TEST(ChangeBlocks, GapSearchMatchesAWalkOverTheGaps) {
  std::vector<std::uint64_t> plain;
  std::uint64_t t = 0;
  std::uint32_t random = 12345;
  for (std::size_t i = 0; i < 20000; ++i) {
    random = random * 1103515245 + 12345;
    const std::uint32_t r = random >> 8;
    if (i == 7000) t += std::uint64_t(1) << 33;
    else if (i == 9000) t -= 50;
    else t += r % 997 == 0 ? 5000 + r % 3000 : (i / 700) % 2 == 0 ? 1 + r % 4 : 1 + r % 40;
    plain.push_back(t);
  }
  const ChangeBlocks blocks = levelsAt(plain);
  const auto walk = [&](std::size_t from, double gap) {
    for (std::size_t m = from; m + 1 < plain.size(); ++m)
      if (double(plain[m + 1]) >= double(plain[m]) + gap) return m;
    return plain.size() - 1;
  };
  const double never = 1e30;
  for (const double gap : {0.5, 1.0, 3.0, 41.0, 160.0, 4999.0, 7000.0, 1e6, 1e10, 1e20})
    for (std::size_t from = 0; from < plain.size(); from += 131)
      ASSERT_EQ(blocks.firstGapFrom(from, gap, never), walk(from, gap)) << gap << " " << from;
  // Stopping early lands past `until`, never before the first gap.
  for (std::size_t from = 0; from < 6000; from += 503) {
    const double until = double(plain[from + 300]);
    const std::size_t found = blocks.firstGapFrom(from, 1e6, until);
    EXPECT_GT(double(plain[found]), until) << from;
    EXPECT_LE(found, walk(from, 1e6));
  }
}

}  // namespace
}  // namespace quarnel
