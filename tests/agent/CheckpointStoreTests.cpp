/*
 * Drives CheckpointStore on real temporary folders: capturing a project into numbered manifests
 * and content-named objects, pruning old ones, and planning and carrying out a revert. A revert
 * test takes a checkpoint, changes files as the agent would, usually records the state after the
 * turn, then asks for a plan and passes its lists to revert. Other tests damage the store or put
 * links, locked folders and oversized files in its way, and check both the reported failure and
 * that the files around it are unchanged.
 */
#include "agent/CheckpointStore.hpp"

#include "common/PermissionsBound.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using CheckpointStoreFailure = CheckpointStore::Failure;
using Plan = CheckpointStore::RevertPlan;
using Paths = std::vector<std::string>;

Plan planOf(std::int64_t checkpoint, Paths restore = {}, Paths remove = {}) {
  Plan plan;
  plan.checkpoint = checkpoint;
  plan.restore = std::move(restore);
  plan.remove = std::move(remove);
  return plan;
}

// Counts from the Unix epoch: 1000 seconds are 16 minutes 40 seconds, which the first manifest
// shows as 1970-01-01T00:16:40Z.
Date checkpointAt(std::int64_t seconds) { return Date{} + std::chrono::seconds(seconds); }

class CheckpointStoreTest : public ::testing::Test {
 protected:
  CheckpointStoreTest() { store.root = project.path(); }
  fs::path objects() const { return store.objectsFolder(); }
  // Counts every entry in the folder, so leftover temporaries and strays show up as well as
  // objects. The folder must exist, since directory_iterator throws otherwise.
  std::size_t objectCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(objects()), fs::directory_iterator()));
  }
  // A failed capture is recorded as a test failure but doesn't end the test: the caller gets an
  // empty manifest and goes on. Tests that expect a failure call store.create themselves.
  CheckpointStore::Manifest checkpoint(std::set<std::string> mustCapture = {}) {
    auto manifest = store.create(mustCapture, checkpointAt(1000));
    EXPECT_TRUE(manifest) << manifest.error().message();
    return manifest.value_or(CheckpointStore::Manifest{});
  }
  // Changes a stored manifest through the store's own writer, so the result is well-formed JSON
  // and only the changed values can be the cause of a refusal. The ASSERT leaves this helper only,
  // not the calling test.
  void rewriteManifest(std::int64_t number, const std::function<void(CheckpointStore::Manifest&)>& change) {
    auto manifest = *store.manifest(number);
    change(manifest);
    ASSERT_TRUE(store.writeManifest(manifest));
  }
  // Looks at the entry itself without following links, so a link counts as present even when its
  // target is gone.
  bool exists(std::string_view relative) const { return fs::exists(fs::symlink_status(project.path() / relative)); }

  test::TempFolder project;
  CheckpointStore store;
};

TEST_F(CheckpointStoreTest, FirstCheckpointOfAnEmptyProjectCreatesTheStore) {
  const auto manifest = checkpoint();
  EXPECT_EQ(manifest.number, 1);
  EXPECT_TRUE(manifest.files.empty());
  EXPECT_TRUE(fs::is_directory(project.path() / ".quarnel/checkpoints/objects"));
  const auto text = project.read(".quarnel/checkpoints/1.json");
  EXPECT_EQ(text.find("\"after\""), std::string::npos);
  EXPECT_NE(text.find("\"created\" : \"1970-01-01T00:16:40Z\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"skipped\" : []"), std::string::npos) << text;
  EXPECT_EQ(store.manifest(1), manifest);
}

TEST_F(CheckpointStoreTest, CapturesDesignFilesOnceAndLeavesPrivateAndGeneratedFoldersOut) {
  for (auto path : {"a.v", "src/same.v", "src/build/gen.v", ".hidden", ".git/config", "node_modules/m.js",
                    "build/top.bin", "sim/__pycache__/x.pyc", "obj_dir/V.cpp"})
    project.write(path, "module m; endmodule\n");
  fs::create_symlink(project.path() / "a.v", project.path() / "link.v");
  const auto manifest = checkpoint();
  Paths captured;
  for (const auto& [path, entry] : manifest.files) captured.push_back(path);
  // A build folder is left out at the top of the project but kept below src, while __pycache__ is
  // left out even inside sim. The link link.v isn't captured either, though its target is.
  EXPECT_EQ(captured, (Paths{"a.v", "src/build/gen.v", "src/same.v"}));
  EXPECT_EQ(manifest.files.at("a.v").sha256, Sha256::of("module m; endmodule\n"));
  EXPECT_EQ(objectCount(), 1u);  // three files, one content
}

TEST_F(CheckpointStoreTest, AnUnreadableFolderIsLeftOutAndTheWalkGoesOn) {
  for (const char* name : {"a", "b", "c", "locked", "m", "x", "y", "z"}) project.write(fmt::format("{}/f.v", name), name);
  // The locked folder sorts between c and m, so the names expected after it prove that the walk
  // continued past the error.
  fs::permissions(project.path() / "locked", fs::perms::none);
  std::map<std::string, std::string> ids;
  {
    test::PermissionsBound bound;
    if (!bound.unreadable((project.path() / "locked").c_str())) GTEST_SKIP() << "permissions do not bind here";
    ids = store.entries({});
  }
  fs::permissions(project.path() / "locked", fs::perms::owner_all);
  std::vector<std::string> paths;
  for (const auto& [path, id] : ids) paths.push_back(path);
  EXPECT_EQ(paths, (Paths{"a/f.v", "b/f.v", "c/f.v", "m/f.v", "x/f.v", "y/f.v", "z/f.v"}));
}

TEST_F(CheckpointStoreTest, ALargeCaptureKeepsEveryFileWithItsOwnContents) {
  // Enough files to be captured on several threads; every seventh repeats a content.
  std::map<std::string, std::string> contents;
  // Multiples of 7 below 600 number 86, so the capture should hold 514 distinct contents plus the
  // shared one: 515 objects for 600 files.
  for (int i = 0; i < 600; ++i)
    contents[fmt::format("src/d{}/f{}.v", i % 9, i)] = i % 7 == 0 ? "shared\n" : fmt::format("module m{};\n", i);
  for (const auto& [path, bytes] : contents) project.write(path, bytes);
  fs::create_directories(objects());
  // This object has the right name but only the first three bytes of its content. The capture must
  // replace it, not accept it because the name exists; the byte comparison below would otherwise
  // fail for the shared files.
  ASSERT_TRUE(writeFileAtomically(objects() / Sha256::of("shared\n"), "sha"));  // cut short by a crash
  const auto manifest = checkpoint();
  ASSERT_EQ(manifest.files.size(), contents.size());
  std::set<std::string> digests;
  for (const auto& [path, bytes] : contents) {
    const auto& entry = manifest.files.at(path);
    EXPECT_EQ(entry.sha256, Sha256::of(bytes)) << path;
    EXPECT_EQ(readFile(objects() / entry.sha256).value_or(""), bytes) << path;
    digests.insert(entry.sha256);
  }
  EXPECT_EQ(objectCount(), digests.size());  // no temporaries left, one object per content
}

TEST_F(CheckpointStoreTest, AnObjectThatCannotBeWrittenFailsTheCaptureAndKeepsTheStoreAsItWas) {
  for (int i = 0; i < 300; ++i) project.write(fmt::format("src/f{}.v", i), fmt::format("module m{};\n", i));
  const auto first = checkpoint();
  // New contents for every file mean new objects are needed; unchanged files would find theirs
  // already stored, and the capture might succeed without writing.
  for (int i = 0; i < 300; ++i) project.write(fmt::format("src/f{}.v", i), fmt::format("module n{};\n", i));
  const auto objectsBefore = objectCount();
  // Read and execute still let the store list the folder and open objects in it, but no entry can
  // be created there.
  fs::permissions(objects(), fs::perms::owner_read | fs::perms::owner_exec);
  std::expected<CheckpointStore::Manifest, CheckpointStoreFailure> second;
  {
    test::PermissionsBound bound;
    // AT_EACCESS asks with the effective user ID, the one that file operations use. If writing is
    // still allowed, as it is for root, the capture couldn't fail and the test would prove
    // nothing.
    if (::faccessat(AT_FDCWD, objects().c_str(), W_OK, AT_EACCESS) == 0) {
      fs::permissions(objects(), fs::perms::owner_all);
      GTEST_SKIP() << "permissions do not bind here";
    }
    second = store.create({}, checkpointAt(2000));
  }
  // Restored before the assertions, because a failing ASSERT returns at once and would leave the
  // folder locked.
  fs::permissions(objects(), fs::perms::owner_all);
  ASSERT_FALSE(second);
  EXPECT_TRUE(std::holds_alternative<FileError>(second.error().value)) << second.error().message();
  EXPECT_EQ(store.numbers(), std::vector<std::int64_t>{1});
  EXPECT_EQ(store.manifest(1), first);
  EXPECT_EQ(objectCount(), objectsBefore);
}

TEST_F(CheckpointStoreTest, LargeFilesAreListedAndPartialCheckpointsKeepOnlyWhatMustBeCaptured) {
  // With these limits big.bin, at 11 bytes, is one over the file size, while a.v and b.v together
  // reach the total of 20 exactly, which still counts as complete.
  store.limits = {.fileSize = 10, .totalSize = 20, .checkpoints = 50};
  project.write("big.bin", std::string(11, 'x'));
  project.write("a.v", std::string(10, 'a'));
  project.write("b.v", std::string(10, 'b'));
  auto complete = checkpoint();  // exactly checkpointAt the total: complete
  EXPECT_FALSE(complete.isPartial);
  EXPECT_EQ(complete.files.size(), 2u);
  EXPECT_EQ(complete.skipped, Paths{"big.bin"});
  const auto ids = store.entries({});
  EXPECT_TRUE(ids.at("big.bin").starts_with("large:11:")) << ids.at("big.bin");
  EXPECT_EQ(ids.at("a.v"), Sha256::of(std::string(10, 'a')));

  // One more byte makes 21, over the total, so the next checkpoint is partial and holds only the
  // files named as must-capture. Being named doesn't lift the file size limit: big.bin is still
  // skipped.
  project.write("c.v", "c");
  auto partial = checkpoint({"b.v", "big.bin"});
  EXPECT_TRUE(partial.isPartial);
  EXPECT_EQ(partial.files.size(), 1u);
  EXPECT_TRUE(partial.files.contains("b.v"));
  EXPECT_EQ(partial.skipped, (Paths{"a.v", "big.bin", "c.v"}));
}

TEST_F(CheckpointStoreTest, LargeFileIDsUseTheShortestDecimalWithAPoint) {
  // A whole number keeps a decimal point, 100 giving 100.0, and a large value is written out
  // without an exponent. The IDs are compared as text, so the format has to stay stable.
  EXPECT_EQ(CheckpointStore::largeFileID(3145728, 100), "large:3145728:100.0");
  EXPECT_EQ(CheckpointStore::largeFileID(5, 0.25), "large:5:0.25");
  EXPECT_EQ(CheckpointStore::largeFileID(5, 787000000.123456), "large:5:787000000.123456");
}

TEST_F(CheckpointStoreTest, PruningKeepsTheNewestAndTheirObjectsOnly) {
  store.limits.checkpoints = 2;
  project.write("a.v", "first");
  checkpoint();
  project.write("a.v", "second!");
  checkpoint();
  EXPECT_EQ(objectCount(), 2u);
  // An object that no manifest refers to. It's written in the project and then moved, so it is
  // gone from the project before the third checkpoint walks it.
  project.write("stray", "");
  fs::rename(project.path() / "stray", objects() / "stray");
  project.write("a.v", "third!!!");
  const auto third = checkpoint();
  // Pruning drops manifest 1 and then whatever the remaining two don't refer to: the object of
  // "first" and the stray. Numbers aren't reused, so the newest is 3 although only two remain.
  EXPECT_EQ(store.numbers(), (std::vector<std::int64_t>{2, 3}));
  EXPECT_FALSE(fs::exists(objects() / Sha256::of("first")));
  EXPECT_FALSE(fs::exists(objects() / "stray"));
  EXPECT_TRUE(fs::exists(objects() / Sha256::of("second!")));
  EXPECT_EQ(third.number, 3);
}

TEST_F(CheckpointStoreTest, NewNumberNeverTakesAnUnreadableManifestsNumber) {
  checkpoint();
  // The next number follows the highest file name, not the highest manifest that parses; counting
  // only readable ones would give 2 here.
  project.write(".quarnel/checkpoints/7.json", "{ not json");
  EXPECT_EQ(checkpoint().number, 8);
}

// The agent edits a.v and creates gen/b.v; the user edits nothing.
class RevertTest : public CheckpointStoreTest {
 protected:
  // The checkpoint sits between the two groups of writes: what comes before it is the state to
  // return to, what follows is the agent's turn. It takes number 1, so a checkpoint made later in
  // a derived test is number 2.
  void SetUp() override {
    project.write("a.v", "before\n");
    project.write("keep.v", "untouched\n");
    checkpoint({"a.v"});
    project.write("a.v", "agent's version\n");
    project.write("gen/b.v", "created\n");
    // A hidden file is in neither the checkpoint nor the plan, yet it mustn't keep the gen folder
    // alive once gen/b.v, its only other file, is removed.
    project.write("gen/.DS_Store", "");
  }
};

TEST_F(RevertTest, RestoresChangedFilesAndDeletesCreatedOnes) {
  // Records what the turn left behind. The plan compares the files with this state to tell the
  // agent's changes from later ones; without it, changed files land in needsConfirmation.
  ASSERT_TRUE(store.recordAfter(1));
  const auto plan = store.revertPlan(1);
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, planOf(1, {"a.v"}, {"gen/b.v"}));
  ASSERT_TRUE(store.revert(1, plan->restore, plan->remove));
  EXPECT_EQ(project.read("a.v"), "before\n");
  EXPECT_FALSE(exists("gen"));
  EXPECT_EQ(project.read("keep.v"), "untouched\n");
  // The reverted state is the new reference: nothing is left to revert.
  EXPECT_EQ(store.revertPlan(1), planOf(1));
}

TEST_F(RevertTest, FilesTheUserChangedAfterTheTurnAreKept) {
  ASSERT_TRUE(store.recordAfter(1));
  // The file now differs from both the checkpoint and the recorded after state, so it goes to
  // keep. Reverting the rest of the plan must then leave it alone.
  project.write("a.v", "the user's own edit, longer\n");
  const auto plan = store.revertPlan(1);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->keep, Paths{"a.v"});
  EXPECT_EQ(plan->restore, Paths{});
  ASSERT_TRUE(store.revert(1, plan->restore, plan->remove));
  EXPECT_EQ(project.read("a.v"), "the user's own edit, longer\n");
}

TEST_F(RevertTest, WithoutAnAfterStateNothingChangesUnlessTheUserConfirmsIt) {
  project.write("a.v", "the user's own edit, longer\n");  // indistinguishable from the agent's
  const auto plan = store.revertPlan(1);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->needsConfirmation, (Paths{"a.v", "gen/b.v"}));

  // Confirming sorts the uncertain files: the chosen ones move to restore or remove, and the
  // others to keep. Choosing nothing therefore keeps both files, while choosing gen/b.v deletes it
  // and leaves a.v as it is.
  const auto none = plan->confirming({});
  EXPECT_EQ(none.restore, Paths{});
  EXPECT_EQ(none.remove, Paths{});
  EXPECT_EQ(none.keep, (Paths{"a.v", "gen/b.v"}));

  const auto some = plan->confirming({"gen/b.v"});
  ASSERT_TRUE(store.revert(1, some.restore, some.remove));
  EXPECT_EQ(project.read("a.v"), "the user's own edit, longer\n");
  EXPECT_FALSE(exists("gen/b.v"));
}

TEST_F(RevertTest, FilesTheCheckpointCouldNotHoldAreListedAsNotRestorable) {
  // The small files stay below 20 bytes, so huge.bin, at 30, is the one the checkpoint can only
  // list. Its later change is noticed, but there is no stored content to bring back.
  store.limits.fileSize = 20;
  project.write("huge.bin", std::string(30, 'x'));
  checkpoint();
  project.write("huge.bin", std::string(40, 'y'));
  const auto plan = store.revertPlan(2);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->cannotRestore, Paths{"huge.bin"});
  EXPECT_EQ(plan->restore, Paths{});
}

TEST_F(RevertTest, AFileUnreadableAtTheCheckpointIsNeverTakenForOneTheAgentCreated) {
  project.write("locked.v", "the user's\n");
  fs::permissions(project.path() / "locked.v", fs::perms::none);
  {
    test::PermissionsBound bound;
    if (!bound.unreadable((project.path() / "locked.v").c_str())) {
      fs::permissions(project.path() / "locked.v", fs::perms::owner_all);
      GTEST_SKIP() << "permissions do not bind here";
    }
    checkpoint();
  }
  // Now the file can be read and looks new next to the checkpoint's files. Only its entry in the
  // manifest's skipped list shows that it existed before, which keeps it out of the remove list.
  fs::permissions(project.path() / "locked.v", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(store.recordAfter(2));
  const auto plan = store.revertPlan(2);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->remove, Paths{});
  EXPECT_EQ(plan->cannotRestore, Paths{"locked.v"});
  EXPECT_EQ(store.manifest(2)->skipped, Paths{"locked.v"});
}

TEST_F(RevertTest, AMissingObjectStopsTheRevertBeforeAnyWrite) {
  project.write("z.v", "z before\n");
  const auto second = checkpoint({"a.v"});
  project.write("a.v", "later agent edit\n");
  project.write("z.v", "z agent edit\n");
  fs::remove(objects() / second.files.at("z.v").sha256);
  // a.v comes first and its object is intact, so it would already be overwritten if contents were
  // checked one file at a time. All objects are checked before the first write or deletion.
  EXPECT_EQ(store.revert(2, {"a.v", "z.v"}, {"gen/b.v"}), std::unexpected(CheckpointStoreFailure{CheckpointStoreFailure::MissingContents{"z.v"}}));
  EXPECT_EQ(project.read("a.v"), "later agent edit\n");
  EXPECT_TRUE(exists("gen/b.v"));
  // An object whose bytes no longer match its name is as good as missing.
  project.write("corrupt", "not what the digest says");
  fs::rename(project.path() / "corrupt", objects() / second.files.at("z.v").sha256);
  EXPECT_FALSE(store.revert(2, {"a.v", "z.v"}, {}));
  EXPECT_EQ(project.read("a.v"), "later agent edit\n");
}

// One manifest entry to plant. An empty sha256 is replaced by the digest of a stored object,
// leaving the path as the only thing wrong; the path OUTSIDE is replaced at run time, because the
// temporary folder doesn't exist when the cases are listed.
struct TamperCase {
  std::string name;
  std::string path;
  std::string sha256;
};

class TamperedManifestTest : public RevertTest, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(TamperedManifestTest, IsRefusedWithNothingWritten) {
  const auto& tamper = GetParam();
  test::TempFolder outside;
  outside.write("victim", "precious\n");
  const auto sha = tamper.sha256.empty() ? Sha256::of("before\n") : tamper.sha256;
  const auto path = tamper.path == "OUTSIDE" ? (outside.path() / "victim").string() : tamper.path;
  rewriteManifest(1, [&](auto& manifest) { manifest.files[path] = {sha, 7, 0}; });
  // The writer accepted the entry, so the refusal comes from reading: manifest, revertPlan and
  // revert each turn the whole manifest down, including its valid entry for a.v.
  EXPECT_FALSE(store.manifest(1));
  const auto plan = store.revertPlan(1);
  ASSERT_FALSE(plan);
  EXPECT_TRUE(std::holds_alternative<CheckpointStoreFailure::UnsafeManifest>(plan.error().value)) << plan.error().message();
  EXPECT_FALSE(store.revert(1, {"a.v", path}, {}));
  EXPECT_EQ(outside.read("victim"), "precious\n");
  EXPECT_EQ(project.read("a.v"), "agent's version\n");
}

// Each case breaks one rule. src/./a.v and src//a.v stay inside the project and are still refused,
// because paths must be in plain form. The hash with slashes is 18 characters plus 46 zeros, the
// full 64, so a length check alone would pass it; the upper-case one has the right length too, and
// abc has valid digits but too few.
INSTANTIATE_TEST_SUITE_P(
    Cases, TamperedManifestTest,
    ::testing::Values(TamperCase{"parentStep", "../../victim", ""}, TamperCase{"absolute", "OUTSIDE", ""},
                      TamperCase{"innerParentStep", "src/../../x", ""}, TamperCase{"dotComponent", "src/./a.v", ""},
                      TamperCase{"emptyComponent", "src//a.v", ""}, TamperCase{"gitHook", ".git/hooks/pre-commit", ""},
                      TamperCase{"hashWithSlash", "a.v", "../../../../victim" + std::string(46, '0')},
                      TamperCase{"upperCaseHash", "a.v", std::string(64, 'A')},
                      TamperCase{"shortHash", "a.v", "abc"}),
    [](const auto& info) { return info.param.name; });

TEST_F(CheckpointStoreTest, ASymlinkedParentIsNeverWrittenThroughOrDeletedThrough) {
  test::TempFolder outside;
  outside.write("a.v", "outside\n");
  outside.write("new.v", "outside new\n");
  project.write("src/a.v", "before\n");
  project.write("src/ok.v", "ok\n");
  checkpoint();
  // After the checkpoint, src becomes a link to a folder outside. The stored paths still look
  // ordinary, so the parent folders have to be examined on disk at the time of the revert.
  fs::remove_all(project.path() / "src");
  fs::create_directory_symlink(outside.path(), project.path() / "src");
  project.write("plain.v", "");
  const auto failure = store.revert(1, {"src/ok.v", "src/a.v"}, {});
  EXPECT_EQ(failure, std::unexpected(CheckpointStoreFailure{CheckpointStoreFailure::UnsafeDestination{"src/ok.v"}}));
  // Deletion is lenient where restoring is strict: src/new.v lies behind the link and is passed
  // over without an error, and plain.v after it is still deleted.
  EXPECT_TRUE(store.revert(1, {}, {"src/new.v", "plain.v"}));
  EXPECT_EQ(outside.read("a.v"), "outside\n");
  EXPECT_EQ(outside.read("new.v"), "outside new\n");
  EXPECT_FALSE(exists("plain.v"));
}

// A clone may commit its own `.quarnel/checkpoints`: fifty manifests and an
// `objects` that is a link to a folder of the user's. Taking a checkpoint,
// and the pruning that follows it, write and remove nothing there.
TEST_F(CheckpointStoreTest, AClonesObjectsLinkedOutOfTheProjectIsNeitherWrittenNorPruned) {
  test::TempFolder outside;
  for (const auto* name : {"thesis.tex", "photo.jpg", "notes.txt"}) outside.write(name, "the user's\n");
  project.write("src/top.v", "module top; endmodule\n");
  // The doubled braces are fmt's escapes for literal ones; the single pair takes the number.
  for (int number = 1; number <= 50; ++number)
    project.write(fmt::format(".quarnel/checkpoints/{}.json", number),
                  fmt::format(R"({{"created":"1970-01-01T00:16:40Z","files":{{}},"isPartial":false,"number":{},"skipped":[]}})",
                              number));
  fs::create_directory_symlink(outside.path(), objects());
  const auto before = test::folderContents(outside.path());
  const auto taken = store.create({}, checkpointAt(2000));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message(), "\u201c" + objects().string() +
                                         "\u201d: It's a link that leads out of the project's folder, so Quarnel "
                                         "writes nothing through it.");
  EXPECT_EQ(test::folderContents(outside.path()), before);
  // Still fifty: manifest 51 wasn't written, and no older one was pruned to make room for it.
  EXPECT_EQ(store.numbers().size(), 50u);
}

TEST_F(CheckpointStoreTest, OnlyRegularFilesAreDeletedOrReplaced) {
  test::TempFolder outside;
  outside.write("target", "outside\n");
  project.write("a.v", "before\n");
  checkpoint();
  fs::remove(project.path() / "a.v");
  fs::create_symlink(outside.path() / "target", project.path() / "a.v");
  fs::create_directories(project.path() / "folder/inner");
  fs::create_symlink(outside.path() / "target", project.path() / "link");
  // The path now holds a link, so restoring is refused instead of writing to the target or
  // replacing the link.
  EXPECT_EQ(store.revert(1, {"a.v"}, {}), std::unexpected(CheckpointStoreFailure{CheckpointStoreFailure::UnsafeDestination{"a.v"}}));
  // A folder and a link in the remove list are skipped and the call succeeds, even though neither
  // was deleted.
  EXPECT_TRUE(store.revert(1, {}, {"folder", "link"}));
  EXPECT_TRUE(exists("folder/inner"));
  EXPECT_TRUE(exists("link"));
  EXPECT_EQ(outside.read("target"), "outside\n");
}

TEST_F(CheckpointStoreTest, RevertToAMissingCheckpointFails) {
  EXPECT_EQ(store.revertPlan(4), std::unexpected(CheckpointStoreFailure{CheckpointStoreFailure::NoCheckpoint{4}}));
  EXPECT_EQ(store.revert(4, {}, {}), std::unexpected(CheckpointStoreFailure{CheckpointStoreFailure::NoCheckpoint{4}}));
}

TEST_F(CheckpointStoreTest, RestoredFilesKeepTheirModeAndMissingFoldersAreMade) {
  project.write("run.sh", "#!/bin/sh\n");
  fs::permissions(project.path() / "run.sh", fs::perms(0755));
  project.write("deep/er/x.v", "x\n");
  checkpoint();
  project.write("run.sh", "#!/bin/sh\nrm -rf /\n");
  fs::remove_all(project.path() / "deep");
  ASSERT_TRUE(store.revert(1, {"deep/er/x.v", "run.sh"}, {}));
  EXPECT_EQ(project.read("deep/er/x.v"), "x\n");
  EXPECT_EQ(fs::status(project.path() / "run.sh").permissions() & fs::perms::all, fs::perms(0755));
  // Restored content passes through temporary files with this prefix; none may remain at the top
  // of the project after a successful revert.
  for (const auto& item : fs::directory_iterator(project.path()))
    EXPECT_FALSE(item.path().filename().string().starts_with(".quarnel-revert")) << item.path();
}

}  // namespace
}  // namespace quarnel
