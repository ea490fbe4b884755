/*
 * Feeds a mixed list of build problems through EditorDiagnostic::forFile and checks which survive
 * for one file and how their positions and severities change.
 */
#include "editor/EditorDiagnostic.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(EditorDiagnosticTest, ProblemsOfOneFileBecomeZeroBasedFindings) {
  test::TempFolder folder;
  folder.write("src/top.v", "module top; endmodule\n");
  folder.write("src/other.v", "\n");
  // The wanted file is given by its canonical path, while the problems below spell it relative,
  // absolute and with dot segments, so a match has to compare resolved paths and not strings.
  const auto file = std::filesystem::path(canonicalPath(folder.path() / "src/top.v"));
  using S = BuildDiagnostic::Severity;
  const auto problem = [](std::string where, std::int64_t line, S severity, std::optional<std::int64_t> column = {}) {
    return BuildDiagnostic{.severity = severity, .message = where, .file = where, .line = line, .column = column};
  };
  const std::vector<BuildDiagnostic> problems{
      problem("src/top.v", 3, S::warning, 5),                     // relative to the project
      problem((folder.path() / "src/top.v").string(), 1, S::error),  // absolute
      problem("./src/../src/top.v", 2, S::info),                 // the same file spelt another way
      problem("src/other.v", 1, S::error),                       // another file
      problem("src/top.v", 0, S::error),                         // no line to show it on
  };
  const auto found = EditorDiagnostic::forFile(problems, EditorDiagnostic::Source::lint, file, folder.path());
  using E = EditorDiagnostic;
  EXPECT_EQ(found, (std::vector<E>{{2, 4, E::Severity::warning, "src/top.v", E::Source::lint},
                                   {0, std::nullopt, E::Severity::error, (folder.path() / "src/top.v").string(), E::Source::lint},
                                   {1, std::nullopt, E::Severity::note, "./src/../src/top.v", E::Source::lint}}));
}

}  // namespace
}  // namespace quarnel
