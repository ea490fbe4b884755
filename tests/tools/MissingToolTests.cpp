// A real-tool test whose tool is missing: run again in a child process of
// this test program, with a PATH that holds no tool, once as scripts/test
// runs it and once as a developer does.
#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct ChildRun {
  int status = -1;
  std::string output;
};

ChildRun runWithoutTools(bool required) {
  test::TempFolder emptyPath;
  Runner::Request request{.executable = fs::read_symlink("/proc/self/exe"),
                          .arguments = {"--gtest_filter=ScriptTextRealTools.TclReadsEveryFormBackUnchanged"}};
  request.environment["PATH"] = emptyPath.path().string();
  if (required) request.environment["QUARNEL_REQUIRE_TOOLS"] = "1";
  else request.removedEnvironment.insert("QUARNEL_REQUIRE_TOOLS");
  Collector collector;
  const auto result = Runner::run(request, collector.handler());
  if (!result) return {};
  const auto* exited = std::get_if<Runner::Exited>(&result->termination);
  return {exited ? exited->status : -1, collector.text(Runner::Stream::standardOutput)};
}

TEST(MissingTool, FailsUnderTheTestScriptNamingThePackageAndSkipsElsewhere) {
  const auto required = runWithoutTools(true);
  EXPECT_NE(required.status, 0);
  EXPECT_NE(required.output.find("Not installed: tclsh (Debian package tcl)."), std::string::npos) << required.output;
  EXPECT_NE(required.output.find("[  FAILED  ] ScriptTextRealTools.TclReadsEveryFormBackUnchanged"), std::string::npos);

  const auto optional = runWithoutTools(false);
  EXPECT_EQ(optional.status, 0) << optional.output;
  EXPECT_NE(optional.output.find("[  SKIPPED ] ScriptTextRealTools.TclReadsEveryFormBackUnchanged"), std::string::npos)
      << optional.output;
}

}  // namespace
}  // namespace quarnel
