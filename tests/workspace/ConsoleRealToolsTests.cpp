// Real tool output streamed line by line into a console, as the workspace
// does, and the severity each captured line gets.
#include "common/TestSupport.hpp"
#include "tools/ConsoleTheme.hpp"
#include "tools/Runner.hpp"
#include "workspace/ConsoleModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quarnel {
namespace {

using ThemeSeverity = ConsoleTheme::Severity;

// Collects the output of several tools in one console, so that the severities can be checked over
// all of them together.
struct Streamed {
  ConsoleModel console;
  void run(const std::string& tool, std::vector<std::string> arguments, const std::filesystem::path& folder) {
    Runner::Request request;
    // The shell finds the tool on the path. Its output ends in a line break, which has to go
    // before the text can serve as an executable's path.
    std::string path = test::runShell("command -v " + tool, test::ShellErrors::leftAlone).output;
    while (!path.empty() && path.back() == '\n') path.pop_back();
    request.executable = path;
    request.arguments = std::move(arguments);
    request.workingDirectory = folder;
    console.append("$ " + request.commandLine() + "\n");
    const auto result = Runner::run(request, [&](const Runner::Line& line) { console.append(line.text + "\n"); });
    // The runs on the faulty e.v must pass this too, so a value means that the tool ran, not that
    // it succeeded. A failed assertion leaves only this function, not the test that called it.
    ASSERT_TRUE(result.has_value());
    console.flush();
  }
  // Judges the plain text line by line, without the console's styles, and keeps the lines of the
  // wanted severity.
  std::vector<std::pair<std::string, ThemeSeverity>> lines(ThemeSeverity wanted) const {
    std::vector<std::pair<std::string, ThemeSeverity>> found;
    std::istringstream text(console.buffer().plainText());
    for (std::string line; std::getline(text, line);)
      if (ConsoleTheme::severity(line) == wanted) found.emplace_back(line, wanted);
    return found;
  }
};

bool anyContains(const std::vector<std::pair<std::string, ThemeSeverity>>& lines, std::string_view text) {
  return std::ranges::any_of(lines, [&](const auto& line) { return line.first.find(text) != std::string::npos; });
}

TEST(ConsoleRealTools, YosysVerilatorAndIcarusLinesGetTheirSeverity) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "verilator", "iverilog");
  test::TempFolder folder;
  folder.write("w.v", "module top(input a, output y);\n  assign y = b & a;\nendmodule\n");
  folder.write("e.v", "module top(input a, output y)\n  assign y = a;\nendmodule\n");
  Streamed streamed;
  streamed.run("yosys", {"-p", "read_verilog w.v; synth_ice40 -top top"}, folder.path());
  streamed.run("yosys", {"-p", "read_verilog e.v"}, folder.path());
  streamed.run("verilator", {"--lint-only", "-Wall", "w.v"}, folder.path());
  streamed.run("iverilog", {"-o", "/dev/null", "e.v"}, folder.path());
  const auto warnings = streamed.lines(ThemeSeverity::warning);
  const auto errors = streamed.lines(ThemeSeverity::error);
  // The tools word the same severity differently, so both yosys's and Verilator's forms must be
  // recognised.
  EXPECT_TRUE(anyContains(warnings, "w.v:2: Warning: Identifier")) << "yosys's own form after a file and line";
  EXPECT_TRUE(anyContains(warnings, "%Warning-"));
  EXPECT_TRUE(anyContains(errors, "e.v:2: ERROR: syntax error"));
  EXPECT_FALSE(anyContains(errors, "Executing")) << "ordinary log lines stay uncoloured";
  EXPECT_FALSE(anyContains(warnings, "Executing"));
}

}  // namespace
}  // namespace quarnel
