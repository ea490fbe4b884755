#include "generators/FontROMRequest.hpp"
#include "RecordTesting.hpp"

namespace quarnel {
namespace {

using test::keysOf;
using test::spellings;
using test::throughText;

TEST(FontROMRequest, FullRequestSurvivesTheProjectFile) {
  const FontROMRequest font{"glyphs", "fonts/term 8x16.bdf", FontROMRequest::Characters::custom,
                            "Aé☺\"\\/ "};
  EXPECT_EQ(throughText(font), font);
}

TEST(FontROMRequest, AbsentCustomStaysAbsent) {
  auto font =
      decodeJsonText<FontROMRequest>(R"({"name":"f","source":"a.bdf","characters":"cp437"})");
  ASSERT_TRUE(font) << font.error().description();
  EXPECT_EQ(*font, (FontROMRequest{"f", "a.bdf", FontROMRequest::Characters::cp437, std::nullopt}));
  EXPECT_EQ(keysOf(encodeJson(*font)), (std::vector<std::string>{"characters", "name", "source"}));
  auto empty = *font;
  empty.custom = "";
  EXPECT_NE(empty, *font);
  EXPECT_EQ(throughText(empty), empty);
}

TEST(FontROMRequest, RequiredKeysAndSpellingsAreEnforced) {
  EXPECT_EQ(spellings<FontROMRequest::Characters>(),
            (std::vector<std::string_view>{"ascii", "latin1", "cp437", "custom"}));
  for (const char* text :
       {R"({"source":"a.bdf","characters":"ascii"})", R"({"name":"f","characters":"ascii"})",
        R"({"name":"f","source":"a.bdf"})", R"({"name":"f","source":"a.bdf","characters":"ASCII"})",
        R"({"name":"f","source":"a.bdf","characters":"unicode"})"})
    EXPECT_FALSE(decodeJsonText<FontROMRequest>(text)) << text;
}

}  // namespace
}  // namespace quarnel
