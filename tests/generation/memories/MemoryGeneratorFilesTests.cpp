/*
 * Follows memories through the project folder: the Verilog module in src/memories, the data file
 * in build/memories and the record in the project file. Adding, replacing and removing run in one
 * chain, each step on the project file the last one returned. The other tests fix the order in
 * which a bad request is refused, and show that refreshing the data files ends at the first
 * failure.
 */
#include "generation/memories/MemoryGenerator.hpp"

#include "generation/GeneratorTesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using K = MemoryRequest::Kind;
using MemoryGeneratorAddFailure = MemoryGenerator::AddFailure;
using MemoryInitFileProblem = MemoryInitFile::Problem;

// The memory has four words of 8 bits, so a data file has four lines of two digits.
MemoryRequest memory(std::string name, K kind, std::optional<std::string> initFile = std::nullopt) {
  MemoryRequest request;
  request.name = std::move(name);
  request.kind = kind;
  request.width = 8;
  request.depth = 4;
  request.initFile = std::move(initFile);
  return request;
}

TEST(MemoryGeneratorFiles, AddsReplacesAndRemovesMemories) {
  test::ProjectOnDisk disk;
  disk.folder.write("fw/a.hex", "1 2 3");
  auto added = MemoryGenerator::add(memory("rom", K::rom, "fw/a.hex"), disk.file, {"top"});
  ASSERT_TRUE(added) << added.error().message();
  // Three values for four words: each is padded to two digits and the last word is filled with
  // zero.
  EXPECT_EQ(disk.folder.read("build/memories/rom.hex"), "01\n02\n03\n00\n");
  EXPECT_THAT(disk.folder.read("src/memories/rom.v"), HasSubstr("$readmemh(\"build/memories/rom.hex\""));
  added = MemoryGenerator::add(memory("ram", K::singlePort), *added, {"top", "rom"});
  ASSERT_TRUE(added);
  // A memory without an init file gets no data file.
  EXPECT_FALSE(disk.exists("build/memories/ram.hex"));
  disk.folder.write("fw/a.hex", "9");
  // rom is among the names in use, yet the add is taken because the project's own memory has that
  // name and is replaced.
  added = MemoryGenerator::add(memory("rom", K::rom, "fw/a.hex"), *added, {"top", "rom", "ram"});
  ASSERT_TRUE(added);
  // The replacement keeps its place in front of ram, which was added later.
  EXPECT_EQ(added->project.memories->front().name, "rom");
  EXPECT_EQ(disk.folder.read("build/memories/rom.hex"), "09\n00\n00\n00\n");

  auto removed = MemoryGenerator::remove("rom", *added);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(disk.exists("build/memories/rom.hex"));
  EXPECT_FALSE(disk.exists("src/memories/rom.v"));
  removed = MemoryGenerator::remove("ram", *removed);
  ASSERT_TRUE(removed);
  // With the last memory gone the project file has no memories entry at all, not an empty one.
  EXPECT_THAT(disk.projectText(), Not(HasSubstr("memories")));
  // Removing a name that isn't there counts as success.
  EXPECT_TRUE(MemoryGenerator::remove("none", *removed));
}

TEST(MemoryGeneratorFiles, RefusesNamesIssuesAndContentsInThatOrder) {
  test::ProjectOnDisk disk;
  // These ROMs also lack an init file, so getting InvalidName shows that the name is judged first.
  // uart is well formed but already in use.
  for (const auto* name : {"2ram", "ram-1", "", "../x", "uart"})
    EXPECT_EQ(MemoryGenerator::add(memory(name, K::rom), disk.file, {"uart"}).error(),
              (MemoryGeneratorAddFailure{MemoryGeneratorAddFailure::InvalidName{name}}));
  // The same missing init file is reported once the name is good.
  EXPECT_EQ(MemoryGenerator::add(memory("_ram2", K::rom), disk.file, {}).error(),
            (MemoryGeneratorAddFailure{MemoryGeneratorAddFailure::Issue{{MemoryRequest::Issue::RomNeedsInitFile{}}}}));
  disk.folder.write("bad.hex", "zz");
  EXPECT_EQ(MemoryGenerator::add(memory("_ram2", K::rom, "bad.hex"), disk.file, {}).error(),
            (MemoryGeneratorAddFailure{MemoryGeneratorAddFailure::Contents{MemoryInitFileProblem{MemoryInitFileProblem::BadValue{1, "zz"}}}}));
  // A refused add leaves neither a module nor a record.
  EXPECT_FALSE(disk.exists("src/memories/_ram2.v"));
  EXPECT_THAT(disk.projectText(), Not(HasSubstr("memories")));
}

TEST(MemoryGeneratorFiles, RefreshStopsAtTheFirstBadMemory) {
  test::TempFolder folder;
  folder.write("good.hex", "AA");
  folder.write("bad.hex", "AA BB CC DD EE");
  const std::vector<MemoryRequest> requests{memory("plain", K::singlePort), memory("a", K::rom, "bad.hex"),
                                            memory("b", K::rom, "good.hex")};
  // plain has no init file and is passed over. a has five bytes for four words, so the fifth falls
  // on address 4, one past the end, and b is never reached. The result holds the failure and is
  // empty on success.
  const auto failed = MemoryGenerator::writeInitFile(requests, folder.path());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->name, "a");
  EXPECT_EQ(failed->problem, (MemoryInitFileProblem{MemoryInitFileProblem::AddressOutOfRange{1, 4, 4, std::nullopt}}));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "build/memories/b.hex"));
  // A name edited in the project file never leads the data file elsewhere.
  const auto escaped = MemoryGenerator::writeInitFile({memory("../../x", K::rom, "good.hex")}, folder.path());
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->name, "../../x");
  // b alone succeeds, so only the failure before it kept its file from being written. Its digits
  // come out in lower case.
  EXPECT_FALSE(MemoryGenerator::writeInitFile({requests[2]}, folder.path()));
  EXPECT_EQ(folder.read("build/memories/b.hex"), "aa\n00\n00\n00\n");
}

}  // namespace
}  // namespace quarnel
