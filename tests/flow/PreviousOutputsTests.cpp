#include "flow/PreviousOutputs.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Status = BuildReport::Status;

const std::vector<std::string> outputPaths{"build/top.json", "build/top.bin", "build/report.json"};

struct SettleCase {
  std::string name;
  std::optional<Status> status;  ///< none: the set-up stopped before the build ran
  bool replaced = false;
};

class PreviousOutputsEnd : public ::testing::TestWithParam<SettleCase> {};

// The last build left a netlist and a bitstream but no report; this one
// writes a bitstream cut short and a report before it ends.
TEST_P(PreviousOutputsEnd, OnlyASuccessReplacesTheLastBuildsFiles) {
  test::TempFolder folder;
  folder.write("build/top.json", "netlist 1");
  folder.write("build/top.bin", "bitstream 1");
  {
    auto previous = PreviousOutputs::setAside(folder.path(), outputPaths);
    ASSERT_TRUE(previous) << previous.error();
    for (const auto& path : outputPaths)
      EXPECT_FALSE(fs::exists(folder.path() / path)) << path << ": a tool that writes nothing can't pass it off";
    folder.write("build/top.bin", "bitstr");
    folder.write("build/report.json", "report 2");
    if (GetParam().status) previous->settle(*GetParam().status);
  }
  const bool replaced = GetParam().replaced;
  EXPECT_EQ(folder.read("build/top.bin"), replaced ? "bitstr" : "bitstream 1");
  EXPECT_EQ(fs::exists(folder.path() / "build/top.json"), !replaced);
  if (!replaced) {
    EXPECT_EQ(folder.read("build/top.json"), "netlist 1");
  }
  EXPECT_EQ(fs::exists(folder.path() / "build/report.json"), replaced) << "nothing of a failed build stays";
  EXPECT_FALSE(fs::exists(folder.path() / PreviousOutputs::folderPath));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviousOutputsEnd,
                         ::testing::Values(SettleCase{"Succeeded", Status::succeeded, true},
                                           SettleCase{"Failed", Status::failed, false},
                                           SettleCase{"Cancelled", Status::cancelled, false},
                                           SettleCase{"SetUpStopped", std::nullopt, false}),
                         [](const auto& info) { return info.param.name; });

// The process ended in the middle of a build: its folder holds the last good
// files, and what stands at the paths is that build's.
TEST(PreviousOutputs, TheNextSetUpPutsBackWhatABuildThatNeverEndedSetAside) {
  test::TempFolder folder;
  folder.write("build/.previous/build/top.bin", "bitstream 1");
  folder.write("build/top.bin", "bits");
  folder.write("build/report.json", "half a rep");
  auto previous = PreviousOutputs::setAside(folder.path(), outputPaths);
  ASSERT_TRUE(previous) << previous.error();
  previous->settle(Status::failed);
  EXPECT_EQ(folder.read("build/top.bin"), "bitstream 1");
  EXPECT_FALSE(fs::exists(folder.path() / "build/report.json"));
  EXPECT_FALSE(fs::exists(folder.path() / "build/.previous"));
}

}  // namespace
}  // namespace quarnel
