// search_packages: the packs of the packages model's loaded indexes, the
// installed versions and the indexes that failed; through the host's own
// entry and, with the official client, through the stdio bridge.
#include "agenthost/AgentHost.hpp"

#include "AgentHostFixture.hpp"
#include "common/PackageFixtures.hpp"
#include "mcp/NodeClient.hpp"
#include "workspace/PackagesModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Op = AgentOperations::Operation;

// Holds a packages model with two index sources, one loaded and one failed, and two installed
// versions of one pack. The results are put in by hand, so no index is downloaded.
class AgentHostPackages : public test::AgentHostFixture {
 protected:
  void SetUp() override {
    temp.write("Packages/sipeed.tang/1.0/pack.json", test::manifestText("sipeed.tang", "1.0"));
    // With 0.9 beside 1.0 in the store, the answer has to pick one installed version; the test
    // expects 1.0.
    temp.write("Packages/sipeed.tang/0.9/pack.json", test::manifestText("sipeed.tang", "0.9"));
    PackagesModel::Options options;
    options.store = PackStore{temp.path() / "Packages"};
    // The hosts of these two addresses are what the answer shows, as packs.test and down.test,
    // without the rest of the address.
    options.builtIn = {{{"https://packs.test/fpgaboards/index.json", {}}, {"https://down.test/fpgacores/index.json", {}}}, {}};
    options.cacheRoot = temp.path() / "cache";
    options.appVersion = "1.0";
    model = std::make_unique<PackagesModel>(*main, options);
    // The index offers 1.1 while 1.0 is installed, so version and installed differ in the answer
    // and can't be mixed up unnoticed.
    auto tang = test::boardPack("sipeed.tang", "1.1", "https://packs.test/tang.fpgapack", "x");
    tang.description = "Tang Nano boards";
    // The entry is tied to the model's own first source, and its verified trust is what becomes
    // "verified":true in the answer.
    const SourcedIndex index{model->builtInSources()[0],
                             std::make_shared<const PackageIndex>(PackageIndex{"g", {tang, test::boardPack("acme", "1", "https://packs.test/a", "y")}}),
                             IndexTrust::verified("k"), {}};
    // The second source has a failure in place of an index. It must show up under
    // unavailableIndexes and must not make the whole search fail.
    model->results.set({{index.source, index, std::nullopt},
                        {model->builtInSources()[1], std::nullopt,
                         PackageIndexLoader::Failure{PackageIndexLoader::Failure::Download{"offline"}}}});
  }
  std::shared_ptr<AgentHost> host() {
    auto s = services();
    // The closure refers to the fixture's model, so the model has to live as long as the host may
    // be asked.
    s.packages = [this] { return AgentHost::defaultPackages(*model); };
    return AgentHost::create(s);
  }
  std::unique_ptr<PackagesModel> model;
};

TEST_F(AgentHostPackages, AnswersFromThePackagesModel) {
  auto h = host();
  const auto result = dispatched(*h, {.operation = Op::searchPackages,
                                      .arguments = *JSONValue::parse(R"({"query":"tang"})"),
                                      .context = {temp.path()}});
  ASSERT_TRUE(result) << result.error().message();
  // The whole text is compared, so a new, missing or reordered key fails here. The pack acme is in
  // the same index but doesn't match "tang", so it is absent.
  EXPECT_EQ(result->text,
            R"({"note":"Packs are installed by the user in Quarnel (Settings ▸ Packages); boards from installed packs appear in list_boards.",)"
            R"("packs":[{"boards":["sipeed.tang-board"],"description":"Tang Nano boards","id":"sipeed.tang","index":"packs.test",)"
            R"("installed":"1.0","name":"Pack sipeed.tang","verified":true,"version":"1.1"}],"query":"tang",)"
            R"("unavailableIndexes":["down.test"]})");
  const auto all = dispatched(*h, {.operation = Op::searchPackages, .arguments = *JSONValue::parse(R"({"query":""})")});
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_THAT(all->text, testing::HasSubstr(R"("id":"acme")")) << "an empty query lists every pack";
  // A number in place of the text is refused as a parameter error and isn't turned into the text
  // "7".
  EXPECT_EQ(dispatched(*h, {.operation = Op::searchPackages, .arguments = *JSONValue::parse(R"({"query":7})")})
                .error()
                .message(),
            "Invalid params: \"query\" must be a string.");
}

// The host is created from the plain services, without the packages callback that host() adds.
TEST_F(AgentHostPackages, WithoutThePackagesModelTheSearchFailsRatherThanFindingNothing) {
  // An empty catalogue would read as "no such pack".
  const auto result = dispatched(*AgentHost::create(services()),
                                 {.operation = Op::searchPackages, .arguments = *JSONValue::parse(R"({"query":"tang"})")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "No package index is loaded here, so packs can't be searched.");
}

// The key a is already in the map and keeps "0". The key b comes twice in the new pairs, and the
// earlier "2" wins over "3".
TEST(MergeKeepingFirst, TheFirstValueOfAKeyStays) {
  std::map<std::string, std::string> into{{"a", "0"}};
  mergeKeepingFirst({{"a", "1"}, {"b", "2"}, {"b", "3"}}, into);
  EXPECT_EQ(into, (std::map<std::string, std::string>{{"a", "0"}, {"b", "2"}}));
}

// A suite name of its own lets the test that needs node be selected or left out by a filter, while
// the set-up stays the same.
class AgentHostPackagesRealTools : public AgentHostPackages {};

TEST_F(AgentHostPackagesRealTools, AnAgentSearchesThroughTheBridgeWithOneIndexFailing) {
  const fs::path clientFolder = QUARNEL_MCP_CLIENT_FOLDER;
  if (!test::prepareNodeClient(QUARNEL_MCP_CLIENT_SOURCE, clientFolder))
    QUARNEL_MISSING_TOOL("node and the npm packages of tests/mcp/client are not available.");
  auto h = host();
  ASSERT_TRUE(start(*h));
  // The port is set once the server listens; if it is missing, the start error is printed as the
  // reason.
  ASSERT_TRUE(h->port.get()) << h->startError.get().value_or("");
  // Node runs the client script, which is given the bridge's path, the endpoint's location and the
  // workspace folder in that order. The host has to keep serving while the process runs, hence
  // runServing.
  const auto [succeeded, output] =
      runServing({.executable = *test::programPath("node"),
                  .arguments = {(clientFolder / "packages-client.mjs").string(), QUARNEL_BRIDGE_EXECUTABLE,
                                endpointLocation().string(), temp.path().string()},
                  .workingDirectory = clientFolder},
                 std::chrono::seconds(120));
  EXPECT_TRUE(succeeded) << output;
  // The failed source has to come through the bridge as well, so the agent can tell an incomplete
  // search from one without matches.
  EXPECT_THAT(output, testing::HasSubstr(R"("unavailableIndexes":["down.test"])"));
  EXPECT_THAT(output, testing::HasSubstr(R"("query":"tang nano")"));
  h->stopServer();
}

}  // namespace
}  // namespace quarnel
