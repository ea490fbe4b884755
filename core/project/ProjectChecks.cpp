/*
 * Turns a project's settings into a list of problems and goes on to the end, so one pass reports
 * several at once. The public entry has the target check itself against the device database and
 * hands the findings to the collecting step, which works from its arguments alone. Blank text is
 * recognised by trimming UTF-8 at both ends with a character test chosen per field.
 */
#include "project/ProjectChecks.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quarnel {

namespace {

// The text without the characters `drop` accepts at both ends.
template <class Drop>
std::string_view trimmed(std::string_view text, Drop drop) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = int32_t(text.size());
  int32_t begin = 0;
  // A malformed byte sequence decodes to a negative value and ends the loop, so invalid bytes
  // count as content and are kept.
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !drop(c)) break;
    begin = next;
  }
  int32_t end = length;
  // Text made up wholly of dropped characters ends here as an empty view: two spaces leave `begin`
  // at 2, equal to `end`.
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !drop(c)) break;
    end = previous;
  }
  return text.substr(std::size_t(begin), std::size_t(end - begin));
}

bool isWhiteSpaceOrLineBreak(UChar32 c) { return u_isUWhiteSpace(c); }
// A line feed is a control character, not a space separator, so a top module of just "\n" isn't
// blank by this test, while a project name of just "\n" is.
bool isSpaceOrTab(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

}  // namespace

std::string ProjectChecks::Issue::Target::message() const {
  return "Choose a valid part: family, device and, where needed, package and speed grade.";
}
std::string ProjectChecks::Issue::EmptyName::message() const { return "The project needs a name."; }
std::string ProjectChecks::Issue::InvalidName::message() const {
  return "The project name can't contain \u201c/\u201d or \u201c:\u201d or start with a dot.";
}
std::string ProjectChecks::Issue::EmptyTop::message() const { return "Enter the name of the top-level module."; }

std::vector<ProjectChecks::Issue> ProjectChecks::collect(const Project& project,
                                                         const std::vector<DeviceTarget::Issue>& targetIssues) {
  std::vector<Issue> found;
  if (trimmed(project.name, isWhiteSpaceOrLineBreak).empty())
    found.push_back({Issue::EmptyName{}});
  else if (project.name.find_first_of("/:") != std::string::npos || project.name.starts_with('.'))
    found.push_back({Issue::InvalidName{}});

  if (trimmed(project.top, isSpaceOrTab).empty()) found.push_back({Issue::EmptyTop{}});

  for (const auto& issue : targetIssues) found.push_back({Issue::Target{issue}});

  // A pattern stored twice is reported twice.
  const auto checkPatterns = [&](const std::vector<std::string>& patterns) {
    for (const auto& pattern : patterns)
      if (const auto glob = PathGlob::make(pattern); !glob)
        found.push_back({Issue::InvalidPattern{pattern, glob.error().problem}});
  };
  checkPatterns(project.sources);
  checkPatterns(project.constraints);
  if (project.simulation) {
    checkPatterns(project.simulation->testbenches);
    checkPatterns(project.simulation->sources);
  }
  return found;
}

}  // namespace quarnel

namespace quarnel {

std::vector<ProjectChecks::Issue> ProjectChecks::issues(const Project& project, const DeviceDatabase& database) {
  return collect(project, project.target.issues(database));
}

}  // namespace quarnel
