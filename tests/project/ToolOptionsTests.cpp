/*
 * Checks how a tool's arguments are read into what a user must know before trusting them: the
 * first option that needs trust, a sentence for each effect, the role of each word and whether a
 * script may run. Each table row passes through ToolOptions::read once, and the single test
 * compares all four results.
 */
#include "project/ToolOptions.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using ReadTool = ToolOptions::Tool;
using ReadRole = ToolOptions::Role;

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ReadingCase {
  const char* name;
  ReadTool tool;
  std::vector<std::string> arguments;
  // An option and its separate value are joined by a blank, as in "--pre-pack scripts/prepack.py";
  // a glued one stays as it was given.
  std::string firstNeedingTrust;
  std::vector<std::string> effects;
  /// The words whose role isn't plain, as "word=role".
  std::vector<std::string> roles;
  /// Whether a word may make the program run a script.
  bool runsScript = false;
};

// The switch has no default, so compilers can warn when a new role isn't handled here.
std::string roleName(ReadRole role) {
  switch (role) {
    case ReadRole::plain: return "plain";
    case ReadRole::written: return "written";
    case ReadRole::python: return "python";
    case ReadRole::tcl: return "tcl";
    case ReadRole::tclCommands: return "tclCommands";
  }
  return "?";
}

class ToolOptionsReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(ToolOptionsReading, SaysWhatEachOptionThatNeedsTrustDoes) {
  const auto& c = GetParam();
  // The program's name is passed in because the effect sentences begin with it, as in "tool gets"
  // for a program without its own option table.
  const auto reading = ToolOptions::read(c.tool, c.tool == ReadTool::yosys     ? "yosys"
                                                   : c.tool == ReadTool::nextpnr ? "nextpnr"
                                                   : c.tool == ReadTool::openocd ? "openocd"
                                                                             : "tool",
                                           c.arguments);
  EXPECT_EQ(reading.firstNeedingTrust, c.firstNeedingTrust);
  std::vector<std::string> effects;
  for (const auto& effect : reading.effects) effects.push_back(effect.text);
  EXPECT_EQ(effects, c.effects);
  std::vector<std::string> roles;
  // The role belongs to the value alone: for --post-route=post.py the word is post.py, without the
  // option.
  for (const auto& word : reading.words)
    if (word.role != ReadRole::plain) roles.push_back(word.text + "=" + roleName(word.role));
  EXPECT_EQ(roles, c.roles);
  EXPECT_EQ(reading.runsScript, c.runsScript);
}

// Harmless options such as --seed 3 leave no effect, but a path as the value makes even --placer
// need trust. In -ql/tmp/x.log the reader splits off the flag q and takes the rest as the log's
// path. An option it doesn't know gets an effect but no role, and for nextpnr it counts as running
// a script only when a value or bare word is there: --frobnicate x.py does, --bogus-option
// doesn't. In the last row, U+202E would reorder the displayed text, so the sentence spells it out
// while the other results keep the raw character.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolOptionsReading,
    testing::Values(
        ReadingCase{"HooksBehindAllowedOptions", ReadTool::nextpnr,
                    {"--seed", "3", "-q", "--pre-pack", "scripts/prepack.py", "--post-route=post.py"},
                    "--pre-pack scripts/prepack.py",
                    {"nextpnr runs the Python file scripts/prepack.py before packing",
                     "nextpnr runs the Python file post.py after routing"},
                    {"scripts/prepack.py=python", "post.py=python"}, true},
        ReadingCase{"GluedLogIsWrittenOnly", ReadTool::nextpnr, {"-ql/tmp/x.log", "--report", "r.json"}, "-ql/tmp/x.log",
                    {"nextpnr writes its log to /tmp/x.log", "nextpnr writes its report to r.json"},
                    {"/tmp/x.log=written", "r.json=written"}},
        ReadingCase{"UnknownOptionTakesItsValue", ReadTool::nextpnr, {"--frobnicate", "x.py", "--freq", "12"},
                    "--frobnicate x.py", {"nextpnr gets \u201c--frobnicate x.py\u201d, which may run a script or name a file"}, {},
                    true},
        // nextpnr runs a word that is no option's value as a Python file.
        ReadingCase{"BareWordIsAPythonFile", ReadTool::nextpnr, {"hook.py"}, "hook.py",
                    {"nextpnr gets \u201chook.py\u201d, which may run a script or name a file"}, {}, true},
        ReadingCase{"UnknownFlagRunsNoScript", ReadTool::nextpnr, {"--bogus-option", "--seed", "2"}, "--bogus-option",
                    {"nextpnr gets \u201c--bogus-option\u201d, which may run a script or name a file"}, {}, false},
        ReadingCase{"AbbreviatedHook", ReadTool::nextpnr, {"--post-r=x.py"}, "--post-r=x.py",
                    {"nextpnr gets \u201c--post-r=x.py\u201d, which may run a script or name a file"}, {}, true},
        ReadingCase{"YosysUnknownOptionRunsNoScript", ReadTool::yosys, {"-frobnicate", "x"}, "-frobnicate x",
                    {"yosys gets \u201c-frobnicate x\u201d, which may run a script or name a file"}, {}, false},
        ReadingCase{"AllowedOptionWithAPathForValue", ReadTool::nextpnr, {"--placer", "/tmp/x"}, "--placer /tmp/x",
                    {"nextpnr gets \u201c--placer /tmp/x\u201d, which may run a script or name a file"}, {}, true},
        ReadingCase{"YosysOutputs", ReadTool::yosys, {"-abc9", "-json build/x.json"}, "-json build/x.json",
                    {"yosys writes the netlist as JSON to build/x.json"}, {"build/x.json=written"}},
        ReadingCase{"OpenocdFilesAndCommands", ReadTool::openocd, {"-f", "board.cfg", "-c", "source extra.tcl; init", "-d3"},
                    "-f board.cfg",
                    {"openocd runs the Tcl file board.cfg", "openocd runs the Tcl commands \u201csource extra.tcl; init\u201d"},
                    {"board.cfg=tcl", "source extra.tcl; init=tclCommands"}, true},
        ReadingCase{"OtherProgramsWords", ReadTool::other, {"-c", "touch x"}, "-c touch x",
                    {"tool gets \u201c-c touch x\u201d, which may run a script or name a file"}, {}, true},
        ReadingCase{"HiddenCharacterIsWrittenOut", ReadTool::nextpnr, {"--pre-pack", "a\u202Eb.py"}, "--pre-pack a\u202Eb.py",
                    {"nextpnr runs the Python file a\\u202Eb.py before packing"}, {"a\u202Eb.py=python"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
