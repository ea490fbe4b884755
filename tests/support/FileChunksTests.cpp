#include "support/FileChunks.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel {
namespace {

TEST(FileChunks, KeepsTheUnreadTailAndGrowsForLongTokens) {
  test::TempFolder folder;
  const auto path = folder.write("f.txt", "abcdefghijklmnopqrstuvwxyz0123456789");
  auto chunks = FileChunks::open(path, 1000, 16);
  ASSERT_TRUE(chunks.has_value());
  EXPECT_EQ(chunks->view(), "abcdefghijklmnop");
  EXPECT_EQ(chunks->advance(chunks->view().data() + 10).value(), "klmnopqrstuvwxyz");
  // Nothing dropped from a full buffer: it doubles.
  EXPECT_EQ(chunks->advance(chunks->view().data()).value(), "klmnopqrstuvwxyz0123456789");
  EXPECT_TRUE(chunks->atEnd());
}

// A waveform named by an agent may be a FIFO: it is refused, not waited on.
TEST(FileChunks, AFifoIsRefusedUnopened) {
  test::TempFolder folder;
  const auto fifo = test::makeFifo(folder, "dump.vcd");
  std::optional<bool> refused;
  ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] {
    auto chunks = FileChunks::open(fifo, 1000, 16);
    refused = !chunks && std::holds_alternative<FileError>(chunks.error()) &&
              isNotRegularFile(std::get<FileError>(chunks.error()).code);
  }));
  EXPECT_EQ(refused, true);
}

// The file is read, not mapped: one cut short meanwhile just ends early.
TEST(FileChunks, AFileTruncatedOrGrownWhileReadEndsCleanly) {
  test::TempFolder folder;
  const auto path = folder.write("f.txt", std::string(100, 'a'));
  auto chunks = FileChunks::open(path, 1000, 16);
  ASSERT_TRUE(chunks.has_value());
  std::filesystem::resize_file(path, 20);
  const auto rest = chunks->advance(chunks->view().data() + 16);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(*rest, "aaaa");
  EXPECT_TRUE(chunks->atEnd());

  auto limited = FileChunks::open(path, 30, 16);
  ASSERT_TRUE(limited.has_value());
  folder.write("f.txt", std::string(50, 'b'));
  const auto grown = limited->advance(limited->view().data() + 16);
  ASSERT_FALSE(grown.has_value());
  EXPECT_EQ(grown.error(), (FileChunks::Error{ReadLimitExceeded{32}}));

  EXPECT_FALSE(FileChunks::open(folder.path(), 30, 16).has_value());
  EXPECT_EQ(FileChunks::open(path, 10, 16).error(), (FileChunks::Error{ReadLimitExceeded{50}}));
}

}  // namespace
}  // namespace quarnel
