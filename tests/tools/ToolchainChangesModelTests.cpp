/*
 * Checks how ToolchainChangesModel loads changes and build details, keeps them per request, and
 * derives a request from where yosys was found. A FakeService answers in place of the network and
 * counts fetches. Results arrive only when the test runs the ManualExecutor, so each load is
 * followed by runUntil before its outcome is read.
 */
#include "tools/ToolchainChangesModel.hpp"

#include "common/TestSupport.hpp"
#include "tools/ToolchainModel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Model = ToolchainChangesModel;

constexpr const char* base = "https://changes.test/v1/";

// A service whose family histories answer after `delay`, counting fetches.
struct FakeService {
  // Atomic, so that fetches on other threads can count while the test reads.
  std::atomic<int> familyFetches = 0;
  std::atomic<int> detailFetches = 0;
  std::chrono::milliseconds delay{0};
  ToolchainChangelogLoader::Download download() {
    // Captures `this`, so the service must outlive the model. The tests declare it first for that
    // reason.
    return [this](const std::string& url, bool, std::stop_token stop) -> std::expected<std::string, DocumentFetch::Failure> {
      if (url.ends_with("/families/ice40.json")) {
        ++familyFetches;
        // Waits in steps of 5 ms and watches the stop token, so a cancelled fetch ends early
        // rather than sleeping out the full delay.
        for (auto waited = 0ms; waited < delay && !stop.stop_requested(); waited += 5ms) std::this_thread::sleep_for(5ms);
        return R"({"family": "ice40", "builds": [{"build": "2025-03-01", "commits": [{"sha": "a", "subject": "s"}]}]})";
      }
      if (url.ends_with("/builds/2025-03-01.json")) {
        ++detailFetches;
        return R"({"build": "2025-03-01", "sources": {"yosys": {"rev": "abc"}}})";
      }
      // The index and the other families get a 404 too, so the ice40 loads below succeed on their
      // history alone.
      return std::unexpected(DocumentFetch::Failure{"missing", 404});
    };
  }
};

template <class Done>
bool runUntil(ManualExecutor& executor, Done done) {
  // Gives up after 500 rounds of 10 ms, about five seconds, and then returns false. `done` is
  // called several times per round and must have no side effects.
  for (int i = 0; i < 500 && !done(); ++i) {
    executor.runPending();
    if (!done()) std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(ToolchainChangesModel, KeepsOneStatePerRequestAndForcesOnlyOnDemand) {
  ManualExecutor executor;
  FakeService service;
  Model model(executor, service.download(), base);
  const Model::Request request{"ice40", "linux-x64", "2025-01-01", "2025-02-01", {}};
  // Null means never requested, which is distinct from Loading.
  EXPECT_EQ(model.state(request), nullptr);
  model.load(request, false);
  EXPECT_EQ(*model.state(request), Model::State(Model::Loading{}));
  ASSERT_TRUE(runUntil(executor, [&] { return model.changes(request) != nullptr; }));
  model.load(request, false);  // a second view: nothing is fetched again
  EXPECT_EQ(service.familyFetches, 1);
  EXPECT_EQ(Model::headline(*model.changes(request), "iCE40"), "1 changes for iCE40 since your toolchain (2025-01-01).");

  // Other device keys are another request.
  auto project = request;
  project.deviceKeys = {"HX8K"};
  bool told = false;
  model.loadedState(project, false, [&](const Model::State& state) { told = std::holds_alternative<Model::Loaded>(state); });
  // The callback is not called from within loadedState; it has to wait for the executor to run.
  EXPECT_FALSE(told);
  ASSERT_TRUE(runUntil(executor, [&] { return told; }));
  EXPECT_EQ(service.familyFetches, 2);

  // A forced load while one runs: only the second one's result is kept.
  service.delay = 300ms;
  model.load(request, true);
  model.load(request, true);
  EXPECT_EQ(*model.state(request), Model::State(Model::Loading{}));
  ASSERT_TRUE(runUntil(executor, [&] { return model.changes(request) != nullptr; }));
  EXPECT_EQ(service.familyFetches, 4);

  // A request the service doesn't know stays unavailable until forced.
  const Model::Request gowin{"gowin", "linux-x64", "2025-01-01", std::nullopt, {}};
  model.load(gowin, false);
  ASSERT_TRUE(runUntil(executor, [&] { return !std::holds_alternative<Model::Loading>(*model.state(gowin)); }));
  EXPECT_EQ(*model.state(gowin), Model::State(Model::Unavailable{{ToolchainChangelogLoader::Failure::NotFound{}}}));
  EXPECT_EQ(model.host(), "changes.test");
}

TEST(ToolchainChangesModel, DetailsAreKeptPerArchitecture) {
  ManualExecutor executor;
  FakeService service;
  Model model(executor, service.download(), base);
  model.loadDetail("2025-03-01", "linux-x64");
  ASSERT_TRUE(runUntil(executor, [&] { return model.detail("2025-03-01", "linux-x64") != nullptr; }));
  model.loadDetail("2025-03-01", "linux-x64");
  EXPECT_EQ(service.detailFetches, 1);
  // The architecture is part of the key, so the detail loaded for linux-x64 must not show up here.
  EXPECT_EQ(model.detail("2025-03-01", "linux-arm64"), nullptr);
  EXPECT_EQ(model.detail("2025-03-01", "linux-x64")->sources.front().rev, "abc");
}

TEST(ToolchainChangesModel, RequestsFollowWhereYosysComesFrom) {
  test::TempFolder folder;
  // The default path needn't exist: for a managed source the build comes from the version text,
  // not from files.
  const auto resolved = [&](ToolResolver::Source source, std::filesystem::path path = "/x/bin/yosys") {
    return ToolResolver::Resolution{ToolResolver::ResolvedTool{.name = "yosys", .path = path, .source = source}, {}};
  };
  using S = ToolResolver::Source;
  const auto managed = Model::requestFor("ice40", resolved({S::Managed{"20250109"}}), "2025-02-01", {"K"});
  ASSERT_TRUE(managed);
  // "20250109" is normalized to 2025-01-09. "0.48" below is no build name, so it gives no request.
  EXPECT_EQ(*managed, (Model::Request{"ice40", "linux-x64", "2025-01-09", "2025-02-01", {"K"}}));
  EXPECT_FALSE(Model::requestFor("ice40", resolved({S::Managed{"0.48"}}), std::nullopt, {}));
  EXPECT_FALSE(Model::requestFor("ice40", resolved({S::Component{"openxc7", "1"}}), std::nullopt, {}));
  EXPECT_FALSE(Model::requestFor("xc7", resolved({S::Managed{"2025-01-09"}}), std::nullopt, {}));
  EXPECT_FALSE(Model::requestFor("ice40", ToolResolver::Resolution{}, std::nullopt, {}));

  // A suite unpacked by hand on the PATH, reached through a link.
  folder.write("suite/VERSION", "2024-12-30\n");
  // The tool is written under tools/ and then moved to suite/bin, so that VERSION sits one level
  // above its bin folder.
  test::writeTool(folder, "yosys", "exit 0");
  std::filesystem::create_directories(folder.path() / "suite/bin");
  std::filesystem::rename(folder.path() / "tools/yosys", folder.path() / "suite/bin/yosys");
  std::filesystem::create_symlink(folder.path() / "suite/bin/yosys", folder.path() / "yosys");
  // The link lies outside the suite, so the build can be found only by following it to
  // suite/bin/yosys and looking upwards from there.
  const auto onPath = Model::requestFor("gowin", resolved({S::Path{}}, folder.path() / "yosys"), std::nullopt, {});
  ASSERT_TRUE(onPath);
  EXPECT_EQ(onPath->installed, "2024-12-30");
  EXPECT_FALSE(Model::requestFor("gowin", resolved({S::WellKnown{}}, "/usr/bin/yosys-missing"), std::nullopt, {}));
}

}  // namespace
}  // namespace quarnel
