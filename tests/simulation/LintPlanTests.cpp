/*
 * Checks how a lint run is planned, carried out and read back. LintPlan::make turns sources,
 * overlays, a testbench and a cell library into arguments, files to write and a map from copies to
 * project paths; the first tests compare these values without starting a linter. The tests of
 * run() use small shell scripts in Verilator's place to reach each outcome: a failure, a list of
 * findings, or no value when time runs out. The LintPlanRealTools tests then run the installed
 * Verilator, and most of them pass its output through VerilatorLogParser::findings with the same
 * plan's pathMap, so that findings name project files.
 */
#include "simulation/LintPlan.hpp"

#include "common/ManySources.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Version = LintPlan::Version;
using S = BuildDiagnostic::Severity;
using C = BuildDiagnostic::Code;

constexpr std::string_view yosysMissing = "yosys's cell libraries are not installed (Debian package yosys).";

// Compares whole arguments, so has(arguments, "-v") is not satisfied by a longer argument that
// merely contains "-v".
bool has(const Strings& list, std::string_view item) { return std::ranges::find(list, item) != list.end(); }

// The base case the other plans vary from: no overlays, no testbench, no share folder and no known
// Verilator version. Without a version nothing is held back for an old release, so -Wno-SPECIFYIGN
// is in the list.
TEST(LintPlan, PlainPlanNamesTheSourcesAsTheyAre) {
  const auto plan = LintPlan::make({"src/top.v", "src/uart.v"}, {"src"}, "top", "ice40", "up5k", {}, std::nullopt, "",
                                   std::nullopt, false);
  // The full list is compared, so the order counts too: options first, then the configuration
  // file, the include folders and the sources.
  EXPECT_EQ(plan.arguments, (Strings{"--lint-only", "-Wall", "-Wno-SPECIFYIGN", "-Wno-MODDUP", "-Wno-fatal",
                                     "+1364-2005ext+v", "-DSYNTHESIS", "--top-module", "top", "build/.lint/quarnel.vlt",
                                     "-Isrc", "src/top.v", "src/uart.v"}));
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(plan.files[0].path, "build/.lint/quarnel.vlt");
  // No source was copied, so there is no path to translate back.
  EXPECT_TRUE(plan.pathMap.empty());
}

// The 8002 names would make too long a command line, so the plan writes them to a file that
// Verilator reads through -f. The configuration file stays on the command line itself.
TEST(LintPlan, SourcesTooManyForTheCommandLineGoInAnArgumentFile) {
  Strings sources{"src/top.v", "src/my uart.v"};
  for (int i = 0; i < 8000; ++i) sources.push_back("src/generated/leaf_module_" + std::to_string(i) + ".v");
  const auto plan = LintPlan::make(sources, {}, "top", "ice40", "up5k", {}, std::nullopt, "", std::nullopt, false);
  // With -f and its file as the last two arguments, no source can follow them on the command line.
  EXPECT_EQ(Strings(plan.arguments.end() - 3, plan.arguments.end()),
            (Strings{"build/.lint/quarnel.vlt", "-f", "build/.lint/sources.f"}));
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[1].path, "build/.lint/sources.f");
  // Names stand one to a line in the order given, and the one with a space is quoted so that it
  // stays one name. The pattern starts with a line break, so the file has text ahead of its first
  // source.
  EXPECT_TRUE(plan.files[1].text.find("\nsrc/top.v\n\"src/my uart.v\"\nsrc/generated/leaf_module_0.v\n") !=
              std::string::npos)
      << plan.files[1].text.substr(0, 200);
}

TEST(LintPlan, OverlaysAndTestbench) {
  const std::map<std::string, std::string> overlays{{"src/top.v", "module top; endmodule\n"}, {"tb.v", "module tb; endmodule\n"}};
  const auto plan = LintPlan::make({"src/top.v", "lib.v"}, {}, "top", "ice40", "up5k", overlays, "tb.v", "tb",
                                   std::nullopt, false);
  // A testbench changes the mode: --timing comes in, the top module is tb instead of top, and both
  // -DSYNTHESIS and the +1364-2005ext+v language option go. No include folder was passed, yet
  // -Isrc is there: src/top.v is now read from build/.lint/src, and files included from beside the
  // original must still be found.
  EXPECT_EQ(plan.arguments, (Strings{"--lint-only", "-Wall", "-Wno-SPECIFYIGN", "-Wno-MODDUP", "-Wno-fatal", "--timing",
                                     "--top-module", "tb", "build/.lint/quarnel.vlt", "-Isrc", "build/.lint/src/top.v",
                                     "lib.v", "build/.lint/tb.v"}));
  // The first entry is compared with itself, so this pins the two copies, their order and the
  // count of three; the configuration text has its own test.
  EXPECT_EQ(plan.files, (std::vector<LintPlan::File>{plan.files[0],
                                                     {"build/.lint/src/top.v", "module top; endmodule\n"},
                                                     {"build/.lint/tb.v", "module tb; endmodule\n"}}));
  // The map runs from copy to original, the direction needed to translate a finding's path. It has
  // no entry for lib.v, which was not copied.
  EXPECT_EQ(plan.pathMap, (std::map<std::string, std::string>{{"build/.lint/src/top.v", "src/top.v"},
                                                              {"build/.lint/tb.v", "tb.v"}}));
}

TEST(LintPlan, CellLibrariesOnlyWithAShareFolder) {
  const fs::path share = "/opt/tools/share/yosys";
  const auto plan = LintPlan::make({"top.v"}, {}, "top", "ecp5", "LFE5U-25F", {}, std::nullopt, "", share, true);
  EXPECT_TRUE(has(plan.arguments, "-I/opt/tools/share/yosys/ecp5"));
  EXPECT_TRUE(has(plan.arguments, "/opt/tools/share/yosys/ecp5/cells_bb.v"));
  // Without a share folder there is nowhere to read models from, so the plan leaves out the -v
  // options altogether and does not name paths that cannot exist.
  const auto none = LintPlan::make({"top.v"}, {}, "top", "ecp5", "LFE5U-25F", {}, std::nullopt, "", std::nullopt, true);
  EXPECT_FALSE(has(none.arguments, "-v"));
  // The Gowin file is picked by the start of the device name: GW1NR-9 gives gw1n and gw5a-25 gives
  // gw5a. Device names match in upper and lower case, unlike the family below, where "ICE40" finds
  // nothing.
  EXPECT_EQ(LintPlan::cellLibraries("gowin", "GW1NR-9").files[1], "gowin/cells_xtra_gw1n.v");
  EXPECT_EQ(LintPlan::cellLibraries("gowin", "gw5a-25").files[1], "gowin/cells_xtra_gw5a.v");
  // The defines belong to the family and need no device; in the arguments each becomes a -D
  // option.
  EXPECT_EQ(LintPlan::cellLibraries("max10", "").defines, Strings{"NO_CLEARBOX"});
  EXPECT_EQ(LintPlan::cellLibraries("ice40", "").defines, Strings{"NO_ICE40_DEFAULT_ASSIGNMENTS"});
  EXPECT_EQ(LintPlan::cellLibraries("ICE40", ""), LintPlan::CellLibraries{});
}

// With a share folder as third argument, cellLibraries picks from the files that are really there.
// The folder starts with the older layout and gains the newer files halfway through, so the same
// questions get different answers.
TEST(LintPlan, CellLibrariesFollowTheInstalledLayout) {
  test::TempFolder share;
  // yosys 0.23 keeps the MachXO2 and Gowin models in one file each.
  share.write("machxo2/cells_sim.v", "");
  share.write("gowin/cells_sim.v", "");
  EXPECT_EQ(LintPlan::cellLibraries("machxo2", "LCMXO2-7000HC", share.path()),
            (LintPlan::CellLibraries{{"machxo2/cells_sim.v"}, {}, {}}));
  EXPECT_EQ(LintPlan::cellLibraries("gowin", "GW1NR-9", share.path()).files, Strings{"gowin/cells_sim.v"});
  // The argument names the model's copy under build/.lint/share/yosys, not the file in the share
  // folder.
  const auto plan = LintPlan::make({"top.v"}, {}, "top", "machxo2", "", {}, std::nullopt, "", share.path(), true);
  EXPECT_TRUE(has(plan.arguments, "build/.lint/share/yosys/machxo2/cells_sim.v"));
  // The include folder has to follow the layout that was found: the newer one keeps this family
  // under lattice, which does not exist at this point.
  EXPECT_FALSE(has(plan.arguments, "-I" + (share.path() / "lattice").string()));

  // Later releases lay them out by device series; the newer layout wins.
  share.write("lattice/cells_sim_xo2.v", "");
  share.write("lattice/cells_bb_xo2.v", "");
  share.write("gowin/cells_xtra_gw1n.v", "");
  // Once the newer files exist, the answer equals the one given without a folder, though the older
  // machxo2/cells_sim.v is still there.
  EXPECT_EQ(LintPlan::cellLibraries("machxo2", "", share.path()), LintPlan::cellLibraries("machxo2", ""));
  EXPECT_EQ(LintPlan::cellLibraries("gowin", "GW1NR-9", share.path()), LintPlan::cellLibraries("gowin", "GW1NR-9"));
  // No cells_xtra_gw5a.v was written, so that file is dropped from the list and the common models
  // remain. Naming a file that is absent would make the run fail.
  EXPECT_EQ(LintPlan::cellLibraries("gowin", "GW5A-25", share.path()).files, Strings{"gowin/cells_sim.v"});
}

// Some models are declared as "module PLL (...);" with their ports listed only in the body. The
// plan collects the names from the input, output and inout declarations, in order, and writes them
// into the header of its copy.
TEST(LintPlan, ModelsWithoutAPortListGetOneInTheirLintCopy) {
  test::TempFolder share;
  share.write("xilinx/cells_sim.v", "module LUT1(output O, input I0); endmodule\n");
  share.write("xilinx/cells_xtra.v",
              "// models\nmodule PLL (...);\n    parameter P = 1;\n    input [3:0] A, B;\n    (* clkbuf *) output Y;\n"
              "    inout wire Z;\nendmodule\n\nmodule BUF (...);\n    input I;\nendmodule\n");
  const auto plan = LintPlan::make({"top.v"}, {}, "top", "xilinx7", "", {}, std::nullopt, "", share.path(), true);
  // The configuration file, then one copy for each of the two model files, so files[2] is
  // cells_xtra.v.
  ASSERT_EQ(plan.files.size(), 3u);
  // In PLL, the range before "A, B", the attribute before Y and the word "wire" before Z must not
  // be taken for ports, and the parameter P is not one either. The rest of the text stays as it
  // was, so line numbers still agree with the installed file.
  EXPECT_EQ(plan.files[2],
            (LintPlan::File{"build/.lint/share/yosys/xilinx/cells_xtra.v",
                            "// models\nmodule PLL (A, B, Y, Z);\n    parameter P = 1;\n    input [3:0] A, B;\n"
                            "    (* clkbuf *) output Y;\n    inout wire Z;\nendmodule\n\nmodule BUF (I);\n    input I;\nendmodule\n"}));
  EXPECT_TRUE(has(plan.arguments, "build/.lint/share/yosys/xilinx/cells_xtra.v"));
  EXPECT_TRUE(has(plan.arguments, "build/.lint/share/yosys/xilinx/cells_sim.v"));
  // Lists the inout pins by module. BUF and LUT1 have none and get no entry.
  EXPECT_EQ(plan.cellInouts, (std::map<std::string, std::set<std::string>>{{"PLL", {"Z"}}}));
  // ASSIGNIN is Verilator's code for an assignment to an input, which a top input wired to an
  // inout pin also raises. As a warning it does not end the run, so the rest of the design is
  // still linted.
  EXPECT_TRUE(has(plan.arguments, "-Wwarn-ASSIGNIN"));
}

TEST(LintPlan, ConfigurationFollowsStrictnessAndRelease) {
  const std::string strict = LintPlan::configurationText(true);
  // Nine lines, each ended by a line break, the last one included.
  EXPECT_EQ(std::ranges::count(strict, '\n'), 9);
  EXPECT_TRUE(strict.ends_with("lint_off -file \"src/fonts/*\"\n"));
  const std::string relaxed = LintPlan::configurationText(false);
  // The relaxed text ends with rules switched off by name, where the strict one ends with a file
  // pattern.
  EXPECT_TRUE(relaxed.ends_with("lint_off -rule UNUSEDPARAM\nlint_off -rule SYNCASYNCNET\n"));
  EXPECT_NE(relaxed.find("PROCASSINIT"), std::string::npos);

  // The release is read as two numbers, so 5.006 becomes {5, 6} and compares below {5, 36}. The
  // date and the package's own version behind it are passed over.
  const auto old = Version::parse("Verilator 5.006 2023-01-22 rev (Debian 5.006-3)");
  ASSERT_EQ(old, (Version{5, 6}));
  const std::string oldText = LintPlan::configurationText(false, old);
  // Verilator refuses a configuration that names a rule it does not know, so the rules newer than
  // 5.006 are left out while DECLFILENAME, which it knows, stays.
  EXPECT_EQ(oldText.find("PROCASSINIT"), std::string::npos);
  EXPECT_EQ(oldText.find("GENUNNAMED"), std::string::npos);
  EXPECT_NE(oldText.find("DECLFILENAME"), std::string::npos);
  const auto plan = LintPlan::make({"top.v"}, {}, "top", "", "", {}, std::nullopt, "", std::nullopt, false, old);
  // The command line follows the same limit as the configuration file: the plain plan, made
  // without a version, does carry this option.
  EXPECT_FALSE(has(plan.arguments, "-Wno-SPECIFYIGN"));
  EXPECT_EQ(plan.files[0].text, oldText);
  EXPECT_TRUE((Version{5, 36}.knows("PROCASSINIT")));
  // Text from another tool gives no version instead of a wrong one.
  EXPECT_EQ(Version::parse("Yosys 0.23"), std::nullopt);
}

TEST(LintPlan, FindsTheShareFolderOfAToolInstallation) {
  test::TempFolder folder;
  const auto tool = folder.write("oss/bin/verilator", "");
  fs::create_directories(folder.path() / "oss/share/yosys");
  fs::create_symlink(tool, folder.path() / "link");
  // The link must be resolved first: share/yosys is looked for beside the bin folder of the real
  // file, oss/bin/verilator, and the folder that holds the link has none.
  EXPECT_EQ(LintPlan::yosysShareDirectory(folder.path() / "link"), fs::canonical(folder.path() / "oss/share/yosys"));
  EXPECT_EQ(LintPlan::yosysShareDirectory(folder.write("bare/bin/verilator", "")), std::nullopt);

  // The cells come from the yosys that builds, wherever Verilator is.
  const auto yosys = folder.write("suite/bin/yosys", "#!/bin/sh\n");
  fs::permissions(yosys, fs::perms::owner_all);
  fs::create_directories(folder.path() / "suite/share/yosys");
  ToolResolver resolver;
  // With both search lists empty, a yosys installed on the machine running the tests cannot be
  // found, so the first lookup below has to fall back on the share folder beside Verilator.
  resolver.wellKnownFolders = {};
  resolver.pathFolders = {};
  EXPECT_EQ(LintPlan::cellLibraryFolder(resolver, tool), fs::canonical(folder.path() / "oss/share/yosys"));
  resolver.overrides["yosys"] = yosys;
  // The same Verilator as before, but a known yosys now decides: its suite folder wins over oss.
  EXPECT_EQ(LintPlan::cellLibraryFolder(resolver, tool), fs::canonical(folder.path() / "suite/share/yosys"));
}

TEST(LintPlan, WritesOnlyInsideTheProject) {
  test::TempFolder folder;
  LintPlan plan;
  // From build/.lint, two steps up reach the project folder and the third leaves it, so the second
  // file would land beside the project as escape.v.
  plan.files = {{"build/.lint/quarnel.vlt", "x"}, {"build/.lint/../../../escape.v", "y"}};
  // /bin/true would succeed, so a failure here can come only from the check of the paths.
  const auto result = plan.run("/bin/true", folder.path(), std::chrono::seconds(5));
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<LintPlan::Failure::Unsafe>(result.error().value));
  EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape.v"));
}

// run() has three outcomes: an error, a list of findings, or a value that holds no list. An exit
// status other than zero counts as findings only when an error lies in a project file; otherwise
// the lint did not do its work, and that must not look like a design without findings.
TEST(LintPlan, FailureWithoutAProjectErrorIsNotACleanRun) {
  test::TempFolder folder;
  const auto script = folder.write("fake-verilator", "#!/bin/sh\necho '%Error: /usr/share/yosys/x.v:3:1: syntax error' >&2\nexit 1\n");
  fs::permissions(script, fs::perms::owner_all);
  LintPlan plan;
  auto result = plan.run(script, folder.path(), std::chrono::seconds(5));
  ASSERT_FALSE(result);
  // The error is in a file outside the project, so it becomes the failure's text, with its line
  // but without its column.
  EXPECT_EQ(result.error().message(), "Verilator failed (exit status 1): /usr/share/yosys/x.v:3: syntax error");

  folder.write("fake-verilator", "#!/bin/sh\nexit 2\n");
  result = plan.run(script, folder.path(), std::chrono::seconds(5));
  ASSERT_FALSE(result);
  // A program that prints nothing still fails, with its exit status and an empty text.
  EXPECT_EQ(result.error(), (LintPlan::Failure{LintPlan::Failure::VerilatorFailed{2, ""}}));

  // The exit status is 1 again, but the error is in src/top.v, so this is a result with one
  // finding. The text comes on standard output here and on standard error in the first script;
  // both are read.
  folder.write("fake-verilator", "#!/bin/sh\necho '%Error: src/top.v:3:1: syntax error'\nexit 1\n");
  result = plan.run(script, folder.path(), std::chrono::seconds(5));
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->size(), 1u);

  folder.write("fake-verilator", "#!/bin/sh\nsleep 5\n");
  // The script sleeps 5 s against a limit of 200 ms. Running out of time is neither a failure nor
  // an empty list of findings: the outer value is there and the inner one is not.
  result = plan.run(script, folder.path(), std::chrono::milliseconds(200));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
}

// Holds the installed Verilator and its version, which the tests hand to make() so that the plan
// names just the codes this release knows.
class LintPlanRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("verilator");
    executable = "/usr/bin/verilator";
    if (!fs::exists(executable)) executable = "/usr/local/bin/verilator";
    version = LintPlan::verilatorVersion(executable);
    // A fatal failure in SetUp keeps the test's body from running, so the tests may use *version
    // without asking again.
    ASSERT_TRUE(version);
  }

  // Plans, runs and parses a lint of src/<top>.v, the one source it passes, and returns findings
  // with their paths mapped back to the project. Text in overlays replaces what is on disk.
  std::vector<BuildDiagnostic> lint(const test::TempFolder& folder, const std::string& top,
                                    const std::map<std::string, std::string>& overlays = {},
                                    std::string_view family = "", const std::optional<fs::path>& share = std::nullopt) {
    const auto plan = LintPlan::make({"src/" + top + ".v"}, {}, top, family, "", overlays, std::nullopt, "", share,
                                     false, version);
    const auto findings = plan.run(executable, folder.path(), std::chrono::seconds(30));
    EXPECT_TRUE(findings) << findings.error().message();
    // A failed run has already been recorded by the line above; it and a run out of time both
    // return an empty list, so a caller that needs a finding must ask for it.
    if (!findings || !*findings) return {};
    return VerilatorLogParser::findings(**findings, plan.pathMap, false);
  }

  fs::path executable;
  std::optional<Version> version;
};

using LineAndMessage = std::pair<std::optional<std::int64_t>, std::string>;

// The lines and messages of the findings that `keep` picks.
template <typename Keep>
std::vector<LineAndMessage> linesOf(const std::vector<BuildDiagnostic>& list, Keep keep) {
  std::vector<LineAndMessage> picked;
  for (const auto& d : list)
    if (keep(d)) picked.emplace_back(d.line, d.message);
  return picked;
}

// Gives the first finding with the code in list order; later ones with the same code are not
// looked at.
std::optional<BuildDiagnostic> withCode(const std::vector<BuildDiagnostic>& list, C code) {
  const auto it = std::ranges::find_if(list, [&](const auto& d) { return d.code == code; });
  if (it == list.end()) return std::nullopt;
  return *it;
}

TEST_F(LintPlanRealTools, FindingsLandOnTheirLines) {
  test::TempFolder folder;
  folder.write("src/top.v",
               "module top(input clk, input [7:0] a, input en, output reg [3:0] y, output reg l);\n"  // 1
               "  wire [7:0] spare;\n"                                                                  // 2
               "  reg [3:0] r;\n"                                                                       // 3
               "  assign spare = a;\n"                                                                  // 4
               "  always @(posedge clk) begin\n"                                                        // 5
               "    r = a[3:0];\n"                                                                      // 6
               "    y <= a;\n"                                                                          // 7
               "  end\n"                                                                                // 8
               "  always @* if (en) l = a[0];\n"                                                        // 9
               "  always @(negedge clk) y <= r;\n"                                                      // 10
               "endmodule\n");
  const auto diagnostics = lint(folder, "top");
  const struct {
    C code;
    std::int64_t line;
  } expected[] = {{C::widthMismatch, 7}, {C::blockingInClockedLogic, 6}, {C::latch, 9}, {C::unusedSignal, 2},
                  {C::multipleDrivers, 1}};
  for (const auto& e : expected) {
    const auto diagnostic = withCode(diagnostics, e.code);
    ASSERT_TRUE(diagnostic) << jsonName(e.code);
    EXPECT_EQ(diagnostic->file, "src/top.v") << jsonName(e.code);
    EXPECT_EQ(diagnostic->line, e.line) << jsonName(e.code);
  }
}

// Runs the argument file of SourcesTooManyForTheCommandLineGoInAnArgumentFile through the real
// tool. The one planted finding is in the source added last, so it shows up only if the list is
// read to its end.
TEST_F(LintPlanRealTools, ThousandsOfSourcesAreLintedWithTheirFindings) {
  test::TempFolder folder;
  auto sources = test::writeManySources(folder);
  folder.write("src/top.v", "module top(input a, output b);\n  wire spare;\n  assign b = a;\nendmodule\n");
  sources.push_back("src/top.v");
  const auto plan = LintPlan::make(sources, {}, "top", "", "", {}, std::nullopt, "", std::nullopt, false, version);
  const auto findings = plan.run(executable, folder.path(), std::chrono::minutes(2));
  ASSERT_TRUE(findings) << findings.error().message();
  ASSERT_TRUE(*findings);
  const auto unused = withCode(VerilatorLogParser::findings(**findings, plan.pathMap, false), C::unusedSignal);
  ASSERT_TRUE(unused);
  EXPECT_EQ(unused->file, "src/top.v");
  EXPECT_EQ(unused->line, 2);
}

// `do` is a name in Verilog-2005 and a keyword in SystemVerilog: a design's
// .v is linted as yosys reads it, a .sv, and every file a testbench's
// simulator reads, as SystemVerilog.
TEST_F(LintPlanRealTools, EachFileIsLintedInTheLanguageItIsReadIn) {
  const std::string design = "module top(input clk, output reg do);\n  always @(posedge clk) do <= ~do;\nendmodule\n";
  const std::string bench = "module tb;\n  reg clk = 0;\n  wire q;\n  top dut(.clk(clk), .do(q));\nendmodule\n";
  // The language option of a design's plan applies to the .v extension alone. So `do` passes as a
  // name in the first case, while the .sv file, and the .v file under a testbench, where the
  // option is absent, are read as SystemVerilog and must report the keyword.
  const struct {
    std::string file;
    bool testbench, keyword;
  } cases[] = {{"src/top.v", false, false}, {"src/top.sv", false, true}, {"src/top.v", true, true}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.file + (each.testbench ? " under a testbench" : ""));
    test::TempFolder folder;
    folder.write(each.file, design);
    folder.write("tb.v", bench);
    const auto plan = LintPlan::make({each.file}, {}, "top", "", "", {},
                                     each.testbench ? std::optional<std::string>("tb.v") : std::nullopt, "tb",
                                     std::nullopt, false, version);
    const auto findings = plan.run(executable, folder.path(), std::chrono::seconds(30));
    ASSERT_TRUE(findings) << findings.error().message();
    // Holds for the two keyword cases as well: Verilator fails there, but its error is in a
    // project file, so run() gives findings.
    ASSERT_TRUE(*findings);
    const auto diagnostics = VerilatorLogParser::findings(**findings, plan.pathMap, false);
    const auto keyword = std::ranges::find_if(diagnostics, [](const BuildDiagnostic& d) {
      return d.severity == S::error && d.message.find("'do' is a SystemVerilog keyword") != std::string::npos;
    });
    EXPECT_EQ(keyword != diagnostics.end(), each.keyword);
    // Any error counts here, not just the keyword message, since a parser could reject the name in
    // other words.
    if (!each.keyword) {
      for (const auto& d : diagnostics) EXPECT_NE(d.severity, S::error) << d.message;
    }
  }
}

TEST_F(LintPlanRealTools, OlderReleasesGetOnlyTheCodesTheyKnow) {
  test::TempFolder folder;
  folder.write("src/top.v", "module top(input a, output b);\n  assign b = a;\nendmodule\n");
  const auto fitted = LintPlan::make({"src/top.v"}, {}, "top", "", "", {}, std::nullopt, "", std::nullopt, false, version);
  const auto result = fitted.run(executable, folder.path(), std::chrono::seconds(30));
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(*result);
  // From 5.032 on, the full set of codes is accepted, so the failure expected below can be had
  // only on an older release.
  if (*version >= Version{5, 32}) return;
  // Naming every code fails on such a release, and must say so.
  const auto full = LintPlan::make({"src/top.v"}, {}, "top", "", "", {}, std::nullopt, "", std::nullopt, false);
  const auto failed = full.run(executable, folder.path(), std::chrono::seconds(30));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<LintPlan::Failure::VerilatorFailed>(failed.error().value));
}

TEST_F(LintPlanRealTools, UnsavedTextIsLintedAndMappedBack) {
  test::TempFolder folder;
  folder.write("src/top.v", "module top(input a, output b);\n  assign b = a;\nendmodule\n");
  const auto diagnostics = lint(folder, "top", {{"src/top.v", "module top(input a, output b);\n\n  wire spare;\n  assign b = a;\nendmodule\n"}});
  const auto unused = withCode(diagnostics, C::unusedSignal);
  ASSERT_TRUE(unused);
  EXPECT_EQ(unused->file, "src/top.v");
  EXPECT_EQ(unused->line, 3);
  // The overlay goes to its copy, and the user's file keeps its text.
  EXPECT_EQ(folder.read("src/top.v"), "module top(input a, output b);\n  assign b = a;\nendmodule\n");
}

TEST_F(LintPlanRealTools, CleanDesignWithTheICE40CellLibrary) {
  if (!fs::is_directory("/usr/share/yosys/ice40")) QUARNEL_MISSING_TOOL(yosysMissing);
  test::TempFolder folder;
  folder.write("src/top.v",
               "module top(input clk, input d, output q);\n  SB_DFF ff(.Q(q), .C(clk), .D(d));\nendmodule\n");
  const auto diagnostics = lint(folder, "top", {}, "ice40", fs::path("/usr/share/yosys"));
  // SB_DFF is defined in the library alone, so without the models it would be an unknown module
  // and an error. Warnings are allowed.
  for (const auto& d : diagnostics) EXPECT_NE(d.severity, S::error) << d.message;
}

// A pad's pin as the build takes it: a top input on SB_GB_IO's or SB_IO's
// inout pin and a top output driven through one are no lint error, and
// the lint goes on to the rest of the design; an input that the design
// assigns itself is still the one error.
TEST_F(LintPlanRealTools, PadsOfTheCellLibraryTakeTopPortsOfAnyDirection) {
  if (!fs::is_directory("/usr/share/yosys/ice40")) QUARNEL_MISSING_TOOL(yosysMissing);
  test::TempFolder folder;
  folder.write("src/top.v",
               "module top(input CLK, input BTN, input a, output LED1, output LED2);\n"                // 1
               "  wire clk, btn, spare = 1'b0;\n"                                                          // 2
               "  SB_GB_IO #(.PIN_TYPE(6'b000001)) gb (.PACKAGE_PIN(CLK), .GLOBAL_BUFFER_OUTPUT(clk));\n"  // 3
               "  SB_IO #(.PIN_TYPE(6'b000001), .PULLUP(1'b1)) b (\n"                                     // 4
               "    .PACKAGE_PIN(BTN),\n"                                                                  // 5
               "    .D_IN_0(btn));\n"                                                                      // 6
               "  SB_IO #(.PIN_TYPE(6'b011000)) l (.PACKAGE_PIN(LED2), .D_OUT_0(btn));\n"                  // 7
               "  reg [23:0] c = 0;\n"                                                                     // 8
               "  always @(posedge clk) c <= c + 1;\n"                                                     // 9
               "  assign a = btn;\n"                                                                       // 10
               "  assign LED1 = c[23];\n"                                                                  // 11
               "endmodule\n");
  const auto diagnostics = lint(folder, "top", {}, "ice40", fs::path("/usr/share/yosys"));
  EXPECT_EQ(linesOf(diagnostics, [](const BuildDiagnostic& d) { return d.severity == S::error; }),
            (std::vector<LineAndMessage>{{10, "Assigning to input/const variable: 'a'"}}));
  // This is the unused wire spare, which Verilator reports only if the pads did not end its run
  // early.
  EXPECT_TRUE(std::ranges::any_of(diagnostics, [](const BuildDiagnostic& d) {
    return d.code == C::unusedSignal && d.line == 2;
  })) << "the lint went past the pads";
  // The pads drive clk, btn and LED2 through their pins, so none of these may be reported as
  // undriven.
  EXPECT_FALSE(withCode(diagnostics, C::undrivenSignal)) << withCode(diagnostics, C::undrivenSignal)->message;
}

// A vendor cell's pins left out take its defaults, as synthesis reads them
// (SB_HFOSC's ten trim pins): no finding; a pin left out of the project's
// own module is still one.
TEST_F(LintPlanRealTools, PinsLeftOutOfAVendorCellAreNoFinding) {
  if (!fs::is_directory("/usr/share/yosys/ice40")) QUARNEL_MISSING_TOOL(yosysMissing);
  test::TempFolder folder;
  folder.write("src/top.v",
               "module half(input clk, input en, output reg q = 0);\n"                                       // 1
               "  always @(posedge clk) if (en) q <= !q;\n"                                                  // 2
               "endmodule\n"                                                                                 // 3
               "module top(output led);\n"                                                                   // 4
               "  wire clk;\n"                                                                               // 5
               "  SB_HFOSC #(.CLKHF_DIV(\"0b00\")) osc (.CLKHFPU(1'b1), .CLKHFEN(1'b1), .CLKHF(clk));\n"   // 6
               "  half h (.clk(clk), .q(led));\n"                                                            // 7
               "endmodule\n");
  const auto diagnostics = lint(folder, "top", {}, "ice40", fs::path("/usr/share/yosys"));
  EXPECT_EQ(linesOf(diagnostics, [](const BuildDiagnostic& d) { return d.message.starts_with("Cell has missing pin"); }),
            (std::vector<LineAndMessage>{{7, "Cell has missing pin: 'en'"}}));
}

// One small design per family, each using a cell of the family, linted with
// the models of the installed yosys: a model that is missing or does not
// parse fails the run, a model that is not read leaves the cell unknown.
TEST_F(LintPlanRealTools, EveryFamilyLintsWithTheInstalledCellLibraries) {
  const fs::path share = "/usr/share/yosys";
  if (!fs::is_directory(share / "ice40")) QUARNEL_MISSING_TOOL(yosysMissing);
  const struct {
    std::string_view family, device, body;
  } designs[] = {
      {"ice40", "", "module top(input a, input c, output y);\n  SB_DFF ff(.Q(y), .C(c), .D(a));\nendmodule\n"},
      {"ecp5", "LFE5U-25F", "module top(input a, output y);\n  LUT4 #(.INIT(16'h5555)) l(.A(a), .B(a), .C(a), .D(a), .Z(y));\nendmodule\n"},
      {"machxo2", "LCMXO2-7000HC", "module top(input a, output y);\n  LUT4 #(.INIT(16'h5555)) l(.A(a), .B(a), .C(a), .D(a), .Z(y));\nendmodule\n"},
      {"gowin", "GW1NR-LV9QN88PC6/I5", "module top(input a, output y);\n  LUT1 #(.INIT(2'b01)) l(.F(y), .I0(a));\nendmodule\n"},
      {"gatemate", "CCGM1A1", "module top(input a, output y);\n  CC_LUT1 #(.INIT(2'b01)) l(.O(y), .I0(a));\nendmodule\n"},
      {"xilinx7", "xc7a35t", "module top(input a, output y);\n  LUT1 #(.INIT(2'b01)) l(.O(y), .I0(a));\nendmodule\n"},
      {"max10", "10M08", "module top(output y);\n  VCC v(.V(y));\nendmodule\n"},
      {"cyclone10lp", "10CL025", "module top(output y);\n  VCC v(.V(y));\nendmodule\n"},
      {"cycloneive", "EP4CE22", "module top(output y);\n  VCC v(.V(y));\nendmodule\n"},
  };
  for (const auto& design : designs) {
    SCOPED_TRACE(design.family);
    // Checked before the run, so that a family for which no model file is found fails here with a
    // plain cause and not later as an unknown cell.
    ASSERT_FALSE(LintPlan::cellLibraries(design.family, design.device, share).files.empty());
    test::TempFolder folder;
    folder.write("src/top.v", design.body);
    const auto plan = LintPlan::make({"src/top.v"}, {}, "top", design.family, design.device, {}, std::nullopt, "",
                                     share, false, version);
    const auto findings = plan.run(executable, folder.path(), std::chrono::seconds(120));
    ASSERT_TRUE(findings) << findings.error().message();
    ASSERT_TRUE(*findings);
    for (const auto& d : VerilatorLogParser::findings(**findings, plan.pathMap, false))
      EXPECT_NE(d.severity, S::error) << d.message;
  }
}

// An error inside a library file lies outside the project, so it must come back as a failure of
// the run and not as a list without errors.
TEST_F(LintPlanRealTools, CellLibraryThatDoesNotParseFailsTheRun) {
  if (!fs::is_directory("/usr/share/yosys/ice40")) QUARNEL_MISSING_TOOL(yosysMissing);
  test::TempFolder folder;
  folder.write("src/top.v", "module top(input clk, input d, output q);\n  SB_DFF ff(.Q(q), .C(clk), .D(d));\nendmodule\n");
  auto plan = LintPlan::make({"src/top.v"}, {}, "top", "ice40", "", {}, std::nullopt, "", fs::path("/usr/share/yosys"),
                             false, version);
  // Takes away the define that cellLibraries gives for ice40, to provoke a syntax error in the
  // installed models. The text must equal the argument exactly, or nothing is erased.
  std::erase(plan.arguments, "-DNO_ICE40_DEFAULT_ASSIGNMENTS");
  const auto findings = plan.run(executable, folder.path(), std::chrono::seconds(30));
  // Whether the models need the define depends on the installed yosys and Verilator; where they
  // parse without it, there is no failure to look at.
  if (findings) GTEST_SKIP() << "this yosys cell library parses without its define";
  EXPECT_TRUE(std::holds_alternative<LintPlan::Failure::VerilatorFailed>(findings.error().value));
}

}  // namespace
}  // namespace quarnel
