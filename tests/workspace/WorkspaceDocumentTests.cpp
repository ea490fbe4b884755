/*
 * Follows one open file from typing to disk and back: the delayed autosave, changes by other
 * programs, conflicts, deletion and closing. Most tests share a fixture that opens src/top.v, and
 * they move a simulated clock for the autosave while pumping the main queue for real file events.
 * An edit restarts the one-second delay. When the file on disk has changed under unsaved edits,
 * writing stops until the user keeps one version, and edits left behind in a conflict go to a
 * recovery file. The order of typing, outside change and flush is what each test is about.
 */
#include "workspace/WorkspaceTestSupport.hpp"

#include "support/Files.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::pumpUntil;

// Another program rewrites `relative` the way editors and tools do: a new
// file renamed over the old one.
void rewriteByAnotherProgram(const fs::path& folder, const std::string& relative, const std::string& text) {
  Runner::Request request;
  request.executable = "/bin/sh";
  // The text and the path are passed as $1 and $2 and never become part of the script, so quotes
  // or dollar signs in them do no harm. The second "sh" fills $0. The rename runs only if the new
  // file was written.
  request.arguments = {"-c", "printf '%s' \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\"", "sh", text, relative};
  request.workingDirectory = folder;
  auto result = Runner::run(request, [](const Runner::Line&) {});
  // A fatal check in a helper leaves only the helper; the calling test goes on and would then fail
  // at its own wait.
  ASSERT_TRUE(result && result->succeeded());
}

// The file has CRLF line endings, so any save that normalised them would show up in the
// comparisons with the text on disk. It is opened on its own, with no project loaded.
struct OpenDocument : test::WorkspaceFixture {
  fs::path path;
  OpenDocument() {
    path = folder.write("src/top.v", "module top;\r\nendmodule\r\n");
    model->select(path);
  }
  std::string onDisk() const { return folder.read("src/top.v"); }
};

TEST(WorkspaceDocument, SavesOneSecondAfterTheLastEditOfABurstKeepingLineEndings) {
  OpenDocument fixture;
  ASSERT_TRUE(fixture.model->document.get());
  // Five edits 900 ms apart take 4.5 s in all, far longer than the delay, yet no single pause
  // reaches a second.
  for (int i = 0; i < 5; ++i) {
    fixture.type("// x\r\n");
    fixture.main.advance(900ms);
  }
  EXPECT_EQ(fixture.onDisk(), "module top;\r\nendmodule\r\n") << "typing went on: nothing written yet";
  // The last edit was already 900 ms ago, so this makes 999 ms: still too early. One more
  // millisecond completes the second and the save happens.
  fixture.main.advance(99ms);
  EXPECT_EQ(fixture.onDisk(), "module top;\r\nendmodule\r\n");
  fixture.main.advance(1ms);
  EXPECT_EQ(fixture.onDisk(), "module top;\r\nendmodule\r\n// x\r\n// x\r\n// x\r\n// x\r\n// x\r\n");
  EXPECT_FALSE(fixture.editor().isDirty());
  EXPECT_FALSE(fixture.model->autosaveTask.get());
}

TEST(WorkspaceDocument, TheSavedFileIsPublishedWithTheDocumentAlreadyClean) {
  OpenDocument fixture;
  fixture.type("// x\n");
  // The window's title follows the file and reads the dirty flag then.
  std::vector<bool> dirtyWhenPublished;
  // The flag is read inside the callback, at the moment of publication. The single entry also
  // shows that one save publishes the file once.
  const auto watching = fixture.model->file.observe([&] { dirtyWhenPublished.push_back(fixture.editor().isDirty()); });
  fixture.model->flushAutosave();
  EXPECT_EQ(dirtyWhenPublished, std::vector<bool>{false});
}

TEST(WorkspaceDocument, ConflictWithAnotherProgramIsResolvedEitherWay) {
  // Each way out of the conflict needs a new fixture, since resolving it changes both the text and
  // the file.
  for (const bool keepMine : {true, false}) {
    OpenDocument fixture;
    fixture.type("// mine\n");
    rewriteByAnotherProgram(fixture.folder.path(), "src/top.v", "// theirs\n");
    ASSERT_TRUE(pumpUntil(fixture.main, [&] { return fixture.model->hasConflict.get(); })) << keepMine;
    // The pending autosave was cancelled and a flush writes nothing.
    fixture.main.advance(2s);
    fixture.model->flushAutosave();
    EXPECT_EQ(fixture.onDisk(), "// theirs\n");
    if (keepMine) {
      fixture.model->keepMyVersion();
      // The other program replaced all the lines, so nothing of its text can be merged beside mine
      // and my version is written whole.
      EXPECT_EQ(fixture.onDisk(), "module top;\r\nendmodule\r\n// mine\n");
    } else {
      fixture.model->useDiskVersion();
      EXPECT_EQ(fixture.editor().text(), "// theirs\n");
    }
    EXPECT_FALSE(fixture.model->hasConflict.get());
    EXPECT_FALSE(fixture.editor().isDirty());
  }
}

TEST(WorkspaceDocument, KeepMyVersionMergesTheOtherProgramsChangesThatDontOverlapMine) {
  OpenDocument fixture;
  fixture.type("// mine\n");
  // The other program adds a line at the top and leaves the rest alone, while my edit is at the
  // end. The two changes don't overlap, so both can be kept.
  rewriteByAnotherProgram(fixture.folder.path(), "src/top.v", "// theirs\r\nmodule top;\r\nendmodule\r\n");
  ASSERT_TRUE(pumpUntil(fixture.main, [&] { return fixture.model->hasConflict.get(); }));
  const auto conflict = fixture.model->diskConflict();
  ASSERT_TRUE(conflict);
  EXPECT_TRUE(conflict->merge.overlaps.empty());
  fixture.model->keepMyVersion();
  const std::string both = "// theirs\r\nmodule top;\r\nendmodule\r\n// mine\n";
  // The merged text goes to the disk and into the editor alike, which is why the document counts
  // as clean afterwards.
  EXPECT_EQ(fixture.onDisk(), both);
  EXPECT_EQ(fixture.editor().text(), both);
  EXPECT_FALSE(fixture.editor().isDirty());
  EXPECT_FALSE(fixture.model->diskConflict()) << "resolved";
}

TEST(WorkspaceDocument, CleanDocumentFollowsTheDiskAndOwnSavesRaiseNothing) {
  OpenDocument fixture;
  fixture.type("// saved\n");
  fixture.main.advance(1s);
  // The watch survives the model's own atomic save and sees the next
  // change by another program once.
  test::pumpFor(fixture.main, 300ms);
  EXPECT_FALSE(fixture.model->hasConflict.get());
  int changes = 0;
  auto subscription = fixture.model->file.observe([&] { ++changes; });
  rewriteByAnotherProgram(fixture.folder.path(), "src/top.v", "module top2;\nendmodule\n");
  ASSERT_TRUE(pumpUntil(fixture.main, [&] { return fixture.editor().text() == "module top2;\nendmodule\n"; }));
  // The extra wait gives a second, repeated report of the same rewrite time to arrive before the
  // changes are counted.
  test::pumpFor(fixture.main, 300ms);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(fixture.editor().isDirty());
}

TEST(WorkspaceDocument, RewriteWithinOneTimestampTickIsStillAConflict) {
  OpenDocument fixture;
  // With the watcher stopped, the flush itself has to notice the change before it writes.
  fixture.model->stopWatchingFile();
  fixture.type("// mine\n");
  const auto before = fs::last_write_time(fixture.path);
  // Same modification time, other size: a date-only test misses it.
  fixture.folder.write("src/top.v", "module top; endmodule\n");
  // The old date is put back after the write, since writing sets a new one. Only the size is left
  // to tell the files apart: 24 bytes before, 22 now.
  fs::last_write_time(fixture.path, before);
  fixture.model->flushAutosave();
  EXPECT_TRUE(fixture.model->hasConflict.get());
  EXPECT_EQ(fixture.onDisk(), "module top; endmodule\n");
}

TEST(WorkspaceDocument, DeletedOpenFile) {
  {
    OpenDocument fixture;
    // With unsaved edits a deletion is a conflict, and keeping my version creates the file again.
    fixture.type("// unsaved\n");
    fs::remove(fixture.path);
    ASSERT_TRUE(pumpUntil(fixture.main, [&] { return fixture.model->hasConflict.get(); }));
    fixture.model->keepMyVersion();
    EXPECT_EQ(fixture.onDisk(), "module top;\r\nendmodule\r\n// unsaved\n");
  }
  {
    OpenDocument fixture;
    const auto file = fixture.model->file.get();
    fs::remove(fixture.path);
    // Nothing is expected to happen, so there is no condition to wait for; the test gives the
    // deletion a fixed time to be noticed.
    test::pumpFor(fixture.main, 300ms);
    EXPECT_FALSE(fixture.model->hasConflict.get());
    EXPECT_EQ(fixture.model->file.get(), file) << "a reload that cannot read changes nothing";
    EXPECT_EQ(fixture.editor().text(), "module top;\r\nendmodule\r\n");
  }
}

TEST(WorkspaceDocument, OpenRefusesLargeAndBinaryFiles) {
  test::WorkspaceFixture fixture;
  // The size limit is inclusive: a file of exactly the maximum opens, and one byte more is
  // refused.
  const fs::path limit = fixture.folder.write("limit.txt", std::string(std::size_t(TextFile::maximumSize), 'a'));
  fixture.model->select(limit);
  EXPECT_TRUE(fixture.model->document.get());
  const fs::path large = fixture.folder.write("large.txt", std::string(std::size_t(TextFile::maximumSize) + 1, 'a'));
  fixture.model->select(large);
  EXPECT_FALSE(fixture.model->document.get());
  EXPECT_EQ(fixture.model->openError.get(), "This file is too large to open (21 MB).");

  std::string late(9000, 'a');
  // The search for a zero byte covers the first 8192 bytes, indexes 0 to 8191. A zero at 8192 lies
  // just beyond and the file opens; at 8191 it is the last byte looked at and the file is refused.
  late[8192] = '\0';
  fixture.model->select(fixture.folder.write("late.txt", late));
  EXPECT_TRUE(fixture.model->document.get());
  std::string early(9000, 'a');
  early[8191] = '\0';
  fixture.model->select(fixture.folder.write("early.txt", early));
  EXPECT_EQ(fixture.model->openError.get(), "This file is not a text file.");

  // A FIFO would hold the window until someone wrote into it.
  const auto fifo = test::makeFifo(fixture.folder, "sim/fifo_tb.v");
  ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] { fixture.model->select(fifo); }));
  EXPECT_FALSE(fixture.model->document.get());
  EXPECT_EQ(fixture.model->openError.get(), "This file can't be opened. It's a named pipe (FIFO), not a regular file.");
}

TEST(WorkspaceDocument, SwitchingAwayFromAConflictKeepsTheEditsInARecoveryFile) {
  OpenDocument fixture;
  fixture.type("// precious\n");
  rewriteByAnotherProgram(fixture.folder.path(), "src/top.v", "// theirs\n");
  ASSERT_TRUE(pumpUntil(fixture.main, [&] { return fixture.model->hasConflict.get(); }));
  // Selecting another file neither overwrites the other program's text nor asks first, so the
  // edits need a place of their own.
  fixture.model->select(fixture.folder.write("other.v", ""));
  EXPECT_EQ(fixture.onDisk(), "// theirs\n");
  const fs::path recovery = fixture.folder.path() / ".quarnel" / "recovery";
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(recovery)) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  // The name is made from the path in the project with the slash turned into a hyphen: src/top.v
  // becomes src-top.v, followed by a further ending.
  EXPECT_TRUE(kept[0].filename().string().starts_with("src-top.v."));
  EXPECT_EQ(*readFile(kept[0]), "module top;\r\nendmodule\r\n// precious\n");
  ASSERT_TRUE(fixture.model->saveError.get());
  EXPECT_NE(fixture.model->saveError->value().find(".quarnel/recovery/src-top.v."), std::string::npos);
}

TEST(WorkspaceDocument, ClosingSavesOrKeepsEdits) {
  OpenDocument clean;
  clean.type("// last words\n");
  // Closing saves at once, without waiting for the second after the last edit to pass.
  clean.model->close();
  EXPECT_EQ(clean.onDisk(), "module top;\r\nendmodule\r\n// last words\n");

  OpenDocument conflicted;
  conflicted.type("// mine\n");
  // The watcher is stopped so that the explicit check below is what finds the conflict, whatever
  // the timing of file events.
  conflicted.model->stopWatchingFile();
  conflicted.folder.write("src/top.v", "// theirs\n");
  conflicted.model->checkDocumentFile();
  ASSERT_TRUE(conflicted.model->hasConflict.get());
  conflicted.model->close();
  EXPECT_EQ(conflicted.onDisk(), "// theirs\n");
  // Closing during a conflict leaves the file on disk alone and keeps the edits in the recovery
  // folder.
  EXPECT_FALSE(fs::is_empty(conflicted.folder.path() / ".quarnel" / "recovery"));
}

TEST(WorkspaceDocument, SavingTheProjectFileReloadsTheProject) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  fixture.folder.write("src/blink.v", "module blink; endmodule\n");
  ASSERT_TRUE(fixture.load());
  fixture.model->select(fixture.folder.path() / "p.quarnel");
  auto& editor = fixture.editor();
  const std::string text = editor.text();
  const auto at = text.find("\"blink\"");
  // The offset plus 1 steps over the opening quote, and 5 is the length of blink, so only the name
  // between the quotes is replaced and the file stays valid.
  editor.replace(std::int64_t(at) + 1, 5, u"other");
  fixture.model->flushAutosave();
  ASSERT_TRUE(pumpUntil(fixture.main, [&] {
    return fixture.model->project.get() && fixture.model->project->value().project.top == "other";
  }));
}

TEST(WorkspaceDocument, LintOnlyOnSaveStillLintsAnOpenedFileButNotEdits) {
  int lints = 0;
  // The lint service is replaced by a counter, so the test sees when linting is asked for without
  // running a tool.
  test::WorkspaceFixture fixture({.isTestRun = false, .lint = [&](WorkspaceModel&) { ++lints; }});
  fixture.folder.write("p.quarnel", test::minimalProject);
  const fs::path source = fixture.folder.write("src/blink.v", "module blink; endmodule\n");
  // The switch is set before loading, because loading already opens the source file.
  fixture.model->lintsOnlyOnSave.set(true);
  ASSERT_TRUE(fixture.load());
  ASSERT_EQ(fixture.model->selection.get(), source);
  fixture.main.runPending();
  // Opening the file and the end of the first index both lint at once.
  const int opened = lints;
  EXPECT_GE(opened, 1) << "opening lints at once";
  fixture.type("// x\n");
  // 700 ms is short of the autosave's second, so a lint counted here would come from the edit
  // itself. The next 300 ms complete the second, and the save adds exactly one.
  fixture.main.advance(std::chrono::milliseconds(700));
  EXPECT_EQ(lints, opened) << "an edit does not lint";
  fixture.main.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(lints, opened + 1) << "the autosave's save does";
}

}  // namespace
}  // namespace quarnel
