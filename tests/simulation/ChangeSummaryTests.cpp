#include "simulation/ChangeSummary.hpp"
#include "simulation/WaveformLayout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quarnel {
namespace {

using Logic = Waveform::Logic;

// Every trace is long enough to have levels; `distance(i)` is the ticks
// from change i - 1 to change i.
Waveform::Trace levels(std::size_t count, const std::function<std::uint64_t(std::size_t)>& distance) {
  Waveform::Trace trace;
  std::uint64_t t = 0;
  for (std::size_t i = 0; i < count; ++i) {
    t += i == 0 ? 0 : distance(i);
    trace.appendLevel(t, i % 2 ? Logic::one : Logic::zero);
  }
  return trace;
}

struct Case {
  std::string name;
  Waveform::Trace trace;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"sparse", levels(5000, [](std::size_t i) { return 900 + (i * 7919) % 400; })});
  out.push_back({"dense with quiet stretches",
                 levels(30'000, [](std::size_t i) { return i % 500 < 480 ? 1 + i % 3 : 50 + (i * 31) % 5000; })});
  // Quiet stretches only across block edges: between changes 2047 and
  // 2048, 4095 and 4096.
  out.push_back({"gaps on block edges", levels(3 * ChangeBlocks::blockSize, [](std::size_t i) {
                   return i % ChangeBlocks::blockSize == 0 ? 100'000 : 2;
                 })});
  // Every change starts a bucket of 64 ticks, and the quiet stretches end
  // on one.
  out.push_back({"changes on bucket edges",
                 levels(8000, [](std::size_t i) { return i % 300 == 0 ? 64 * 4096 : 64; })});
  Waveform::Trace bus;
  bus.width = 8;
  for (std::uint64_t i = 0; i < 12'000; ++i) {
    const std::uint64_t t = i * 4 + (i / 1000) * 40'000;  // bursts of x and z runs and words
    if (i % 1000 < 300) bus.appendBits(t, i % 2 ? "x" : "z", true, true);
    else bus.appendWord(t, i % 251, true);
  }
  out.push_back({"x and z runs", std::move(bus)});
  return out;
}

// What a walk over every change finds: the first gap of at least `gap`
// from `from`.
std::optional<std::size_t> walkedGap(const ChangeBlocks& changes, std::size_t from, double gap) {
  for (std::size_t m = from; m + 1 < changes.size(); ++m)
    if (double(changes.time(m + 1)) >= double(changes.time(m)) + gap) return m;
  return std::nullopt;
}

TEST(ChangeSummary, FindsTheGapsAWalkOverEveryChangeFinds) {
  for (const auto& [name, trace] : cases()) {
    const ChangeSummary summary(trace.changes);
    ASSERT_GT(summary.levelCount(), 0u) << name;
    const std::uint64_t end = trace.changes.time(trace.size() - 1);
    for (const double gap : {3.0, 64.0, 255.0, 256.0, 1000.0, 70'000.0, double(end)})
      for (std::size_t from = 0; from < trace.size(); from += 997) {
        const double until = double(end) * 0.6;
        const std::size_t found = summary.firstGapFrom(trace.changes, from, gap, until);
        const auto walked = walkedGap(trace.changes, from, gap);
        const auto trace_ = [&] { return name + " gap " + std::to_string(gap) + " from " + std::to_string(from); };
        if (walked && double(trace.changes.time(*walked)) <= until) {
          EXPECT_EQ(found, *walked) << trace_();
        } else if (found + 1 < trace.size()) {
          // Stopped past `until`, with no gap passed over.
          EXPECT_GT(double(trace.changes.time(found)), until) << trace_();
          EXPECT_TRUE(!walked || *walked >= found) << trace_();
        }
      }
  }
}

TEST(ChangeSummary, DrawsTheSegmentsOfAWalk) {
  for (const auto& [name, trace] : cases()) {
    const ChangeSummary summary(trace.changes);
    const std::uint64_t end = trace.changes.time(trace.size() - 1);
    for (const double ticksPerPoint : {0.5, 7.0, 32.0, 128.0, 600.0, 20'000.0, double(end) / 1000})
      for (const double start : {0.0, double(end) / 3, double(end) - 200 * ticksPerPoint}) {
        const WaveformViewport viewport{std::max(start, 0.0), ticksPerPoint, 1000, end};
        EXPECT_EQ(WaveformLayout::segments(trace, viewport, 2, &summary), WaveformLayout::segments(trace, viewport, 2))
            << name << " at " << ticksPerPoint << " from " << start;
      }
  }
}

TEST(ChangeSummary, IsSmallAndLeavesShortTracesToTheWalk) {
  const auto trace = levels(100'000, [](std::size_t i) { return 1 + i % 50; });
  const ChangeSummary summary(trace.changes);
  EXPECT_LE(summary.memoryBytes(), trace.size() / 8 + 1024);
  const auto shortTrace = levels(ChangeSummary::leastChanges - 1, [](std::size_t) { return 5; });
  const ChangeSummary none(shortTrace.changes);
  EXPECT_EQ(none.levelCount(), 0u);
  EXPECT_EQ(none.firstGapFrom(shortTrace.changes, 0, 10, 1e9), shortTrace.size() - 1);
}

// Made on several threads, each trace's summary is the one made alone, in
// the traces' order; a stop asked before gives none.
TEST(ChangeSummary, OfEachTraceOnSeveralThreads) {
  const auto all = cases();
  std::vector<const ChangeBlocks*> traces;
  for (const auto& c : all) traces.push_back(&c.trace.changes);
  std::vector<ChangeSummary> alone;
  for (const auto* changes : traces) alone.emplace_back(*changes);
  for (const std::size_t threads : {1, 3, 16}) EXPECT_EQ(ChangeSummary::ofEach(traces, threads), alone) << threads;
  EXPECT_EQ(ChangeSummary::ofEach({}, 4), std::vector<ChangeSummary>{});
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(ChangeSummary::ofEach(traces, 3, stopped.get_token()), std::nullopt);
}

TEST(ChangeSummary, LeavesATraceWhoseTimeGoesBackToTheWalk) {
  // A time far past the last one, then back: the finest level, sized by
  // the last time, has no bucket for it.
  auto trace = levels(5000, [](std::size_t i) { return i == 100 ? 1'000'000'000 : 10; });
  Waveform::Trace back;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const auto change = trace.changes.at(i);
    back.appendLevel(i <= 100 ? change.time : change.time - 999'999'000, i % 2 ? Logic::one : Logic::zero);
  }
  const ChangeSummary summary(back.changes);
  EXPECT_EQ(summary.levelCount(), 0u);
  EXPECT_EQ(summary.firstGapFrom(back.changes, 0, 1000, 1e12), *walkedGap(back.changes, 0, 1000));
}

}  // namespace
}  // namespace quarnel
