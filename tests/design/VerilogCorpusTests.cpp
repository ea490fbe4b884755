// The Verilog front end over real sources that no one here wrote: the cell
// libraries and examples that Debian's yosys, verilator and iverilog
// packages install.
#include "design/DesignHierarchy.hpp"
#include "design/ModuleIndex.hpp"
#include "support/TextDocument.hpp"
#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <regex>
#include <set>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; it is passed on so that the child sees
// the same environment, PATH included.
extern char** environ;

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  // Stays -1 when the program could not be started or was ended by a signal, so a check against 0
  // covers these cases as well.
  int status = -1;
  std::string output;
};

// Runs a program with separate arguments (no shell) and collects its
// standard output.
ProgramRun run(const std::vector<std::string>& arguments) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order added: the write end must become standard output
  // before the original descriptor is closed.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  std::vector<char*> argv;
  // posix_spawnp takes char* for historical reasons but doesn't write to the strings. They belong
  // to arguments, which outlives the call.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  ProgramRun result;
  char buffer[65536];
  // read reports the end once no write end is open, which is why the parent closed its own copy
  // just before. Reading comes ahead of waitpid because a child with more output than the pipe
  // holds would block, and both sides would wait for each other.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, std::size_t(n));
  ::close(pipeFds[0]);
  // Leaves before waitpid, as there is no child to wait for; a pid of 0 would mean any child in
  // the process group.
  if (spawned != 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<fs::path> corpus() {
  // Built on the first call and kept, so dpkg runs once and both corpus tests see the same list.
  static const std::vector<fs::path> files = [] {
    std::vector<fs::path> found;
    // Lists the files of the installed packages, one per line. The exit status isn't looked at:
    // without dpkg the output is empty, and so is the corpus.
    const ProgramRun listing = run({"dpkg", "-L", "yosys", "verilator", "iverilog"});
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);)
      if ((line.ends_with(".v") || line.ends_with(".sv")) && fs::is_regular_file(line)) found.emplace_back(line);
    // Sorting has to come first, since unique removes equal neighbours only. It also gives the
    // tests a fixed file order.
    std::ranges::sort(found);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }();
  return files;
}

// Paths reach the yosys script only when they hold nothing that its command
// language could read as more than one quoted word.
bool isPlainPath(const fs::path& path) {
  // regex_match must cover the whole path, so one space, quote or semicolon is enough to refuse
  // it, and so is an empty path.
  static const std::regex plain("[A-Za-z0-9_./+-]+");
  return std::regex_match(path.native(), plain);
}

// No value means that there is nothing to compare, because the path was refused or yosys failed on
// the file. An empty set is a real answer: the file was read and holds no modules.
std::optional<std::set<std::string>> yosysModules(const fs::path& file) {
  if (!isPlainPath(file)) return std::nullopt;
  const std::string read = std::string("read_verilog -lib ") + (file.extension() == ".sv" ? "-sv " : "") + "\"" +
                           file.native() + "\"";
  // Modules read with -lib are marked as boxes, which yosys selections pass over unless the
  // pattern starts with an equals sign. Clearing both marks makes ls list them.
  const ProgramRun r = run({"yosys", "-q", "-p",
                     read + "; setattr -mod -unset blackbox =A:blackbox; setattr -mod -unset whitebox =A:whitebox; "
                            "tee -o /dev/stdout ls"});
  if (r.status != 0) return std::nullopt;
  std::set<std::string> names;
  std::istringstream lines(r.output);
  bool inList = false;
  for (std::string line; std::getline(lines, line);) {
    // The names follow the heading, indented by two spaces, and the first line without the indent
    // ends the list. Public names have a backslash in front, so 3 characters are cut from those
    // and 2 from the rest.
    if (line.ends_with("modules:")) inList = true;
    else if (inList && line.starts_with("  ")) names.insert(line.substr(line.starts_with("  \\") ? 3 : 2));
    else if (inList) inList = false;
  }
  return names;
}

// The modules of a file and of the files it includes from its own folder,
// as yosys reads them: the scan itself never follows an include. Modules
// declared inside ifdef regions may or may not be in yosys's answer.
struct Scanned {
  // The upper bound for yosys's answer: a name outside this set is one that the scan missed.
  std::set<std::string> all;
  // The lower bound, always a part of all: these modules don't depend on a macro, so yosys must
  // see them too.
  std::set<std::string> unconditional;
  /// A yosys techmap rule file: yosys drops and renames some of its modules
  /// after its own conventions.
  bool isTechmap = false;
};

Scanned scannedModules(const fs::path& path) {
  Scanned names;
  // An unreadable file gives empty sets, which a caller can't tell from a file without modules.
  auto file = TextFile::read(path);
  if (!file) return names;
  const std::u16string source = utf16FromUtf8(file->text);
  const auto lexemes = VerilogStructure::preprocess(source);
  // Keyed by name and line, because the same module is often declared once in each branch of an
  // ifdef or again outside it.
  std::set<std::pair<std::string, std::int64_t>> conditional;
  // Starts at 1 since it looks one lexeme back: a module's name is the lexeme right after the word
  // module.
  for (std::size_t i = 1; i < lexemes.size(); ++i)
    if (lexemes[i].isConditional && lexemes[i - 1].text == "module") conditional.emplace(lexemes[i].text, lexemes[i].line);
  names.isTechmap = file->text.find("_TECHMAP_") != std::string::npos;
  for (const auto& m : VerilogStructure::parseText(source).modules) {
    if (m.kind != VerilogStructure::Module::Kind::module) continue;
    // An escaped identifier and its plain form are the same name in Verilog, and yosysModules cuts
    // the backslash off as well.
    const std::string name = m.name.starts_with('\\') ? m.name.substr(1) : m.name;
    names.all.insert(name);
    // Looks up the name as written, backslash included, because conditional was filled from the
    // raw lexemes.
    if (!conditional.contains({m.name, m.line})) names.unconditional.insert(name);
  }
  static const std::regex include("`include\\s+\"([^\"]+)\"");
  for (std::sregex_iterator it(file->text.begin(), file->text.end(), include), end; it != end; ++it)
    if (const auto included = path.parent_path() / (*it)[1].str(); fs::is_regular_file(included)) {
      // Calls itself for the included file, so nested includes are looked up beside the file that
      // names them. merge skips names that are already present.
      auto more = scannedModules(included);
      names.all.merge(more.all);
      names.unconditional.merge(more.unconditional);
    }
  return names;
}

// yosys also reads a bare "$" word as a module name, which is no Verilog
// identifier; such names are left out of the comparison.
std::set<std::string> withoutDollarNames(std::set<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return n.starts_with('$'); });
  return names;
}

TEST(VerilogCorpusRealTools, ScansWithoutFailureAndRepeatably) {
  const auto files = corpus();
  // An empty corpus means that the packages aren't installed, not that the scan failed, so it is
  // reported as a missing tool.
  if (files.empty()) QUARNEL_MISSING_TOOL("No Verilog sources installed (Debian packages yosys, verilator, iverilog).");
  EXPECT_GT(files.size(), 100u);
  std::size_t modules = 0;
  for (const auto& path : files) {
    auto file = TextFile::read(path);
    ASSERT_TRUE(file) << path;
    const std::u16string text = utf16FromUtf8(file->text);
    const auto first = VerilogStructure::parseText(text);
    // Parsing the same text twice must give equal results, down to every field that the comparison
    // covers.
    EXPECT_EQ(first, VerilogStructure::parseText(text)) << path;
    modules += first.modules.size();
  }
  EXPECT_GT(modules, 1000u);
  // Half-typed text: every file cut off at a spread of points still scans.
  for (std::size_t k = 0; k < files.size(); k += 7) {
    // Takes every seventh file and cuts it at 39 points; for 4000 code units, cut 20 keeps the
    // first 2000. The results are thrown away, since the point is that parsing returns at all.
    const auto file = TextFile::read(files[k]);
    const std::u16string text = utf16FromUtf8(file->text);
    for (std::size_t cut = 1; cut < 40; ++cut) (void)VerilogStructure::parseText(text.substr(0, text.size() * cut / 40));
  }
  const auto index = ModuleIndex::indexFile(files);
  // A file that the index refused would be missing here, so all of the corpus must count as
  // readable text.
  EXPECT_EQ(index.files.size(), files.size());
  // With no top module given, build has to choose a root itself, and must choose the same one
  // again.
  const auto hierarchy = DesignHierarchy::build(std::nullopt, index.declarationsByFileName({}));
  EXPECT_EQ(hierarchy, DesignHierarchy::build(std::nullopt, index.declarationsByFileName({})));
  EXPECT_TRUE(hierarchy.root);
}

TEST(VerilogCorpusRealTools, ModuleNamesMatchYosys) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  const auto files = corpus();
  if (files.empty()) QUARNEL_MISSING_TOOL("No Verilog sources installed (Debian packages yosys, verilator, iverilog).");
  // A few yosys processes at a time keep the run short.
  std::vector<std::future<std::optional<std::set<std::string>>>> answers;
  // Sized up front, so that an answer is stored at its file's own position whatever order the
  // processes finish in.
  std::vector<std::optional<std::set<std::string>>> results(files.size());
  constexpr std::size_t parallel = 3;
  // With 7 files the batches are 3, 3 and 1; min keeps the last one within the list. Fetching the
  // answers waits for the whole batch before the next one starts.
  for (std::size_t start = 0; start < files.size(); start += parallel) {
    answers.clear();
    for (std::size_t i = start; i < std::min(files.size(), start + parallel); ++i)
      answers.push_back(std::async(std::launch::async, yosysModules, files[i]));
    for (std::size_t k = 0; k < answers.size(); ++k) results[start + k] = answers[k].get();
  }
  std::size_t compared = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!results[i]) continue;
    const auto scanned = scannedModules(files[i]);
    const auto yosys = withoutDollarNames(*results[i]);
    const auto all = withoutDollarNames(scanned.all);
    const auto unconditional = withoutDollarNames(scanned.unconditional);
    // includes needs sorted ranges, which std::set provides, and asks whether the second lies
    // within the first. If all is {a, b} and unconditional is {a}, yosys may answer {a} or {a, b},
    // but not {b} or {a, c}.
    EXPECT_TRUE(std::ranges::includes(all, yosys)) << files[i];
    ++compared;
    // Techmap files keep the upper bound alone, as yosys may drop modules from them that the scan
    // rightly finds.
    if (scanned.isTechmap) continue;
    EXPECT_TRUE(std::ranges::includes(yosys, unconditional)) << files[i];
    // No module depends on a macro here, so the two bounds meet and the names must be equal.
    if (all == unconditional) { EXPECT_EQ(all, yosys) << files[i]; }
  }
  // Most verilator and iverilog examples use SystemVerilog that yosys 0.23
  // does not read; the yosys libraries and the plain examples remain.
  EXPECT_GT(compared, 80u) << "of " << files.size();
}

// Nodes that aren't modules add no name of their own, but the walk still goes through their
// children.
void collectModules(const DesignHierarchy::Node& node, std::set<std::string>& into) {
  if (std::holds_alternative<DesignHierarchy::Node::Module>(node.kind)) into.insert(node.type);
  for (const auto& child : node.children) collectModules(child, into);
}

TEST(DesignHierarchyRealTools, UsedModulesMatchYosysHierarchy) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  test::TempFolder folder;
  // stage is used twice and counter is reached through both stage and blinker, while spare is
  // never instantiated, so shared and unused modules both occur.
  const std::vector<fs::path> files = {
      folder.write("rtl/top.v", "module top(input clk, input [3:0] d, output [3:0] q);\n"
                                "  wire [3:0] t;\n  stage #(.W(4)) s0 (.clk(clk), .d(d), .q(t));\n"
                                "  stage #(.W(4)) s1 (.clk(clk), .d(t), .q(q));\n  blinker b (.clk(clk));\nendmodule\n"),
      folder.write("rtl/stage.v", "module stage #(parameter W = 1)(input clk, input [W-1:0] d, output reg [W-1:0] q);\n"
                                  "  always @(posedge clk) q <= d;\n  counter c (.clk(clk));\nendmodule\n"
                                  "module counter(input clk); reg [7:0] n; always @(posedge clk) n <= n + 1; endmodule\n"),
      folder.write("rtl/blinker.v", "module blinker(input clk); counter c (.clk(clk)); endmodule\n"
                                    "module spare(input x); endmodule\n")};
  std::string read = "read_verilog";
  for (const auto& f : files) {
    // The path of the temporary folder comes from the system, so it is checked before it goes into
    // the script.
    ASSERT_TRUE(isPlainPath(f)) << f;
    read += " \"" + f.native() + "\"";
  }
  // hierarchy removes the modules that top doesn't reach and makes separate copies for parameter
  // values, so ls shows what is used, partly under derived names.
  const ProgramRun r = run({"yosys", "-q", "-p", read + "; hierarchy -top top; tee -o /dev/stdout ls"});
  ASSERT_EQ(r.status, 0);
  std::set<std::string> yosys;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ")) continue;
    // The prefix of a derived name is 9 characters long, so the module name runs from position 9
    // to the next backslash. Both stage instances come down to stage, and the set keeps it once.
    std::string name = line.substr(line.starts_with("  \\") ? 3 : 2);
    // A module specialised for its parameters: $paramod\stage\W=...
    if (name.starts_with("$paramod\\")) name = name.substr(9, name.find('\\', 9) - 9);
    yosys.insert(name);
  }

  const auto index = ModuleIndex::indexFile(files);
  const auto h = DesignHierarchy::build(std::string("top"), index.declarationsByFileName({}));
  ASSERT_TRUE(h.root);
  std::set<std::string> ours;
  collectModules(*h.root, ours);
  EXPECT_EQ(ours, yosys);
  EXPECT_EQ(ours, (std::set<std::string>{"top", "stage", "counter", "blinker"}));
  ASSERT_EQ(h.unused.size(), 1u);
  EXPECT_EQ(h.unused[0].type, "spare");
}

}  // namespace
}  // namespace quarnel
