/*
 * Pins down how the text of a memory init file becomes entries and how entries become the words of
 * a memory. Parser tests compare addresses, values, lines or the exact problem; placement tests
 * take entries, parsed or built by hand, and check byte order, base and depth. The fixture tests
 * at the end run load on files in a temporary folder, where detection, parsing, placement and the
 * rule on outside paths meet.
 */
#include "generators/MemoryInitFile.hpp"
#include "generators/MemoryRequest.hpp"

#include "common/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel {
namespace {

using F = MemoryInitFile;
using FProblem = F::Problem;
using Entry = F::Entry;

// A problem gives an empty list, which fails against a non-empty expectation without dereferencing
// a missing result.
std::vector<std::pair<std::int64_t, std::uint64_t>> pairs(const F::Result<std::vector<Entry>>& entries) {
  std::vector<std::pair<std::int64_t, std::uint64_t>> result;
  if (entries)
    for (const auto& e : *entries) result.emplace_back(e.address, e.value);
  return result;
}

using Pairs = std::vector<std::pair<std::int64_t, std::uint64_t>>;

TEST(MemoryInitFileHex, TokensSkipCommentsAndCountLines) {
  EXPECT_EQ(F::tokens("// note\n12 34"), (std::vector<F::Token>{{"12", 2}, {"34", 2}}));
  EXPECT_EQ(F::tokens("12/* a\n b */34"), (std::vector<F::Token>{{"12", 1}, {"34", 2}}));
  EXPECT_EQ(F::tokens("a/b 1,2"), (std::vector<F::Token>{{"a/b", 1}, {"1,2", 1}}));
  EXPECT_EQ(F::tokens("1 /* never ends\n 2"), (std::vector<F::Token>{{"1", 1}}));
  EXPECT_EQ(F::tokens("1\r\n2\r\n3\u20284"), (std::vector<F::Token>{{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}));
}

TEST(MemoryInitFileHex, ReadsWordsBytesAndAddresses) {
  const auto words = F::parseHex("BE_EF", false);
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (std::vector<Entry>{{0, 0xBEEF, 1, "BE_EF"}}));
  // The flag selects bytes of 8 bits over words of up to 64. Addresses are hexadecimal, so @10 is
  // 16, and counting goes on across the line break.
  EXPECT_EQ(pairs(F::parseHex("@10 AA\nbb", true)), (Pairs{{16, 0xAA}, {17, 0xBB}}));
  EXPECT_EQ(pairs(F::parseHex("0FF +FF -00", true)), (Pairs{{0, 255}, {1, 255}, {2, 0}}));
  EXPECT_EQ(pairs(F::parseHex("@7FFFFFFFFFFFFFFF 1", false)), (Pairs{{0x7FFFFFFFFFFFFFFF, 1}}));
  EXPECT_TRUE(F::parseHex("// only\n/* comments */", false)->empty());
}

TEST(MemoryInitFileHex, RefusesBadTokensWithTheirLine) {
  // The first case has 17 hex digits where 64 bits hold 16. The address 8000000000000000 is one
  // past the largest signed 64-bit value. Underscores without a digit count as too wide, not as a
  // bad value.
  const std::vector<std::pair<std::string, FProblem>> cases{
      {"\n11112222333344445", {FProblem::ValueTooWide{2, "11112222333344445", 64}}},
      {"0x12", {FProblem::BadValue{1, "0x12"}}},
      {"1G", {FProblem::BadValue{1, "1G"}}},
      {"-1", {FProblem::BadValue{1, "-1"}}},
      {"@", {FProblem::BadValue{1, "@"}}},
      {"@8000000000000000", {FProblem::BadValue{1, "@8000000000000000"}}},
      {"___", {FProblem::ValueTooWide{1, "___", 64}}},
      {"1,2", {FProblem::BadValue{1, "1,2"}}},
  };
  for (const auto& [text, problem] : cases) EXPECT_EQ(F::parseHex(text, false).error(), problem) << text;
  EXPECT_EQ(F::parseHex("100", true).error(), (FProblem{FProblem::ValueTooWide{1, "100", 8}}));
  // Past the highest address there is none left to count on to.
  EXPECT_EQ(F::parseHex("@7FFFFFFFFFFFFFFF 1 2", false).error(), (FProblem{FProblem::BadValue{1, "2"}}));
  EXPECT_EQ(F::parseMIF("CONTENT BEGIN 7FFFFFFFFFFFFFFF : 1 2;", 8).error(), (FProblem{FProblem::BadRecord{1}}));
}

// Each word gets width / 4 digits, rounded up: 3 for 12 bits, 1 for 1 bit. Padding does not
// truncate, so 1FF keeps its third digit at width 8.
TEST(MemoryInitFileHex, WritesPaddedLowerCaseWords) {
  EXPECT_EQ(F::hexWords({1, 0xAB}, 12), "001\n0ab\n");
  EXPECT_EQ(F::hexWords({1}, 1), "1\n");
  EXPECT_EQ(F::hexWords({1}, 64), "0000000000000001\n");
  EXPECT_EQ(F::hexWords({0x1FF}, 8), "1ff\n");
  EXPECT_EQ(F::hexWords({}, 8), "\n");
}

TEST(MemoryInitFileIntelHex, ReadsDataAndAddressRecords) {
  // The checksum brings the byte sum to a multiple of 256: 04+10+01+02+03+04 is 1E in hex, and E2
  // completes it. Reading stops at the end record, so the text behind it is ignored.
  const auto data = F::parseIntelHex(":0400100001020304E2\n:00000001FF\nnot a record");
  ASSERT_TRUE(data);
  EXPECT_EQ(pairs(data), (Pairs{{16, 1}, {17, 2}, {18, 3}, {19, 4}}));
  EXPECT_EQ(data->back().text, "04");
  // Type 04 gives the upper 16 address bits, 0x0800 << 16 = 134217728; type 02 gives a segment
  // times 16, 0x1000 becoming 65536.
  EXPECT_EQ(pairs(F::parseIntelHex(":020000040800F2\n:01000000AB54")), (Pairs{{134217728, 0xAB}}));
  EXPECT_EQ(pairs(F::parseIntelHex(":020000021000EC\n:01000000AB54\n:0400000300000000F9")), (Pairs{{65536, 0xAB}}));
}

TEST(MemoryInitFileIntelHex, RefusesBrokenRecordsAtTheirLine) {
  EXPECT_EQ(F::parseIntelHex("\n\n:0400100001020304E3").error(), (FProblem{FProblem::Checksum{3}}));
  EXPECT_EQ(F::parseIntelHex(":0400100001020304E").error(), (FProblem{FProblem::BadRecord{1}}));
  EXPECT_EQ(F::parseIntelHex("hello\n:00000001FF").error(), (FProblem{FProblem::BadRecord{1}}));
  // The checksums here are right, so the records fail on their shape: type 04 with three data
  // bytes instead of two, then type 06.
  EXPECT_EQ(F::parseIntelHex(":0300000400080000F1").error(), (FProblem{FProblem::BadRecord{1}}));
  EXPECT_EQ(F::parseIntelHex(":00000006FA").error(), (FProblem{FProblem::BadRecord{1}}));
}

TEST(MemoryInitFileCOE, ReadsRadixAndVector) {
  const auto binary = F::parseCOE("; comment\nmemory_initialization_radix=2;\nmemory_initialization_vector=\n"
                                  "101,\n11,\n1;\nignored");
  EXPECT_EQ(pairs(binary), (Pairs{{0, 5}, {1, 3}, {2, 1}}));
  EXPECT_EQ(binary->front().line, 4);
  EXPECT_EQ(pairs(F::parseCOE("MEMORY_INITIALIZATION_RADIX = 2 ;\nMEMORY_INITIALIZATION_VECTOR = 1 0")),
            (Pairs{{0, 1}, {1, 0}}));
  const Pairs expected{{0, 0xA}, {1, 0xB}, {2, 0xC}};
  for (const auto* text : {"memory_initialization_vector=A,B,C;", "memory_initialization_vector=A B  C",
                           "memory_initialization_vector=A, B,\nC; D"})
    EXPECT_EQ(pairs(F::parseCOE(text)), expected) << text;
  // A tab before "=" hides the radix key; the radix stays 16.
  EXPECT_EQ(pairs(F::parseCOE("memory_initialization_radix\t=2;\nmemory_initialization_vector=10;")),
            (Pairs{{0, 16}}));
}

TEST(MemoryInitFileCOE, RefusesBadRadixAndValues) {
  EXPECT_EQ(F::parseCOE("  memory_initialization_radix=4;  ").error(),
            (FProblem{FProblem::BadValue{1, "memory_initialization_radix=4;"}}));
  EXPECT_EQ(F::parseCOE("memory_initialization_vector=\n1G;").error(), (FProblem{FProblem::BadValue{2, "1G"}}));
  EXPECT_EQ(F::parseCOE("memory_initialization_vector=-1;").error(), (FProblem{FProblem::BadValue{1, "-1"}}));
}

TEST(MemoryInitFileMIF, ReadsHeaderAndContent) {
  const auto mif = F::parseMIF(
      "WIDTH=8;\nDEPTH=4;\nADDRESS_RADIX=UNS;\nDATA_RADIX=hex;\nCONTENT\nBEGIN\n0 : FF;\n[1..3] : 0;\nEND;", 8);
  EXPECT_EQ(pairs(mif), (Pairs{{0, 0xFF}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(pairs(F::parseMIF("content begin 2 : 1 2 3; end", 8)), (Pairs{{2, 1}, {3, 2}, {4, 3}}));
  const auto comments = F::parseMIF("% two\nlines %\nCONTENT BEGIN -- note\n0 : 1;\nEND", 8);
  ASSERT_TRUE(comments);
  EXPECT_EQ(comments->front().line, 4);
  // A negative value becomes two's complement at the memory's width: 255 in 8 bits, all ones in
  // 64, where a mask from shifting 1 by the width would be undefined.
  EXPECT_EQ(pairs(F::parseMIF("DATA_RADIX=DEC;CONTENT BEGIN 0 : -1; END", 8)), (Pairs{{0, 255}}));
  EXPECT_EQ(pairs(F::parseMIF("DATA_RADIX=DEC;CONTENT BEGIN 0 : -1; END", 64)), (Pairs{{0, ~std::uint64_t(0)}}));
  EXPECT_TRUE(F::parseMIF("WIDTH=8;", 8)->empty());
}

TEST(MemoryInitFileMIF, RefusesBadStatements) {
  // Addresses default to hex, so with DEPTH=256 the range end FF fits and 100, which is 256, is
  // one too far. Without DEPTH the limit is 1 << 20. The problem names the range's end.
  const std::vector<std::pair<std::string, FProblem>> cases{
      {"WIDTH=16;", {FProblem::WidthMismatch{16, 8}}},
      {"CONTENT BEGIN\n[3..1] : 0;", {FProblem::BadRecord{2}}},
      {"CONTENT BEGIN\n\n[0..3] : 1 2;", {FProblem::BadRecord{3}}},
      {"CONTENT BEGIN 0 : 1", {FProblem::BadRecord{1}}},
      {"CONTENT\nEND", {FProblem::BadRecord{1}}},
      {"DATA_RADIX=HEXADECIMAL;", {FProblem::BadValue{1, "HEXADECIMAL"}}},
      {"CONTENT BEGIN 0 : 1G;", {FProblem::BadValue{1, "1G"}}},
      {"CONTENT BEGIN 8000000000000000 : 1;", {FProblem::BadValue{1, "8000000000000000"}}},
      // A range longer than the largest memory, or than the file's DEPTH,
      // would be expanded address by address.
      {"CONTENT BEGIN [0..FFFFFFFFFF] : 1; END;", {FProblem::AddressOutOfRange{1, 0xFFFFFFFFFF, 1 << 20, std::nullopt}}},
      {"DEPTH=256;\nCONTENT BEGIN\n[0..FF] : 1;\n[0..100] : 1; END;", {FProblem::AddressOutOfRange{4, 256, 256, std::nullopt}}},
      {"DEPTH=0;", {FProblem::BadValue{1, "0"}}},
  };
  for (const auto& [text, problem] : cases) EXPECT_EQ(F::parseMIF(text, 8).error(), problem) << text;
}

// The extension bin outranks text that reads as hex, and a leading colon outranks the extension
// hex. For plain hex the width decides: two-digit tokens are words at width 8 and bytes at width
// 16.
TEST(MemoryInitFileDetect, ChoosesByExtensionThenContents) {
  EXPECT_EQ(F::detectFormat("a.BIN", "12 34", 8), F::Format::binary);
  EXPECT_EQ(F::detectFormat("a.hex", "  :00000001FF", 8), F::Format::intelHex);
  // The explicit length keeps the NUL, which would end a plain literal.
  EXPECT_EQ(F::detectFormat("a.txt", std::string("12\0", 3), 8), F::Format::binary);
  EXPECT_EQ(F::detectFormat("a.txt", "\xff\xfe", 8), F::Format::binary);
  EXPECT_EQ(F::detectFormat("a.txt", "Memory_Initialization_Vector=1;", 8), F::Format::coe);
  EXPECT_EQ(F::detectFormat("a.txt", "CONTENT BEGIN", 8), F::Format::mif);
  EXPECT_EQ(F::detectFormat("a.hex", "AB CD", 8), F::Format::hexWords);
  EXPECT_EQ(F::detectFormat("a.hex", "@100 AB CD", 16), F::Format::hexBytes);
  EXPECT_EQ(F::detectFormat("a.hex", "ABCD", 16), F::Format::hexWords);
  EXPECT_EQ(F::detectFormat("a.hex", "// none", 16), F::Format::hexWords);
}

// Both ends are included. Each value is the low byte of its address, so a placed word shows which
// bytes it holds.
std::vector<Entry> bytesAt(std::int64_t from, std::int64_t to) {
  std::vector<Entry> entries;
  for (auto a = from; a <= to; ++a) entries.push_back({a, std::uint64_t(a & 0xFF), 1, "00"});
  return entries;
}

TEST(MemoryInitFilePlace, LaysBytesIntoWordsByOrderAndBase) {
  const auto entries = *F::parseHex("12 34", true);
  EXPECT_EQ(F::place(entries, F::Format::hexBytes, 16, 2, F::ByteOrder::little, 0)->words[0], 0x3412u);
  const auto big = F::place(entries, F::Format::hexBytes, 16, 2, F::ByteOrder::big, 0);
  EXPECT_EQ(big->words[0], 0x1234u);
  EXPECT_EQ(big->used, 1);
  const auto based = F::place(bytesAt(0xE000, 0xE007), F::Format::intelHex, 32, 4, F::ByteOrder::little, 0xE000);
  EXPECT_EQ(based->used, 2);
  EXPECT_EQ(based->words, (std::vector<std::uint64_t>{0x03020100, 0x07060504, 0, 0}));
  EXPECT_EQ(F::place(bytesAt(0xE000, 0xE007), F::Format::intelHex, 32, 4, F::ByteOrder::little, 0xF000).error(),
            (FProblem{FProblem::BelowBase{1, 0xE000, 0xF000}}));
  // The later entry for an address wins, and the word counts once in used.
  const auto twice = F::place({{0, 1, 1, "1"}, {0, 2, 2, "2"}}, F::Format::hexWords, 8, 4, F::ByteOrder::little, 0);
  EXPECT_EQ(twice->words[0], 2u);
  EXPECT_EQ(twice->used, 1);
}

TEST(MemoryInitFilePlace, RefusesWideValuesAndAddressesPastTheDepth) {
  // A 12-bit word spans two bytes, but only 4 bits of the second fit, so the second FF is the one
  // refused.
  EXPECT_EQ(F::place(*F::parseHex("FF\nFF", true), F::Format::hexBytes, 12, 4, F::ByteOrder::little, 0).error(),
            (FProblem{FProblem::ValueTooWide{2, "FF", 12}}));
  EXPECT_EQ(F::place({{0, 0xFF, 0, ""}, {1, 0xFF, 0, ""}}, F::Format::binary, 12, 4, F::ByteOrder::little, 0).error(),
            (FProblem{FProblem::ValueTooWide{0, "ff", 12}}));
  EXPECT_EQ(F::place(*F::parseHex("1 2 3 4 5", false), F::Format::hexWords, 8, 4, F::ByteOrder::little, 0).error(),
            (FProblem{FProblem::AddressOutOfRange{1, 4, 4, std::nullopt}}));
  // The last field suggests a base that makes the data fit: 8000 to 80FF is 256 bytes for 256
  // words. Below, 8001 is rounded down to the word boundary 8000, and 257 bytes leave nothing to
  // suggest.
  EXPECT_EQ(F::place(bytesAt(0x8000, 0x80FF), F::Format::intelHex, 8, 256, F::ByteOrder::little, 0).error(),
            (FProblem{FProblem::AddressOutOfRange{1, 0x8000, 256, 0x8000}}));
  EXPECT_EQ(F::place(bytesAt(0x8001, 0x81FF), F::Format::intelHex, 16, 256, F::ByteOrder::little, 0).error(),
            (FProblem{FProblem::AddressOutOfRange{1, 0x8001, 256, 0x8000}}));
  EXPECT_EQ(F::place(bytesAt(0x8000, 0x8100), F::Format::intelHex, 8, 256, F::ByteOrder::little, 0).error(),
            (FProblem{FProblem::AddressOutOfRange{1, 0x8000, 256, std::nullopt}}));
}

struct LoadFixture : ::testing::Test {
  test::TempFolder folder;
  MemoryRequest request(std::string file, std::int64_t width = 8, std::int64_t depth = 16) {
    MemoryRequest r;
    r.name = "m";
    r.width = width;
    r.depth = depth;
    r.initFile = std::move(file);
    return r;
  }
};

TEST_F(LoadFixture, LoadsDetectedFormatsFromTheProject) {
  // The result has two layers, a problem or an optional memory that is empty when no file is
  // named, so both are checked before words are read.
  const auto none = F::load(request(""), folder.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(F::load(request("gone.hex"), folder.path()).error(), (FProblem{FProblem::Unreadable{"gone.hex"}}));
  folder.write("data/v.coe", "memory_initialization_vector=1,2,3;");
  const auto coe = F::load(request("data/v.coe", 16), folder.path());
  ASSERT_TRUE(coe && *coe);
  EXPECT_EQ((*coe)->used, 3);
  EXPECT_EQ((*coe)->format, F::Format::coe);
  EXPECT_EQ((*coe)->words[2], 3u);
  EXPECT_EQ((*coe)->words[15], 0u);
  auto based = request("data/v.coe");
  based.baseAddress = 16;
  EXPECT_EQ(F::load(based, folder.path()).error(), (FProblem{FProblem::BelowBase{1, 0, 16}}));
  folder.write("only.hex", "// nothing here");
  EXPECT_EQ(F::load(request("only.hex"), folder.path()).error(), (FProblem{FProblem::Empty{}}));
  // The line feed also ends the hex escape, which would otherwise take in the A and B.
  folder.write("latin.hex", "// caf\xe9\nAB");
  auto latin = request("latin.hex");
  latin.initFormat = F::Format::hexWords;  // detection would take it for binary
  EXPECT_EQ((*F::load(latin, folder.path()))->words[0], 0xABu);
}

// A link inside the project is judged by its target, and the problem repeats the path as the
// request spelled it.
TEST_F(LoadFixture, ReadsOutsideTheProjectOnlyWhenTheUserChoseIt) {
  test::TempFolder outside;
  outside.write("secret", "41 42");
  const auto absolute = (outside.path() / "secret").string();
  EXPECT_EQ(F::load(request(absolute), folder.path()).error(), (FProblem{FProblem::OutsideProject{absolute}}));
  const auto relative = std::filesystem::relative(outside.path() / "secret", folder.path()).string();
  EXPECT_EQ(F::load(request(relative), folder.path()).error(), (FProblem{FProblem::OutsideProject{relative}}));
  std::filesystem::create_symlink(outside.path() / "secret", folder.path() / "link.hex");
  EXPECT_EQ(F::load(request("link.hex"), folder.path()).error(), (FProblem{FProblem::OutsideProject{"link.hex"}}));
  const auto chosen = F::load(request(absolute), folder.path(), F::Access::userChosen);
  ASSERT_TRUE(chosen && *chosen);
  // The file is read as hex words; as raw bytes the second word would be 0x31, the character 1.
  EXPECT_EQ((*chosen)->words[1], 0x42u);
}

TEST_F(LoadFixture, HostileAddressesNeverAllocateByTheirSize) {
  // A MIF range and an Intel HEX address near 4 GiB are refused at the
  // first word past the depth, with the suggestion the span allows.
  folder.write("big.mif", "CONTENT BEGIN\n[0..FFFFFFFF] : 1;\nEND;");
  EXPECT_EQ(F::load(request("big.mif"), folder.path()).error(),
            (FProblem{FProblem::AddressOutOfRange{2, 0xFFFFFFFF, 1 << 20, std::nullopt}}));
  // FFFF is under the parser's limit of 1 << 20, so placement refuses it at 16, the first address
  // past the depth.
  folder.write("long.mif", "CONTENT BEGIN\n[0..FFFF] : 1;\nEND;");
  EXPECT_EQ(F::load(request("long.mif"), folder.path()).error(),
            (FProblem{FProblem::AddressOutOfRange{2, 16, 16, std::nullopt}}));
  // One byte fits any depth, so its own address is the suggested base.
  folder.write("far.ihex", ":02000004FFFFFC\n:01FFFF00AB56\n");
  EXPECT_EQ(F::load(request("far.ihex"), folder.path()).error(),
            (FProblem{FProblem::AddressOutOfRange{2, 0xFFFFFFFFll, 16, 0xFFFFFFFFll}}));
  // At depth 16 this file gave AddressOutOfRange; the other problem shows that the depth itself is
  // refused first.
  auto huge = request("big.mif");
  huge.depth = std::int64_t(1) << 40;
  EXPECT_TRUE(std::holds_alternative<FProblem::BadValue>(F::load(huge, folder.path()).error().value));
}

}  // namespace
}  // namespace quarnel
