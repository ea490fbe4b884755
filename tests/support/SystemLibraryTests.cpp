/*
 * Checks opening a shared library by name and looking up typed function pointers in it. The
 * library remembers the first name it didn't find, so a caller can do several lookups and ask once
 * at the end.
 */
#include "support/SystemLibrary.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace quarnel {
namespace {

TEST(SystemLibrary, FindsFunctionsByNameAndNamesTheFirstMissing) {
  auto libc = SystemLibrary::open("libc.so.6");
  ASSERT_TRUE(libc) << libc.error();
  decltype(&std::strlen) length = nullptr;
  libc->find(length, "strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ(libc->missing(), std::nullopt);

  // Both start out non-null, so the null seen afterwards proves that a failed find clears the
  // pointer.
  decltype(&std::strlen) absent = &std::strlen, later = &std::strlen;
  libc->find(absent, "quarnel_no_such_function");
  libc->find(later, "quarnel_nor_this_one");
  EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(later, nullptr);
  EXPECT_EQ(libc->missing(), "quarnel_no_such_function");
}

TEST(SystemLibrary, ALibraryThatIsntThereIsSaidByName) {
  const auto opened = SystemLibrary::open("libquarnel-absent.so.9");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("libquarnel-absent.so.9 can't be opened: ")) << opened.error();
}

}  // namespace
}  // namespace quarnel
