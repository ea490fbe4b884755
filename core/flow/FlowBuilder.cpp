/*
 * Turns a project's settings, sources and constraints into a `BuildPlan`: the command of each
 * build step, the texts of files to generate and the artifacts to expect. `FlowBuilder::plan`, at
 * the end, checks the target, the inputs and the text bound for scripts, then hands over to one
 * planner for each flow. Each planner derives its file names under `build/` from the project's
 * top, and these names join the steps: the netlist synthesis writes is the one nextpnr reads. The
 * planners collect side results, such as generated files, notes and the constraint merge, in the
 * plan they are filling. A failure comes back as a `FlowBuilder::Failure` value, whose text for
 * the user is made here too.
 */
#include "flow/FlowBuilder.hpp"

#include "flow/GeneratedInstances.hpp"
#include "flow/InstanceUsage.hpp"
#include "project/YosysDefines.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/TextCompare.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnel {

std::string FlowBuilder::Failure::InvalidTarget::message() const {
  return "The project's part isn't valid. Check it in Project Settings \u25b8 General.";
}
std::string FlowBuilder::Failure::UnsupportedFamily::message() const {
  return "The build couldn't be planned: " + caseText("unsupportedFamily", family);
}
// Raised by `checkNoInstruments` for the vendor flows. `openXC7Plan` does take instruments, hence
// the advice to build with openXC7.
std::string FlowBuilder::Failure::LogicAnalyzerUnavailable::message() const {
  return "The logic analyzer can't be built into a project built with Vivado or Quartus yet. Turn it off in the "
         "Logic Analyzer panel to build, or build the part with openXC7 where it can (Project Settings \u25b8 "
         "General \u25b8 Build With).";
}
std::string FlowBuilder::Failure::VirtualInputsUnavailable::message() const {
  return "Virtual Inputs can't be built into a project built with Vivado or Quartus yet. Turn them off to build, "
         "or build the part with openXC7 where they can (Project Settings \u25b8 General \u25b8 Build With).";
}
std::string FlowBuilder::Failure::OpenXC7Unavailable::message() const {
  return "The build couldn't be planned: " + caseText("openXC7Unavailable", part);
}
std::string FlowBuilder::Failure::NoSources::message() const { return "The project has no source files."; }
std::string FlowBuilder::Failure::NoConstraints::message() const {
  return "The project has no constraints file, so no pins are assigned.";
}
// The text spells out the rule `isPlainIdentifier` tests, so the two have to change together.
std::string FlowBuilder::Failure::InvalidTopName::message() const {
  return "The top module " + quotedName(name) +
         " isn't a plain Verilog name (letters, digits, \u201c_\u201d and \u201c$\u201d, not starting with "
         "a digit or \u201c$\u201d). Check it in Project Settings \u25b8 General.";
}
std::string FlowBuilder::Failure::UnsafePath::message() const {
  return "The path \u201c" + shownPath(path) + "\u201d holds a quotation mark, a semicolon or a line break, which synthesis "
         "can't take; rename it to build.";
}
std::string FlowBuilder::Failure::UnsafeArgument::message() const {
  return "The synthesis option " + quotedName(argument) + " holds a semicolon or a line break, which synthesis "
         "can't take; change it in Project Settings \u25b8 Build \u25b8 Yosys Arguments.";
}
std::string FlowBuilder::Failure::message() const { return messageOf(value); }

// A whole frequency is written as an integer: 48.0 gives "48", while 33.333 stays "33.333".
std::string formatMHz(double frequencyMHz) {
  // The bound of 1e15 keeps the value well inside `std::int64_t`, where the cast is defined.
  // Infinity and NaN fail the test and are formatted as they are.
  if (std::isfinite(frequencyMHz) && std::trunc(frequencyMHz) == frequencyMHz && std::fabs(frequencyMHz) < 1e15)
    return fmt::format("{}", static_cast<std::int64_t>(frequencyMHz));
  return fmt::format("{}", frequencyMHz);
}

namespace {

using FlowBuilderFailure = FlowBuilder::Failure;

// The separator stands between words only, so an empty list gives an empty text and a single word
// comes back unchanged.
std::string joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) text += separator;
    text += words[i];
  }
  return text;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Relative to the folder the build runs in. nextpnr is told to write its report here, and every
// planner lists the path among its artifacts.
constexpr std::string_view reportPath = "build/report.json";

bool hasBlank(std::string_view text) { return text.find_first_of(" \t") != std::string_view::npos; }

// One include folder with a blank sends all the reads through Tcl; a blank in a source path
// doesn't, as `quotedIfBlank` handles that. Both `checkScriptInputs` and `readFiles` ask this
// function, so the stricter path check applies exactly when the Tcl script is written.
bool readsThroughTcl(const std::vector<std::string>& includeDirectories) {
  return std::any_of(includeDirectories.begin(), includeDirectories.end(), [](const auto& d) { return hasBlank(d); });
}

// Nothing is escaped inside the quotes: within `plan`, `checkScriptInputs` has already refused
// paths that hold a quotation mark.
std::string quotedIfBlank(const std::string& path) { return hasBlank(path) ? "\"" + path + "\"" : path; }

// Looks at the file name alone, so the dot in a folder such as "lib.sv/top" doesn't count. Case is
// ignored: "rtl/Top.SV" is SystemVerilog, but "defs.svh" isn't, as the whole ending has to be
// "sv".
bool isSystemVerilog(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && asciiLower(name.substr(dot + 1)) == "sv";
}

/// One read of consecutive sources of the same language.
struct SourceRun {
  bool systemVerilog = false;
  std::vector<std::string> files;
};

/// The sources in runs of plain Verilog and SystemVerilog: yosys keeps a
/// file's macros for the files read after it, so the reading order stays
/// the sources' own.
std::vector<SourceRun> sourceRuns(const std::vector<std::string>& sources) {
  // The sources a.v, b.v, c.sv, d.v give three runs: a.v with b.v, then c.sv, then d.v. d.v
  // doesn't join the first run, since that would read it before c.sv.
  std::vector<SourceRun> runs;
  for (const auto& source : sources) {
    const bool systemVerilog = isSystemVerilog(source);
    // The first source also opens a run, so `runs.back()` below has one to add to.
    if (runs.empty() || runs.back().systemVerilog != systemVerilog) runs.push_back({systemVerilog, {}});
    runs.back().files.push_back(source);
  }
  return runs;
}

// Compares against ASCII ranges, so the locale has no say. "cpu$2" passes; "2cpu", "$cpu" and the
// empty name don't. The top also becomes part of file names and script words, so this rule keeps
// slashes, blanks and separators out of those as well.
bool isPlainIdentifier(std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '$'; });
}

// yosys ends a command at a semicolon or a line break, and the script's commands are joined with
// "; ", so either one inside an argument would start a new command.
bool breaksScript(std::string_view text) { return text.find_first_of(";\n\r") != std::string_view::npos; }
// Refuses a quotation mark too, since `quotedIfBlank` may put the path between quotation marks.
bool breaksPath(std::string_view text) { return text.find_first_of("\";\n\r") != std::string_view::npos; }
// `readScriptTcl` writes each path as `{path}`; a brace or a backslash inside could move the end
// of that word.
bool breaksTclWord(std::string_view text) { return text.find_first_of("{}\\") != std::string_view::npos; }

// Has to run before any planner, because the planners put these texts into scripts unescaped. The
// first offending value is the one reported.
std::expected<void, FlowBuilderFailure> checkScriptInputs(const FlowBuilder::Inputs& inputs) {
  const auto& top = inputs.project.top;
  if (!isPlainIdentifier(top)) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::InvalidTopName{top}});
  // Synthesis and nextpnr are given the instrumented top in place of the project's, so it has to
  // meet the same rule.
  if (inputs.instrumented && !isPlainIdentifier(inputs.instrumented->top))
    return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::InvalidTopName{inputs.instrumented->top}});
  // Braces and backslashes are refused only when the reads go through Tcl; otherwise such a path
  // is accepted.
  const bool viaTcl = readsThroughTcl(inputs.includeDirectories);
  for (const auto* paths : {&inputs.sources, &inputs.includeDirectories})
    for (const auto& path : *paths)
      if (breaksPath(path) || (viaTcl && breaksTclWord(path))) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::UnsafePath{path}});
  for (const auto& argument : inputs.project.flow.yosys.extraArgs)
    if (breaksScript(argument)) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::UnsafeArgument{argument}});
  // What the search finds is itself one of the failure's cases, so it is passed on without being
  // wrapped in another.
  if (auto outside = OutsideArgument::find(inputs.project.flow)) return std::unexpected(FlowBuilderFailure{*outside});
  return {};
}

}  // namespace

// Makes one command for each run of sources, in their order. The include flags are repeated on
// each, because `-I` holds for a single `read_verilog` only. No sources give no commands.
std::vector<std::string> FlowBuilder::readCommands(const std::vector<std::string>& sources,
                                                   const std::vector<std::string>& includeDirectories) {
  std::string flags;
  // `readFiles` comes here only when no include folder holds a blank, so on that way the quoting
  // changes nothing and "inc" gives " -Iinc".
  for (const auto& directory : includeDirectories) flags += " -I" + quotedIfBlank(directory);
  std::vector<std::string> commands;
  for (const auto& run : sourceRuns(sources)) {
    std::string command = (run.systemVerilog ? "read_verilog -sv" : "read_verilog") + flags;
    for (const auto& file : run.files) command += " " + quotedIfBlank(pathArgument(file));
    commands.push_back(std::move(command));
  }
  return commands;
}

// Makes the same reads as `readCommands`, as Tcl lines that call yosys. Braces keep a path with
// blanks one argument and stop Tcl from substituting in it: the folder "my inc" gives " -I {my
// inc}".
std::string FlowBuilder::readScriptTcl(const std::vector<std::string>& sources,
                                       const std::vector<std::string>& includeDirectories) {
  std::string flags;
  for (const auto& directory : includeDirectories) flags += " -I {" + directory + "}";
  std::string script = "# Generated by Quarnel: the design's sources, each path one argument.\n";
  for (const auto& run : sourceRuns(sources)) {
    script += (run.systemVerilog ? "yosys read_verilog -sv" : "yosys read_verilog") + flags;
    for (const auto& file : run.files) script += " {" + pathArgument(file) + "}";
    script += "\n";
  }
  return script;
}

// An empty `shieldFamily` means no shield: the command comes back alone, `netlist` isn't used, and
// the command itself has to say where the netlist goes. With a family, the command runs between
// the shield's preparation and its finish, which is given the netlist path instead.
std::vector<std::string> FlowBuilder::synthesisCommands(const std::string& command, std::string_view netlist,
                                                        std::string_view shieldFamily, std::string_view top) {
  if (shieldFamily.empty()) return {command};
  auto commands = shieldPreparation(top, shieldFamily);
  commands.push_back(command);
  append(commands, shieldFinish(netlist));
  return commands;
}

// Succeeds when the build isn't instrumented. An analyzer is reported first, even if virtual
// inputs are there too; an instrumented build without one is reported as virtual inputs.
std::expected<void, FlowBuilderFailure> FlowBuilder::checkNoInstruments(const std::optional<InstrumentedBuild>& instrumented,
                                                             const FamilyDescriptor& family) {
  if (!instrumented) return {};
  if (instrumented->analyzer.has_value()) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::LogicAnalyzerUnavailable{family.id}});
  return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::VirtualInputsUnavailable{family.id}});
}

namespace {

// What a family adds to the arguments from the database. `placed` is the file that nextpnr writes
// and the pack tool reads, so it occurs in both lists.
struct FamilyArguments {
  std::vector<std::string> placeAndRoute;
  std::string placed;
  std::vector<std::string> pack;
};

// Gives no value for a family without a branch here, which `openSourcePlan` reports as
// unsupported. `clocks` is passed on for gowin and gatemate only. A new family needs its branch
// here, with the same `placed` path in both argument lists.
std::optional<FamilyArguments> familyArguments(const FamilyDescriptor& family, const FlowSettings& flow,
                                               const std::string& top, const std::string& constraints,
                                               const std::string& bitstream,
                                               const std::optional<std::string>& clocks) {
  const auto& id = family.id;
  if (id == "ice40") {
    const auto placed = "build/" + top + ".asc";
    // The pack tool takes its files by position: first the placed design, then the bitstream.
    return FamilyArguments{{"--pcf", constraints, "--asc", placed}, placed, {placed, bitstream}};
  }
  if (id == "ecp5" || id == "machxo2") {
    const auto placed = "build/" + top + ".config";
    return FamilyArguments{{"--lpf", constraints, "--textcfg", placed}, placed, {placed, bitstream}};
  }
  if (id == "gowin") {
    FamilyArguments a{{}, "build/" + top + ".pnr.json", {}};
    // Each pin freed for general use becomes a flag of the pack tool; `sspi` and `i2c` are also
    // told to nextpnr, as a `--vopt`.
    for (const auto pin : flow.configPinsAsGPIO) {
      const auto name = std::string(jsonName(pin));
      if (pin == ConfigurationPin::sspi || pin == ConfigurationPin::i2c)
        append(a.placeAndRoute, {"--vopt", name + "_as_gpio"});
      a.pack.push_back("--" + name + "_as_gpio");
    }
    if (clocks) append(a.placeAndRoute, {"--sdc", *clocks});
    append(a.placeAndRoute, {"--vopt", "cst=" + constraints, "--write", a.placed});
    append(a.pack, {"-o", bitstream, a.placed});
    return a;
  }
  if (id == "gatemate") {
    FamilyArguments a{{}, "build/" + top + ".txt", {}};
    // For this family both the constraints and the output file are passed as `--vopt` values.
    a.placeAndRoute = {"--vopt", "ccf=" + constraints, "--vopt", "out=" + a.placed};
    if (clocks) append(a.placeAndRoute, {"--sdc", *clocks});
    a.pack = {a.placed, bitstream};
    return a;
  }
  return std::nullopt;
}

// `family` is never null in what `checkTarget` returns, and the planners dereference it without a
// test.
struct Checked {
  const FamilyDescriptor* family = nullptr;
  std::vector<std::string> placeAndRoute;
  std::vector<std::string> pack;
};

// Lists the target's own issues first, as they say the most. The lookups after that still test
// their results, so that no empty pointer or optional is dereferenced.
std::expected<Checked, FlowBuilderFailure> checkTarget(const FlowBuilder::Inputs& inputs, const DeviceDatabase& database) {
  const auto& target = inputs.project.target;
  if (auto issues = target.issues(database); !issues.empty())
    return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::InvalidTarget{std::move(issues)}});
  // Serves two cases: a family the database doesn't find, and a target it gives no nextpnr or pack
  // arguments for.
  const FlowBuilderFailure unknownFamily{FlowBuilderFailure::InvalidTarget{{DeviceTarget::Issue{DeviceTarget::Issue::UnknownFamily{target.family}}}}};
  const auto* family = database.familyWithID(target.family);
  if (!family) return std::unexpected(unknownFamily);
  auto placeAndRoute = database.placeAndRouteArguments(target);
  auto pack = database.packArguments(target);
  if (!placeAndRoute || !pack) return std::unexpected(unknownFamily);
  return Checked{family, std::move(*placeAndRoute), std::move(*pack)};
}

/// The merge of the constraint inputs, when nextpnr can't read the one
/// file as it is; the plan's merge is set and the file nextpnr reads returned.
std::string mergeConstraints(const FlowBuilder::Inputs& inputs, const FamilyDescriptor& family, BuildPlan& plan) {
  // A copy, since the instruments' constraints and the clock file are added to it. The project's
  // files stay first.
  auto constraintInputs = inputs.constraints;
  if (inputs.instrumented && inputs.instrumented->constraints)
    constraintInputs.push_back(*inputs.instrumented->constraints);
  const auto format = family.constraintFormat;
  if (inputs.clockInputFrequencies) {
    const auto path = FlowBuilder::clockInputsPath(format);
    // Only the text is recorded in the plan here; the path joins the inputs like any other
    // constraint file.
    plan.generatedFiles[path] = *inputs.clockInputFrequencies;
    constraintInputs.push_back(path);
  }
  const bool namesNets = format == ConstraintFormat::pcf || format == ConstraintFormat::lpf;
  // The clock is rewritten only in the formats that name nets, pcf and lpf. In the others a
  // mention of the clock doesn't by itself cause a merge.
  const bool rewrite = inputs.constraintsMentionClock && namesNets;
  // One pcf file with no instruments, clock inputs, clock mention or board clocks is handed to
  // nextpnr as it is. `plan` has refused an empty list, so `front()` has an element.
  if (constraintInputs.size() == 1 && !rewrite && !(inputs.boardClocks && namesNets)) return constraintInputs.front();
  const auto output = "build/constraints." + std::string(fileExtension(format));
  // Without a rewrite the merge carries no frequency, even when the project sets one.
  const auto frequency = rewrite ? inputs.project.flow.nextpnr.freqMHz : std::nullopt;
  plan.constraintMerge = BuildPlan::ConstraintMerge{std::move(constraintInputs), output, format, false, frequency};
  return output;
}

std::vector<std::string> synthesisWords(const FlowBuilder::Inputs& inputs, const DeviceDatabase& database,
                                        const FamilyDescriptor& family, const std::string& synthesisTop,
                                        BuildPlan& plan) {
  const auto& yosys = inputs.project.flow.yosys;
  std::vector<std::string> words{family.synthesisCommand, "-top", synthesisTop};
  append(words, database.synthesisOptions(inputs.project.target));
  // Only ice40 has an option for this here. For another family the build goes on, and a note in
  // the plan tells that the setting had no effect.
  if (yosys.abc9 == false) {
    if (family.id == "ice40") words.push_back("-noabc");
    else plan.notes.push_back({BuildPlan::Note::Abc9CannotBeDisabled{family.id}});
  }
  // Takes only the part that isn't macros; `readSources` gives the macros to the reads, where they
  // have to be known.
  append(words, YosysDefines::split(yosys.extraArgs).synthesis);
  return words;
}

/// The script's reads; include folders with blanks go through a Tcl script,
/// and reads too long for the command line through a yosys script.
std::vector<std::string> readFiles(const FlowBuilder::Inputs& inputs, BuildPlan& plan) {
  // Three ways to the same reads: commands on the command line, a yosys script when these are too
  // long, or a Tcl script when an include folder holds a blank. The last two put the text in
  // `generatedFiles` and return a single command, so callers see a list of commands either way.
  if (!readsThroughTcl(inputs.includeDirectories)) {
    auto commands = FlowBuilder::readCommands(inputs.sources, inputs.includeDirectories);
    std::size_t length = 0;
    // The 2 is for the "; " that joins the commands later: three commands of 40 characters count
    // as 126.
    for (const auto& command : commands) length += command.size() + 2;
    if (length <= Runner::argumentBudget) return commands;
    const std::string path(FlowBuilder::readListPath);
    plan.generatedFiles[path] = "# Generated by Quarnel: the design's sources, too many for one command line.\n" +
                                joined(commands, "\n") + "\n";
    return {"script " + path};
  }
  const std::string path(FlowBuilder::readScriptPath);
  plan.generatedFiles[path] = FlowBuilder::readScriptTcl(inputs.sources, inputs.includeDirectories);
  return {"tcl " + path};
}

/// The reads, after the macros the Yosys Arguments define (-D), which every
/// read takes as the folder's own build gives them to yosys.
std::vector<std::string> readSources(const FlowBuilder::Inputs& inputs, BuildPlan& plan) {
  // The macros go in front of the reads, since a define given after a file was read would come too
  // late for its `ifdef`s. They are inserted last, so they stay on the command line and aren't
  // counted in the length `readFiles` measures.
  auto reads = readFiles(inputs, plan);
  const auto defines = YosysDefines::split(inputs.project.flow.yosys.extraArgs).defines;
  if (defines.empty()) return reads;
  std::string command = "verilog_defines";
  for (const auto& define : defines) command += " " + define.argument();
  reads.insert(reads.begin(), std::move(command));
  return reads;
}

/// The scope run and the block run read the sources as synthesis does,
/// then only write the scopes or the elaborated design.
void usageRuns(BuildPlan& plan, const std::vector<std::string>& reads, const std::string& top,
               bool yosysWritesScopeInfo) {
  // Each run is a yosys process of its own, so it starts with a copy of all the reads. Callers
  // pass the script as it stands before the instruments are added, together with the project's own
  // top, so both runs see the user's design and not the instrumented one.
  const auto run = [&](std::vector<std::string> commands) {
    auto script = reads;
    append(script, commands);
    return BuildPlan::Step{BuildPlan::Phase::synthesis, "yosys", {"-q", "-p", joined(script, "; ")}};
  };
  plan.scopeRun = run(InstanceUsage::scopeCommands(top, yosysWritesScopeInfo));
  plan.blockRun = run(GeneratedInstances::designCommands(top));
}

/// nextpnr's arguments after those that name the part, the same for every
/// flow that places with nextpnr: a flow option is added here once.
std::vector<std::string> nextpnrArguments(const FlowBuilder::Inputs& inputs, std::vector<std::string> arguments,
                                          const std::string& synthesisTop, const std::string& netlist) {
  // The arguments that name the part come in by value and stay in front, followed by the project's
  // extra ones. Options the project leaves unset add nothing, so nextpnr keeps its defaults. What
  // a family or flow needs on top is appended by the caller.
  const auto& nextpnr = inputs.project.flow.nextpnr;
  append(arguments, nextpnr.extraArgs);
  append(arguments, {"--top", synthesisTop});
  if (nextpnr.freqMHz) append(arguments, {"--freq", formatMHz(*nextpnr.freqMHz)});
  if (nextpnr.seed) append(arguments, {"--seed", std::to_string(*nextpnr.seed)});
  if (nextpnr.timingAllowFail) arguments.push_back("--timing-allow-fail");
  append(arguments, {"--json", netlist, "--report", std::string(reportPath)});
  return arguments;
}

std::expected<BuildPlan, FlowBuilderFailure> openSourcePlan(const FlowBuilder::Inputs& inputs, const DeviceDatabase& database,
                                                 const Checked& checked) {
  const auto& family = *checked.family;
  const std::string& top = inputs.project.top;
  // Modules are named by `synthesisTop`, files by `top`: an instrumented build synthesizes another
  // top but leaves its files under the project's name.
  const std::string synthesisTop = inputs.instrumented ? inputs.instrumented->top : top;
  const std::string netlist = "build/" + top + ".json";
  const std::string bitstream = "build/" + top + "." + family.bitstreamExtension;

  BuildPlan plan;
  plan.family = family.id;
  plan.top = top;
  // Has to come before `familyArguments`, which needs the name of the file nextpnr will really
  // read: the project's own or the merged one.
  const auto constraints = mergeConstraints(inputs, family, plan);
  const auto own = familyArguments(family, inputs.project.flow, top, constraints, bitstream, inputs.clockConstraints);
  if (!own) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::UnsupportedFamily{family.id}});

  auto words = synthesisWords(inputs, database, family, synthesisTop, plan);
  // A shielded build must not get `-json` here: the netlist is written by the shield's finishing
  // commands, after the synthesis command has run.
  const bool shielded = inputs.topMayHaveInout && FlowBuilder::familyGetsShield(family.id);
  if (!shielded) append(words, {"-json", netlist});
  std::vector<std::string> script;
  const std::string_view shieldFamily = shielded ? std::string_view(family.id) : std::string_view();
  if (shielded) {
    // The family's cells are known before the first hierarchy, so that an
    // instance array of a pad primitive is expanded like in plain synthesis.
    append(script, {"read_verilog -lib " + std::string(FlowBuilder::padCellsPath),
                    FlowBuilder::familyCellLibraryRead(family.id)});
    plan.generatedFiles.merge(FlowBuilder::shieldFiles());
  }
  append(script, readSources(inputs, plan));
  // The order matters: the script now holds the cells and the reads but not yet the instruments,
  // which the usage runs shouldn't see.
  usageRuns(plan, script, top, inputs.yosysWritesScopeInfo);
  if (inputs.instrumented) append(script, inputs.instrumented->script);
  append(script, FlowBuilder::synthesisCommands(joined(words, " "), netlist, shieldFamily, synthesisTop));

  auto placeAndRoute = nextpnrArguments(inputs, checked.placeAndRoute, synthesisTop, netlist);
  append(placeAndRoute, own->placeAndRoute);
  auto pack = checked.pack;
  append(pack, own->pack);
  // Each step reads what the one before it wrote: the netlist, then the placed design, which the
  // pack tool turns into the bitstream.
  plan.steps = {{BuildPlan::Phase::synthesis, "yosys", {"-p", joined(script, "; ")}},
                {BuildPlan::Phase::placeAndRoute, family.placeAndRouteTool, std::move(placeAndRoute)},
                {BuildPlan::Phase::pack, family.packTool, std::move(pack)}};
  plan.usageScopes = std::string(InstanceUsage::scopesPath);
  plan.artifacts = {"build", netlist, own->placed, bitstream, std::string(reportPath)};
  return plan;
}

// Fills what both vendor flows share; the caller adds the steps, the artifacts and the tool's own
// inputs.
BuildPlan vendorPlan(const FlowBuilder::Inputs& inputs, const FamilyDescriptor& family) {
  BuildPlan plan;
  plan.family = family.id;
  plan.top = inputs.project.top;
  return plan;
}

std::expected<BuildPlan, FlowBuilderFailure> vivadoPlan(const FlowBuilder::Inputs& inputs, const DeviceDatabase& database,
                                             const FamilyDescriptor& family) {
  if (auto none = FlowBuilder::checkNoInstruments(inputs.instrumented, family); !none)
    return std::unexpected(none.error());
  const auto& project = inputs.project;
  const auto part = database.partString(project.target);
  if (!part) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::InvalidTarget{project.target.issues(database)}});
  auto plan = vendorPlan(inputs, family);
  const std::vector<std::string> arguments{"-mode", "batch", "-source", "build/vivado/build.tcl"};
  // The steps differ in their phase only; the command is the same for each.
  for (const auto phase : allBuildPhases) plan.steps.push_back({phase, "vivado", arguments});
  plan.artifacts = {"build", "build/vivado/synth.dcp", "build/vivado/routed.dcp",
                    "build/" + project.top + "." + family.bitstreamExtension, std::string(reportPath)};
  auto [defines, options] = YosysDefines::split(project.flow.yosys.extraArgs);
  // `argument()` starts with "-D", which `substr(2)` cuts off: "-DWIDTH=8" becomes the two
  // arguments "-verilog_define" and "WIDTH=8". They follow the project's other options.
  for (const auto& define : defines) append(options, {"-verilog_define", define.argument().substr(2)});
  plan.vivado = VivadoInputs{*part,
                             project.top,
                             inputs.sources,
                             inputs.includeDirectories,
                             inputs.constraints,
                             std::move(options),
                             project.flow.nextpnr.timingAllowFail};
  return plan;
}

std::expected<BuildPlan, FlowBuilderFailure> quartusPlan(const FlowBuilder::Inputs& inputs, const DeviceDatabase& database,
                                              const FamilyDescriptor& family) {
  if (auto none = FlowBuilder::checkNoInstruments(inputs.instrumented, family); !none)
    return std::unexpected(none.error());
  const auto& project = inputs.project;
  const auto part = database.quartusPart(project.target);
  // Both values are dereferenced when `QuartusInputs` is filled, so a target missing either one
  // ends here.
  if (!part || !family.quartusFamily)
    return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::InvalidTarget{project.target.issues(database)}});
  auto plan = vendorPlan(inputs, family);
  for (const auto phase : allBuildPhases) plan.steps.push_back({phase, "quartus", {"build/quartus/build.sh"}});
  // The common stem of the files Quartus leaves; the .svf goes to `build/` itself, beside where
  // other flows put their bitstream.
  const auto output = "build/quartus/output/" + project.top;
  plan.artifacts = {"build", output + ".map.rpt", output + ".sof", "build/" + project.top + ".svf",
                    std::string(reportPath)};
  plan.quartus = QuartusInputs{*family.quartusFamily,
                               *part,
                               project.top,
                               inputs.sources,
                               inputs.includeDirectories,
                               inputs.constraints,
                               project.flow.nextpnr.timingAllowFail};
  return plan;
}

}  // namespace

// Derives the limits from the number of six-input LUTs, and gives none at all when that number
// isn't known. With 20800 LUTs the limits are 41600 SLICE_LUTX and 5200 CARRY4; 50 block RAMs
// count as 50 RAMB36E1 or 100 RAMB18E1.
std::optional<std::vector<BuildPlan::ResourceLimit>> FlowBuilder::xilinxResourceLimits(
    const std::optional<DeviceResources>& resources) {
  if (!resources || !resources->lut6) return std::nullopt;
  // Stands for cells that are listed but have no limit worked out here.
  constexpr auto unlimited = std::numeric_limits<std::int64_t>::max();
  const auto lut6 = *resources->lut6;
  std::vector<BuildPlan::ResourceLimit> limits{{"SLICE_LUTX", lut6 * 2}};
  // An unknown flip-flop count leaves the entry out, rather than giving a limit of zero.
  if (resources->flipFlops) limits.push_back({"SLICE_FFX", *resources->flipFlops});
  limits.insert(limits.end(), {{"CARRY4", lut6 / 4},
                               {"RAMB36E1", resources->bramBlocks},
                               {"RAMB18E1", resources->bramBlocks * 2},
                               {"DSP48E1", resources->dsp},
                               {"BUFGCTRL", unlimited},
                               {"PLLE2_ADV", unlimited},
                               {"MMCME2_ADV", unlimited}});
  return limits;
}

std::expected<BuildPlan, FlowBuilderFailure> FlowBuilder::openXC7Plan(const Inputs& inputs,
                                                                      const DeviceDatabase& database,
                                                                      const FamilyDescriptor& family) {
  const auto& project = inputs.project;
  const auto part = database.partString(project.target);
  if (!part) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::InvalidTarget{project.target.issues(database)}});
  const auto& location = inputs.partLocation;
  // The location has to be for exactly this part: the chip database and the part file below are
  // taken from it.
  if (!location || location->part != *part)
    return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::OpenXC7Unavailable{*part}});

  const std::string& top = project.top;
  const std::string synthesisTop = inputs.instrumented ? inputs.instrumented->top : top;
  const std::string netlist = "build/" + top + ".json";
  const std::string fasm = "build/" + top + ".fasm";
  const std::string frames = "build/" + top + ".frames";
  const std::string bitstream = "build/" + top + "." + family.bitstreamExtension;

  BuildPlan plan;
  plan.family = family.id;
  plan.top = top;
  auto constraintInputs = inputs.constraints;
  if (inputs.instrumented && inputs.instrumented->constraints)
    constraintInputs.push_back(*inputs.instrumented->constraints);
  const auto merged = "build/constraints." + std::string(fileExtension(family.constraintFormat));
  // Unlike `mergeConstraints`, this merges even a single file, as nextpnr is always given `merged`
  // below.
  plan.constraintMerge = BuildPlan::ConstraintMerge{
      std::move(constraintInputs), merged, family.constraintFormat, true,
      inputs.constraintsMentionClock ? project.flow.nextpnr.freqMHz : std::nullopt};

  // synth_xilinx flattens once; a second "-flatten" from the project is dropped.
  std::vector<std::string> words{family.synthesisCommand, "-top", synthesisTop};
  append(words, database.synthesisOptions(project.target));
  words.push_back("-flatten");
  // One `-flatten` is already in the list, so any from the project are skipped; the other options
  // keep their order.
  for (const auto& argument : YosysDefines::split(project.flow.yosys.extraArgs).synthesis)
    if (argument != "-flatten") words.push_back(argument);
  if (project.flow.yosys.abc9 == false) plan.notes.push_back({BuildPlan::Note::Abc9CannotBeDisabled{family.id}});

  auto script = readSources(inputs, plan);
  usageRuns(plan, script, top, inputs.yosysWritesScopeInfo);
  if (inputs.instrumented) append(script, inputs.instrumented->script);
  // The netlist is written by a command of its own and not by synthesis, so that `simplemap` can
  // first turn the remaining `$buf` cells into simple gates.
  append(script, {joined(words, " "), "simplemap t:$buf", "write_json " + netlist});

  std::vector<std::string> chip;
  // Without a chip database path nextpnr gets only the device name.
  if (location->chipDatabase) append(chip, {"--chipdb", location->chipDatabase->string()});
  append(chip, {"--device", *part});
  auto placeAndRoute = nextpnrArguments(inputs, std::move(chip), synthesisTop, netlist);
  append(placeAndRoute, {"-o", "xdc=" + merged, "-o", "fasm=" + fasm, "--write", "build/routed.json"});

  // Trailing slashes go, so "/db/artix7/" becomes "/db/artix7" and the file name added for the
  // repair doesn't follow a double slash. A lone "/" is kept.
  auto familyFolder = location->prjxrayFamily.string();
  while (familyFolder.size() > 1 && familyFolder.ends_with('/')) familyFolder.pop_back();
  const auto partFile = (location->prjxrayFamily / location->part / "part.yaml").string();

  // Packing takes two steps here: the FASM text becomes frames, then the frames become the
  // bitstream. Both carry the pack phase, so a phase doesn't stand for a single step.
  plan.steps = {{BuildPlan::Phase::synthesis, "yosys", {"-p", joined(script, "; ")}},
                {BuildPlan::Phase::placeAndRoute, "nextpnr-xilinx", std::move(placeAndRoute)},
                {BuildPlan::Phase::pack, "fasm2frames", {"--part", *part, "--db-root", familyFolder, fasm, frames}},
                {BuildPlan::Phase::pack,
                 "xc7frames2bit",
                 {"--part_file", partFile, "--part_name", *part, "--frm_file", frames, "--output_file", bitstream}}};
  plan.usageScopes = std::string(InstanceUsage::scopesPath);
  plan.artifacts = {"build", netlist, fasm, bitstream, std::string(reportPath)};
  plan.openXC7Part = *part;
  const auto* device = database.deviceWithID(project.target.family, project.target.device);
  // A device the database doesn't find leaves the plan without limits; it doesn't fail the build.
  plan.resourceLimits = xilinxResourceLimits(device ? std::optional(device->resources) : std::nullopt);
  // Names the FASM file that nextpnr writes and `fasm2frames` reads, so a repair belongs between
  // those two steps.
  plan.fasmRepair = BuildPlan::FASMRepair{fasm, familyFolder + "/segbits_riob18.db"};
  return plan;
}

// The checks come before any planner, which rely on them: there is a source and a constraints
// file, and the tops and paths fit into a script. With several problems the first in this order is
// reported, the target before missing files.
std::expected<BuildPlan, FlowBuilderFailure> FlowBuilder::plan(const Inputs& inputs, const DeviceDatabase& database) {
  const auto checked = checkTarget(inputs, database);
  if (!checked) return std::unexpected(checked.error());
  if (inputs.sources.empty()) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::NoSources{}});
  if (inputs.constraints.empty()) return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::NoConstraints{}});
  if (auto safe = checkScriptInputs(inputs); !safe) return std::unexpected(safe.error());
  const auto& family = *checked->family;
  const auto flow = database.flowForTarget(inputs.project.target, inputs.project.flow.buildWith);
  // No flow from the database means the family's own open tools, for which `familyArguments` has
  // to know the family.
  if (!flow) return openSourcePlan(inputs, database, *checked);
  switch (*flow) {
    case BuildFlow::quartus: return quartusPlan(inputs, database, family);
    case BuildFlow::vivado: return vivadoPlan(inputs, database, family);
    case BuildFlow::openXC7: return openXC7Plan(inputs, database, family);
  }
  // Reached only if the flow is none of the cases above.
  return std::unexpected(FlowBuilderFailure{FlowBuilderFailure::UnsupportedFamily{family.id}});
}

}  // namespace quarnel
