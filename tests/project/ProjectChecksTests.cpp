#include "project/ProjectChecks.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Issue = ProjectChecks::Issue;
using Problem = PathGlob::Problem;

Project validProject() {
  return Project::newProject("blinky", {"ice40", "hx1k", std::string("tq144"), std::nullopt}, ConstraintFormat::pcf,
                             "top", std::nullopt);
}

std::vector<Issue> nameIssues(const std::string& name) {
  auto project = validProject();
  project.name = name;
  return ProjectChecks::collect(project, {});
}

TEST(ProjectChecks, ValidProjectHasNoIssues) { EXPECT_TRUE(ProjectChecks::collect(validProject(), {}).empty()); }

TEST(ProjectChecks, NameGivesAtMostOneIssue) {
  const std::vector<Issue> empty{{Issue::EmptyName{}}};
  const std::vector<Issue> invalid{{Issue::InvalidName{}}};
  EXPECT_EQ(nameIssues(""), empty);
  EXPECT_EQ(nameIssues("   "), empty);
  EXPECT_EQ(nameIssues(" \t\n\u00a0\u2028"), empty);
  EXPECT_EQ(nameIssues(".hidden"), invalid);
  EXPECT_EQ(nameIssues("a/b:c"), invalid);
  EXPECT_EQ(nameIssues("a:b"), invalid);
  EXPECT_TRUE(nameIssues(" .dot").empty());  // the dot test looks at the name as stored
  EXPECT_TRUE(nameIssues("blinky\u00e9").empty());
}

TEST(ProjectChecks, TopModuleTrimsSpacesAndTabsOnly) {
  auto project = validProject();
  for (const char* top : {"", " \t ", "\u3000"}) {
    project.top = top;
    EXPECT_EQ(ProjectChecks::collect(project, {}), std::vector<Issue>{{Issue::EmptyTop{}}}) << top;
  }
  project.top = "\n";  // a line break is not trimmed here
  EXPECT_TRUE(ProjectChecks::collect(project, {}).empty());
}

TEST(ProjectChecks, IssuesComeInStepOrder) {
  auto project = validProject();
  project.name = "";
  project.top = " ";
  project.constraints = {"/abs.pcf"};
  const std::vector<DeviceTarget::Issue> target{{DeviceTarget::Issue::UnknownDevice{"hx9k"}},
                                              {DeviceTarget::Issue::PackageMissing{}}};
  const std::vector<Issue> expected{{Issue::EmptyName{}},
                                    {Issue::EmptyTop{}},
                                    {Issue::Target{target[0]}},
                                    {Issue::Target{target[1]}},
                                    {Issue::InvalidPattern{"/abs.pcf", Problem::absolute}}};
  EXPECT_EQ(ProjectChecks::collect(project, target), expected);
}

TEST(ProjectChecks, PatternsOfEveryListInOrderAndRepeated) {
  auto project = validProject();
  project.sources = {"src/*.v", "../x.v", "../x.v"};
  project.constraints = {"c/[a.pcf"};
  project.simulation->testbenches = {""};
  const std::vector<Issue> expected{{Issue::InvalidPattern{"../x.v", Problem::leavesProject}},
                                    {Issue::InvalidPattern{"../x.v", Problem::leavesProject}},
                                    {Issue::InvalidPattern{"c/[a.pcf", Problem::unclosedBracket}},
                                    {Issue::InvalidPattern{"", Problem::empty}}};
  EXPECT_EQ(ProjectChecks::collect(project, {}), expected);
  project.simulation.reset();  // without simulation no testbench pattern is checked
  EXPECT_EQ(ProjectChecks::collect(project, {}).size(), 3u);
}

TEST(ProjectChecks, EveryIssueIsOneSentence) {
  const std::vector<std::pair<Issue, std::string>> cases{
      {{Issue::Target{{DeviceTarget::Issue::SpeedMissing{}}}},
       "Choose a valid part: family, device and, where needed, package and speed grade."},
      {{Issue::EmptyName{}}, "The project needs a name."},
      {{Issue::InvalidName{}}, "The project name can't contain \u201c/\u201d or \u201c:\u201d or start with a dot."},
      {{Issue::EmptyTop{}}, "Enter the name of the top-level module."},
      {{Issue::InvalidPattern{"", Problem::empty}}, "\u201c\u201d is an empty file pattern."},
      {{Issue::InvalidPattern{"/a.v", Problem::absolute}}, "\u201c/a.v\u201d must be relative to the project folder."},
      {{Issue::InvalidPattern{"../a.v", Problem::leavesProject}},
       "\u201c../a.v\u201d must stay inside the project folder (no \u201c..\u201d)."},
      {{Issue::InvalidPattern{"[a.v", Problem::unclosedBracket}},
       "\u201c[a.v\u201d has a \u201c[\u201d without \u201c]\u201d."}};
  for (const auto& [issue, sentence] : cases) EXPECT_EQ(issue.message(), sentence);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(ProjectChecksWithDatabase, TargetIssuesComeBeforePatterns) {
  const auto& database = DeviceDatabase::shared();
  ASSERT_TRUE(database);
  Project project = Project::newProject("p", {"ice40", "hx9k", std::nullopt, std::nullopt}, ConstraintFormat::pcf,
                                        "top", std::nullopt);
  project.constraints = {"/abs.pcf"};
  const auto issues = ProjectChecks::issues(project, *database);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ProjectChecks::Issue::Target>(issues[0].value));
  EXPECT_EQ(issues[1].message(), "\u201c/abs.pcf\u201d must be relative to the project folder.");
  project.target = {"ice40", "hx1k", "tq144", std::nullopt};
  project.constraints = {"constraints/*.pcf"};
  EXPECT_TRUE(ProjectChecks::issues(project, *database).empty());
}

}  // namespace
}  // namespace quarnel
