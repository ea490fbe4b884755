/*
 * Runs the file actions of a workspace model against a real project folder on disk and checks both
 * sides afterwards: what lies on disk and what the model or the project file says. A test builds
 * its own DesignFolder, whose constructor writes the files and then loads the project, so the
 * design is known before an action starts. Actions that end in a callback mostly go through run(),
 * which pumps the fixture's executor until the callback has fired and returns the failure text, or
 * nullopt for success. Hence EXPECT_FALSE around run() means that the action succeeded.
 */
#include "workspace/FilesModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::ranges::find(list, value) != list.end();
}

// A design whose top instantiates a module of another file and one that no
// file declares; an import's halves in src/uart and sim/uart.
struct DesignFolder : test::WorkspaceFixture {
  // The files must be written before load(), which reads the project from disk. A constructor
  // can't hold an ASSERT, so a failed load is recorded with EXPECT and the test runs on.
  DesignFolder() {
    folder.write("p.quarnel", test::minimalProject);
    folder.write("src/blink.v",
                 "module blink(input clk, output led);\n  counter u_count(.clk(clk));\n"
                 "  uart u_uart(.clk(clk), .tx(led));\nendmodule\n");
    // Two modules in one file, one of them instantiated nowhere, for the lookup of what a file
    // declares.
    folder.write("src/counter.v", "module counter(input clk); endmodule\nmodule spare; endmodule\n");
    folder.write("src/uart/notes.txt", "x\n");
    folder.write("sim/uart/uart_tb.v", "module uart_tb; endmodule\n");
    folder.write("extra/other.v", "module other; endmodule\n");
    EXPECT_TRUE(load());
  }
  // The callback writes to locals by reference, so it has to fire while run() is still pumping. If
  // it never does, nullopt comes back just as for success, but the EXPECT on pumpUntil has marked
  // the test as failed by then.
  std::optional<std::string> run(const std::function<void(FilesModel::ActionDone)>& action) {
    bool finished = false;
    std::optional<std::string> failure;
    action([&](std::optional<std::string> result) {
      failure = std::move(result);
      finished = true;
    });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return finished; }));
    return failure;
  }
  fs::path at(std::string_view relative) const { return folder.path() / relative; }
};

TEST(WorkspaceFileActions, RevealInstanceFindsTheNodeAndOpensItsDeclaration) {
  DesignFolder design;
  auto& model = *design.model;
  // Instance paths start below the top module: "u_count" is a child of blink, and the empty path
  // is blink itself.
  model.revealInstance("u_count");
  ASSERT_TRUE(model.revealedHierarchyNode.get());
  EXPECT_EQ(model.nodeForInstancePath("u_count")->id, *model.revealedHierarchyNode.get());
  EXPECT_EQ(model.selection.get(), design.at("src/counter.v")) << "the declaration, not the instantiation";
  EXPECT_EQ(model.nodeForInstancePath("")->type, "blink");

  // Cleared first, so that the node left by the reveal above can't pass for a result of the next
  // one.
  model.revealedHierarchyNode.set(std::nullopt);
  model.revealInstance("u_nothing");
  EXPECT_FALSE(model.revealedHierarchyNode.get());
  model.revealInstance("u_uart");  // missing: its own place, the instantiating line
  EXPECT_TRUE(model.revealedHierarchyNode.get());
  EXPECT_EQ(model.selection.get(), design.at("src/blink.v"));
}

TEST(WorkspaceFileActions, TopModuleAndSourcesAreSavedOnlyWhenTheyChange) {
  DesignFolder design;
  auto& model = *design.model;
  EXPECT_EQ(model.files().modulesDeclared(design.at("src/counter.v")), (std::vector<std::string>{"counter", "spare"}));
  EXPECT_EQ(model.files().modulesDeclared(design.at("extra/other.v")), std::vector<std::string>{"other"});
  // Kept as text, so that a change of any kind in the project file shows after the two calls that
  // have nothing to do.
  const auto before = design.folder.read("p.quarnel");
  EXPECT_FALSE(design.run([&](auto done) { model.files().setTopModule("blink", done); }));
  EXPECT_EQ(design.folder.read("p.quarnel"), before) << "already the top";
  EXPECT_FALSE(design.run([&](auto done) { model.files().addSourcePath("src/counter.v", done); }));
  EXPECT_EQ(design.folder.read("p.quarnel"), before) << "a pattern takes it already";

  EXPECT_FALSE(design.run([&](auto done) { model.files().setTopModule("counter", done); }));
  EXPECT_EQ(model.project->value().project.top, "counter");
  EXPECT_FALSE(design.run([&](auto done) { model.files().addSourcePath("extra/other.v", done); }));
  EXPECT_TRUE(contains(model.project->value().project.sources, "extra/other.v"));
}

TEST(WorkspaceFileActions, CreateMissingModuleWritesASkeletonOnceAndAddsIt) {
  DesignFolder design;
  auto& model = *design.model;
  const auto* missing = model.nodeForInstancePath("u_uart");
  ASSERT_TRUE(missing);
  // Copied, because the pointer leads into the model's hierarchy, which may be rebuilt once the
  // new file is there, and the node is used twice more below.
  const DesignHierarchy::Node node = *missing;
  bool done = false;
  // This callback carries no failure text; a failure lands in designError, so run() doesn't fit
  // here.
  model.files().createMissingModule(node, [&] { done = true; });
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return done; }));
  EXPECT_FALSE(model.designError.get());
  const std::string text = design.folder.read("src/uart.v");
  // The ports are the connection names of the instantiation, in its order: .clk(clk) and .tx(led)
  // give clk and tx, and the connected signal led doesn't appear.
  EXPECT_NE(text.find("module uart (\n    input wire clk,\n    input wire tx\n);"), std::string::npos) << text;

  done = false;
  model.files().createMissingModule(node, [&] { done = true; });
  // Nothing is pumped here: when the file exists already, the callback fires before the call
  // returns.
  EXPECT_TRUE(done);
  EXPECT_EQ(model.designError.get(), "A file named uart.v already exists.");
  DesignHierarchy::Node odd = node;
  // Taken as a file name beside blink.v, this type would give src/../evil.v, which is evil.v in
  // the project's root. That is the place checked below.
  odd.type = "../evil";
  model.files().createMissingModule(odd);
  EXPECT_FALSE(fs::exists(design.at("evil.v")));
}

TEST(WorkspaceFileActions, WhatMayBeRenamedOrTrashedAndTheTwinFolder) {
  DesignFolder design;
  auto& model = *design.model;
  // The root gives an empty path, which is still a value; a folder outside gives nullopt. Callers
  // have to tell the two apart, and changeableRelativePath refuses the root as well.
  EXPECT_EQ(model.projectRelativePath(design.folder.path()), "");
  EXPECT_EQ(model.projectRelativePath(design.at("src/blink.v")), "src/blink.v");
  EXPECT_FALSE(model.projectRelativePath(design.folder.path().parent_path()));
  EXPECT_EQ(model.files().changeableRelativePath(design.folder.path()).error(), WorkspaceContext::outsideProjectText);
  EXPECT_EQ(model.files().changeableRelativePath(design.at("p.quarnel")).error(), FilesModel::projectFileText);
  EXPECT_EQ(model.files().changeableRelativePath(design.at("src/blink.v")), "src/blink.v");
  // The pairing works in both directions, and needs a folder below src or sim: neither src itself
  // nor a file has a twin.
  EXPECT_EQ(model.files().twinFolder(design.at("src/uart")), design.at("sim/uart"));
  EXPECT_EQ(model.files().twinFolder(design.at("sim/uart")), design.at("src/uart"));
  EXPECT_FALSE(model.files().twinFolder(design.at("src")));
  EXPECT_FALSE(model.files().twinFolder(design.at("src/blink.v")));
}

TEST(WorkspaceFileActions, RenameMovesTheTwinAndTheProjectEntries) {
  DesignFolder design;
  auto& model = *design.model;
  ASSERT_FALSE(design.run([&](auto done) { model.files().addSourcePath("extra/other.v", done); }));
  // The name is trimmed before it is checked, so two spaces are reported as an empty name. None of
  // these attempts may move the file, since the renames below still start from extra/other.v.
  for (const std::string bad : {"  ", "a/b", "..", "x:y"})
    EXPECT_EQ(design.run([&](auto done) { model.files().renameItem(design.at("extra/other.v"), bad, done); }),
              FilesModel::invalidNameText(bad == "  " ? "" : bad));
  // Renaming an item to the name it has counts as success, not as a clash with itself.
  EXPECT_EQ(design.run([&](auto done) { model.files().renameItem(design.at("extra/other.v"), "other.v", done); }),
            std::nullopt);
  EXPECT_EQ(design.run([&](auto done) { model.files().renameItem(design.at("src/blink.v"), "counter.v", done); }),
            "src/counter.v exists already.");

  // The spaces around the name are dropped, and the source entry added above follows the file to
  // its new path.
  EXPECT_FALSE(design.run([&](auto done) { model.files().renameItem(design.at("extra/other.v"), " renamed.v ", done); }));
  EXPECT_TRUE(fs::exists(design.at("extra/renamed.v")));
  EXPECT_TRUE(contains(model.project->value().project.sources, "extra/renamed.v"));
  // Only src/uart is named, yet sim/uart becomes sim/serial with it.
  EXPECT_FALSE(design.run([&](auto done) { model.files().renameItem(design.at("src/uart"), "serial", done); }));
  EXPECT_TRUE(fs::is_directory(design.at("src/serial")));
  EXPECT_TRUE(fs::exists(design.at("sim/serial/uart_tb.v")));
}

// The immutable flag makes renames in a folder fail even for root; false
// where the file system or the user's rights don't allow it.
bool setImmutable(const fs::path& path, bool on) {
  // The flags are read, changed in one bit and written back, so the folder's other attributes stay
  // as they were. O_DIRECTORY makes the open fail for anything but a folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A twin that can't be renamed puts the first half back and says why:
// the way back must not clear the rename's own error ("Success").
TEST(WorkspaceFileActions, AFailedTwinRenameSaysWhyAndPutsTheFirstHalfBack) {
  DesignFolder design;
  auto& model = *design.model;
  // A rename changes the entries of the parent folder, so the flag goes on sim rather than
  // sim/uart: src/uart can still be renamed, and the twin then fails.
  if (!setImmutable(design.at("sim"), true)) GTEST_SKIP() << "the immutable flag can't be set here";
  const auto failure = design.run([&](auto done) { model.files().renameItem(design.at("src/uart"), "serial", done); });
  // Cleared before the first ASSERT, which could leave the test early and with it a folder that
  // can't be emptied.
  setImmutable(design.at("sim"), false);
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "\u201Csim/uart\u201D: Operation not permitted.");
  EXPECT_TRUE(fs::is_directory(design.at("src/uart"))) << "the first half is back";
  EXPECT_FALSE(fs::exists(design.at("src/serial")));
}

TEST(WorkspaceFileActions, TrashKeepsOrTakesTheTwinAndNeverDeletes) {
  DesignFolder design;
  auto& model = *design.model;
  // The trash is moved into the test's own folder, so the user's real one isn't touched.
  model.trashFolder = design.at("Trash");
  ASSERT_FALSE(design.run([&](auto done) { model.files().addSourcePath("extra/other.v", done); }));
  model.select(design.at("extra/other.v"));
  // The second argument says whether the twin goes too: false leaves sim/uart in place below, true
  // takes it along.
  EXPECT_FALSE(design.run([&](auto done) { model.files().trashItem(design.at("extra/other.v"), false, done); }));
  EXPECT_FALSE(fs::exists(design.at("extra/other.v")));
  EXPECT_TRUE(fs::exists(design.at("Trash/files/other.v")));
  EXPECT_FALSE(contains(model.project->value().project.sources, "extra/other.v"));
  EXPECT_NE(model.selection.get(), design.at("extra/other.v")) << "the trashed file is closed";

  EXPECT_FALSE(design.run([&](auto done) { model.files().trashItem(design.at("src/uart"), false, done); }));
  EXPECT_TRUE(fs::exists(design.at("sim/uart")));
  // The folder is made anew under the same name, so the second trashing meets a "uart" from the
  // first one, and the twin is a "uart" as well. Equal names must not make it fail.
  design.folder.write("src/uart/again.txt", "x\n");
  EXPECT_FALSE(design.run([&](auto done) { model.files().trashItem(design.at("src/uart"), true, done); }));
  EXPECT_FALSE(fs::exists(design.at("sim/uart")));
  EXPECT_EQ(design.run([&](auto done) { model.files().trashItem(design.at("p.quarnel"), false, done); }),
            FilesModel::projectFileText);
  EXPECT_TRUE(fs::exists(design.at("p.quarnel")));
}

// A link out of the project is trashed as a link; what it leads to is
// never moved, and nothing is trashed through it.
TEST(WorkspaceFileActions, TrashTakesALinkOutButNothingThroughIt) {
  DesignFolder design;
  auto& model = *design.model;
  model.trashFolder = design.at("Trash");
  test::TempFolder elsewhere;
  elsewhere.write("theirs.v", "module theirs; endmodule\n");
  fs::create_directory_symlink(elsewhere.path(), design.at("shared"));
  const auto before = test::folderContents(elsewhere.path());
  // By its text this path lies inside the project; followed through the link, it leads to a file
  // elsewhere, and that decides.
  const auto through = design.run([&](auto done) { model.files().trashItem(design.at("shared/theirs.v"), false, done); });
  EXPECT_EQ(through, "Only files inside the project folder can be changed here.");
  EXPECT_FALSE(design.run([&](auto done) { model.files().trashItem(design.at("shared"), false, done); }));
  // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
  // folder it leads to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(design.at("shared"))));
  EXPECT_TRUE(fs::is_symlink(design.at("Trash/files/shared")));
  EXPECT_EQ(test::folderContents(elsewhere.path()), before);
}

}  // namespace
}  // namespace quarnel
