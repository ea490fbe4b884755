/*
 * Checks reading and writing a text file whose text is held as UTF-8 whatever its encoding on
 * disk. Reading picks the encoding, refuses binary, oversized and non-regular files, and remembers
 * the state of the file. Writing keeps the encoding where the new text fits it, and is refused
 * when the disk no longer matches what was remembered, unless forced. A successful write returns a
 * new TextFile that matches the disk, to be used for the next one.
 */
#include "support/TextFile.hpp"

#include "support/Files.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(TextFileReading, EncodingsAndEmptyFile) {
  test::TempFolder folder;
  auto empty = TextFile::read(folder.write("empty.v", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text, "");
  EXPECT_EQ(empty->encoding, TextFile::Encoding::utf8);
  EXPECT_TRUE(empty->modificationDate);

  auto utf8 = TextFile::read(folder.write("u.v", "caf\xC3\xA9\r\n"));
  EXPECT_EQ(utf8->encoding, TextFile::Encoding::utf8);
  EXPECT_EQ(utf8->text, "caf\xC3\xA9\r\n");

  // One byte that is not UTF-8 makes the whole file ISO Latin-1, 0x80-0x9F
  // as the C1 controls.
  auto latin = TextFile::read(folder.write("l.v", "\xC3\xA9 \xE9 \x80"));
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->encoding, TextFile::Encoding::isoLatin1);
  // The first two bytes would be one character in UTF-8, but here each stands for itself: C3
  // becomes C3 83 and A9 becomes C2 A9. E9 becomes C3 A9, and 80 becomes C2 80.
  EXPECT_EQ(latin->text, "\xC3\x83\xC2\xA9 \xC3\xA9 \xC2\x80");
}

TEST(TextFileReading, BinaryProbeLooksAtTheFirst8192BytesOnly) {
  test::TempFolder folder;
  std::string bytes(9000, 'a');
  // Index 8191 is the last byte the probe sees. At 8192 the same zero byte goes unnoticed and
  // stays in the text.
  bytes[8191] = '\0';
  auto binary = TextFile::read(folder.write("b", bytes));
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error(), TextFile::Failure{TextFile::Failure::Binary{}});
  bytes[8191] = 'a';
  bytes[8192] = '\0';
  auto text = TextFile::read(folder.write("t", bytes));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text[8192], '\0');
}

TEST(TextFileReading, SizeLimitIsExact) {
  test::TempFolder folder;
  // A file of exactly the maximum size is still read; one byte more is refused, and the error
  // carries the actual size.
  const fs::path file = folder.write("big", std::string(std::size_t(TextFile::maximumSize), 'a'));
  EXPECT_TRUE(TextFile::read(file));
  folder.write("big", std::string(std::size_t(TextFile::maximumSize) + 1, 'a'));
  auto large = TextFile::read(file);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(), TextFile::Failure{TextFile::Failure::TooLarge{TextFile::maximumSize + 1}});
}

TEST(TextFileReading, FileSystemErrorsPassThrough) {
  test::TempFolder folder;
  auto missing = TextFile::read(folder.path() / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<FileError>(missing.error().value).code, std::errc::no_such_file_or_directory);
  auto dir = TextFile::read(folder.path());
  ASSERT_FALSE(dir);
  EXPECT_TRUE(std::holds_alternative<FileError>(dir.error().value));
  // Opening a pipe for reading normally waits for a writer, which never comes here. The read must
  // return at once and report that this is no regular file.
  const auto fifo = test::makeFifo(folder, "fifo_tb.v");
  // Starts out as a success holding an empty TextFile, so the failure seen below must come from
  // the read.
  std::expected<TextFile, TextFile::Failure> pipe;
  ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] { pipe = TextFile::read(fifo); }));
  ASSERT_FALSE(pipe);
  EXPECT_TRUE(isNotRegularFile(std::get<FileError>(pipe.error().value).code));
}

// One write: the encoding the file had, the UTF-8 text given, and the encoding and exact bytes
// expected afterwards. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct WriteCase {
  const char* name;
  TextFile::Encoding before;
  const char* newText;
  TextFile::Encoding after;
  const char* bytes;
};

class TextFileWriting : public testing::TestWithParam<WriteCase> {};

TEST_P(TextFileWriting, KeepsEncodingWhereItCan) {
  const auto& c = GetParam();
  test::TempFolder folder;
  // Built by hand without a date: nothing is remembered and no file exists, which counts as no
  // conflict.
  TextFile file{folder.path() / "f.v", "", c.before, std::nullopt};
  auto written = file.write(FolderBoundary(folder.path()), c.newText, false);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(written->encoding, c.after);
  EXPECT_EQ(written->text, c.newText);
  EXPECT_EQ(folder.read("f.v"), c.bytes);
  // The result remembers the file just written, so its own write isn't taken for a change by
  // someone else.
  EXPECT_FALSE(written->isChangedOnDisk());
}

// In latin1Fits, é is two bytes in the text and the single byte E9 on disk. The euro sign, U+20AC,
// lies beyond Latin-1's last character U+00FF, so latin1Euro turns the whole file into UTF-8, é
// included.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileWriting,
    testing::Values(WriteCase{"utf8", TextFile::Encoding::utf8, "\xE2\x82\xAC\r", TextFile::Encoding::utf8, "\xE2\x82\xAC\r"},
                    WriteCase{"latin1Fits", TextFile::Encoding::isoLatin1, "\xC3\xA9", TextFile::Encoding::isoLatin1, "\xE9"},
                    WriteCase{"latin1Euro", TextFile::Encoding::isoLatin1, "\xC3\xA9\xE2\x82\xAC", TextFile::Encoding::utf8,
                              "\xC3\xA9\xE2\x82\xAC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFileWriting, ConflictsWithChangesOnDisk) {
  test::TempFolder folder;
  // Nothing remembered and nothing there: writes. Then a file appears.
  TextFile fresh{folder.path() / "n.v", "", TextFile::Encoding::utf8, std::nullopt};
  // The object remembers no file, so one that is there now is a conflict whatever it holds.
  folder.write("n.v", "someone else");
  auto conflict = fresh.write(FolderBoundary(folder.path()), "mine", false);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error(), TextFile::Failure{TextFile::Failure::ChangedOnDisk{}});
  EXPECT_EQ(folder.read("n.v"), "someone else");

  // A file deleted on disk is a change; forcing creates it again.
  auto read = TextFile::read(folder.path() / "n.v");
  fs::remove(folder.path() / "n.v");
  EXPECT_TRUE(read->isChangedOnDisk());
  EXPECT_FALSE(read->write(FolderBoundary(folder.path()), "x", false));
  auto forced = read->write(FolderBoundary(folder.path()), "x", true);
  ASSERT_TRUE(forced);
  EXPECT_EQ(folder.read("n.v"), "x");
}

TEST(TextFileWriting, RewriteWithinOneTimestampTickIsAChange) {
  test::TempFolder folder;
  const fs::path path = folder.write("t.v", "abc");
  auto read = TextFile::read(path);
  const auto date = fs::last_write_time(path);
  // Same size and date, new inode: another program's atomic replacement.
  ASSERT_TRUE(writeFileAtomically(path, "xyz"));
  // Without the old date put back, a new date alone could give the change away and the case would
  // prove nothing.
  fs::last_write_time(path, date);
  EXPECT_TRUE(read->isChangedOnDisk());
  EXPECT_FALSE(read->write(FolderBoundary(folder.path()), "mine", false));
  EXPECT_EQ(folder.read("t.v"), "xyz");
}

TEST(TextFileWriting, ReplacementAsksOnceMoreBeforeTheRename) {
  test::TempFolder folder;
  const fs::path path = folder.write("t.v", "old");
  // The result has two layers: the outer one fails on a file error, the inner one is empty when
  // the question was answered with no. A refusal is therefore no error.
  auto refused = replaceFileIf(path, "new", [] { return false; });
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  EXPECT_EQ(folder.read("t.v"), "old");
  // Only t.v may be left, so the temporary must go on a refusal as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1) << "no temporary left";
  auto written = replaceFileIf(path, "new", [] { return true; });
  ASSERT_TRUE(written && *written);
  // The stamp handed back is that of the file now in place, so a later comparison with the disk
  // finds no change.
  EXPECT_EQ(**written, fileStamp(path));
}

TEST(TextFileEquality, ModificationDateCounts) {
  TextFile a{"/x", "t", TextFile::Encoding::utf8, std::nullopt};
  TextFile b = a;
  // A date that is set, even a default one, differs from none, though path, text and encoding are
  // equal.
  b.modificationDate = Date{};
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quarnel
