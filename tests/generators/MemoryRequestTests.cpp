#include "generators/MemoryRequest.hpp"
#include "RecordTesting.hpp"

namespace quarnel {
namespace {

using test::keysOf;
using test::spellings;
using test::throughText;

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
  MemoryRequest expected;
  expected.name = "m";
  expected.width = 8;
  expected.depth = 16;
  EXPECT_EQ(*memory, expected);
  EXPECT_FALSE(memory->byteOrder);
  EXPECT_EQ(keysOf(encodeJson(*memory)),
            (std::vector<std::string>{"depth", "kind", "name", "width"}));
}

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
