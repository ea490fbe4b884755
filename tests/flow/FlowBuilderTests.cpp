/*
 * Checks the build planner by comparing its plans as data: tool names, exact argument lists,
 * output paths, notes and generated files. A case starts from inputsFor, changes the few fields it
 * is about, and goes through planOf when a plan is expected or failureOf when a refusal is. No
 * FPGA tool runs here; the one test that starts programs writes small shell scripts to take the
 * place of yosys. The device database is shared, so the tests that need another device or host
 * setting change a copy of it.
 */
#include "flow/FlowBuilder.hpp"
#include "flow/InstanceUsage.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Strings = std::vector<std::string>;
using PlanPhase = BuildPlan::Phase;

// Gives a const reference to the shared object; a test that needs other contents writes `auto db =
// database()`, which copies it.
const DeviceDatabase& database() { return *DeviceDatabase::shared(); }

// The least that plans for a valid target: one source, one constraints file and a top name that
// passes the name check. Other fields keep their defaults, so what a test expects beyond that
// comes from what it sets itself.
FlowBuilder::Inputs inputsFor(DeviceTarget target, std::string constraints) {
  FlowBuilder::Inputs in;
  in.project.top = "blinky";
  in.project.target = std::move(target);
  in.sources = {"src/blinky.v"};
  in.constraints = {std::move(constraints)};
  in.topMayHaveInout = false;
  return in;
}

// A failure is recorded with EXPECT, as ASSERT can't be used in a function that returns a value.
// The caller goes on with an empty plan, and error() is reached only when the check fails.
BuildPlan planOf(const FlowBuilder::Inputs& in) {
  auto plan = FlowBuilder::plan(in, database());
  EXPECT_TRUE(plan) << plan.error().message();
  return plan.value_or(BuildPlan{});
}

// A plan without a step for the phase gives an empty list, so a comparison with the expected
// arguments fails instead of reading a step that isn't there.
Strings arguments(const BuildPlan& plan, PlanPhase phase) {
  const auto step = plan.step(phase);
  return step ? step->arguments : Strings{};
}

/// The scope run of the project's top "blinky", beside the build's synthesis.
const BuildPlan::Step scopeRun{PlanPhase::synthesis, "yosys",
                               {"-q", "-p",
                                "read_verilog src/blinky.v; hierarchy -top blinky; delete p:*; "
                                "delete =A:whitebox =A:blackbox; flatten; select -set quarnel_scopes t:$scopeinfo; "
                                "write_json -selected build/.usage/scopes.json"}};
/// The block run, which writes the design before optimisation.
const BuildPlan::Step blockRun{
    PlanPhase::synthesis, "yosys",
    {"-q", "-p", "read_verilog src/blinky.v; hierarchy -top blinky; proc; write_json build/.usage/blocks.json"}};

/// One family's plan for a project that asks nothing special, but has two
/// configuration pins as I/O and board clocks (which only some families use).
struct FamilyRow {
  // The expected plan.family and also the test's suffix, so it may hold only letters, digits and
  // underscores.
  const char* name;
  DeviceTarget target;
  const char* constraints;
  const char* synthesis;
  const char* placeAndRouteTool;
  Strings placeAndRoute;
  const char* packTool;
  Strings pack;
  // Written by place and route and read by the packer, so the same path stands in both argument
  // lists and in the artifacts.
  const char* placed;
  const char* bitstream;
};

class FlowBuilderFamilies : public ::testing::TestWithParam<FamilyRow> {};

// Both pins and the clock file are set for each row, though only some families turn them into
// arguments. Gowin gets --sspi_as_gpio and --sdc; ice40 gets neither, and the empty notes show
// that this passes without a message.
TEST_P(FlowBuilderFamilies, PlanHasTheFamilysExactArguments) {
  const auto& row = GetParam();
  auto in = inputsFor(row.target, row.constraints);
  in.project.flow.configPinsAsGPIO = {ConfigurationPin::done, ConfigurationPin::sspi};
  in.clockConstraints = "build/clocks.sdc";
  const auto plan = planOf(in);

  EXPECT_EQ(plan.family, row.name);
  EXPECT_EQ(plan.top, "blinky");
  ASSERT_EQ(plan.steps.size(), 3u);
  EXPECT_EQ(plan.steps[0], (BuildPlan::Step{PlanPhase::synthesis, "yosys",
                                            {"-p", "read_verilog src/blinky.v; " + std::string(row.synthesis)}}));
  EXPECT_EQ(plan.steps[1], (BuildPlan::Step{PlanPhase::placeAndRoute, row.placeAndRouteTool, row.placeAndRoute}));
  EXPECT_EQ(plan.steps[2], (BuildPlan::Step{PlanPhase::pack, row.packTool, row.pack}));
  EXPECT_EQ(plan.artifacts,
            (BuildPlan::Artifacts{"build", "build/blinky.json", row.placed, row.bitstream, "build/report.json"}));
  // A single constraints file with no clock to rewrite goes to the tool as it is, so nothing is
  // merged.
  EXPECT_FALSE(plan.constraintMerge);
  EXPECT_TRUE(plan.notes.empty());
  EXPECT_TRUE(plan.generatedFiles.empty());
  EXPECT_FALSE(plan.usesVendorTools());
  EXPECT_FALSE(plan.openXC7Part || plan.resourceLimits || plan.fasmRepair);
  EXPECT_EQ(plan.usageScopes, "build/.usage/scopes.json");
  // The two extra yosys runs sit beside the three steps, not among them. They name no synth
  // command of a family, so one expected value serves all rows.
  EXPECT_EQ(plan.scopeRun, scopeRun);
  EXPECT_EQ(plan.blockRun, blockRun);
}

const Strings tail = {"--top", "blinky", "--json", "build/blinky.json", "--report", "build/report.json"};

// Extends its own copy of a, so the shared tail stays as it is for the next row.
Strings concat(Strings a, const Strings& b, const Strings& c = {}) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

// The rows show where the tools' names differ from the project's. Device 7000HE with package TG144
// and speed 5 becomes LCMXO2-7000HE-5TG144C in one argument, while GW1NR-9 becomes a full part for
// --device and GW1N-9C for the family option and the packer. ecp5 and machxo2 share ecppack, but
// only the ecp5 row passes an idcode.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowBuilderFamilies,
    ::testing::Values(
        FamilyRow{"ice40", {"ice40", "up5k", "sg48", std::nullopt}, "board.pcf",
                  "synth_ice40 -top blinky -dsp -json build/blinky.json", "nextpnr-ice40",
                  concat({"--up5k", "--package", "sg48"}, tail, {"--pcf", "board.pcf", "--asc", "build/blinky.asc"}),
                  "icepack", {"build/blinky.asc", "build/blinky.bin"}, "build/blinky.asc", "build/blinky.bin"},
        FamilyRow{"ecp5", {"ecp5", "12k", "CABGA256", "6"}, "board.lpf",
                  "synth_ecp5 -top blinky -json build/blinky.json", "nextpnr-ecp5",
                  concat({"--12k", "--package", "CABGA256", "--speed", "6"}, tail,
                         {"--lpf", "board.lpf", "--textcfg", "build/blinky.config"}),
                  "ecppack", {"--idcode", "0x21111043", "build/blinky.config", "build/blinky.bit"},
                  "build/blinky.config", "build/blinky.bit"},
        FamilyRow{"machxo2", {"machxo2", "7000HE", "TG144", "5"}, "board.lpf",
                  "synth_machxo2 -top blinky -json build/blinky.json", "nextpnr-machxo2",
                  concat({"--device", "LCMXO2-7000HE-5TG144C"}, tail,
                         {"--lpf", "board.lpf", "--textcfg", "build/blinky.config"}),
                  "ecppack", {"build/blinky.config", "build/blinky.bit"}, "build/blinky.config",
                  "build/blinky.bit"},
        FamilyRow{"gowin", {"gowin", "GW1NR-9", std::nullopt, std::nullopt}, "board.cst",
                  "synth_gowin -top blinky -json build/blinky.json", "nextpnr-himbaechel",
                  concat({"--device", "GW1NR-LV9QN88PC6/I5", "--vopt", "family=GW1N-9C"}, tail,
                         {"--vopt", "sspi_as_gpio", "--sdc", "build/clocks.sdc", "--vopt", "cst=board.cst", "--write",
                          "build/blinky.pnr.json"}),
                  "gowin_pack",
                  {"-d", "GW1N-9C", "--done_as_gpio", "--sspi_as_gpio", "-o", "build/blinky.fs",
                   "build/blinky.pnr.json"},
                  "build/blinky.pnr.json", "build/blinky.fs"},
        FamilyRow{"gatemate", {"gatemate", "CCGM1A1", std::nullopt, std::nullopt}, "board.ccf",
                  "synth_gatemate -top blinky -json build/blinky.json", "nextpnr-himbaechel",
                  concat({"--device", "CCGM1A1"}, tail,
                         {"--vopt", "ccf=board.ccf", "--vopt", "out=build/blinky.txt", "--sdc", "build/clocks.sdc"}),
                  "gmpack", {"build/blinky.txt", "build/blinky.bit"}, "build/blinky.txt", "build/blinky.bit"}),
    [](const auto& info) { return std::string(info.param.name); });

// Such a yosys has no $scopeinfo cells to select, so flatten and the selection are both dropped
// and the modules are written with their hierarchy kept, to the same path as before. Synthesis
// itself doesn't depend on the setting.
TEST(FlowBuilder, TheScopeRunOfAYosysWithoutScopeCellsWritesTheDesignUnflattened) {
  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "board.pcf");
  in.yosysWritesScopeInfo = false;
  const auto plan = planOf(in);
  EXPECT_EQ(arguments(plan, PlanPhase::synthesis),
            (Strings{"-p", "read_verilog src/blinky.v; synth_ice40 -top blinky -json build/blinky.json"}));
  ASSERT_TRUE(plan.scopeRun);
  EXPECT_EQ(plan.scopeRun->arguments,
            (Strings{"-q", "-p",
                     "read_verilog src/blinky.v; hierarchy -top blinky; delete p:*; "
                     "delete =A:whitebox =A:blackbox; write_json build/.usage/scopes.json"}));
}

TEST(FlowBuilder, ProjectSettingsEnterTheArgumentsInOrder) {
  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "board.pcf");
  // The false becomes -noabc, placed before the user's own options. There is no -dsp for hx1k,
  // unlike the up5k row in the table.
  in.project.flow.yosys = {{"-abc2", "-retime"}, false};
  // The user's arguments come right after the device options, before --top. The seed may be
  // negative and the frequency keeps its decimals.
  in.project.flow.nextpnr = {{"--placer", "heap"}, -3, 25.175, true};
  const auto plan = planOf(in);
  EXPECT_EQ(arguments(plan, PlanPhase::synthesis)[1],
            "read_verilog src/blinky.v; synth_ice40 -top blinky -noabc -abc2 -retime -json build/blinky.json");
  EXPECT_EQ(arguments(plan, PlanPhase::placeAndRoute),
            (Strings{"--hx1k", "--package", "tq144", "--placer", "heap", "--top", "blinky", "--freq", "25.175",
                     "--seed", "-3", "--timing-allow-fail", "--json", "build/blinky.json", "--report",
                     "build/report.json", "--pcf", "board.pcf", "--asc", "build/blinky.asc"}));
  EXPECT_TRUE(plan.notes.empty());
}

// -D NAME[=VALUE] in the Yosys Arguments is a macro every read defines, as
// yosys's own -D, never an option of the synthesis command; the scope run
// reads as synthesis does, and Vivado gets it as its own define.
TEST(FlowBuilder, YosysArgumentsDefinesGoToTheReadsNotToSynthesis) {
  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "board.pcf");
  // Both spellings are covered, -DICE40 in one argument and -D WIDTH=8 in two. Both come out
  // joined and in order, and the -abc2 between them stays with the synthesis command.
  in.project.flow.yosys.extraArgs = {"-DICE40", "-abc2", "-D", "WIDTH=8"};
  auto plan = planOf(in);
  const auto reads = "verilog_defines -DICE40 -DWIDTH=8; read_verilog src/blinky.v";
  EXPECT_EQ(arguments(plan, PlanPhase::synthesis)[1],
            std::string(reads) + "; synth_ice40 -top blinky -abc2 -json build/blinky.json");
  ASSERT_TRUE(plan.scopeRun);
  EXPECT_TRUE(plan.scopeRun->arguments.back().starts_with(reads)) << plan.scopeRun->arguments.back();
  // The blank moves the reads into a Tcl script. The defines must still come first, or the reads
  // inside that script would run without them.
  in.includeDirectories = {"my inc"};
  plan = planOf(in);
  EXPECT_TRUE(arguments(plan, PlanPhase::synthesis)[1].starts_with("verilog_defines -DICE40 -DWIDTH=8; tcl "))
      << arguments(plan, PlanPhase::synthesis)[1];

  // Here the name is an argument of its own after -verilog_define, and the defines follow the
  // other options even though -DICE40 was given first.
  auto vivado = inputsFor({"xilinx7", "XC7K325T", "FFG676", "2"}, "top.xdc");
  vivado.project.flow.yosys.extraArgs = {"-DICE40", "-flatten_hierarchy", "none", "-DW=8"};
  EXPECT_EQ(planOf(vivado).vivado->synthesisOptions,
            (Strings{"-flatten_hierarchy", "none", "-verilog_define", "ICE40", "-verilog_define", "W=8"}));
}

// The command is the same as with the default setting, so the note is the only sign that the
// choice had no effect.
TEST(FlowBuilder, Abc9OffIsANoteWhereTheFamilyCantDoWithoutIt) {
  auto in = inputsFor({"ecp5", "25k", "CABGA256", "6"}, "board.lpf");
  in.project.flow.yosys.abc9 = false;
  const auto plan = planOf(in);
  EXPECT_EQ(arguments(plan, PlanPhase::synthesis)[1],
            "read_verilog src/blinky.v; synth_ecp5 -top blinky -json build/blinky.json");
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.notes[0], BuildPlan::Note{BuildPlan::Note::Abc9CannotBeDisabled{"ecp5"}});
  EXPECT_EQ(plan.notes[0].message(), "ABC9 can't be switched off for ecp5; the setting is ignored.");
}

// Whole numbers get no decimal point, 0.1 stays short instead of showing its binary expansion, and
// 1e15 is written out in digits, where a general format such as %g would give an exponent.
TEST(FlowBuilder, FrequencyText) {
  EXPECT_EQ(formatMHz(12.0), "12");
  EXPECT_EQ(formatMHz(25.175), "25.175");
  EXPECT_EQ(formatMHz(12.5), "12.5");
  EXPECT_EQ(formatMHz(-3.0), "-3");
  EXPECT_EQ(formatMHz(0.1), "0.1");
  EXPECT_EQ(formatMHz(1e15), "1000000000000000");
}

// Covers three causes of a merge: several constraints files, a set frequency with a file that
// mentions a clock, and an instrument that brings constraints of its own.
TEST(FlowBuilder, ConstraintMergeWhenSeveralFilesOrAClockRewrite) {
  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "a.pcf");
  in.constraints.push_back("b.pcf");
  auto plan = planOf(in);
  EXPECT_EQ(plan.constraintMerge,
            (BuildPlan::ConstraintMerge{{"a.pcf", "b.pcf"}, "build/constraints.pcf", ConstraintFormat::pcf, false,
                                        std::nullopt}));
  // The list runs --hx1k, --package, tq144, --top, blinky, --json and its path, --report and its
  // path, --pcf, so index 10 is the constraints file.
  EXPECT_EQ(arguments(plan, PlanPhase::placeAndRoute)[10], "build/constraints.pcf");

  in = inputsFor({"ecp5", "25k", "CABGA256", "6"}, "a.lpf");
  // One file is enough for a merge here, because the 50 MHz travels with it as the merge's last
  // field.
  in.project.flow.nextpnr.freqMHz = 50;
  in.constraintsMentionClock = true;
  plan = planOf(in);
  EXPECT_EQ(plan.constraintMerge, (BuildPlan::ConstraintMerge{{"a.lpf"}, "build/constraints.lpf",
                                                              ConstraintFormat::lpf, false, 50.0}));

  in = inputsFor({"gowin", "GW1NR-9", std::nullopt, std::nullopt}, "a.cst");
  in.project.flow.nextpnr.freqMHz = 50;
  in.constraintsMentionClock = true;
  EXPECT_FALSE(planOf(in).constraintMerge) << "no clock rule for CST files";

  in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "a.pcf");
  // The instrument's constraints go after the project's, its read command after the project's
  // sources, and its top replaces blinky in both tools. The output files keep the project's name.
  in.instrumented = InstrumentedBuild{"quarnel_top", {}, {"read_verilog build/la/la.v"}, "build/la/la.pcf", Json::object()};
  plan = planOf(in);
  ASSERT_TRUE(plan.constraintMerge);
  EXPECT_EQ(plan.constraintMerge->inputs, (Strings{"a.pcf", "build/la/la.pcf"}));
  EXPECT_EQ(arguments(plan, PlanPhase::synthesis)[1],
            "read_verilog src/blinky.v; "
                "read_verilog build/la/la.v; synth_ice40 -top quarnel_top -json build/blinky.json");
  EXPECT_EQ(arguments(plan, PlanPhase::placeAndRoute)[4], "quarnel_top");
  EXPECT_EQ(plan.artifacts.netlist, "build/blinky.json");
}

// Neighbouring files that need the same flags share one read command, and a change of language
// starts a new one. With a.v, b.SV, "c d.v" and e.v that makes three: b.SV stands alone, since the
// extension is matched in either case, and the last two are read together.
TEST(FlowBuilder, IncludeFoldersAndSystemVerilogGetTheirOwnReadCommands) {
  // The sources are read in their own order, which carries macros from file to file.
  EXPECT_EQ(FlowBuilder::readCommands({"a.v", "b.SV", "c d.v", "e.v"}, {"inc", "my inc"}),
            (Strings{"read_verilog -Iinc -I\"my inc\" a.v", "read_verilog -sv -Iinc -I\"my inc\" b.SV",
                     "read_verilog -Iinc -I\"my inc\" \"c d.v\" e.v"}));
  EXPECT_EQ(FlowBuilder::readCommands({"a.v"}, {}), (Strings{"read_verilog a.v"}));
  // A file named like an option stays a file.
  EXPECT_EQ(FlowBuilder::readCommands({"-lib.v"}, {}), (Strings{"read_verilog ./-lib.v"}));

  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "board.pcf");
  in.sources = {"src/a.v", "src/b.sv"};
  in.includeDirectories = {"inc"};
  EXPECT_EQ(arguments(planOf(in), PlanPhase::synthesis),
            (Strings{"-p", "read_verilog -Iinc src/a.v; read_verilog -sv -Iinc src/b.sv; "
                               "synth_ice40 -top blinky -json build/blinky.json"}));
}

// The 8000 paths come to some 260,000 characters, more than the 128 KiB Linux allows for a single
// argument, and a -p script is one argument. The scope run uses the same script file, so both runs
// read the same sources.
TEST(FlowBuilder, SourcesTooManyForTheCommandLineAreReadFromAScriptOfTheirOwn) {
  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "board.pcf");
  in.sources.clear();
  for (int i = 0; i < 8000; ++i) in.sources.push_back("src/generated/leaf_module_" + std::to_string(i) + ".v");
  const auto plan = planOf(in);
  EXPECT_EQ(arguments(plan, PlanPhase::synthesis),
            (Strings{"-p", "script build/quarnel_read.ys; synth_ice40 -top blinky -json build/blinky.json"}));
  ASSERT_TRUE(plan.scopeRun);
  EXPECT_TRUE(plan.scopeRun->arguments.back().starts_with("script build/quarnel_read.ys; hierarchy -top blinky;"));
  const auto& script = plan.generatedFiles.at("build/quarnel_read.ys");
  EXPECT_TRUE(script.ends_with(" src/generated/leaf_module_7999.v\n"));
  // Two line breaks mean that the files weren't split over several read commands.
  EXPECT_EQ(std::ranges::count(script, '\n'), 2) << "a comment and the one read";
}

// Tcl takes a braced text as one word, so the blanks in "my inc" and "src/my b.sv" can't split a
// path. The whole map is compared, so an additional generated file would fail the test as well.
TEST(FlowBuilder, IncludeFolderWithABlankIsReadThroughATclScript) {
  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "board.pcf");
  in.sources = {"src/a.v", "src/my b.sv"};
  in.includeDirectories = {"inc", "my inc"};
  const auto plan = planOf(in);
  EXPECT_EQ(arguments(plan, PlanPhase::synthesis),
            (Strings{"-p", "tcl build/quarnel_read.tcl; synth_ice40 -top blinky -json build/blinky.json"}));
  EXPECT_EQ(plan.generatedFiles,
            (std::map<std::string, std::string>{
                {"build/quarnel_read.tcl",
                 "# Generated by Quarnel: the design's sources, each path one argument.\n"
                 "yosys read_verilog -I {inc} -I {my inc} {src/a.v}\n"
                 "yosys read_verilog -sv -I {inc} -I {my inc} {src/my b.sv}\n"}}));
}

// This is the negative half; the gowin and gatemate rows of the table show --sdc being passed.
TEST(FlowBuilder, ClockConstraintsReachOnlyGowinAndGateMate) {
  for (const auto& [target, file] : std::vector<std::pair<DeviceTarget, std::string>>{
           {{"ice40", "hx1k", "tq144", std::nullopt}, "a.pcf"}, {{"ecp5", "25k", "CABGA256", "6"}, "a.lpf"}}) {
    auto in = inputsFor(target, file);
    in.clockConstraints = "build/clocks.sdc";
    const auto args = arguments(planOf(in), PlanPhase::placeAndRoute);
    EXPECT_EQ(std::find(args.begin(), args.end(), "--sdc"), args.end()) << target.family;
  }
}

// The counterpart of planOf: a plan that unexpectedly succeeds fails the check and gives an empty
// Failure, since error() may be read only when there is no plan.
FlowBuilder::Failure failureOf(const FlowBuilder::Inputs& in, const DeviceDatabase& db = database()) {
  auto plan = FlowBuilder::plan(in, db);
  EXPECT_FALSE(plan);
  return plan ? FlowBuilder::Failure{} : plan.error();
}

// The inputs are put right one at a time, so the next check becomes the first to fail. With
// sources and constraints both empty, the missing sources are reported.
TEST(FlowBuilder, FailuresComeInTheOrderOfTheChecks) {
  using F = FlowBuilder::Failure;
  using Issue = DeviceTarget::Issue;
  auto in = inputsFor({"ice40", "hx1k", "tq999", std::nullopt}, "a.pcf");
  EXPECT_EQ(failureOf(in), F{F::InvalidTarget{{Issue{Issue::PackageNotOffered{"tq999"}}}}});
  EXPECT_EQ(failureOf(in).message(), "The project's part isn't valid. Check it in Project Settings \u25b8 General.");

  in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "a.pcf");
  in.sources.clear();
  in.constraints.clear();
  EXPECT_EQ(failureOf(in), F{F::NoSources{}});
  in.sources = {"a.v"};
  EXPECT_EQ(failureOf(in), F{F::NoConstraints{}});
  EXPECT_EQ(failureOf(in).message(), "The project has no constraints file, so no pins are assigned.");

  // The target has to be valid before the family check is reached. So ice40 and its hx1k are
  // entered again under the id nexus, for which the planner has no flow.
  auto db = database();
  auto family = *db.familyWithID("ice40");
  family.id = "nexus";
  db.families.push_back(family);
  auto device = *db.deviceWithID("ice40", "hx1k");
  device.family = "nexus";
  db.devices.push_back(device);
  in = inputsFor({"nexus", "hx1k", "tq144", std::nullopt}, "a.pcf");
  EXPECT_EQ(failureOf(in, db), F{F::UnsupportedFamily{"nexus"}});
  EXPECT_EQ(failureOf(in, db).message(), "The build couldn't be planned: unsupportedFamily(\"nexus\")");
}

// The top name and the paths become part of a yosys script, where a semicolon starts another
// command and a blank another word. A text that can't be carried through unchanged must fail the
// plan, and the failure holds that text.
TEST(FlowBuilder, NamesPastedIntoTheSynthesisScriptMustNotChangeIt) {
  using F = FlowBuilder::Failure;
  const auto base = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "a.pcf");
  // "top\n" differs from a good name only in its last character, so a check that overlooks a final
  // line break would let it through.
  for (const std::string top : {"a; exec -- rm -rf x", "a b", "1top", "\\esc ", "", "top\n", "$top", "t\"op"}) {
    auto in = base;
    in.project.top = top;
    EXPECT_EQ(failureOf(in), F{F::InvalidTopName{top}}) << top;
  }
  // A dollar sign is accepted after the first character, as in _t0p$, but not as the first one, as
  // in $top above.
  for (const std::string top : {"top", "_t0p$", "Blinky_2"}) {
    auto in = base;
    in.project.top = top;
    EXPECT_TRUE(FlowBuilder::plan(in, database())) << top;
  }
  // The instrument's top takes the place of the project's in the script, so it is held to the same
  // rule although blinky itself is fine.
  auto in = base;
  in.instrumented = InstrumentedBuild{"la;exec x", {}, {}, std::nullopt, Json::object()};
  EXPECT_EQ(failureOf(in), F{F::InvalidTopName{"la;exec x"}});

  // Blanks can be quoted, but a semicolon, a double quote or a line break is refused. The good
  // path ahead of the bad one shows that the check goes past the first source.
  for (const std::string path : {"src/a.v; exec -- touch x", "src/\"a.v", "src/a\n.v", "src/a\r.v"}) {
    in = base;
    in.sources = {"src/ok.v", path};
    EXPECT_EQ(failureOf(in), F{F::UnsafePath{path}}) << path;
    in = base;
    in.includeDirectories = {path};
    EXPECT_EQ(failureOf(in), F{F::UnsafePath{path}}) << path;
  }
  in = base;
  // Braces matter only because the blank in the include folder calls for the Tcl script. With the
  // folder "inc" the same source is accepted.
  in.includeDirectories = {"my inc"};
  in.sources = {"src/{a}.v"};
  EXPECT_EQ(failureOf(in), F{F::UnsafePath{"src/{a}.v"}}) << "braces would end the Tcl word";
  in.includeDirectories = {"inc"};
  EXPECT_TRUE(FlowBuilder::plan(in, database()));

  for (const std::string argument : {"-retime; exec -- touch x", "-x\nexec y"}) {
    in = base;
    in.project.flow.yosys.extraArgs = {"-abc2", argument};
    EXPECT_EQ(failureOf(in), F{F::UnsafeArgument{argument}}) << argument;
  }
  // The inputs are still those of the loop's last round, so the message quotes the argument with
  // the line break.
  EXPECT_EQ(failureOf(in).message(),
            "The synthesis option \u201c-x\nexec y\u201d holds a semicolon or a line break, which synthesis can't take; "
            "change it in Project Settings \u25b8 Build \u25b8 Yosys Arguments.")
      << "the field is on the Build tab";
  in = base;
  // Paths within extra options must stay inside the project: an absolute one and one that climbs
  // with ".." are refused. The nextpnr path is put right first, which leaves the yosys one to be
  // reported, and that is found although option and path share one argument.
  in.project.flow.nextpnr.extraArgs = {"--log", "/tmp/notes.txt"};
  EXPECT_EQ(failureOf(in), F{(OutsideArgument{"nextpnr", "/tmp/notes.txt"})});
  in.project.flow.nextpnr.extraArgs = {"--log", "build/notes.txt"};
  in.project.flow.yosys.extraArgs = {"-blif ../x.blif"};
  EXPECT_EQ(failureOf(in), F{(OutsideArgument{"yosys", "-blif ../x.blif"})});
  in.project.flow.yosys.extraArgs = {"-blif build/x.blif"};
  EXPECT_TRUE(FlowBuilder::plan(in, database()));
}

// Given as plain arguments, a .ys or .tcl file would be run by yosys as a script. Named in
// read_verilog, it is only parsed as source text. The two arguments are -p and the script.
TEST(FlowBuilder, SourcesAreReadAsVerilogWhateverTheirNames) {
  auto in = inputsFor({"ice40", "hx1k", "tq144", std::nullopt}, "a.pcf");
  in.sources = {"src/run.ys", "src/run.tcl", "src/x.il"};
  const auto args = arguments(planOf(in), PlanPhase::synthesis);
  ASSERT_EQ(args.size(), 2u) << "no file is handed to yosys to pick a frontend for";
  EXPECT_TRUE(args[1].starts_with("read_verilog src/run.ys src/run.tcl src/x.il; "));
}

TEST(FlowBuilder, VivadoPlanCarriesTheInputsOfTheRemoteScript) {
  auto in = inputsFor({"xilinx7", "XC7K325T", "FFG676", "2"}, "top.xdc");
  in.includeDirectories = {"inc"};
  // The --x, 4 and 100 meant for nextpnr have no counterpart in the Vivado inputs compared below.
  in.project.flow.nextpnr = {{"--x"}, 4, 100.0, true};
  const auto plan = planOf(in);
  const BuildPlan::Step step{PlanPhase::synthesis, "vivado", {"-mode", "batch", "-source", "build/vivado/build.tcl"}};
  ASSERT_EQ(plan.steps.size(), 3u);
  // One Tcl script covers the three phases, so the steps differ in nothing but their phase.
  for (std::size_t i = 0; i < 3; ++i) {
    auto expected = step;
    expected.phase = allBuildPhases[i];
    EXPECT_EQ(plan.steps[i], expected);
  }
  EXPECT_EQ(plan.artifacts, (BuildPlan::Artifacts{"build", "build/vivado/synth.dcp", "build/vivado/routed.dcp",
                                                  "build/blinky.bit", "build/report.json"}));
  // The part joins device, package and speed in lower case, with a dash before the speed.
  EXPECT_EQ(plan.vivado, (VivadoInputs{"xc7k325tffg676-2", "blinky", {"src/blinky.v"}, {"inc"}, {"top.xdc"}, {}, true}));
  EXPECT_TRUE(plan.usesVendorTools());
  EXPECT_FALSE(plan.usageScopes || plan.constraintMerge || plan.quartus);
}

// The .sof that Quartus writes stands in the place of the routed design, and the map report in
// that of the netlist, which leaves the .svf as the bitstream. The part is joined without a dash
// and keeps its capitals: 10M08SA, U169 and C8G give 10M08SAU169C8G.
TEST(FlowBuilder, QuartusPlanBitstreamIsAlwaysSVF) {
  auto in = inputsFor({"max10", "10M08SA", "U169", "C8G"}, "top.qsf");
  const auto plan = planOf(in);
  ASSERT_EQ(plan.steps.size(), 3u);
  EXPECT_EQ(plan.steps[2], (BuildPlan::Step{PlanPhase::pack, "quartus", {"build/quartus/build.sh"}}));
  EXPECT_EQ(plan.artifacts, (BuildPlan::Artifacts{"build", "build/quartus/output/blinky.map.rpt",
                                                  "build/quartus/output/blinky.sof", "build/blinky.svf",
                                                  "build/report.json"}));
  EXPECT_EQ(plan.quartus,
            (QuartusInputs{"MAX 10", "10M08SAU169C8G", "blinky", {"src/blinky.v"}, {}, {"top.qsf"}, false}));
  EXPECT_TRUE(plan.usesVendorTools());
}

TEST(FlowBuilder, VendorFlowsRefuseInstruments) {
  using F = FlowBuilder::Failure;
  auto in = inputsFor({"max10", "10M08SA", "U169", "C8G"}, "top.qsf");
  // An empty JSON object still counts as an analyzer; only the reset below takes it away. The
  // build then remains instrumented, so the plan fails for its virtual inputs instead.
  in.instrumented = InstrumentedBuild{"la_top", {}, {}, std::nullopt, Json::object()};
  EXPECT_EQ(failureOf(in), F{F::LogicAnalyzerUnavailable{"max10"}});
  in.instrumented->analyzer.reset();
  EXPECT_EQ(failureOf(in), F{F::VirtualInputsUnavailable{"max10"}});
  in.project.target = {"xilinx7", "XC7K325T", "FFG676", "2"};
  EXPECT_EQ(failureOf(in), F{F::VirtualInputsUnavailable{"xilinx7"}});
}

TEST(FlowBuilder, OpenXC7ChoiceWithoutTheFlowInstalledFails) {
  auto db = database();
  // The host is said to run openXC7, but the inputs name no installed flow. The plan then fails
  // with the full part name rather than turning to Vivado.
  db.hostRunsOpenXC7 = true;
  const auto in = inputsFor({"xilinx7", "XC7A35T", "CPG236", "1"}, "top.xdc");
  EXPECT_EQ(failureOf(in, db), FlowBuilder::Failure{FlowBuilder::Failure::OpenXC7Unavailable{"xc7a35tcpg236-1"}});
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Each script prints what a yosys of its kind might, and the probe answers true only if
// -noscopeinfo is in the output of a run that succeeded. A program that can't be started counts as
// one without scope cells.
TEST(FlowBuilder, ScopeInfoProbeReadsTheFlattenHelp) {
  test::TempFolder folder;
  const auto probe = [&](const std::string& name, const std::string& body) {
    const auto path = folder.write(name, "#!/bin/sh\n" + body);
    // A newly written file isn't executable, and without this the probe couldn't start it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return FlowBuilder::yosysWritesScopeInfo(path);
  };
  // The script prints the option only when its second argument is flatten, so this also checks
  // what the probe asks for.
  EXPECT_TRUE(probe("new", "[ \"$2\" = flatten ] && echo '    -noscopeinfo'\n"));
  EXPECT_FALSE(probe("old", "echo '    -wb'\n"));
  EXPECT_FALSE(probe("failing", "echo '    -noscopeinfo'; exit 1\n"));
  EXPECT_FALSE(FlowBuilder::yosysWritesScopeInfo(folder.path() / "missing"));
}

}  // namespace
}  // namespace quarnel
