/*
 * Checks how a stored memory request is read and written as JSON, and which settings it then
 * reports as issues. Decoding refuses missing keys, unknown spellings and numbers that do not fit,
 * but keeps a value that is merely out of range, such as a negative base; issues() names those
 * later, in a fixed order and partly depending on the target passed in.
 */
#include "generators/MemoryRequest.hpp"
#include "RecordTesting.hpp"

namespace quarnel {
namespace {

using test::keysOf;
using test::spellings;
using test::throughText;

// The fields are filled by position, so this list must follow their order of declaration; a swap
// among the three flags would still compile.
TEST(MemoryRequest, FullRequestSurvivesTheProjectFile) {
  const MemoryRequest memory{"boot_rom",
                             MemoryRequest::Kind::simpleDualPort,
                             32,
                             4096,
                             true,
                             false,
                             true,
                             "fw/boot.hex",
                             MemoryInitFile::Format::intelHex,
                             MemoryInitFile::ByteOrder::big,
                             0xE000};
  EXPECT_EQ(throughText(memory), memory);
}

TEST(MemoryRequest, MinimalObjectKeepsOptionalsAbsentAndWritesFourKeys) {
  auto memory = decodeJsonText<MemoryRequest>(R"({"name":"m","kind":"rom","width":8,"depth":16})");
  ASSERT_TRUE(memory) << memory.error().description();
  // The kind is not set here, so the comparison also requires rom to be the default.
  MemoryRequest expected;
  expected.name = "m";
  expected.width = 8;
  expected.depth = 16;
  EXPECT_EQ(*memory, expected);
  EXPECT_FALSE(memory->byteOrder);
  EXPECT_EQ(keysOf(encodeJson(*memory)),
            (std::vector<std::string>{"depth", "kind", "name", "width"}));
}

// Matching is exact, case included. The last number is 2^64 - 1, which a wrapping read into a
// signed 64-bit field would turn into -1.
TEST(MemoryRequest, UnknownSpellingsAndMissingKeysAreRefused) {
  for (const char* text :
       {R"({"name":"m","kind":"dualPort","width":8,"depth":16})",
        R"({"name":"m","kind":"rom","width":8,"depth":16,"initFormat":"hex"})",
        R"({"name":"m","kind":"rom","width":8,"depth":16,"byteOrder":"Little"})",
        R"({"name":"m","kind":"rom","width":8})", R"({"kind":"rom","width":8,"depth":16})",
        R"({"name":"m","kind":"rom","width":8,"depth":16,"baseAddress":18446744073709551615})"})
    EXPECT_FALSE(decodeJsonText<MemoryRequest>(text)) << text;
  EXPECT_EQ(fromJsonName<MemoryRequest::Kind>("dualPort"), std::nullopt);
}

// Requests already saved depend on these names, since an unknown one is refused on reading.
TEST(MemoryRequest, EnumerationsUseTheirStoredSpellings) {
  EXPECT_EQ(spellings<MemoryRequest::Kind>(),
            (std::vector<std::string_view>{"rom", "singlePort", "simpleDualPort", "trueDualPort"}));
  EXPECT_EQ(
      spellings<MemoryInitFile::Format>(),
      (std::vector<std::string_view>{"hexWords", "hexBytes", "binary", "intelHex", "coe", "mif"}));
  EXPECT_EQ(spellings<MemoryInitFile::ByteOrder>(),
            (std::vector<std::string_view>{"little", "big"}));
}

TEST(MemoryRequest, NegativeBaseAddressIsKeptForTheChecksToReport) {
  auto memory = decodeJsonText<MemoryRequest>(
      R"({"name":"m","kind":"rom","width":8,"depth":16,"baseAddress":-1,"initFile":""})");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->baseAddress, -1);
  EXPECT_EQ(memory->initFile, "");
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Names an init file from the start, so a rom does not raise RomNeedsInitFile unless a test clears
// it.
MemoryRequest memory(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) {
  MemoryRequest request;
  request.name = "m";
  request.kind = kind;
  request.width = width;
  request.depth = depth;
  request.initFile = "a.hex";
  return request;
}

TEST(MemoryRequestChecks, ReportsEachRuleInOrder) {
  using K = MemoryRequest::Kind;
  using I = MemoryRequest::Issue;
  auto bad = memory(K::singlePort, 0, 1);
  bad.baseAddress = -1;
  EXPECT_EQ(bad.issues("ice40"),
            (std::vector<I>{{I::WidthOutOfRange{0}}, {I::DepthOutOfRange{1}}, {I::NegativeBaseAddress{}}}));
  EXPECT_EQ(memory(K::singlePort, 65, 1048577).issues("ice40"),
            (std::vector<I>{{I::WidthOutOfRange{65}}, {I::DepthOutOfRange{1048577}}}));
  EXPECT_TRUE(memory(K::singlePort, 64, 1048576).issues("ice40").empty());
  auto lanes = memory(K::singlePort, 12, 16);
  lanes.byteEnables = true;
  EXPECT_EQ(lanes.issues("ice40"), (std::vector<I>{{I::ByteEnablesNeedBytes{12}}}));
  // Width 12 with byte enables is no issue for this kind or for a rom, where the flag is ignored;
  // on ECP5 the kind itself is the one issue.
  lanes.kind = K::trueDualPort;
  EXPECT_EQ(lanes.issues("ECP5"), (std::vector<I>{{I::TrueDualPortUnavailable{"ECP5"}}}));
  EXPECT_TRUE(lanes.issues("xilinx7").empty());
  EXPECT_FALSE(lanes.usesByteEnables());
  lanes.kind = K::rom;
  lanes.initFile = "";
  EXPECT_EQ(lanes.issues("ice40"), (std::vector<I>{{I::RomNeedsInitFile{}}}));
  // Only an empty name counts as none; a space is not trimmed.
  lanes.initFile = " ";
  EXPECT_TRUE(lanes.issues("ice40").empty());
}

TEST(MemoryRequestChecks, DerivedValues) {
  using K = MemoryRequest::Kind;
  // The result is the smallest n with 2^n >= depth, but at least 1: 1024 words need 10 bits, 1025
  // need 11.
  for (const auto& [depth, bits] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 1}, {2, 1}, {3, 2}, {4096, 12}, {1025, 11}, {1048576, 20}})
    EXPECT_EQ(memory(K::rom, 8, depth).addressBits(), bits) << depth;
  EXPECT_EQ(MemoryRequest::baseName(K::rom, 16, 256), "rom_16x256");
  EXPECT_EQ(MemoryRequest::baseName(K::trueDualPort, 32, 512), "dpram_32x512");
  EXPECT_EQ(MemoryRequest::baseName(K::simpleDualPort, 1, 2), "sdpram_1x2");
  auto clocks = memory(K::singlePort, 8, 16);
  clocks.separateClocks = true;
  // The flag stays set, but a single port ignores it.
  EXPECT_FALSE(clocks.usesSeparateClocks());
  clocks.kind = K::simpleDualPort;
  EXPECT_TRUE(clocks.usesSeparateClocks());
}

}  // namespace
}  // namespace quarnel
