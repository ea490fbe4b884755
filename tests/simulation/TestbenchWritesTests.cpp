#include "simulation/TestbenchWrites.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Write = TestbenchWrites::Write;

struct WritesRow {
  const char* name;
  const char* text;
  std::vector<Write> writes;
};

class TestbenchWritesTest : public ::testing::TestWithParam<WritesRow> {};

TEST_P(TestbenchWritesTest, NamesTheFilesTheTextOpensForWriting) {
  EXPECT_EQ(TestbenchWrites::named(GetParam().text), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TestbenchWritesTest,
    ::testing::Values(
        WritesRow{"EveryWritingTask",
                  "f = $fopen(\"/a/log.txt\", \"w\"); g = $fopen ( \"b.txt\" );\n"
                  "$dumpfile(\"../c.vcd\"); $writememh(\"d.hex\", mem); $writememb(\"e.bin\", mem, 0, 3);\n"
                  "h = $fopenw(\"f\"); i = $fopena(\"g\", \"a\");",
                  {{"$fopen", "/a/log.txt"}, {"$fopen", "b.txt"}, {"$dumpfile", "../c.vcd"}, {"$writememh", "d.hex"},
                   {"$writememb", "e.bin"}, {"$fopenw", "f"}, {"$fopena", "g"}}},
        WritesRow{"ReadsAndNamesMadeAtRunTimeAreNone",
                  "f = $fopen(\"in.txt\", \"r\"); f = $fopen(\"in.txt\", \"rb\"); f = $fopen(name, \"w\");\n"
                  "f = $fopen(\"x.txt\", mode); $readmemh(\"rom.hex\", mem); f = $fopenr(\"y\");",
                  {}},
        WritesRow{"AReadThatMayWriteCounts", "f = $fopen(\"both.txt\", \"r+\");", {{"$fopen", "both.txt"}}},
        WritesRow{"CommentsAndStringsHideNothingAndShowNothing",
                  "// $fopen(\"no1\")\n/* $dumpfile(\"no2\") */ $display(\"$fopen(\\\"no3\\\")\");\n"
                  "my$fopen(\"no4\"); $fopen /* here */ (\"yes\\\\x\", \"w\");",
                  {{"$fopen", "yes\\x"}}},
        WritesRow{"EachPathOnce", "$dumpfile(\"w.vcd\"); $dumpfile(\"w.vcd\");", {{"$dumpfile", "w.vcd"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
