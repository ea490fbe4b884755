#include "support/FreedMemory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

#ifdef __GLIBC__
// What a finished thread freed below a block it left in use stays in its
// arena until given back.
TEST(FreedMemory, GivesBackWhatAFinishedThreadFreed) {
  void* kept = nullptr;
  std::thread([&kept] {
    std::vector<void*> blocks;
    for (int i = 0; i < 128; ++i) blocks.push_back(std::malloc(48 << 10));
    kept = std::malloc(4096);
    for (auto* block : blocks) std::free(block);
  }).join();
  EXPECT_FALSE(giveBackFreedMemory(std::size_t(1) << 40));
  EXPECT_TRUE(giveBackFreedMemory(std::size_t(1) << 20));
  std::free(kept);
}
#endif

}  // namespace
}  // namespace quarnel
