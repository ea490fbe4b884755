/*
 * Checks how a pack is read and refused, from its manifest up to the choice between built-in and
 * installed versions. The tests work outwards: manifest text alone, then a map of paths to
 * contents, then folders and one-file archives on disk, and finally several locations loaded
 * together. Failures are compared as values, with the path or number they carry, or by kind alone
 * where they carry free text. Tests that need files make their own scratch folder, so none depends
 * on what another left behind.
 */
#include "packs/PackLoader.hpp"

#include "common/TestSupport.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quarnel {
namespace {
namespace fs = std::filesystem;
using PackLoaderFailure = PackLoader::Failure;

// The valid manifest that the tests below start from. Its id has a dot, an underscore, a hyphen
// and a digit between letters, all of which are accepted.
const std::string packManifest = R"({"schema": 1, "id": "acme.cores_2-x", "name": "Acme", "version": "1.0",
  "type": "library"})";

TEST(PackLoader, ManifestRules) {
  struct Case {
    std::string json;
    // Empty means that the manifest decodes.
    std::optional<PackLoaderFailure> failure;
  };
  // Supplies the members that aren't under test, so a case gives just its id and schema.
  const auto with = [](std::string members) {
    return "{\"name\": \"n\", \"version\": \"1\", \"type\": \"library\", " + members + "}";
  };
  // Schema 0 is accepted. The schema 2 case has a number as its id and no name, yet the schema is
  // what gets reported: it is judged before the other members, so a newer format isn't taken for a
  // broken one.
  const std::vector<Case> cases = {
      {packManifest, std::nullopt},
      {with(R"("schema": 0, "id": "a")"), std::nullopt},
      {R"({"schema": 2, "id": 5})", PackLoaderFailure{PackLoaderFailure::UnsupportedSchema{2}}},
      {with(R"("id": "My-Pack", "schema": 1)"), PackLoaderFailure{PackLoaderFailure::InvalidID{"My-Pack"}}},
      {with(R"("id": "a..b", "schema": 1)"), PackLoaderFailure{PackLoaderFailure::InvalidID{"a..b"}}},
      {with(R"("id": "-a", "schema": 1)"), PackLoaderFailure{PackLoaderFailure::InvalidID{"-a"}}},
      {with(R"("id": "", "schema": 1)"), PackLoaderFailure{PackLoaderFailure::InvalidID{""}}},
  };
  for (const auto& c : cases) {
    auto m = PackLoader::decodeManifest(c.json);
    if (c.failure) {
      ASSERT_FALSE(m) << c.json;
      EXPECT_EQ(m.error(), *c.failure) << c.json;
    } else {
      EXPECT_TRUE(m) << c.json << (m ? "" : m.error().message());
    }
  }
  // In turn: no schema, a schema given as text, a type with a capital letter and an unknown type.
  // These carry a free text, so only the kind of failure is compared.
  for (const std::string& bad : std::vector<std::string>{with(R"("id": "a")"), with(R"("id": "a", "schema": "1")"),
                          R"({"schema": 1, "id": "a", "name": "n", "version": "1", "type": "Boards"})",
                          R"({"schema": 1, "id": "a", "name": "n", "version": "1", "type": "ip"})"}) {
    auto m = PackLoader::decodeManifest(bad);
    ASSERT_FALSE(m) << bad;
    EXPECT_TRUE(std::holds_alternative<PackLoaderFailure::InvalidManifest>(m.error().reason)) << m.error().message();
  }
}

TEST(PackLoader, PathsExtensionsAndLimits) {
  // Each path breaks one rule: a parent step, a "./" start, a leading slash, an empty part, a
  // trailing slash, a hidden folder, and no path at all.
  for (std::string path : {"boards/../x.json", "./pack.json", "/pack.json", "a//b.v", "docs/", ".hidden/x.md", ""})
    EXPECT_FALSE(PackLoader::isValidPath(path)) << path;
  // Capitals are fine in a path, and the extension is matched without regard to case.
  EXPECT_TRUE(PackLoader::isValidPath("Docs/IMG.PNG"));
  EXPECT_TRUE(PackLoader::isAllowedExtension("Docs/IMG.PNG"));
  // A name without an extension is refused, even for the usual text files.
  EXPECT_FALSE(PackLoader::isAllowedExtension("README"));
  EXPECT_FALSE(PackLoader::isAllowedExtension("LICENSE"));

  std::map<std::string, std::string> files = {{"pack.json", packManifest}};
  // Loads the map as it is at the time of the call. The steps below add one wrong entry and take
  // it out again, so that each failure has a single cause.
  auto failure = [&] { auto p = PackLoader::loadFiles(files, "/p"); return p ? std::nullopt : std::optional(p.error()); };
  EXPECT_EQ(failure(), std::nullopt);
  files["a/../b.v"] = "";
  EXPECT_EQ(failure(), PackLoaderFailure{PackLoaderFailure::InvalidPath{"a/../b.v"}});
  files.erase("a/../b.v");
  files["LICENSE"] = "";
  EXPECT_EQ(failure(), PackLoaderFailure{PackLoaderFailure::ForbiddenFile{"LICENSE"}});
  files.erase("LICENSE");
  // The limit itself is allowed; one byte more is not.
  files["big.hex"] = std::string(PackLoader::maximumFileSize, 'x');
  EXPECT_EQ(failure(), std::nullopt);
  files["big.hex"] += 'x';
  EXPECT_EQ(failure(), PackLoaderFailure{PackLoaderFailure::TooLarge{"big.hex"}});
  files.erase("big.hex");
  // Adds f1 to f1999, which with pack.json makes exactly 2000 files and still loads. The next file
  // is the 2001st and is refused.
  for (int i = 1; i < 2000; ++i) files["f" + std::to_string(i) + ".txt"] = "";
  EXPECT_EQ(failure(), std::nullopt);
  files["one-more.txt"] = "";
  EXPECT_EQ(failure(), PackLoaderFailure{PackLoaderFailure::TooManyFiles{}});
  EXPECT_EQ(PackLoader::loadFiles({}, "/p").error(), PackLoaderFailure{PackLoaderFailure::MissingManifest{}});
}

TEST(PackLoader, ReadsFolderSkippingHiddenEntriesAndRefusingLinks) {
  auto scratch = ScratchFolder::make("pack");
  ASSERT_TRUE(scratch);
  const fs::path root = scratch->path() / "pack";
  test::writeFile(root / "pack.json", packManifest);
  test::writeFile(root / "cores/x/rtl/x.v", "module x; endmodule\n");
  // Neither hidden entry may reach the map: .DS_Store has no extension and would otherwise make
  // the pack fail. The count of two below is pack.json and x.v.
  test::writeFile(root / ".git/config.txt", "hidden");
  test::writeFile(root / ".DS_Store", "hidden");
  auto pack = PackLoader::load(root);
  ASSERT_TRUE(pack) << pack.error().message();
  EXPECT_EQ(pack->manifest.type, PackType::library);
  EXPECT_EQ(pack->contents.size(), 2u);
  EXPECT_EQ(pack->contents.at("cores/x/rtl/x.v"), "module x; endmodule\n");

  test::writeFile(scratch->path() / "outside.v", "secret");
  // The link's name has an allowed extension, so being a link is the only reason to refuse it. The
  // failure gives the path relative to the pack.
  fs::create_symlink(scratch->path() / "outside.v", root / "cores/x/rtl/link.v");
  EXPECT_EQ(PackLoader::load(root).error(), PackLoaderFailure{PackLoaderFailure::SymbolicLink{"cores/x/rtl/link.v"}});
  fs::remove(root / "cores/x/rtl/link.v");
  // Points at the folder that holds the pack itself, so following it would lead round in a circle.
  // The link is refused where it stands.
  fs::create_directory_symlink(scratch->path(), root / "cores/y");
  EXPECT_EQ(PackLoader::load(root).error(), PackLoaderFailure{PackLoaderFailure::SymbolicLink{"cores/y"}});
  fs::remove(root / "cores/y");
  test::writeFile(root / "notes", "no extension");
  EXPECT_EQ(PackLoader::load(root).error(), PackLoaderFailure{PackLoaderFailure::ForbiddenFile{"notes"}});
  EXPECT_EQ(PackLoader::load(scratch->path() / "missing").error(), PackLoaderFailure{PackLoaderFailure::MissingManifest{}});
}

// A one-file archive yields the same file map as a folder: texts as they
// are, binary contents from base64 replacing a text of the same path, and
// a value that isn't base64 an empty file. The name alone picks the form.
TEST(PackLoader, ReadsOneFileArchives) {
  auto scratch = ScratchFolder::make("archive");
  ASSERT_TRUE(scratch);
  const nlohmann::json files = {{"pack.json", packManifest},
                                {"boards/stick.fpgaboard", R"({"schema": 1, "id": "stick", "name": "Stick", "vendor": "Acme",
                                    "target": {"family": "ice40", "device": "hx1k", "package": "tq144"}})"},
                                {"img/logo.png", "replaced"}};
  // Writes the document over the same file each time and loads it, so the results differ by
  // content and not by name.
  const auto archive = [&](nlohmann::json document) {
    const auto path = scratch->path() / "acme.fpgapack";
    test::writeFile(path, document.dump());
    return PackLoader::load(path);
  };
  // AAEC is base64 for the bytes 0, 1 and 2, which take the place of the text "replaced". The
  // space in the second value makes it invalid, so that file is there but empty.
  auto pack = archive({{"schema", 1}, {"files", files}, {"binary", {{"img/logo.png", "AAEC"}, {"img/bad.png", "AA EC"}}}});
  ASSERT_TRUE(pack) << pack.error().message();
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  EXPECT_EQ(pack->contents.at("img/logo.png"), std::string("\0\1\2", 3));
  EXPECT_EQ(pack->contents.at("img/bad.png"), "");
  ASSERT_EQ(pack->boards.size(), 1u);
  // A board's location is the archive's path with the inner path added, as if the archive were a
  // folder.
  EXPECT_EQ(pack->boards[0].url, scratch->path() / "acme.fpgapack/boards/stick.fpgaboard");

  // As with the manifest, the schema is judged first, so the wrong type of files isn't what gets
  // reported.
  EXPECT_EQ(archive({{"schema", 2}, {"files", 5}}).error(), PackLoaderFailure{PackLoaderFailure::UnsupportedSchema{2}});
  EXPECT_TRUE(std::holds_alternative<PackLoaderFailure::InvalidArchive>(archive({{"files", files}}).error().reason));
  EXPECT_TRUE(std::holds_alternative<PackLoaderFailure::InvalidArchive>(archive({{"schema", 1}, {"files", {{"a.v", 1}}}}).error().reason));
  // In a folder a hidden entry is skipped; listed in an archive it makes the whole pack fail.
  auto hidden = files;
  hidden[".DS_Store.txt"] = "x";
  EXPECT_EQ(archive({{"schema", 1}, {"files", hidden}}).error(), PackLoaderFailure{PackLoaderFailure::InvalidPath{".DS_Store.txt"}});
  test::writeFile(scratch->path() / "broken.fpgapack", "not json");
  EXPECT_TRUE(std::holds_alternative<PackLoaderFailure::InvalidArchive>(PackLoader::load(scratch->path() / "broken.fpgapack").error().reason));

  // A folder named like an archive can't be read as one file; an archive's
  // name in capitals is read as a folder.
  test::writeFile(scratch->path() / "folder.fpgapack/pack.json", packManifest);
  EXPECT_EQ(PackLoader::load(scratch->path() / "folder.fpgapack").error(), PackLoaderFailure{PackLoaderFailure::MissingManifest{}});
  EXPECT_EQ(PackLoader::load(scratch->path() / "gone.fpgapack").error(), PackLoaderFailure{PackLoaderFailure::MissingManifest{}});
  test::writeFile(scratch->path() / "upper.FPGAPACK/pack.json", packManifest);
  EXPECT_TRUE(PackLoader::load(scratch->path() / "upper.FPGAPACK"));
}

TEST(PackLoader, FailureTextQuotesAndEscapes) {
  // The quote and the line break come out escaped, so a path with odd characters still gives a
  // message on one line.
  EXPECT_EQ((PackLoaderFailure{PackLoaderFailure::InvalidPath{"a\"b\n"}}.message()), R"(invalidPath("a\"b\n"))");
  EXPECT_EQ((PackLoaderFailure{PackLoaderFailure::UnsupportedSchema{3}}.message()), "unsupportedSchema(3)");
  EXPECT_EQ((PackLoaderFailure{PackLoaderFailure::TooManyFiles{}}.message()), "tooManyFiles");
}

TEST(PackVersion, SafeVersionStrings) {
  // Sixty-four characters is the longest accepted version; the list below has one of 65, along
  // with an empty one, a leading dot, a double dot, a slash, a space, a line break and a letter
  // outside ASCII.
  for (const std::string& ok : std::vector<std::string>{"1.0", "1.0.0-beta+2_x", std::string(64, '1')}) EXPECT_TRUE(isSafeVersionString(ok)) << ok;
  for (const std::string& bad : std::vector<std::string>{"", ".1", "1..2", "1/2", "1 2", "v1\n", std::string(65, '1'), "1.0é"})
    EXPECT_FALSE(isSafeVersionString(bad)) << bad;
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Inserts both values as they are, without JSON escaping, so they must not contain quotes or
// backslashes.
std::string manifestOf(const std::string& id, const std::string& version) {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": "n", "version": ")" + version + R"(", "type": "library"})";
}

TEST(PackLoaderLocations, BuiltInFirstThenNewestInstalledUnlessABuiltInIsNewer) {
  auto scratch = ScratchFolder::make("packs");
  ASSERT_TRUE(scratch);
  const auto root = scratch->path();
  // Pack a is newer as a built-in (2.0 against 1.5), so its installed copy is left out. Pack b is
  // newer when installed, and 1.10 beats 1.9 because the parts are compared as numbers; its
  // built-in 1.0 stays in the list beside it.
  test::writeFile(root / "builtin/a/pack.json", manifestOf("a", "2.0"));
  test::writeFile(root / "builtin/b/pack.json", manifestOf("b", "1.0"));
  test::writeFile(root / "installed/a/1.5/pack.json", manifestOf("a", "1.5"));
  test::writeFile(root / "installed/b/1.9/pack.json", manifestOf("b", "1.9"));
  test::writeFile(root / "installed/b/1.10/pack.json", manifestOf("b", "1.10"));
  // A manifest cut off after its first brace, to show that one broken pack doesn't keep the others
  // from loading.
  test::writeFile(root / "installed/C/1.0/pack.json", "{");
  const auto loaded = PackLoader::loadPacks({{root / "builtin/a", root / "builtin/b", root / "x.fpgapack"}, root / "installed"});
  std::vector<std::pair<std::string, bool>> packs;
  for (const auto& p : loaded.packs) packs.emplace_back(p.pack.manifest.id + "@" + p.pack.manifest.version, p.builtIn);
  EXPECT_EQ(packs, (std::vector<std::pair<std::string, bool>>{{"a@2.0", true}, {"b@1.0", true}, {"b@1.10", false}}));
  // Problems are the missing archive and the broken manifest, built-in locations first. The older
  // versions that were passed over aren't among them.
  ASSERT_EQ(loaded.problems.size(), 2u);
  EXPECT_EQ(loaded.problems[0].location, root / "x.fpgapack");
  EXPECT_EQ(loaded.problems[1].location, root / "installed/C/1.0");
  EXPECT_TRUE(std::holds_alternative<PackLoaderFailure::InvalidManifest>(loaded.problems[1].failure.reason));
}

}  // namespace
}  // namespace quarnel
