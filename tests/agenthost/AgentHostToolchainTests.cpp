// toolchain_changes through the host's entry, against the shared changes
// model the settings show, fed by a fake changelog service.
#include "AgentHostToolsFixture.hpp"

#include "tools/ToolchainChangesModel.hpp"

#include <atomic>

namespace quarnel {
namespace {

class AgentHostToolchainTest : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    // An HX8K, so that the one commit in the history below that lists devices applies to this
    // project.
    writeProject("hx8k", "ct256");
    tool("yosys", "echo 'Yosys 0.48'");
    temp.write("VERSION", "2025-01-01\n");  // the suite folder above tools/yosys
  }
  std::shared_ptr<AgentHost> host() {
    auto s = services();
    s.makeResolver = [this] { return resolver(); };
    s.database = &*DeviceDatabase::shared();
    // The fixture owns the model and the host gets only its address, so what one call loads is
    // still there for the next.
    s.changelog = &changes;
    s.offeredToolchain = [] { return std::optional<std::string>("2025-02-01"); };
    return AgentHost::create(s);
  }

  std::atomic<int> fetches = 0;
  // Against an installed 2025-01-01 and an offered 2025-02-01, the February build counts as
  // offered and the March one as not yet offered. Together they hold three commits, of which one
  // names a device.
  std::string history = R"({"family": "ice40", "builds": [
      {"build": "2025-03-01", "commits": [{"sha": "0123456789ab", "subject": "Later", "repo": "yosys"}]},
      {"build": "2025-02-01", "commits": [{"sha": "fedcba987654", "subject": "HX8K timing", "devices": ["iCE40HX8K"],
                                           "url": "https://x.test/c"},
                                          {"sha": "abc", "subject": "Other"}]}]})";
  // Read at each fetch, so a test can change the service's reply between two calls on the same
  // host.
  int status = 200;
  // Declared after the fields its fetch function uses: members are destroyed in reverse order, so
  // the model goes before them.
  ToolchainChangesModel changes{*main,
                                [this](const std::string& url, bool, std::stop_token) -> std::expected<std::string, DocumentFetch::Failure> {
                                  // Any family but ice40 gets a 404 whatever status says, and
                                  // isn't counted in fetches.
                                  if (!url.ends_with("/families/ice40.json"))
                                    return std::unexpected(DocumentFetch::Failure{"missing", 404});
                                  ++fetches;
                                  if (status != 200) return std::unexpected(DocumentFetch::Failure{"no", status});
                                  return history;
                                },
                                "https://changes.test/v1/"};
};

TEST_F(AgentHostToolchainTest, AnswersWithTheOfferedBuildsFirstAndMarksTheDevice) {
  auto h = host();
  const auto all = answer(call(*h, request(Op::toolchainChanges)));
  EXPECT_EQ(field(all, "installed"), "2025-01-01");
  EXPECT_EQ(field(all, "offered"), "2025-02-01");
  EXPECT_EQ(field(all, "updateOffered"), "true");
  // Counts both builds, one commit in March and two in February, although only the February build
  // is listed as offered.
  EXPECT_EQ(field(all, "changeCount"), "3");
  EXPECT_EQ(field(all, "deviceChanges"), "1");
  const auto offered = all.member("offeredBuilds");
  ASSERT_TRUE(offered && offered->arrayValue() && offered->arrayValue()->size() == 1) << all.encodedData();
  const auto change = offered->arrayValue()->front().member("changes")->arrayValue()->front();
  // The answer shortens the twelve characters of the history's sha to eight.
  EXPECT_EQ(field(change, "sha"), "fedcba98");
  EXPECT_EQ(field(change, "affectsDevice"), "true");
  EXPECT_EQ(field(change, "url"), "https://x.test/c");

  const auto device = answer(call(*h, request(Op::toolchainChanges, *JSONValue::parse(R"({"deviceOnly": true})"))));
  // The March commit names no device, so the filter empties its build out of the list. changeCount
  // stays at 3, because it counts the changes before filtering.
  EXPECT_EQ(device.member("notOfferedBuilds")->arrayValue()->size(), 0u);
  EXPECT_EQ(field(device, "changeCount"), "3");
  EXPECT_EQ(fetches, 1);  // the model's state served the second call
}

TEST_F(AgentHostToolchainTest, RefusesWhatHasNoChangelogAndWordsTheServicesFailures) {
  auto h = host();
  // Family names are matched by case: "GOWIN" is refused although "gowin" is in the list, and the
  // sentence repeats the name as the caller wrote it.
  EXPECT_EQ(answer(call(*h, request(Op::toolchainChanges, *JSONValue::parse(R"({"family": "GOWIN"})")))).stringValue(),
            "GOWIN has no changelog: it's one of ice40, ecp5, machxo2, gowin, gatemate.");
  status = 404;
  EXPECT_EQ(answer(call(*h, request(Op::toolchainChanges, *JSONValue::parse(R"({"family": "gowin"})")))).stringValue(),
            "changes.test has no changelog for gowin on linux-x64.");
  status = 500;
  const auto offline = answer(call(*h, request(Op::toolchainChanges))).stringValue();
  EXPECT_EQ(offline, "The changelog couldn't be loaded from changes.test (offline?). It's informational only: building "
                     "works without it.");
  status = 200;
  // The service would answer by now, but the earlier failure for ice40 is kept and comes back word
  // for word.
  EXPECT_EQ(answer(call(*h, request(Op::toolchainChanges))).stringValue(), offline);  // kept until forced

  std::filesystem::remove(temp.path() / "VERSION");
  // ecp5 hasn't been asked for yet, so no kept answer can hide that the installed build is unknown
  // once VERSION is gone.
  EXPECT_NE(answer(call(*h, request(Op::toolchainChanges, *JSONValue::parse(R"({"family": "ecp5"})"))))
                .stringValue()
                .value_or("")
                .find("can't tell which OSS CAD Suite build"),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel
