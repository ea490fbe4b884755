// Reading the templates of packs into the template library.
#include "creation/CreationFixtures.hpp"
#include "common/TestSupport.hpp"
#include "creation/TemplateLibrary.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using TemplateFailure = LoadedTemplate::Failure;

// One row of the failure table: a pack's files by their path in the pack, and the failure that
// reading it must give. The name becomes part of the test's name, so GoogleTest needs it to be
// unique and made of letters, digits and underscores.
struct FailureCase {
  std::string name;
  std::map<std::string, std::string> contents;
  TemplateFailure expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class LoadedTemplateFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadedTemplateFailures, RefuseThePackWithTheFirstFailure) {
  const auto result = LoadedTemplate::templates(test::packOf("p", GetParam().contents));
  ASSERT_FALSE(result);
  // The JSON reader's description is its own: an invalid manifest is
  // compared by its path.
  const auto* invalid = std::get_if<TemplateFailure::Invalid>(&result.error().value);
  const auto* expected = std::get_if<TemplateFailure::Invalid>(&GetParam().expected.value);
  // Comparing by path needs both sides to be Invalid. When just one is, the whole failures are
  // compared; they differ in kind, so the case fails and prints the text of the actual one.
  if (invalid && expected) EXPECT_EQ(invalid->path, expected->path);
  else EXPECT_EQ(result.error(), GetParam().expected) << result.error().text();
}

// The folder here is x, so a manifest stored at this path needs the id x to get past the check
// that id and folder agree.
const std::string manifest = "templates/x/template.json";

// Some packs break several rules, which pins the order of the checks. Schema 2 is reported
// although the id is a number and the name is missing. The id Blinky in the folder blinky, a
// difference of case alone, is reported although the template has no files. The picture's bytes
// aren't UTF-8, but a .png isn't held to be text, so that template fails for having no files. In
// the last case the part behind files/ is /etc/cron.d/x.v, an absolute path.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedTemplateFailures,
    ::testing::Values(
        FailureCase{"NewerSchemaBeforeAnythingElse",
                    {{manifest, R"({"schema": 2, "id": 7})"}},
                    TemplateFailure{TemplateFailure::UnsupportedSchema{manifest, 2}}},
        FailureCase{"UnknownUse",
                    {{manifest, test::manifestText("x", "X", R"("optionalUses": ["lasers"])")},
                     {"templates/x/files/a.v", "a"}},
                    TemplateFailure{TemplateFailure::Invalid{manifest, ""}}},
        FailureCase{"MissingName", {{manifest, R"({"schema": 1, "id": "x", "description": "d", "uses": []})"}},
                    TemplateFailure{TemplateFailure::Invalid{manifest, ""}}},
        FailureCase{"IdDiffersFromFolder",
                    {{"templates/blinky/template.json", test::manifestText("Blinky", "B")}},
                    TemplateFailure{TemplateFailure::IDMismatch{"templates/blinky/template.json"}}},
        FailureCase{"TextThatIsNotUTF8",
                    {{manifest, test::manifestText("x", "X")}, {"templates/x/files/a.v", "\xff\xfe"}},
                    TemplateFailure{TemplateFailure::NotText{"templates/x/files/a.v"}}},
        FailureCase{"OnlyPictures",
                    {{manifest, test::manifestText("x", "X")}, {"templates/x/files/logo.png", "\x89PNG"}},
                    TemplateFailure{TemplateFailure::NoFiles{manifest}}},
        // A path that would leave the new project's folder is refused at
        // load, before anything could be written with it.
        FailureCase{"EscapingPath",
                    {{manifest, test::manifestText("x", "X")}, {"templates/x/files/a.v", "a"},
                     {"templates/x/files/src/../../../evil.v", "b"}},
                    TemplateFailure{TemplateFailure::UnsafePath{"templates/x/files/src/../../../evil.v"}}},
        FailureCase{"AbsolutePath",
                    {{manifest, test::manifestText("x", "X")}, {"templates/x/files//etc/cron.d/x.v", "b"}},
                    TemplateFailure{TemplateFailure::UnsafePath{"templates/x/files//etc/cron.d/x.v"}}}),
    [](const auto& info) { return info.param.name; });

// The table above leaves the reason of an invalid manifest unchecked, so it is covered here. Any
// text will do, which keeps the test independent of the JSON reader's wording.
TEST(LoadedTemplate, InvalidCarriesTheReadersReason) {
  const auto result = LoadedTemplate::templates(test::packOf("p", {{manifest, R"({"schema": 1})"}}));
  ASSERT_FALSE(result);
  const auto* invalid = std::get_if<TemplateFailure::Invalid>(&result.error().value);
  ASSERT_TRUE(invalid);
  EXPECT_FALSE(invalid->reason.empty());
}

// A template.json counts as a manifest directly in a folder below templates/. The two at other
// depths hold text that is no JSON, so reading either as a manifest would fail the whole pack.
TEST(LoadedTemplate, FilesPicturesAndWhatIsNoManifest) {
  const auto result = LoadedTemplate::templates(test::packOf(
      "the.pack", {{manifest, test::manifestText("x", "X", R"("schema": 0)")},
                   {"templates/x/files/logo.PNG", "\x89PNG bytes"},
                   {"templates/x/files/src/top.v", "module top; endmodule\n"},
                   {"templates/x/files/template.json", "{}"},
                   {"templates/x/other/template.json", "not a manifest"},
                   {"templates/template.json", "neither"}}));
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_EQ(result->size(), 1u);
  const auto& loaded = result->front();
  EXPECT_EQ(loaded.packID, "the.pack");
  // Pictures are told by their extension whatever its case, and their bytes are kept apart from
  // the text files. Keys in both maps are relative to the template's files folder, where a
  // template.json is a file like the others.
  EXPECT_EQ(loaded.data, (std::map<std::string, std::string>{{"logo.PNG", "\x89PNG bytes"}}));
  EXPECT_EQ(loaded.files, (std::map<std::string, std::string>{{"src/top.v", "module top; endmodule\n"},
                                                               {"template.json", "{}"}}));
}

TEST(TemplateLibrary, OrderReplacementAndProblems) {
  const auto files = [](const std::string& id) { return "templates/" + id + "/files/a.v"; };
  PackLoader::LoadedPacks packs;
  packs.packs.push_back({test::packOf("first", {{"templates/a/template.json", test::manifestText("a", "Second", R"("order": 2)")},
                                                {files("a"), "old"},
                                                {"templates/b/template.json", test::manifestText("b", "First", R"("order": 1)")},
                                                {files("b"), "b"},
                                                {"templates/c/template.json", test::manifestText("c", "Blink 10")},
                                                {files("c"), "c"},
                                                {"templates/d/template.json", test::manifestText("d", "Blink 9")},
                                                {files("d"), "d"}}),
                         true});
  // This has the same id, name and order as the first pack's template, so the file's text is what
  // shows which of the two was kept.
  packs.packs.push_back({test::packOf("second", {{"templates/a/template.json", test::manifestText("a", "Second", R"("order": 2)")},
                                                 {files("a"), "new"}}),
                         false});
  // The template e is sound, but f beside it has a manifest that ends after its opening brace. One
  // bad template drops all templates of its pack.
  packs.packs.push_back({test::packOf("broken", {{"templates/e/template.json", test::manifestText("e", "E")},
                                                 {files("e"), "e"},
                                                 {"templates/f/template.json", "{"}}),
                         false});
  packs.problems.push_back({"/packs/bad", PackLoader::Failure{PackLoader::Failure::MissingManifest{}}});

  const auto library = TemplateLibrary::build(packs);
  std::vector<std::string> ids;
  for (const auto& t : library.templates) ids.push_back(t.manifest.id);
  // Templates with an order come first, by that number: b with 1, then a with 2. Those without one
  // follow by name, with digits compared as numbers, so Blink 9 (d) stands before Blink 10 (c).
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "d", "c"}));
  EXPECT_EQ(library.templateWithID("a")->files.at("a.v"), "new");  // the later pack wins
  EXPECT_EQ(library.templateWithID("e"), nullptr);                  // its pack failed whole
  // The pack loader's own problems come before those found while reading templates. The count is
  // asserted because the lines below index into the list.
  ASSERT_EQ(library.problems.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<TemplateLibrary::Problem::PackFailed>(library.problems[0].value));
  const auto* broken = std::get_if<TemplateLibrary::Problem::TemplateFailed>(&library.problems[1].value);
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->packID, "broken");
}

TEST(TemplateLibrary, AvailableKeepsWhatTheBoardCanServe) {
  auto needsUART = test::manifestWith("uart", {TemplateUse::clk, TemplateUse::uart});
  auto notGowin = test::manifestWith("not-ice40", {TemplateUse::clk});
  // The family is ruled out by the manifest, so this template stays unavailable on the ice40 stick
  // board although its one use, the clock, is served.
  notGowin.unsupportedFamilies = std::vector<std::string>{"ice40"};
  auto plain = test::manifestWith("plain", {TemplateUse::clk, TemplateUse::leds});
  // An optional use that the board lacks doesn't make a template unavailable; the required ones
  // decide.
  plain.optionalUses = std::vector{TemplateUse::buttons};
  const std::vector templates{test::loadedTemplate(needsUART, {}), test::loadedTemplate(notGowin, {}),
                              test::loadedTemplate(plain, {})};
  const auto available = TemplateLibrary::available(templates, test::stickBoard());
  ASSERT_EQ(available.size(), 1u);
  EXPECT_EQ(available.front().manifest.id, "plain");
  // With a UART on the board the uart template joins plain, which makes two; the one that rules
  // out ice40 is still left out.
  EXPECT_EQ(TemplateLibrary::available(templates, test::stickBoard(5, true)).size(), 2u);
}

TEST(TemplateLibrary, ShippedPackReadsWithoutProblems) {
  BoardScanner::Locations locations;
  locations.builtInPacks = {std::filesystem::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.boards"};
  const auto library = TemplateLibrary::load(locations);
  EXPECT_TRUE(library.problems.empty());
  // Asserted, since the next line dereferences the pointer, which is null for an unknown id.
  ASSERT_TRUE(library.templateWithID("blinky"));
  EXPECT_EQ(library.templateWithID("blinky")->packID, "quarnel.boards");
}

}  // namespace
}  // namespace quarnel
