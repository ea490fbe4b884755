/*
 * Checks how ProjectOpener turns the paths it is given into folders to open, and how
 * WelcomeWindows passes folders to registered windows. An accepted file becomes its parent folder
 * with a trailing slash, which goes to the attached open-window action or waits in pending() until
 * there is one. attachOpenWindow hands the queue over at once, and its caller may claim the first
 * folder. attachCommandsOpenWindow delivers it later, from the event loop, so those checks have to
 * wait. The actions here just record folders in local vectors, so no real window opens.
 */
#include "shell/ProjectOpener.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QTest>

namespace quarnel {
namespace {

struct OpenCase {
  const char* name;
  const char* path;
  bool taken;
};

class ProjectOpenerOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ProjectOpenerOpenTest, TakesProjectFilesOnly) {
  ProjectOpener opener([] { return QStringList{}; });
  std::vector<QString> opened;
  // The action is attached before open(), so an accepted path is delivered during the call and
  // nothing is left to wait for.
  opener.attachOpenWindow([&](const QString& folder) { opened.push_back(folder); }, false);
  EXPECT_EQ(opener.open(GetParam().path), GetParam().taken);
  EXPECT_EQ(opened.size(), GetParam().taken ? 1u : 0u);
  // A refused path leaves the vector empty, where front() would be undefined, so the folder is
  // compared for accepted cases only.
  if (GetParam().taken) { EXPECT_EQ(opened.front(), "/work/p/"); }
}

INSTANTIATE_TEST_SUITE_P(Table, ProjectOpenerOpenTest,
                         ::testing::Values(OpenCase{"current", "/work/p/a.quarnel", true},
                                           OpenCase{"older", "/work/p/a.vintrop", true},
                                           OpenCase{"fileURL", "file:///work/p/a.quarnel", true},
                                           OpenCase{"capitals", "/work/p/a.QUARNEL", false},
                                           OpenCase{"otherScheme", "https://example.com/p/a.quarnel", false},
                                           OpenCase{"textFile", "/work/p/notes.txt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectOpener, TheFirstWindowWithoutAFolderTakesTheFirstQueuedOne) {
  ProjectOpener opener([] { return QStringList{}; });
  // With no action attached, open() still returns true: it reports that the path was accepted, not
  // that a window has opened.
  for (const char* file : {"/a/x.quarnel", "/b/x.quarnel", "/c/x.quarnel"}) EXPECT_TRUE(opener.open(file));
  std::vector<QString> opened;
  auto claimed = opener.attachOpenWindow([&](const QString& folder) { opened.push_back(folder); }, true);
  EXPECT_EQ(claimed, "/a/");
  // The claimed folder isn't also sent to the action: of /a/, /b/ and /c/, the window keeps /a/
  // and the other two arrive in the order they were queued.
  EXPECT_EQ(opened, (std::vector<QString>{"/b/", "/c/"}));
  EXPECT_TRUE(opener.pending().isEmpty());
}

TEST(ProjectOpener, AWindowWithAFolderClaimsNothing) {
  ProjectOpener opener([] { return QStringList{}; });
  opener.open("/a/x.quarnel");
  std::vector<QString> opened;
  // With false the same single queued folder goes to the action, and the return value is nullopt
  // rather than an empty string.
  EXPECT_EQ(opener.attachOpenWindow([&](const QString& folder) { opened.push_back(folder); }, false), std::nullopt);
  EXPECT_EQ(opened, std::vector<QString>{"/a/"});
}

TEST(ProjectOpener, QueuedFoldersWaitForAnActionAndThenTheMenusOpenThem) {
  ProjectOpener opener([] { return QStringList{}; });
  opener.open("/a/x.quarnel");
  // Waits 100 ms past the flush delay, so that a flush started by open() would have run by now.
  QTest::qWait(ProjectOpener::flushDelayMs + 100);
  EXPECT_EQ(opener.pending().size(), 1);  // no action yet: stays queued

  std::vector<QString> opened;
  opener.attachCommandsOpenWindow([&](const QString& folder) { opened.push_back(folder); });
  opener.attachCommandsOpenWindow([](const QString&) { FAIL() << "only the first action is kept"; });
  // Attaching delivers nothing by itself; the folder arrives during the wait below.
  EXPECT_TRUE(opened.empty());
  QTest::qWait(ProjectOpener::flushDelayMs + 100);
  EXPECT_EQ(opened, std::vector<QString>{"/a/"});
}

// The lookup compares what the paths lead to, not their text, and answers with the root as the
// open window spells it.
TEST(ProjectOpener, AnOpenFolderSpeltAnotherWayIsTheOpenRoot) {
  test::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "project");
  std::filesystem::create_directory_symlink(folder.path() / "project", folder.path() / "link");
  const QString root = QString::fromStdString((folder.path() / "project").string()) + "/";
  ProjectOpener opener([&] { return QStringList{root}; });
  const QString base = QString::fromStdString(folder.path().string());
  // Three routes to one folder: through a symbolic link, through ".." without a closing slash, and
  // the root's own text.
  for (const auto& spelling : {base + "/link/", base + "/project/../project", base + "/project/"})
    EXPECT_EQ(opener.resolveFolder(spelling), root) << spelling.toStdString();
  // A folder that matches no open root, here one that doesn't exist, comes back as it was given.
  EXPECT_EQ(opener.resolveFolder(base + "/other/"), base + "/other/");
}

TEST(WelcomeWindows, TheLastRegisteredShowsTheFolderFirst) {
  WelcomeWindows windows;
  std::vector<std::pair<int, QString>> shown;
  windows.registerWindow("one", [&](const QString& f) { shown.emplace_back(1, f); });
  windows.registerWindow("two", [&](const QString& f) { shown.emplace_back(2, f); });
  EXPECT_TRUE(windows.showInWelcomeWindow("/p"));
  EXPECT_TRUE(windows.showInWelcomeWindow("/q"));
  // Showing a folder uses up the registration: after /p went to "two" and /q to "one", no window
  // is left and the call returns false.
  EXPECT_FALSE(windows.showInWelcomeWindow("/r"));
  EXPECT_EQ(shown, (std::vector<std::pair<int, QString>>{{2, "/p"}, {1, "/q"}}));

  windows.registerWindow("one", [](const QString&) {});
  windows.registerWindow("two", [](const QString&) {});
  windows.registerWindow("one", [](const QString&) {});  // registering again moves it to the end
  windows.unregisterWindow("two");
  // The second "one" replaced the first instead of adding an entry. Otherwise two would remain
  // once "two" is gone.
  EXPECT_EQ(windows.count(), 1);
}

}  // namespace
}  // namespace quarnel
