/*
 * Checks the list of issues that keep a project from being usable: its name, its top module, its
 * target and its file patterns. One entry point takes target issues that are already worked out,
 * which lets most tests run without the device database; the other works them out from the
 * database first. Both list the issues in the same order, and each issue has a message of one
 * sentence.
 */
#include "project/ProjectChecks.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using CheckIssue = ProjectChecks::Issue;
using PathGlobProblem = PathGlob::Problem;

// The starting point has no issues, so whatever a test finds comes from the field it spoiled. The
// new project already has a simulation section, which the pattern test below relies on.
Project validProject() {
  return Project::newProject("blinky", {"ice40", "hx1k", std::string("tq144"), std::nullopt}, ConstraintFormat::pcf,
                             "top", std::nullopt);
}

// The second argument of collect is the list of target issues. It is left empty so that only the
// name can cause a result.
std::vector<CheckIssue> nameIssues(const std::string& name) {
  auto project = validProject();
  project.name = name;
  return ProjectChecks::collect(project, {});
}

TEST(ProjectChecks, ValidProjectHasNoIssues) { EXPECT_TRUE(ProjectChecks::collect(validProject(), {}).empty()); }

TEST(ProjectChecks, NameGivesAtMostOneIssue) {
  const std::vector<CheckIssue> empty{{CheckIssue::EmptyName{}}};
  const std::vector<CheckIssue> invalid{{CheckIssue::InvalidName{}}};
  EXPECT_EQ(nameIssues(""), empty);
  EXPECT_EQ(nameIssues("   "), empty);
  // Unicode blanks such as the no-break space and the line separator count as empty too, not only
  // the ASCII ones.
  EXPECT_EQ(nameIssues(" \t\n\u00a0\u2028"), empty);
  EXPECT_EQ(nameIssues(".hidden"), invalid);
  // Both forbidden characters occur, and still there is one issue: the name is reported as a
  // whole.
  EXPECT_EQ(nameIssues("a/b:c"), invalid);
  EXPECT_EQ(nameIssues("a:b"), invalid);
  EXPECT_TRUE(nameIssues(" .dot").empty());  // the dot test looks at the name as stored
  EXPECT_TRUE(nameIssues("blinky\u00e9").empty());
}

TEST(ProjectChecks, TopModuleTrimsSpacesAndTabsOnly) {
  auto project = validProject();
  // U+3000 is the wide space used in East Asian text; it is trimmed like an ordinary space.
  for (const char* top : {"", " \t ", "\u3000"}) {
    project.top = top;
    EXPECT_EQ(ProjectChecks::collect(project, {}), std::vector<CheckIssue>{{CheckIssue::EmptyTop{}}}) << top;
  }
  project.top = "\n";  // a line break is not trimmed here
  EXPECT_TRUE(ProjectChecks::collect(project, {}).empty());
}

TEST(ProjectChecks, IssuesComeInStepOrder) {
  auto project = validProject();
  project.name = "";
  project.top = " ";
  project.constraints = {"/abs.pcf"};
  // These target issues are made up by hand and don't concern the project's real target. collect
  // passes them on in the given order, after the issues of the name and the top module.
  const std::vector<DeviceTarget::Issue> target{{DeviceTarget::Issue::UnknownDevice{"hx9k"}},
                                              {DeviceTarget::Issue::PackageMissing{}}};
  const std::vector<CheckIssue> expected{{CheckIssue::EmptyName{}},
                                    {CheckIssue::EmptyTop{}},
                                    {CheckIssue::Target{target[0]}},
                                    {CheckIssue::Target{target[1]}},
                                    {CheckIssue::InvalidPattern{"/abs.pcf", PathGlobProblem::absolute}}};
  EXPECT_EQ(ProjectChecks::collect(project, target), expected);
}

TEST(ProjectChecks, PatternsOfEveryListInOrderAndRepeated) {
  auto project = validProject();
  // The valid pattern adds nothing, while the faulty one is reported once for each time it occurs,
  // so the issues can be matched to the entries.
  project.sources = {"src/*.v", "../x.v", "../x.v"};
  project.constraints = {"c/[a.pcf"};
  // Needs the simulation section that the new project comes with; dereferencing an unset optional
  // is undefined behaviour.
  project.simulation->testbenches = {""};
  const std::vector<CheckIssue> expected{{CheckIssue::InvalidPattern{"../x.v", PathGlobProblem::leavesProject}},
                                    {CheckIssue::InvalidPattern{"../x.v", PathGlobProblem::leavesProject}},
                                    {CheckIssue::InvalidPattern{"c/[a.pcf", PathGlobProblem::unclosedBracket}},
                                    {CheckIssue::InvalidPattern{"", PathGlobProblem::empty}}};
  EXPECT_EQ(ProjectChecks::collect(project, {}), expected);
  project.simulation.reset();  // without simulation no testbench pattern is checked
  // Two issues from the sources and one from the constraints remain.
  EXPECT_EQ(ProjectChecks::collect(project, {}).size(), 3u);
}

TEST(ProjectChecks, EveryIssueIsOneSentence) {
  const std::vector<std::pair<CheckIssue, std::string>> cases{
      {{CheckIssue::Target{{DeviceTarget::Issue::SpeedMissing{}}}},
       "Choose a valid part: family, device and, where needed, package and speed grade."},
      {{CheckIssue::EmptyName{}}, "The project needs a name."},
      {{CheckIssue::InvalidName{}}, "The project name can't contain \u201c/\u201d or \u201c:\u201d or start with a dot."},
      {{CheckIssue::EmptyTop{}}, "Enter the name of the top-level module."},
      {{CheckIssue::InvalidPattern{"", PathGlobProblem::empty}}, "\u201c\u201d is an empty file pattern."},
      {{CheckIssue::InvalidPattern{"/a.v", PathGlobProblem::absolute}}, "\u201c/a.v\u201d must be relative to the project folder."},
      {{CheckIssue::InvalidPattern{"../a.v", PathGlobProblem::leavesProject}},
       "\u201c../a.v\u201d must stay inside the project folder (no \u201c..\u201d)."},
      {{CheckIssue::InvalidPattern{"[a.v", PathGlobProblem::unclosedBracket}},
       "\u201c[a.v\u201d has a \u201c[\u201d without \u201c]\u201d."}};
  // Pattern issues reuse the sentences of the pattern type itself, so a change of wording there
  // shows up here as well.
  for (const auto& [issue, sentence] : cases) EXPECT_EQ(issue.message(), sentence);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(ProjectChecksWithDatabase, TargetIssuesComeBeforePatterns) {
  const auto& database = DeviceDatabase::shared();
  // The tests share one loaded database. Stop here if it couldn't be loaded, as it is dereferenced
  // below.
  ASSERT_TRUE(database);
  Project project = Project::newProject("p", {"ice40", "hx9k", std::nullopt, std::nullopt}, ConstraintFormat::pcf,
                                        "top", std::nullopt);
  project.constraints = {"/abs.pcf"};
  const auto issues = ProjectChecks::issues(project, *database);
  // The device is unknown and no package is given either, yet the target adds just one issue. The
  // bad pattern makes it two.
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ProjectChecks::Issue::Target>(issues[0].value));
  EXPECT_EQ(issues[1].message(), "\u201c/abs.pcf\u201d must be relative to the project folder.");
  // With a device the database knows and a package set, the same project comes out without issues.
  project.target = {"ice40", "hx1k", "tq144", std::nullopt};
  project.constraints = {"constraints/*.pcf"};
  EXPECT_TRUE(ProjectChecks::issues(project, *database).empty());
}

}  // namespace
}  // namespace quarnel
