#include "support/FileChunks.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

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

// A read behind the view moves none of its bytes, so that they can be read
// meanwhile; a bounded advance reads no more than it is given.
TEST(FileChunks, ReadsMoreBehindTheViewInPlace) {
  test::TempFolder folder;
  const auto path = folder.write("f.txt", "abcdefghijklmnopqrstuvwxyz0123456789");
  auto chunks = FileChunks::open(path, 1000, 32);
  ASSERT_TRUE(chunks.has_value());
  EXPECT_EQ(chunks->advance(chunks->view().data() + 20, 2).value(), "uvwxyz01234567");
  EXPECT_EQ(chunks->room(), 18u);
  const char* const first = chunks->view().data();
  ASSERT_TRUE(chunks->readMore(1).has_value());
  EXPECT_EQ(chunks->view(), "uvwxyz012345678");
  EXPECT_EQ(chunks->view().data(), first);
  EXPECT_FALSE(chunks->atEnd());
  ASSERT_TRUE(chunks->readMore(100).has_value());
  EXPECT_EQ(chunks->view(), "uvwxyz0123456789");
  EXPECT_TRUE(chunks->atEnd());
}

// Reading ahead hands out the same views, whatever is kept of each: a
// token cut at the end, none, or the whole buffer, which then grows.
TEST(FileChunks, ReadingAheadGivesTheSameViews) {
  test::TempFolder folder;
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += std::to_string(i * 7919 % 1000) + ' ';
  const auto path = folder.write("f.txt", text);
  const auto views = [&](bool readAhead) {
    std::vector<std::string> seen;
    auto chunks = FileChunks::open(path, 1'000'000, 16, readAhead);
    for (std::size_t step = 0; chunks && !chunks->atEnd(); ++step) {
      const std::string_view view = chunks->view();
      seen.emplace_back(view);
      const std::size_t kept = step == 5 || step == 40 ? view.size() : std::array<std::size_t, 3>{3, 0, 1}[step % 3];
      const auto next = chunks->advance(view.data() + view.size() - std::min(kept, view.size()));
      if (!next) return std::vector<std::string>{"failed"};
    }
    seen.emplace_back(chunks->view());
    return seen;
  };
  const auto plain = views(false);
  EXPECT_GT(plain.size(), 50u);
  EXPECT_EQ(views(true), plain);
}

// Reads at an offset leave the view alone, and read no more than the file
// held when it was opened, nor than it holds now.
TEST(FileChunks, ReadsAtAnOffsetWithinTheSizeItWasOpenedWith) {
  test::TempFolder folder;
  const auto path = folder.write("f.txt", "abcdefghijklmnopqrstuvwxyz0123456789");
  auto chunks = FileChunks::open(path, 1000, 16);
  ASSERT_TRUE(chunks.has_value());
  std::array<char, 64> bytes{};
  const auto readAt = [&](std::int64_t offset) {
    const auto read = chunks->readAt(offset, bytes.data(), bytes.size());
    return read ? std::string(bytes.data(), *read) : "failed";
  };
  ASSERT_EQ(chunks->readAt(26, bytes.data(), 3).value(), 3u);
  EXPECT_EQ(std::string_view(bytes.data(), 3), "012");
  EXPECT_EQ(readAt(30), "456789");
  EXPECT_EQ(readAt(36), "");
  folder.write("f.txt", std::string(50, 'b'));
  EXPECT_EQ(readAt(30), "bbbbbb") << "the bytes grown since the open are not read";
  std::filesystem::resize_file(path, 32);
  EXPECT_EQ(readAt(30), "bb");
  EXPECT_EQ(chunks->view(), "abcdefghijklmnop");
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
