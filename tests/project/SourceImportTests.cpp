/*
 * Checks the way from chosen files to a proposed import: collect lists and reads them, classify
 * and destination sort them into the project's folders, and plan weighs them against the project
 * and the user's choices. The planning tests build their files in memory with file() and pass them
 * through planOf(), while the collect tests write real files to a temporary folder. A file's path
 * starts at the chosen folder or file, its destination at the project.
 */
#include "project/SourceImport.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using SourceImportKind = SourceImport::Kind;
using SourceImportProblem = SourceImport::Problem;
using Resolution = SourceImport::FolderResolution;

// Neither file name tells classify what these are, so the text decides: counter has ports and
// counts as a design, while check has no ports but an initial block and counts as a testbench.
// quiet.v in the table below has no ports either and stays a design, so missing ports alone aren't
// enough.
const std::string counter = "module counter(input clk, output [7:0] q);\nendmodule\n";
const std::string check = "module check;\ninitial $finish;\nendmodule\n";

// The source path is built before path is moved from, because braced initialisers run left to
// right. Leaving out the text stands for a file whose contents weren't read.
SourceImport::SourceFile file(std::string path, std::optional<std::string> text = std::nullopt) {
  return {"/outside/" + path, std::move(path), std::move(text)};
}

// The constraint pattern covers only .pcf files directly under constraints/, so the plan must add
// a file such as constraints/timing.sdc by name.
Project importTargetProject() {
  Project p;
  p.sources = Project::defaultSources();
  p.constraints = {"constraints/*.pcf"};
  return p;
}

struct Planned {
  SourceImport::Plan plan;
  // The reference points into plan, so the Planned must outlive it. A path without an entry
  // throws, which fails the test instead of comparing against another file.
  const SourceImport::Entry& at(std::string_view path) const {
    for (const auto& entry : plan.entries)
      if (entry.file.path == path) return entry;
    throw std::out_of_range(std::string(path));
  }
};

// existing maps project files to their text, with nullopt for text that isn't known, and modules
// maps a module's name to the project file that declares it. The format is fixed to pcf, which
// makes a .lpf file foreign here.
Planned planOf(const std::vector<SourceImport::SourceFile>& files, std::map<std::string, std::optional<std::string>> existing = {},
               std::map<std::string, std::string> modules = {}, SourceImport::Choices choices = {},
               Project start = importTargetProject()) {
  return {SourceImport::plan(files, start, ConstraintFormat::pcf, existing, modules, choices)};
}

struct Classified {
  std::string path;
  std::optional<std::string> text;
  SourceImportKind kind;
  std::string destination;
};

class SourceImportClassify : public testing::TestWithParam<Classified> {};

TEST_P(SourceImportClassify, KindAndDestination) {
  const auto& row = GetParam();
  const auto kind = SourceImport::classify(row.path, row.text);
  EXPECT_EQ(kind, row.kind);
  // Uses the kind just found, not the expected one, so a wrong kind can fail this check too.
  EXPECT_EQ(SourceImport::destination(row.path, kind), row.destination);
}

// A testbench name wins over the text, in either case: Uart_TB.v holds the counter design and
// still goes to sim/. Destinations keep the folders inside the import with two exceptions. A tb
// folder directly below the top one is dropped, as sim/ already says it (uart/tb/uart_tb.v becomes
// sim/uart/uart_tb.v), but a deeper one stays. Constraints lose their folders altogether, so
// uart/boards/uart.pcf becomes constraints/uart.pcf.
INSTANTIATE_TEST_SUITE_P(
    Files, SourceImportClassify,
    testing::Values(Classified{"counter.v", counter, SourceImportKind::design, "src/counter.v"},
                    Classified{"check.v", check, SourceImportKind::testbench, "sim/check.v"},
                    Classified{"quiet.v", "module quiet;\nendmodule\n", SourceImportKind::design, "src/quiet.v"},
                    Classified{"defs.v", "`define W 8\n", SourceImportKind::header, "src/defs.v"},
                    Classified{"big.v", std::nullopt, SourceImportKind::design, "src/big.v"},
                    Classified{"Uart_TB.v", counter, SourceImportKind::testbench, "sim/Uart_TB.v"},
                    Classified{"tb_x.sv", counter, SourceImportKind::testbench, "sim/tb_x.sv"},
                    Classified{"defs.svh", std::nullopt, SourceImportKind::header, "src/defs.svh"},
                    Classified{"uart/rtl/uart.v", counter, SourceImportKind::design, "src/uart/rtl/uart.v"},
                    Classified{"uart/tb/uart_tb.v", counter, SourceImportKind::testbench, "sim/uart/uart_tb.v"},
                    Classified{"uart/rtl/tb/x_tb.v", counter, SourceImportKind::testbench, "sim/uart/rtl/tb/x_tb.v"},
                    Classified{"uart/boards/uart.pcf", "", SourceImportKind::constraints, "constraints/uart.pcf"},
                    Classified{"ip/uart.vhd", std::nullopt, SourceImportKind::vhdl, "src/ip/uart.vhd"},
                    Classified{"rom.HEX", std::nullopt, SourceImportKind::memoryImage, "src/rom.HEX"},
                    Classified{"README.md", std::nullopt, SourceImportKind::documentation, "src/README.md"},
                    Classified{"LICENSE", std::nullopt, SourceImportKind::documentation, "src/LICENSE"},
                    Classified{"uart/Makefile", std::nullopt, SourceImportKind::other, "src/uart/Makefile"}),
    [](const auto& info) {
      std::string name;
      // GoogleTest takes only letters, digits and underscores in these names and needs them
      // unique, so uart/tb/uart_tb.v becomes uart_tb_uart_tb_v. Two paths that differ only in
      // punctuation would collide. The cast is needed because isalnum is undefined for negative
      // char values.
      for (char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(SourceImportPlan, AFolderLandsWhereEachFileBelongs) {
  const auto planned = planOf({file("uart/rtl/uart.v", counter), file("uart/tb/uart_tb.v", check),
                               file("uart/uart.pcf", "set_io a 1\n"), file("uart/inc/defs.vh", "`define X\n"),
                               file("uart/.git/config", std::nullopt), file("pins.lpf", "")});
  ASSERT_EQ(planned.plan.entries.size(), 5u) << "hidden pieces get no entry";
  EXPECT_TRUE(planned.at("uart/rtl/uart.v").copied);
  EXPECT_EQ(planned.at("uart/rtl/uart.v").modules, std::vector<std::string>{"counter"});
  EXPECT_FALSE(planned.at("uart/uart.pcf").copiedByDefault) << "constraints inside a folder";
  // The project uses pcf, so an lpf file is reported and not proposed, even though it was chosen
  // by itself and not within a folder.
  EXPECT_EQ(planned.at("pins.lpf").problems, std::vector<SourceImportProblem>{{SourceImportProblem::ForeignConstraints{"lpf"}}});
  EXPECT_FALSE(planned.at("pins.lpf").copied);
  // Comes from the header: uart/inc/defs.vh lands in src/uart/inc, which the tools must search to
  // find it.
  EXPECT_EQ(planned.plan.includeDirectories, std::vector<std::string>{"src/uart/inc"});
  EXPECT_TRUE(planned.plan.projectChanged);
  // The default patterns reach only files directly in sim/, so the nested testbench is added by
  // name after them.
  EXPECT_EQ(planned.plan.project.simulation->testbenches,
            (std::vector<std::string>{"sim/*_tb.v", "sim/*_tb.sv", "sim/uart/uart_tb.v"}));
  EXPECT_EQ(planned.plan.project.sources, Project::defaultSources()) << "the patterns find src/uart/rtl/uart.v";
  // These are uart.v, uart_tb.v and defs.vh; both constraint files stay out.
  EXPECT_EQ(planned.plan.copiedEntries().size(), 3u);
}

TEST(SourceImportPlan, SingleFilesAndTheProjectRecord) {
  auto planned = planOf({file("x_tb.v", check), file("timing.sdc", ""), file("pins.pcf", "")});
  EXPECT_FALSE(planned.plan.project.simulation) << "the default patterns take sim/x_tb.v";
  EXPECT_TRUE(planned.at("timing.sdc").problems.empty());
  // pins.pcf is already matched by the pattern, so only the .sdc file adds a line.
  EXPECT_EQ(planned.plan.project.constraints, (std::vector<std::string>{"constraints/*.pcf", "constraints/timing.sdc"}));
  Project bare = importTargetProject();
  // With no pattern in the source list, src/counter.v has to be added by name. defs.v holds no
  // module, so it is copied but not listed as a source.
  bare.sources = {"src/top.v"};
  planned = planOf({file("counter.v", counter), file("defs.v", "")}, {}, {}, {}, bare);
  EXPECT_EQ(planned.plan.project.sources, (std::vector<std::string>{"src/top.v", "src/counter.v"}));
  EXPECT_EQ(planned.at("defs.v").problems, std::vector<SourceImportProblem>{{SourceImportProblem::NoModule{}}});
  EXPECT_TRUE(planned.at("defs.v").copied);
}

TEST(SourceImportPlan, ExistingFilesAndModules) {
  // same.v meets a project file with equal text and other.v one with different text. The two
  // fifo.v files clash only with each other, and top.v declares a module that the project has
  // under another file name.
  const auto planned = planOf(
      {file("same.v", counter), file("other.v", counter), file("a/fifo.v", "module fifo(input a); endmodule"),
       file("b/fifo.v", "module fifo(input a); endmodule"), file("top.v", "module top(input a); endmodule")},
      {{"src/same.v", counter}, {"src/other.v", "module old; endmodule"}, {"src/top_old.v", std::nullopt}},
      {{"top", "src/top_old.v"}, {"counter", "src/same.v"}});
  // The flag says that the texts are equal. The project's counter module isn't reported here,
  // since it is declared in the very file that same.v would land on.
  EXPECT_EQ(planned.at("same.v").problems, std::vector<SourceImportProblem>{{SourceImportProblem::Exists{true}}});
  EXPECT_FALSE(planned.at("same.v").copied);
  // The order counts in this comparison: the file clash first, then the module in the project,
  // then the one within the import. The later of two imported files carries the duplicate, so
  // same.v has no such problem.
  EXPECT_EQ(planned.at("other.v").problems,
            (std::vector<SourceImportProblem>{{SourceImportProblem::Exists{false}},
                                  {SourceImportProblem::ModuleExists{"counter", "src/same.v"}},
                                  {SourceImportProblem::DuplicateModule{"counter", "same.v"}}}));
  EXPECT_FALSE(planned.at("other.v").copied);
  EXPECT_EQ(planned.at("b/fifo.v").problems, (std::vector<SourceImportProblem>{{SourceImportProblem::DuplicateModule{"fifo", "a/fifo.v"}}}));
  EXPECT_TRUE(planned.at("b/fifo.v").copied) << "a duplicate within the import changes no proposal";
  EXPECT_EQ(planned.at("top.v").problems, (std::vector<SourceImportProblem>{{SourceImportProblem::ModuleExists{"top", "src/top_old.v"}}}));
  EXPECT_EQ((SourceImportProblem{SourceImportProblem::Exists{false}}.sentence("src/other.v")),
            "Replaces the project's src/other.v (the old one goes to the Trash).");
  EXPECT_EQ((SourceImportProblem{SourceImportProblem::ModuleExists{"top", "src/top_old.v"}}.agentPhrase()),
            "module top is already defined in src/top_old.v");
}

TEST(SourceImportPlan, FolderClashesAndTheUsersChoices) {
  const std::vector files{file("uart/uart.v", "module uart(input a); endmodule"), file("uart/notes.txt")};
  // The uart folder exists under both src/ and sim/, yet it makes one clash, keyed by the folder's
  // name.
  const std::map<std::string, std::optional<std::string>> existing{{"src/uart/old.v", std::nullopt},
                                                                   {"sim/uart/old_tb.v", std::nullopt}};
  const std::map<std::string, std::string> modules{{"uart", "src/uart/old.v"}};
  auto planned = planOf(files, existing, modules);
  EXPECT_EQ(planned.plan.folderClashes, (std::map<std::string, Resolution>{{"uart", Resolution::merge}}));
  EXPECT_FALSE(planned.at("uart/uart.v").copied) << "its module is declared in the old file";
  planned = planOf(files, existing, modules, {.folders = {{"uart", Resolution::replace}}});
  // Replacing clears the folder under sim/ as well as under src/, even though this import brings
  // no testbench.
  EXPECT_EQ(planned.plan.trash, (std::vector<std::string>{"sim/uart/old_tb.v", "src/uart/old.v"}));
  EXPECT_TRUE(planned.at("uart/uart.v").copied) << "the old declaration goes to the Trash";
  // Single files are chosen by their source path outside the project, folders by their name.
  planned = planOf(files, existing, modules,
                   {.copy = {{"/outside/uart/notes.txt", true}}, .folders = {{"uart", Resolution::skip}}});
  EXPECT_FALSE(planned.at("uart/uart.v").copied);
  EXPECT_TRUE(planned.at("uart/notes.txt").copied) << "a tick wins over the skipped folder";
}

// "1 of 1 files are copied." read as if the count were wrong.
TEST(SourceImportPlan, SaysHowManyFilesAreCopiedInWordsThatFitTheCount) {
  // The sentences depend only on the copied flags and the number of trashed files, so the entries
  // have no paths and the trash repeats one.
  const auto plan = [](std::vector<bool> copied, std::size_t trashed = 0) {
    SourceImport::Plan made;
    for (const bool each : copied) made.entries.push_back({.copied = each});
    made.trash.resize(trashed, "src/old.v");
    return made;
  };
  // A single file gets its own wording, as do all and none. In the mixed cases the verb follows
  // the first number: 1 of 5 is, 3 of 5 are.
  const std::pair<SourceImport::Plan, std::string> cases[] = {
      {plan({true}), "The file is copied."},
      {plan({false}), "The file isn't copied."},
      {plan({true, true, true}), "All 3 files are copied."},
      {plan({false, false}), "None of the 2 files is copied."},
      {plan({true, false, false, false, false}), "1 of 5 files is copied."},
      {plan({true, true, true, false, false}), "3 of 5 files are copied."},
  };
  for (const auto& [made, sentence] : cases) EXPECT_EQ(made.copiedSentence(), sentence);
  EXPECT_EQ(plan({true}).trashSentence(), std::nullopt);
  EXPECT_EQ(plan({true}, 1).trashSentence(), "1 file of replaced folders goes to the Trash.");
  EXPECT_EQ(plan({true}, 2).trashSentence(), "2 files of replaced folders go to the Trash.");
}

TEST(SourceImportCollect, ListsChoicesInTheBrowsersOrder) {
  test::TempFolder folder;
  folder.write("uart/rtl/uart10.v", counter);
  folder.write("uart/rtl/uart9.v", "module u9; endmodule");
  folder.write("uart/.git/HEAD", "ref");
  folder.write("uart/Notes.bin", "x");
  const auto single = folder.write("Counter.v", counter);
  // Opening a FIFO for reading normally waits for a writer, so a collect that opened this one like
  // a plain file would hang the test.
  ASSERT_EQ(::mkfifo((folder.path() / "uart/rtl/pipe.v").c_str(), 0600), 0);
  // The trailing slash leaves the path with an empty last part; the listed paths must still begin
  // with uart/.
  const auto files = SourceImport::collect({folder.path() / "uart/", single});
  ASSERT_TRUE(files) << files.error().message();
  std::vector<std::string> paths;
  for (const auto& f : *files) paths.push_back(f.path);
  // Numbers in names compare by value, so uart9.v comes before uart10.v, which a plain string
  // comparison would reverse. The order in which the choices were passed doesn't matter either:
  // Counter.v was given last.
  EXPECT_EQ(paths, (std::vector<std::string>{"Counter.v", "uart/Notes.bin", "uart/rtl/pipe.v", "uart/rtl/uart9.v",
                                             "uart/rtl/uart10.v"}));
  EXPECT_EQ((*files)[0].text, counter);
  EXPECT_EQ((*files)[0].source, single.string());
  EXPECT_FALSE((*files)[1].text) << "not a readable extension";
  EXPECT_FALSE((*files)[2].text) << "a FIFO is listed without blocking and without text";

  const auto missing = SourceImport::collect({folder.path() / "gone"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "\u201Cgone\u201D can't be read.");
}

TEST(SourceImportCollect, StopsAtTheFileLimitAndReadsNoLargeText) {
  test::TempFolder folder;
  // Exactly fileLimit files still pass; the one added below tips the count over.
  for (int i = 0; i < SourceImport::fileLimit; ++i) folder.write("many/f" + std::to_string(i) + ".txt", "");
  EXPECT_TRUE(SourceImport::collect({folder.path() / "many"}));
  folder.write("many/one_more.txt", "");
  const auto tooMany = SourceImport::collect({folder.path() / "many"});
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error(), SourceImport::ReadFailure{SourceImport::ReadFailure::TooManyFiles{2000}});
  EXPECT_EQ(tooMany.error().message(),
            "The choice holds more than 2000 files. Choose the folders with the sources, not a whole disk or home folder.");

  // The 5 MiB of blanks make the file too large to read as text. It is still listed, and classify
  // then goes by its extension alone.
  const auto big = folder.write("big.v", "module big(input a);\n" + std::string(5 << 20, ' ') + "endmodule\n");
  const auto files = SourceImport::collect({big});
  ASSERT_TRUE(files);
  EXPECT_FALSE(files->front().text);
  EXPECT_EQ(SourceImport::classify("big.v", files->front().text), SourceImportKind::design);
}

}  // namespace
}  // namespace quarnel
