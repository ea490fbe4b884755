// The endpoint as curl sees it: a real HTTP client's framing of refusals.

#include "common/TestSupport.hpp"
#include "mcp/MCPHTTPServer.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Answer = std::pair<std::string, std::string>;

// Runs the real curl program against a server that start() has put on a local port. The tool
// registry is empty, because ping and the refusals checked here need no tool.
class MCPHTTPServerCurlRealTools : public testing::Test {
 protected:
  void SetUp() override {
    // Stands ahead of the lookup because status() dereferences the optional path without checking
    // it.
    QUARNEL_NEEDS_PROGRAMS("curl");
    curl = test::programPath("curl");
    auto core = std::make_shared<MCPServer>(MCPServer::Info{"quarnel", "1", {}}, MCPToolRegistry{});
    server = std::make_unique<MCPHTTPServer>(core, token);
    port = server->start().value();
  }

  // The status curl reports, and the body it read.
  Answer status(std::vector<std::string> arguments) {
    // The -w format prints a line break and the status code after the body, so the last line of
    // the output is the status whatever the body holds.
    std::vector<std::string> all{"-s", "-w", "\n%{http_code}", "--max-time", "20"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(fmt::format("http://127.0.0.1:{}/mcp", port));
    std::string output;
    auto run = Runner::run(Runner::Request{.executable = *curl, .arguments = all},
                           [&](const Runner::Line& line) {
                             // Text on standard error is left out, so that it can't mix with the
                             // body.
                             if (line.stream == Runner::Stream::standardOutput) output += line.text + "\n";
                           });
    EXPECT_TRUE(run);
    // Drops the line break added after the last line. What remains, for example "Forbidden
    // host.\n403", is split at its last break into "403" and "Forbidden host.".
    output.pop_back();
    const auto cut = output.rfind('\n');
    return {output.substr(cut + 1), output.substr(0, cut)};
  }

  std::optional<std::filesystem::path> curl;
  std::string token = MCPHTTPServer::makeToken();
  std::unique_ptr<MCPHTTPServer> server;
  int port = 0;
};

TEST_F(MCPHTTPServerCurlRealTools, AnswersAndRefusesAsTheChecksSay) {
  const std::string bearer = "Authorization: Bearer " + token;
  const std::string json = "Content-Type: application/json";
  EXPECT_EQ(status({"-H", bearer, "-H", json, "--data", R"({"jsonrpc":"2.0","id":1,"method":"ping"})"}),
            Answer("200", R"({"id":1,"jsonrpc":"2.0","result":{}})"));
  // Without --data curl sends a GET.
  EXPECT_EQ(status({}).first, "405");
  EXPECT_EQ(status({"-H", fmt::format("Host: attacker.example:{}", port), "-H", bearer, "--data", "{}"}),
            Answer("403", "Forbidden host."));
  EXPECT_EQ(status({"-H", "Origin: http://attacker.example", "-H", bearer, "--data", "{}"}).first, "403");
  // The bearer header is left out here, while the content type is right, so the token alone
  // decides.
  EXPECT_EQ(status({"-H", json, "--data", "{}"}), Answer("401", "Missing or wrong bearer token."));
  EXPECT_EQ(status({"-H", bearer, "-H", "Content-Type: text/plain", "--data", "{}"}).first, "415");
  EXPECT_EQ(status({"-H", bearer, "-H", json, "--data", "{"}).first, "400");

  test::TempFolder temp;
  // 20,000,000 spaces go through a file, since an argument of that length wouldn't fit on a
  // command line.
  const auto big = temp.write("big.json", std::string(20'000'000, ' '));
  EXPECT_EQ(status({"-H", bearer, "-H", json, "--data-binary", "@" + big.string()}),
            Answer("413", "The request body is too large."));
}

}  // namespace
}  // namespace quarnel
