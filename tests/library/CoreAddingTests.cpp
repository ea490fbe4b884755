/*
 * Tests how library cores are added to a project, searched for, updated and removed, with packs
 * and file texts held in memory. The planning tests turn CoreSpec values into a CoreLibrary
 * through library(), build a Project, and compare the returned plan with an expected one. A plan
 * carries a changed project and the files to write, change or delete, so the tests compare values
 * and need no folder on disk. Lists are compared in order, so the order of specs, entries and
 * paths in a test is part of what it checks.
 */
#include "library/CoreAdding.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using R = CoreAdding::Refusal;
using Strings = std::vector<std::string>;

// Only the id is required; the defaults complete a core that builds without problems. Tests fill
// the fields by position, so reordering them would silently shift values between the string
// members.
struct CoreSpec {
  std::string id;
  std::string extra = "";  ///< more manifest members, each with a leading comma
  std::string licence = "MIT";
  std::map<std::string, std::string> files = {};  ///< more files of the core folder
  std::string version = "1.0";
  std::string pack = "acme";
};

/// Library packs of hand-written cores, each with its top module in
/// rtl/<id>.v and a testbench in tb/<id>_tb.v.
CoreLibrary library(const std::vector<CoreSpec>& cores) {
  // Packs are created in the order their ids first appear in the specs. When two packs hold the
  // same core id the later one wins, so the order of the specs decides which core lib.core()
  // returns.
  std::vector<Pack> packs;
  for (const auto& core : cores) {
    if (std::ranges::find(packs, core.pack, [](const Pack& p) { return p.manifest.id; }) == packs.end())
      packs.push_back(Pack{{1, core.pack, "Pack", "2.0", PackType::library, {}, {}, {}}, {}, {}});
    // Looked up again on every pass, because push_back may move the packs and would leave an
    // earlier reference dangling.
    auto& pack = *std::ranges::find(packs, core.pack, [](const Pack& p) { return p.manifest.id; });
    const auto folder = "cores/" + core.id + "/";
    // The values are pasted into the JSON unescaped, so a quote or backslash in a spec must
    // already be valid JSON. The extra text lands between the ports array and the closing brace,
    // which is why it needs its leading comma.
    pack.contents[folder + "core.json"] = R"({"schema": 1, "id": ")" + core.id + R"(", "version": ")" + core.version +
                                          R"(", "name": "Core )" + core.id + R"(", "description": "d", "licence": ")" +
                                          core.licence + R"(", "top": ")" + core.id +
                                          R"(", "ports": [{"name": "clk", "dir": "in"}])" + core.extra + "}";
    pack.contents[folder + "rtl/" + core.id + ".v"] = "module " + core.id + " (input clk);\nendmodule\n";
    pack.contents[folder + "tb/" + core.id + "_tb.v"] = "module " + core.id + "_tb;\nendmodule\n";
    // Written last, so a spec can replace a generated file by giving the same path, such as
    // rtl/<id>.v.
    for (const auto& [path, text] : core.files) pack.contents[folder + path] = text;
  }
  auto built = CoreLibrary::build(packs);
  // An ASSERT would not compile here, since it needs a function returning void. A bad spec
  // therefore marks the test as failed, but the library is still returned.
  EXPECT_TRUE(built.problems.empty());
  return built;
}

// Leaves cores and simulation absent and sources at their defaults, which several tests rely on
// when they check what a plan filled in.
Project project(std::string family = "ice40", std::string device = "up5k") {
  Project p;
  p.name = "blinky";
  p.target = DeviceTarget{std::move(family), std::move(device), std::nullopt, std::nullopt};
  return p;
}

// Takes the core from the library by id and dereferences it unchecked, so the id must name a core
// that lib.core() finds. The modules map goes from module name to the project files defining it,
// and existing maps project paths to the text already there.
std::expected<CoreAdding::Plan, R> plan(const CoreLibrary& lib, std::string_view id, const Project& p,
                                        const std::map<std::string, Strings>& modules = {},
                                        const std::map<std::string, std::string>& existing = {}) {
  return CoreAdding::plan(*lib.core(id), lib, p, modules, {}, existing);
}

// Keeps the order, so comparing ids also checks the order of the cores.
Strings ids(const std::vector<LibraryCore>& cores) {
  Strings result;
  for (const auto& core : cores) result.push_back(core.id());
  return result;
}

TEST(CoreAdding, DestinationsAndHeaders) {
  // The leading rtl/ or tb/ is replaced by src/lib/<id>/ or sim/lib/<id>/ and subfolders are kept,
  // so rtl/sub/x.v becomes src/lib/c/sub/x.v. A nullopt means the file has no place in the
  // project.
  const std::pair<const char*, std::optional<std::string>> destinations[] = {
      {"rtl/sub/x.v", "src/lib/c/sub/x.v"}, {"tb/x_tb.sv", "sim/lib/c/x_tb.sv"}, {"README.md", "src/lib/c/README.md"},
      {"LICENSE.txt", "src/lib/c/LICENSE.txt"}, {"docs/a.txt", std::nullopt}};
  for (const auto& [path, destination] : destinations) EXPECT_EQ(CoreAdding::destinationPath(path, "c"), destination);

  // The spaces around the licence show that the header repeats it untrimmed. The files mix Verilog
  // with a README and a hex table to show which ones get a header, and .SV shows that the
  // extension's case doesn't matter.
  const auto lib = library({{"c", "", " MIT ",
                             {{"README.md", "# C\n"}, {"rtl/table.hex", "00\n"}, {"rtl/x.SV", "module x; endmodule\n"},
                              {"rtl/defs.vh", "`define W 8\n"}}}});
  const auto& core = *lib.core("c");
  const std::string header =
      "// Quarnel library core c 1.0 (pack acme), licence  MIT .\n"
      "// Updating the core in Quarnel shows a diff before it replaces this file.\n";
  EXPECT_EQ(CoreAdding::headerComment(core), header);
  // Comparing the whole map also proves that core.json is not copied into the project.
  EXPECT_EQ(CoreAdding::projectFiles(core),
            (std::map<std::string, std::string>{{"sim/lib/c/c_tb.v", header + "module c_tb;\nendmodule\n"},
                                                {"src/lib/c/README.md", "# C\n"},
                                                {"src/lib/c/c.v", header + "module c (input clk);\nendmodule\n"},
                                                {"src/lib/c/defs.vh", header + "`define W 8\n"},
                                                {"src/lib/c/table.hex", "00\n"},
                                                {"src/lib/c/x.SV", header + "module x; endmodule\n"}}));
}

TEST(CoreAdding, PatternsCoverOnlyThroughValidGlobs) {
  struct Case {
    Strings paths, patterns;
    bool covered;
  };
  const Case cases[] = {
      {{}, {}, true},
      {{"src/lib/a/a.v"}, {}, false},
      {{"src/lib/a/a.v", "src/lib/a/b.sv"}, {"src/**/*.v", "src/**/*.sv"}, true},
      {{"src/lib/a/a.v"}, {"src/*.v"}, false},
      {{"src/lib/a/a.v"}, {"", "/src/lib/a/a.v", "../src/**", "src/[lib/**"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CoreAdding::patternsCover(c.paths, c.patterns), c.covered);
}

TEST(CoreAdding, PlansADependencyChainIntoAProjectWithoutCores) {
  const auto lib = library({{"uart", R"(, "dependencies": ["fifo"])", "GPL-3.0-or-later"},
                            {"fifo", R"(, "dependencies": ["ram"])"},
                            {"ram", "", "Unlicense"}});
  auto p = project();
  p.sources = {"src/*.v"};
  const auto planned = plan(lib, "uart", p);
  ASSERT_TRUE(planned) << planned.error().message();
  // Dependencies come before the cores that need them, although the chain was entered from uart.
  EXPECT_EQ(ids(planned->added), (Strings{"ram", "fifo", "uart"}));
  EXPECT_TRUE(planned->alreadyPresent.empty());
  // Only the GPL core is listed; Unlicense and MIT pass without a question.
  EXPECT_EQ(ids(planned->needsConfirmation), Strings{"uart"});
  // Three cores with one source and one testbench each make six files.
  EXPECT_EQ(planned->writes.size(), 6u);
  EXPECT_EQ(planned->project.cores, (std::vector<CoreEntry>{{"ram", "acme", "1.0", "Unlicense"},
                                                            {"fifo", "acme", "1.0", "MIT"},
                                                            {"uart", "acme", "1.0", "GPL-3.0-or-later"}}));
  EXPECT_EQ(planned->project.sources, (Strings{"src/*.v", "src/lib/**/*.v", "src/lib/**/*.sv"}));
  // The project had no simulation settings, so the plan creates them with a default tool, patterns
  // for the user's testbenches and patterns for the library's.
  EXPECT_EQ(planned->project.simulation,
            (SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/*_tb.sv", "sim/lib/**/*_tb.v", "sim/lib/**/*_tb.sv"}}));
  EXPECT_EQ(planned->snippet, lib.core("uart")->instantiationText());
  // Puts the three fields a plan may change back to their state in p. Equality then proves that
  // the rest of the project is untouched, including fields added to Project later if its
  // comparison covers them.
  auto unchanged = planned->project;
  unchanged.cores.reset();
  unchanged.sources = p.sources;
  unchanged.simulation.reset();
  EXPECT_EQ(unchanged, p);
}

TEST(CoreAdding, NeededCoresTheProjectHasAreLeftAlone) {
  // The dependency is present in another version and would suit no family:
  // it is neither checked nor written nor listed again.
  const auto lib = library({{"uart", R"(, "dependencies": ["fifo"])"}, {"fifo", R"(, "requiresFamilies": ["ecp5"])"}});
  auto p = project();
  p.cores = std::vector<CoreEntry>{{"fifo", "acme", "0.9", "MIT"}};
  p.simulation = SimulationSettings{"verilator", {"sim/**/*_tb.v"}};
  // The project's own fifo module is passed as well; it causes no collision, because fifo isn't
  // being added.
  const auto planned = plan(lib, "uart", p, {{"fifo", {"src/lib/fifo/fifo.v"}}});
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(planned->alreadyPresent, Strings{"fifo"});
  EXPECT_EQ(ids(planned->added), Strings{"uart"});
  // Just uart's source and testbench; nothing is written for fifo.
  EXPECT_EQ(planned->writes.size(), 2u);
  EXPECT_EQ(planned->project.cores->size(), 2u);
  // The default patterns already cover src/lib/uart/uart.v, so nothing is appended.
  EXPECT_EQ(planned->project.sources, Project::defaultSources());
  EXPECT_EQ(planned->project.simulation, (SimulationSettings{"verilator", {"sim/**/*_tb.v"}}));
  EXPECT_TRUE(planned->needsConfirmation.empty());

  // A core without testbenches leaves an absent simulation absent.
  auto bare = library({{"x"}});
  // library() gives every core a testbench, so this works on a copy with the file erased and calls
  // CoreAdding::plan directly, since the helper would fetch the complete core again.
  auto core = *bare.core("x");
  core.files.erase("tb/x_tb.v");
  const auto noBench = CoreAdding::plan(core, bare, project(), {}, {}, std::map<std::string, std::string>{});
  ASSERT_TRUE(noBench);
  EXPECT_FALSE(noBench->project.simulation);
}

TEST(CoreAdding, LicencesThatNeedConsent) {
  // The licence is compared without surrounding spaces and without regard to case, so " mit "
  // passes. LGPL and Proprietary need consent just as GPL does.
  const std::pair<const char*, bool> cases[] = {{"MIT", false},          {" mit ", false},
                                                {"CC0-1.0", false},      {"LGPL-3.0-only", true},
                                                {"GPL-3.0-or-later", true}, {"Proprietary", true}};
  for (const auto& [licence, consent] : cases) {
    // The library is a temporary that is gone after this line. Reading the plan afterwards works
    // because it holds its cores by value.
    const auto planned = plan(library({{"c", "", licence}}), "c", project());
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->needsConfirmation.size(), consent ? 1u : 0u) << licence;
  }
}

TEST(CoreAdding, RefusalsInTheirOrderWithTheirSentences) {
  // Must equal, byte for byte, the header plus the module text that library() generates for fifo.
  // Otherwise the last case would no longer differ by a single space.
  const std::string fileText = "// Quarnel library core fifo 1.0 (pack acme), licence MIT.\n"
                               "// Updating the core in Quarnel shows a diff before it replaces this file.\n"
                               "module fifo (input clk);\nendmodule\n";
  // The first entry of cores is the one being added. An empty sentence means that only the refusal
  // value is checked, not its message.
  struct Case {
    std::string name;
    std::vector<CoreSpec> cores;
    Project project;
    std::map<std::string, Strings> modules;
    std::map<std::string, std::string> existing;
    R refusal;
    std::string sentence;
  };
  auto added = project();
  // The entry names another pack and version than the library's core, so the match must come from
  // the id alone.
  added.cores = std::vector<CoreEntry>{{"fifo", "old", "0.9", "MIT"}};
  // An empty requiresFamilies list suits no family, unlike a missing one, which suits all. A
  // device listed in capitals doesn't match even the identical project device, while the message
  // shows devices in capitals. In the case with top, its dependency fifo is planned first, so
  // top's own module fifo collides with that core rather than with a project file.
  const Case cases[] = {
      {"already added", {{"fifo", "", "MIT", {}, "2.0"}}, added, {}, {},
       {R::AlreadyAdded{"fifo", "0.9"}},
       "Core “fifo” is already in the project (version 0.9). Update it in Project Settings ▸ Libraries."},
      {"family compared exactly", {{"fifo", R"(, "requiresFamilies": ["ecp5", "zz"])"}}, project("ECP5", "x"), {}, {},
       {R::WrongFamily{"fifo", {"ecp5", "zz"}, "ECP5"}},
       "Core “fifo” is built on another family's primitives and works only on ECP5 or zz, not on this project's "
       "part."},
      {"no family at all", {{"fifo", R"(, "requiresFamilies": [])"}}, project(), {}, {},
       {R::WrongFamily{"fifo", {}, "ice40"}}, ""},
      {"device listed in capitals", {{"fifo", R"(, "requiresDevices": ["LFE5U-25F", "lfe5u-45f"])"}},
       project("ecp5", "LFE5U-25F"), {}, {},
       {R::WrongDevice{"fifo", {"LFE5U-25F", "lfe5u-45f"}, "LFE5U-25F"}},
       "Core “fifo” needs blocks only some parts have and works only on LFE5U-25F or LFE5U-45F, not on this "
       "project's part."},
      {"module in a project file", {{"fifo"}}, project(), {{"fifo", {"src/top.v", "src/lib/fifo/old.v"}}}, {},
       {R::ModuleCollision{"fifo", "fifo", "src/top.v"}},
       "Core “fifo” defines the module “fifo”, which already exists in src/top.v. Rename one of them first."},
      {"module of an earlier added core",
       {{"top", R"(, "dependencies": ["fifo"])", "MIT", {{"rtl/fifo.v", "module fifo; endmodule\n"}}},
        {"fifo", "", "MIT", {}, "1.0", "other"}},
       project(), {}, {}, {R::ModuleCollision{"fifo", "top", "core fifo"}}, ""},
      {"one character differs", {{"fifo"}}, project(), {}, {{"src/lib/fifo/fifo.v", fileText + " "}},
       {R::FileConflict{"src/lib/fifo/fifo.v"}},
       "A different file is already at src/lib/fifo/fifo.v. Move it away, then add the core again."},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, since all cases share the same assertions.
    SCOPED_TRACE(c.name);
    const auto lib = library(c.cores);
    const auto planned = plan(lib, c.cores.front().id, c.project, c.modules, c.existing);
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error(), c.refusal);
    if (!c.sentence.empty()) {
      EXPECT_EQ(planned.error().message(), c.sentence);
    }
  }
}

TEST(CoreAdding, WhatDoesNotRefuse) {
  // The device is listed in lower case here and matches the project's LFE5U-25F, the counterpart
  // of the refusal for a device listed in capitals.
  const auto lib = library({{"fifo", R"(, "requiresFamilies": ["ecp5"], "requiresDevices": ["lfe5u-25f"])"}});
  // Taken from projectFiles so that it is exactly what the plan would write. A module fifo already
  // defined in that same destination file is no collision, and identical text is no conflict.
  const std::string same = CoreAdding::projectFiles(*lib.core("fifo")).at("src/lib/fifo/fifo.v");
  const auto planned = plan(lib, "fifo", project("ecp5", "LFE5U-25F"), {{"fifo", {"src/lib/fifo/fifo.v"}}},
                            {{"src/lib/fifo/fifo.v", same}});
  ASSERT_TRUE(planned) << planned.error().message();
  // The identical file still appears among the writes.
  EXPECT_EQ(planned->writes.at("src/lib/fifo/fifo.v"), same);
}

TEST(CoreAdding, UnreadableDestinationIsAConflict) {
  const auto lib = library({{"fifo"}});
  // Existing files can also be supplied by a function, where monostate means that nothing is at
  // the path. The suffix fifo.v matches the source but not fifo_tb.v, so exactly one destination
  // is unreadable.
  const auto planned = CoreAdding::plan(*lib.core("fifo"), lib, project(), {}, {}, [](const std::string& path) {
    return path.ends_with("fifo.v") ? CoreAdding::Existing(CoreAdding::Unreadable{}) : std::monostate{};
  });
  EXPECT_EQ(planned, std::unexpected(R{R::FileConflict{"src/lib/fifo/fifo.v"}}));
}

// Overload for search results, which point to cores instead of copying them, so the library must
// outlive the list.
Strings ids(const std::vector<const LibraryCore*>& cores) {
  Strings result;
  for (const auto* core : cores) result.push_back(core->id());
  return result;
}

TEST(CoreSearch, WordsInAnyFieldFamilyAndLanguage) {
  // Each core has one feature the queries look for: keywords and German texts, a required family,
  // another licence, another pack. The results follow the library's order by name, not the order
  // here.
  const auto lib = library({
      {"uart_tx", R"(, "keywords": ["serial"], "families": {"ice40": {"tested": true}},
                     "localized": {"de": {"name": "Sender", "description": "Schnittstelle für Bytes"}})"},
      {"debouncer", R"(, "requiresFamilies": ["ice40"], "families": {"ecp5": {"tested": false}})", "Apache-2.0"},
      {"fifo", R"(, "families": {"ice40": {"tested": false}})", "MIT", {}, "1.0", "other.pack"},
      {"plain"},
  });
  // Every word must occur in some field, but the words may be spread over several: "serial core"
  // takes serial from the keywords and core from the name. A family filter accepts a core that is
  // tested on the family or requires it, so ecp5 with tested false finds nothing. "core d" matches
  // all four because each description is "d", even when a language is chosen.
  const struct {
    std::string query;
    std::optional<std::string> family, language;
    Strings found;
  } cases[] = {
      {"", {}, {}, {"debouncer", "fifo", "plain", "uart_tx"}},
      {"  \t ", {}, {}, {"debouncer", "fifo", "plain", "uart_tx"}},
      {"", "ice40", {}, {"debouncer", "uart_tx"}},  // tested or required; fifo's ice40 isn't tested
      {"ecp5", {}, {}, {}},                          // family names aren't searched
      {"", "ecp5", {}, {}},
      {"UART", {}, {}, {"uart_tx"}},
      {"art_t", {}, {}, {"uart_tx"}},
      {"apache", {}, {}, {"debouncer"}},
      {"other.pack", {}, {}, {"fifo"}},
      {"serial core", {}, {}, {"uart_tx"}},  // words in different fields
      {"core serial serial", {}, {}, {"uart_tx"}},
      {"serial fifo", {}, {}, {}},
      {"schnittstelle", "ice40", "de", {"uart_tx"}},
      {"SCHNITTSTELLE FUR", {}, "de", {"uart_tx"}},  // case and diacritics folded
      {"schnittstelle", {}, "fr", {}},
      {"schnittstelle", {}, {}, {}},
      {"core d", {}, "de", {"debouncer", "fifo", "plain", "uart_tx"}},  // own texts still count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(ids(CoreLibrary::search(c.query, c.family, c.language, lib.cores)), c.found);
  }
}

// Two versions of uart need different packs: in one pack both would use the folder cores/uart/ and
// the second would overwrite the first.
CoreSpec versioned(std::string version, std::string rtl, std::string extra = "", std::string pack = "acme") {
  return {"uart", std::move(extra), "MIT", {{"rtl/uart_extra.v", std::move(rtl)}}, std::move(version), std::move(pack)};
}

// An empty list here is present but empty, which differs from project(), where the cores are
// absent.
Project withCores(std::vector<CoreEntry> entries) {
  auto p = project();
  p.cores = std::move(entries);
  return p;
}

TEST(CoreUpdatePlan, ChangesEditsUnreadableFilesAndTheEntry) {
  const auto lib = library({versioned("1.9", "module uart_extra; endmodule\n"), {"crc"}, {"fifo"},
                            versioned("1.10", "module uart_extra2; endmodule\n",
                                      R"(, "dependencies": ["crc", "fifo"])", "acme2")});
  // The later uart replaces the earlier one in `cores`: both stay in `versions`.
  const auto& installed = lib.versions.at("uart").front();
  const auto& next = *lib.core("uart");
  ASSERT_EQ(installed.manifest.version, "1.9");
  const auto old = CoreAdding::projectFiles(installed);
  const auto fresh = CoreAdding::projectFiles(next);
  // uart stands between two other entries to show that an update keeps its position.
  const auto p = withCores({{"crc", "acme", "1.0", "MIT"}, {"uart", "acme", "1.9", "MIT"}, {"x", "acme", "1", "MIT"}});

  std::map<std::string, CoreAdding::Existing> onDisk;
  for (const auto& [path, text] : old) onDisk[path] = text;
  onDisk["src/lib/uart/uart_extra.v"] = std::string("// mine\n");  // edited
  onDisk.erase("sim/lib/uart/uart_tb.v");                            // deleted by the user
  onDisk["src/lib/uart/uart.v"] = CoreAdding::Unreadable{};
  // Belongs to neither version of the core, so it is the user's own file.
  onDisk["src/lib/uart/notes.txt"] = std::string("user file\n");

  const auto plan = CoreAdding::updatePlan(next, p, &installed, onDisk);
  ASSERT_TRUE(plan);
  // A deleted file has no old text and is written anew. The unreadable uart.v gets no change, and
  // notes.txt is left alone because the installed version shows that the core never brought it.
  EXPECT_EQ(plan->changes, (std::vector<CoreAdding::FileChange>{
                               {"sim/lib/uart/uart_tb.v", std::nullopt, fresh.at("sim/lib/uart/uart_tb.v")},
                               {"src/lib/uart/uart_extra.v", "// mine\n", fresh.at("src/lib/uart/uart_extra.v")}}));
  // Whatever differs from the text the installed version wrote counts as an edit, including a
  // deleted or unreadable file.
  EXPECT_EQ(plan->localEdits,
            (Strings{"sim/lib/uart/uart_tb.v", "src/lib/uart/uart.v", "src/lib/uart/uart_extra.v"}));
  EXPECT_EQ(plan->unreadable, Strings{"src/lib/uart/uart.v"});
  // Only the edited file is listed: the deleted one has no text left to keep, and the unreadable
  // one isn't replaced.
  EXPECT_EQ(plan->trashed(), Strings{"src/lib/uart/uart_extra.v"});
  // The new version needs crc and fifo, and crc is already in the project.
  EXPECT_EQ(plan->missingDependencies, Strings{"fifo"});
  EXPECT_EQ(plan->from, (CoreEntry{"uart", "acme", "1.9", "MIT"}));
  EXPECT_EQ(plan->project.cores, (std::vector<CoreEntry>{{"crc", "acme", "1.0", "MIT"},
                                                         {"uart", "acme2", "1.10", "MIT"},
                                                         {"x", "acme", "1", "MIT"}}));

  // Without the installed version edits can't be told, and a file the
  // user put there is removed like any other the new version lacks.
  const auto blind = CoreAdding::updatePlan(next, p, nullptr, onDisk);
  ASSERT_TRUE(blind);
  // Absent rather than empty, which keeps "unknown" apart from "no edits".
  EXPECT_EQ(blind->localEdits, std::nullopt);
  EXPECT_NE(std::ranges::find(blind->changes,
                              CoreAdding::FileChange{"src/lib/uart/notes.txt", "user file\n", std::nullopt}),
            blind->changes.end());
  EXPECT_EQ(std::ranges::find(blind->changes, std::string("src/lib/uart/uart.v"), &CoreAdding::FileChange::path),
            blind->changes.end());

  // Unchanged files: only the header's version differs; equal texts give no change.
  std::map<std::string, CoreAdding::Existing> clean(old.begin(), old.end());
  // The file already has the new version's text, so it differs from 1.9 and counts as an edit, yet
  // needs no change. That leaves two changes, with the sim/ path sorted before
  // src/lib/uart/uart.v.
  clean["src/lib/uart/uart_extra.v"] = fresh.at("src/lib/uart/uart_extra.v");
  const auto tidy = CoreAdding::updatePlan(next, p, &installed, clean);
  EXPECT_EQ(tidy->localEdits, Strings{"src/lib/uart/uart_extra.v"});
  EXPECT_EQ(tidy->changes.size(), 2u);
  EXPECT_EQ(tidy->changes[1].old, old.at("src/lib/uart/uart.v"));

  // A project without an entry for the core has nothing to update, so there is no plan.
  EXPECT_EQ(CoreAdding::updatePlan(next, project(), &installed, onDisk), std::nullopt);
}

TEST(CoreRemovePlan, DeletesUnderTheFoldersEntriesAndDependants) {
  const auto lib = library({{"a"}, {"b", R"(, "dependencies": ["a"])"}});
  // The core is listed twice, to show that removal drops every entry with its id.
  auto p = withCores({{"a", "acme", "1.0", "MIT"}, {"b", "acme", "1.0", "MIT"}, {"a", "acme", "0.9", "MIT"}});
  p.sources = {"src/lib/**/*.v"};
  // src/lib/ab/x.v begins with the same letters but lies in another folder, so it must survive.
  // gone.v is reported as edited but isn't among the project's files, so it can't be trashed
  // either.
  const auto plan = CoreAdding::removePlan(
      "a", p, lib.cores, {"src/lib/a/a.v", "sim/lib/a/a_tb.v", "src/lib/ab/x.v", "src/top.v", "src/lib/a/sub/y.v"},
      Strings{"src/lib/a/a.v", "src/lib/a/gone.v"});
  EXPECT_EQ(plan.deletes, (Strings{"sim/lib/a/a_tb.v", "src/lib/a/a.v", "src/lib/a/sub/y.v"}));
  // Dependants are reported but don't block the plan, and b keeps its entry.
  EXPECT_EQ(plan.neededBy, Strings{"b"});
  EXPECT_EQ(plan.trashed, Strings{"src/lib/a/a.v"});
  EXPECT_EQ(plan.project.cores, (std::vector<CoreEntry>{{"b", "acme", "1.0", "MIT"}}));
  EXPECT_EQ(plan.project.sources, Strings{"src/lib/**/*.v"});

  // The library passed here no longer has the core, which doesn't prevent its removal.
  const auto last = CoreAdding::removePlan("b", plan.project, library({{"a"}}).cores, {"src/lib/b/b.v"}, std::nullopt);
  EXPECT_EQ(last.trashed, Strings{"src/lib/b/b.v"});  // edits can't be told: nothing is deleted
  // Removing the last entry makes the list absent instead of empty. The check with "z" shows the
  // same for a list that was empty from the start.
  EXPECT_EQ(last.project.cores, std::nullopt);
  EXPECT_TRUE(last.neededBy.empty());
  EXPECT_EQ(CoreAdding::removePlan("z", withCores({}), lib.cores, {}, Strings{}).project.cores, std::nullopt);
}

}  // namespace
}  // namespace quarnel
