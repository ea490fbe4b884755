/*
 * Checks how a font ROM request is stored and which characters it asks for. The character set
 * decides the list of slots, one optional code point per glyph position, and the code of the first
 * slot; custom text matters to that list only when the set is custom. A second part feeds issues()
 * with sources and texts on either side of its limits and compares the full ordered list.
 * Characters are counted as Unicode scalars, while the length limit counts UTF-8 bytes.
 */
#include "generators/FontROMRequest.hpp"
#include "RecordTesting.hpp"
#include "support/Utf8.hpp"

#include <algorithm>

namespace quarnel {
namespace {

using test::keysOf;
using test::spellings;
using test::throughText;

TEST(FontROMRequest, FullRequestSurvivesTheProjectFile) {
  // The custom text mixes characters of one, two and three bytes with a quote and a backslash,
  // which JSON must escape, and ends in a space that must not be trimmed.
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
  // An empty text is a value of its own and must not come back as absent.
  empty.custom = "";
  EXPECT_NE(empty, *font);
  EXPECT_EQ(throughText(empty), empty);
}

TEST(FontROMRequest, RequiredKeysAndSpellingsAreEnforced) {
  EXPECT_EQ(spellings<FontROMRequest::Characters>(),
            (std::vector<std::string_view>{"ascii", "latin1", "cp437", "custom"}));
  // The first three texts each lack one required key; the last two have a spelling that isn't in
  // the list, "ASCII" because case counts.
  for (const char* text :
       {R"({"source":"a.bdf","characters":"ascii"})", R"({"name":"f","characters":"ascii"})",
        R"({"name":"f","source":"a.bdf"})", R"({"name":"f","source":"a.bdf","characters":"ASCII"})",
        R"({"name":"f","source":"a.bdf","characters":"unicode"})"})
    EXPECT_FALSE(decodeJsonText<FontROMRequest>(text)) << text;
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

using C = FontROMRequest::Characters;
using RequestIssue = FontROMRequest::Issue;

// The default source isn't blank, so a test sees NoSource only when it passes a blank one itself.
FontROMRequest font(C characters, std::optional<std::string> custom = std::nullopt, std::string source = "f.hex") {
  return {"f", std::move(source), characters, std::move(custom)};
}

TEST(FontROMRequest, CharacterSetsAndTheirSlots) {
  const auto ascii = font(C::ascii).characterCodes();
  // From the space (32) to the tilde (126) is 126 - 32 + 1 = 95 characters.
  ASSERT_EQ(ascii.size(), 95u);
  EXPECT_EQ(ascii.front(), U' ');
  EXPECT_EQ(ascii.back(), U'~');
  EXPECT_EQ(font(C::ascii).firstCode(), 32);

  const auto latin1 = font(C::latin1).characterCodes();
  ASSERT_EQ(latin1.size(), 224u);
  // The slots run from 32 to 255, which is 224. Codes 127 to 159 have no glyph, 33 in all, but
  // keep their empty slots so that a glyph's index stays its code minus 32.
  EXPECT_EQ(std::ranges::count_if(latin1, [](const auto& code) { return !code; }), 33);
  EXPECT_EQ(latin1[126 - 32], U'~');
  EXPECT_FALSE(latin1[127 - 32]);
  EXPECT_FALSE(latin1[159 - 32]);
  EXPECT_EQ(latin1[160 - 32], U'\u00A0');
  EXPECT_EQ(latin1.back(), U'ÿ');

  // The index is the position in code page 437, not the Unicode value: slot 1 holds U+263A. Slot 0
  // stays empty, so the first code is 0 and nothing shifts.
  const auto cp437 = font(C::cp437).characterCodes();
  ASSERT_EQ(cp437.size(), 256u);
  EXPECT_FALSE(cp437[0]);
  EXPECT_EQ(cp437[1], U'☺');
  EXPECT_EQ(cp437[31], U'▼');
  EXPECT_EQ(cp437[65], U'A');
  EXPECT_EQ(cp437[127], U'\u2302');
  EXPECT_EQ(cp437[128], U'Ç');
  EXPECT_EQ(cp437[254], U'■');
  EXPECT_EQ(cp437[255], U'\u00A0');
  EXPECT_EQ(font(C::cp437).firstCode(), 0);

  EXPECT_EQ(font(C::custom, "AB").characterCodes(), (std::vector<std::optional<char32_t>>{U'A', U'B'}));
  EXPECT_EQ(font(C::custom, "e\u0301").characterCodes().size(), 2u);  // scalars, not what the eye sees
  EXPECT_EQ(font(C::ascii, "AB").characterCodes().size(), 95u);     // custom text of another set is ignored
  EXPECT_EQ(FontROMRequest::charactersNamed("cp437"), C::cp437);
  EXPECT_FALSE(FontROMRequest::charactersNamed("ASCII"));
}

TEST(FontROMRequest, IssuesInTheirOrder) {
  std::u32string distinct;
  // These characters start at U+0100 and take two bytes each, so 257 of them break the character
  // limit while their 514 bytes stay within the byte limit.
  for (char32_t c = 0x100; distinct.size() < 300; ++c) distinct += c;
  std::u32string wide;  // 256 characters of four bytes each
  for (char32_t c = 0x10000; wide.size() < 256; ++c) wide += c;
  const auto text = [](std::u32string_view scalars) { return Utf8::encode(scalars); };
  struct Case {
    FontROMRequest request;
    std::vector<RequestIssue> expected;
  };
  // Only the first repeated character is named: "abcab" reports a, not b. The character count
  // includes repeats, so 299 plus one repeat gives 300. A single space is a valid custom text, but
  // a source of only spaces, tabs or U+3000 counts as none. 256 four-byte characters are exactly
  // 1024 bytes; one more letter makes 1025, and then only the length is reported, not the 257
  // characters.
  for (const auto& [request, expected] : std::initializer_list<Case>{
           {font(C::ascii), {}},
           {font(C::custom, "abcab"), {{RequestIssue::RepeatedCharacter{"a"}}}},
           {font(C::custom, text(distinct.substr(0, 256))), {}},
           {font(C::custom, text(distinct.substr(0, 257))), {{RequestIssue::TooManyCharacters{257}}}},
           {font(C::custom, text(distinct.substr(0, 299) + U"\u0100")),
            {{RequestIssue::RepeatedCharacter{"\u0100"}}, {RequestIssue::TooManyCharacters{300}}}},
           {font(C::custom, std::nullopt), {{RequestIssue::NoCharacters{}}}},
           {font(C::custom, " "), {}},
           {font(C::custom, "", " \t\u3000"), {{RequestIssue::NoSource{}}, {RequestIssue::NoCharacters{}}}},
           {font(C::latin1, std::nullopt, "  "), {{RequestIssue::NoSource{}}}},
           // The text is bounded whatever the set, as it is stored either way.
           {font(C::custom, text(wide)), {}},
           {font(C::custom, text(wide) + "a"), {{RequestIssue::CustomTooLong{1025}}}},
           {font(C::ascii, std::string(1 << 20, 'a'), ""),
            {{RequestIssue::NoSource{}}, {RequestIssue::CustomTooLong{1 << 20}}}}})
    EXPECT_EQ(request.issues(), expected) << request.custom.value_or("(none)").size();
}

}  // namespace
}  // namespace quarnel
