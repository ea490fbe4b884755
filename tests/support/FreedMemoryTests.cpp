#include "support/FreedMemory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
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

// The loader has read them, the program's and each library's; the program
// still binds its calls, loads libraries and unwinds after, and a library
// whose tables went still answers.
TEST(FreedMemory, RelocationTablesGoOnceRead) {
  EXPECT_GT(giveBackRelocationTables(), 0u);
  void* library = ::dlopen("libm.so.6", RTLD_NOW);
  ASSERT_NE(library, nullptr);
  EXPECT_GT(giveBackRelocationTables(), 0u);
  auto* cosine = reinterpret_cast<double (*)(double)>(::dlsym(library, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  ::dlclose(library);
  EXPECT_THROW(std::vector<int>().at(1), std::out_of_range);
}
#endif

}  // namespace
}  // namespace quarnel
