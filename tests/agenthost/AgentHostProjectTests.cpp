/*
 * Checks how AgentHost::resolveProject finds the project for a client's working directory: an open
 * window whose folder contains it comes first, then a search upwards on disk, and otherwise a
 * sentence says why nothing serves. The tests build real folders below a temporary home, put
 * windows into the fixture's open list and compare one string from resolved, which tells window,
 * disk and error apart. A fresh host is made for each lookup, so what carries over between lookups
 * is the open windows and the files on disk.
 */
#include "agenthost/AgentHost.hpp"

#include "AgentHostFixture.hpp"
#include "support/Files.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::AgentHostFixture;

// Real folder trees below a temporary home.
class AgentHostProject : public AgentHostFixture {
 protected:
  // Home is a folder below the temporary one, which leaves room above it for a project the search
  // must not find.
  fs::path home() const { return temp.path() / "home"; }

  // The file and the project inside it get the same name, so the name in a result tells which file
  // was picked.
  fs::path project(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const auto file = folder / (name + ".quarnel");
    EXPECT_TRUE(ProjectFile::save(Project::newProject(name, {"ice40", "hx1k", "tq144", std::nullopt},
                                                      ConstraintFormat::pcf, "top", std::nullopt),
                                  file));
    return file;
  }
  // WorkspaceModel::create alone leaves the window without a project; setting the loaded file is
  // what makes it able to serve. The open list also keeps the model alive for the test.
  std::shared_ptr<WorkspaceModel> openWindow(const fs::path& folder, const std::string& name) {
    const auto file = project(folder, name);
    auto model = WorkspaceModel::create(folder, *main);
    model->project.set(*ProjectFile::load(file));
    open.push_back(model);
    return model;
  }
  std::shared_ptr<AgentHost> host() {
    auto s = services();
    // Home is replaced before the host is created, so the search is bounded by the test's folder
    // and not the user's.
    s.home = home();
    return AgentHost::create(s);
  }
  /// The project's name, "window " before it when an open window serves.
  std::string resolved(const std::optional<fs::path>& root) {
    auto target = host()->resolveProject(root);
    if (!target) return "error: " + target.error().message;
    const bool window = std::holds_alternative<AgentHost::Target::Workspace>(target->value);
    return (window ? "window " : "disk ") + target->projectFile().project.name;
  }
};

// The same lookup with no, one and two projects open: an error, the one project, and an error
// again, since nothing tells which of two is meant.
TEST_F(AgentHostProject, WithoutAWorkingDirectoryOnlyOneOpenProjectServes) {
  EXPECT_EQ(resolved(std::nullopt),
            "error: No project is open in Quarnel and the client sent no working directory. Run the agent in a "
            "project folder.");
  // A window with no project loaded is open too but isn't counted, so the lookup after the next
  // line still finds a single candidate.
  auto unloaded = WorkspaceModel::create(home() / "empty", *main);
  open.push_back(unloaded);
  openWindow(home() / "one", "One");
  EXPECT_EQ(resolved(std::nullopt), "window One");
  openWindow(home() / "two", "Two");
  EXPECT_EQ(resolved(std::nullopt),
            "error: Several projects are open in Quarnel; run the agent in the project's folder so Quarnel knows "
            "which one.");
}

TEST_F(AgentHostProject, OpenWindowsMatchByWholeFolders) {
  openWindow(home() / "proj", "Outer");
  // This folder lies inside the other window's folder. For proj/inner/rtl both windows contain the
  // path, and the deeper one has to win.
  openWindow(home() / "proj" / "inner", "Inner");
  fs::create_directories(home() / "proj" / "src");
  fs::create_directories(home() / "proj" / "inner" / "rtl");
  project(home() / "proj2", "Sibling");
  // link/src is the same folder as proj/src, so the match has to hold for the real location and
  // not for the spelling.
  fs::create_directory_symlink(home() / "proj", home() / "link");
  fs::create_directories(home() / "unrelated");
  project(home() / "unrelated", "Unrelated");

  EXPECT_EQ(resolved(home() / "proj"), "window Outer");
  // A trailing slash gives the path an empty last component, which mustn't spoil the match.
  EXPECT_EQ(resolved(home() / "proj/"), "window Outer");
  EXPECT_EQ(resolved(home() / "proj" / "src"), "window Outer");
  EXPECT_EQ(resolved(home() / "proj" / "inner" / "rtl"), "window Inner");
  EXPECT_EQ(resolved(home() / "link" / "src"), "window Outer");
  // A folder that only shares a prefix is no match; the disk decides.
  EXPECT_EQ(resolved(home() / "proj2"), "disk Sibling");
  // Open windows elsewhere don't keep a closed project from being found on disk.
  EXPECT_EQ(resolved(home() / "unrelated"), "disk Unrelated");
}

TEST_F(AgentHostProject, TheDiskSearchLooksAtMostFiveFoldersUpAndStopsAtHome) {
  project(home() / "deep", "Deep");
  // The project in deep is four steps above d and six above f. With a limit of five the first is
  // found and the second isn't.
  const auto four = home() / "deep" / "a" / "b" / "c" / "d";
  const auto six = home() / "deep" / "a" / "b" / "c" / "d" / "e" / "f";
  fs::create_directories(six);
  EXPECT_EQ(resolved(four), "disk Deep");
  EXPECT_EQ(resolved(six), "error: No Quarnel project in " + six.string() +
                               ". Create one in Quarnel (File ▸ New Project…) or run the agent in a project folder.");

  // Above home nothing is looked at, even within five folders.
  project(temp.path(), "AboveHome");
  // x is one step below home and the project file two steps above x, well within the limit, so it
  // is home that stops the search.
  fs::create_directories(home() / "x");
  EXPECT_EQ(resolved(home() / "x"), "error: No Quarnel project in " + (home() / "x").string() +
                                        ". Create one in Quarnel (File ▸ New Project…) or run the agent in a "
                                        "project folder.");
  // The root lies outside home and is its own parent path, so climbing has to end there by itself.
  EXPECT_EQ(resolved(fs::path("/")), "error: No Quarnel project in /. Create one in Quarnel (File ▸ New Project…) "
                                     "or run the agent in a project folder.");
}

TEST_F(AgentHostProject, ProjectFilesThatCannotServeAreNamed) {
  project(home() / "two", "Current");
  // The copy's content is valid and .vintrop counts as a project file as well, so there are two
  // candidates. Neither is preferred; both are named.
  ASSERT_TRUE(writeFileAtomically(home() / "two" / "older.vintrop", *readFile(home() / "two" / "Current.quarnel")));
  EXPECT_EQ(resolved(home() / "two"),
            "error: " + (home() / "two").string() + " has several project files: Current.quarnel, older.vintrop.");

  fs::create_directories(home() / "binary");
  // The length is passed because the text holds a NUL: without it the string would end after the
  // brace.
  ASSERT_TRUE(writeFileAtomically(home() / "binary" / "b.quarnel", std::string("{\0\x01\x02", 4)));
  // Only the start is compared, since the rest is the reader's own reason.
  EXPECT_TRUE(resolved(home() / "binary").starts_with("error: b.quarnel couldn't be read: ")) << resolved(home() / "binary");

  fs::create_directories(home() / "newer");
  // Well-formed JSON with a schema number that can't be read: the file is named, not passed over
  // as if the folder had no project.
  ASSERT_TRUE(writeFileAtomically(home() / "newer" / "n.quarnel", "{\"schema\": 99, \"name\": \"N\"}"));
  EXPECT_TRUE(resolved(home() / "newer").starts_with("error: n.quarnel couldn't be read: ")) << resolved(home() / "newer");
}

}  // namespace
}  // namespace quarnel
