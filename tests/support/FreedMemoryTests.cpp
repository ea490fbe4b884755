#include "support/FreedMemory.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

#ifdef __GLIBC__
// What a finished thread freed below a block it left in use stays in its
// arena until given back. Under another allocator (a sanitizer's) there is
// no arena of glibc's to give back: the call answers all the same, and the
// block in use keeps its bytes.
TEST(FreedMemory, GivesBackWhatAFinishedThreadFreed) {
  constexpr std::size_t keptSize = 4096;
  char* kept = nullptr;
  std::thread([&kept] {
    std::vector<void*> blocks;
    for (int i = 0; i < 128; ++i) blocks.push_back(std::malloc(48 << 10));
    kept = static_cast<char*>(std::malloc(keptSize));
    std::memset(kept, 'k', keptSize);
    for (auto* block : blocks) std::free(block);
  }).join();
  EXPECT_FALSE(giveBackFreedMemory(std::size_t(1) << 40));
  const bool gaveBack = giveBackFreedMemory(std::size_t(1) << 20);
  if (test::glibcAllocates()) {
    EXPECT_TRUE(gaveBack);
  }
  EXPECT_EQ(std::string(kept, keptSize), std::string(keptSize, 'k'));
  std::free(kept);
}

// A page of constant data that the process wrote to (as a debugger writes
// its breakpoints into code) is its own copy: it stays as written, while the
// pages still the file's go and come back when read; the program still
// binds its calls, loads libraries and unwinds after.
alignas(4096) const char constantPages[2 * 4096] = "as the file has it";

std::string readAfresh(const char* text) {
  std::string copy;
  for (const volatile char* c = text; *c; ++c) copy += *c;
  return copy;
}

TEST(FreedMemory, UnwrittenCodeGoesAndWrittenPagesStay) {
  auto* written = const_cast<char*>(constantPages) + 4096;
  ASSERT_EQ(::mprotect(written, 4096, PROT_READ | PROT_WRITE), 0);
  std::strcpy(written, "written here");
  ASSERT_EQ(::mprotect(written, 4096, PROT_READ), 0);
  EXPECT_GT(giveBackUnwrittenCode(), 0u);
  EXPECT_EQ(readAfresh(written), "written here");
  EXPECT_EQ(readAfresh(constantPages), "as the file has it");
  void* library = ::dlopen("libm.so.6", RTLD_NOW);
  ASSERT_NE(library, nullptr);
  EXPECT_GT(giveBackUnwrittenCode(), 0u);
  auto* cosine = reinterpret_cast<double (*)(double)>(::dlsym(library, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  ::dlclose(library);
  EXPECT_THROW(std::vector<int>().at(1), std::out_of_range);
}
#endif

}  // namespace
}  // namespace quarnel
