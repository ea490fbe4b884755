#include "simulation/SampleArray.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel {
namespace {

std::uint64_t valueAt(std::size_t array, std::size_t i) { return array * 0x9E3779B97F4A7C15ull ^ i; }

// Arrays growing side by side pass from the heap to shared slots, move to
// larger slots, and one outgrows any slot; each keeps its values through
// copies, moves and shrinking.
TEST(SampleArray, KeepsValuesAcrossEveryKindOfBlock) {
  const std::vector<std::size_t> finalSizes = {3, 1'000, 2'048, 5'000, 70'000, 300'000, 6'000'000};
  std::vector<SampleArray<std::uint64_t>> arrays(finalSizes.size());
  for (std::size_t i = 0; i < finalSizes.back(); ++i)
    for (std::size_t a = 0; a < arrays.size(); ++a)
      if (i < finalSizes[a]) arrays[a].push_back(valueAt(a, i));

  for (std::size_t a = 0; a < arrays.size(); ++a) {
    SCOPED_TRACE(finalSizes[a]);
    SampleArray<std::uint64_t> copy = arrays[a];
    SampleArray<std::uint64_t> moved = std::move(arrays[a]);
    moved.shrink_to_fit();
    EXPECT_EQ(moved.capacity(), finalSizes[a]);
    moved.push_back(1);  // grows again after shrinking
    moved.pop_back();
    ASSERT_EQ(copy.size(), finalSizes[a]);
    ASSERT_EQ(moved, copy);
    for (std::size_t i = 0; i < finalSizes[a]; i += 97) ASSERT_EQ(copy[i], valueAt(a, i));
    EXPECT_EQ(copy.back(), valueAt(a, finalSizes[a] - 1));
  }
}

// A model's arrays share a few mappings: freeing them all unmaps them, so
// loading and closing waveforms doesn't keep address space or memory.
TEST(SampleArray, FreeingEveryArrayGivesTheMappingsBack) {
  const std::size_t before = sampleMemory::mappedBytes();
  {
    std::vector<SampleArray<std::uint32_t>> model(3'000);
    for (std::size_t i = 0; i < 20'000; ++i)
      for (std::size_t a = 0; a < model.size(); a += 1 + i % 3) model[a].push_back(std::uint32_t(i));
    for (auto& array : model) array.shrink_to_fit();
    EXPECT_GT(sampleMemory::mappedBytes(), before);
  }
  EXPECT_EQ(sampleMemory::mappedBytes(), before);
}

// A loaded model's small arrays, shrunk, share pages instead of each
// leaving the end of its last page unused.
TEST(SampleArray, ShrunkSmallArraysSharePages) {
  constexpr std::size_t values = 1'500;  // 6,000 bytes: two pages of a slot each
  std::vector<SampleArray<std::uint32_t>> model(200);
  for (std::size_t i = 0; i < values; ++i)
    for (auto& array : model) array.push_back(std::uint32_t(i));
  std::set<std::uintptr_t> pages;
  for (auto& array : model) {
    array.shrink_to_fit();
    const auto start = reinterpret_cast<std::uintptr_t>(array.data());
    for (std::uintptr_t page = start / 4096; page <= (start + values * 4 - 1) / 4096; ++page) pages.insert(page);
  }
  EXPECT_LT(pages.size(), model.size() * 2 * 8 / 10);
  for (std::size_t a = 0; a < model.size(); a += 7) {
    ASSERT_EQ(model[a].size(), values);
    for (std::size_t i = 0; i < values; i += 113) ASSERT_EQ(model[a][i], i);
  }
  model[3].push_back(7);  // a packed array still grows
  EXPECT_EQ(model[3].back(), 7u);
  EXPECT_EQ(model[3][values - 1], values - 1);
}

// Small arrays of every width share pages by block size; while some are
// freed and others grow in and out of the same pages, none takes a block
// another still holds.
TEST(SampleArray, SmallArraysKeepTheirBlocksWhileOthersComeAndGo) {
  std::vector<SampleArray<std::uint8_t>> bytes(600);
  std::vector<SampleArray<std::uint32_t>> words(600);
  std::vector<std::size_t> byteStart(bytes.size(), 0), wordStart(words.size(), 0);
  for (std::size_t i = 0; i < 1'100; ++i) {
    for (std::size_t a = 0; a < bytes.size(); ++a) {
      // Now and then an array is freed and begins again, from a block of
      // the smallest size, among blocks its neighbours grew out of.
      if (a % 2 == 1 && i < 500 && (i + a) % 397 == 0) {
        bytes[a] = SampleArray<std::uint8_t>();
        words[a] = SampleArray<std::uint32_t>();
        byteStart[a] = wordStart[a] = i;
      }
      bytes[a].push_back(std::uint8_t(valueAt(a, i)));
      if (i % 3 != a % 3) words[a].push_back(std::uint32_t(valueAt(a + 1, i)));
    }
  }
  for (std::size_t a = 0; a < bytes.size(); ++a) {
    ASSERT_EQ(bytes[a].size(), 1'100 - byteStart[a]) << a;
    for (std::size_t k = 0; k < bytes[a].size(); ++k)
      ASSERT_EQ(bytes[a][k], std::uint8_t(valueAt(a, byteStart[a] + k))) << a << " at " << k;
    std::size_t k = 0;
    for (std::size_t i = wordStart[a]; i < 1'100; ++i)
      if (i % 3 != a % 3) {
        ASSERT_EQ(words[a][k++], std::uint32_t(valueAt(a + 1, i))) << a << " at " << i;
      }
    EXPECT_EQ(k, words[a].size());
  }
}

// Loads run on worker threads and models are freed on others.
TEST(SampleArray, ThreadsGrowAndFreeArraysAtOnce) {
  std::vector<std::jthread> threads;
  std::vector<int> failures(4, 0);
  for (std::size_t t = 0; t < failures.size(); ++t)
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 5; ++round) {
        std::vector<SampleArray<std::uint64_t>> arrays(200);
        for (std::size_t i = 0; i < 5'000; ++i)
          for (std::size_t a = 0; a < arrays.size(); ++a) arrays[a].push_back(valueAt(a + t, i));
        for (std::size_t a = 0; a < arrays.size(); ++a)
          for (std::size_t i = 0; i < 5'000; i += 61) failures[t] += arrays[a][i] != valueAt(a + t, i);
      }
    });
  threads.clear();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quarnel
