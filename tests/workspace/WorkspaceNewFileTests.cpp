// New files of every kind through the workspace: what Create would do,
// creating without replacing anything, and the folders offered.
#include "workspace/FilesModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using NewSourceFileKind = NewSourceFile::Kind;

// Creates files in a small project on disk through the files model and checks what appears there.
// The fixture lays out sources, an empty-looking nested folder, build output and a .git folder
// before loading, so the tests can see which of them count. Tests first ask for the outcome, a
// preview that writes nothing, and then create, whose answer comes through a callback on the
// pumped executor.
struct NewFileFolder : test::WorkspaceFixture {
  NewFileFolder() {
    folder.write("p.quarnel", test::minimalProject);
    folder.write("src/counter.v", "module counter(input clk, input rst_n, output [3:0] q); endmodule\n");
    folder.write("rtl/uart/x.txt", "");
    folder.write("build/out/x.bit", "");
    folder.write(".git/HEAD", "");
    EXPECT_TRUE(load());
  }
  std::expected<fs::path, std::string> create(NewSourceFile::Request request) {
    std::optional<std::expected<fs::path, std::string>> made;
    model->files().createNewFile(std::move(request), [&](auto result) { made = std::move(result); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return made.has_value(); }));
    // If the wait ran out, the caller gets an error text instead of reading an empty optional.
    return made.value_or(std::unexpected(std::string("no answer")));
  }
};

TEST(WorkspaceNewFile, TheFoldersOffered) {
  NewFileFolder f;
  // rtl is offered although it holds only a subfolder, while build and .git are left out.
  EXPECT_EQ(f.model->files().newFileFolders(), (std::vector<std::string>{"rtl", "rtl/uart", "src"}));
  EXPECT_TRUE(f.model->files().allProjectPaths().contains("rtl/uart")) << "folders too";
  test::WorkspaceFixture bare;
  // Without a project src is still suggested, though it doesn't exist yet.
  EXPECT_EQ(bare.model->files().newFileFolders(), std::vector<std::string>{"src"});
  bare.model->files().newFile(NewFilePreset{});
  EXPECT_FALSE(bare.model->files().newFilePreset.get()) << "no project, no sheet";
}

TEST(WorkspaceNewFile, ATestbenchTakesTheIndexsPortsAndJoinsTheSimulation) {
  NewFileFolder f;
  const auto outcome = f.model->files().newFileOutcome({NewSourceFileKind::testbench, "counter_tb", "tb", "counter", {}});
  // The outer level says whether the request is valid, the inner one whether there is an outcome
  // to show.
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_TRUE((*outcome)->projectChanged);
  // The width comes from the indexed counter module: its output [3:0] q turns into a wire of the
  // same range.
  EXPECT_NE((*outcome)->text->find("    wire [3:0] q;\n"), std::string::npos) << *(*outcome)->text;
  const auto made = f.create({NewSourceFileKind::testbench, "counter_tb", "tb", "counter", {}});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, f.folder.path() / "tb/counter_tb.v");
  EXPECT_EQ(f.model->project->value().project.simulation->testbenches.back(), "tb/counter_tb.v");
  EXPECT_TRUE(test::pumpUntil(f.main, [&] { return f.model->document.get() && f.model->document->value().url == *made; }));

  // A Verilog keyword is well formed as an identifier, so it needs its own check.
  const auto wire = f.create({NewSourceFileKind::verilogModule, "wire", "src", std::nullopt, {}});
  EXPECT_EQ(wire.error(),
            "\u201Cwire\u201D can't name a module: use letters, digits and _, start with a letter, and avoid Verilog "
            "keywords.");
}

TEST(WorkspaceNewFile, NothingIsReplacedAndFoldersOpenNothing) {
  NewFileFolder f;
  const auto request = NewSourceFile::Request{NewSourceFileKind::empty, "notes.md", "src", std::nullopt, {}};
  ASSERT_TRUE(f.model->files().newFileOutcome(request).value());
  // The preview has already succeeded, so only a check made while creating can keep this content
  // from being overwritten.
  f.folder.write("src/notes.md", "mine\n");  // appears after the sheet looked
  EXPECT_FALSE(f.create(request));
  EXPECT_EQ(f.folder.read("src/notes.md"), "mine\n");

  const auto shown = f.model->selection.get();
  const auto made = f.create({NewSourceFileKind::folder, "uart", "src", std::nullopt, {}});
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(*made));
  EXPECT_EQ(f.model->selection.get(), shown) << "a new folder opens nothing";
}

}  // namespace
}  // namespace quarnel
