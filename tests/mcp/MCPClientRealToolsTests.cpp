// Real MCP clients against a running endpoint: the official TypeScript SDK
// (and ajv for the tools' schemas) from the npm packages pinned in
// tests/mcp/client.

#include "common/TestSupport.hpp"
#include "mcp/NodeClient.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <sstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both paths are set by the build: the first holds the client's sources, the second is the folder
// its scripts run in.
const fs::path clientSource = QUARNEL_MCP_CLIENT_SOURCE;
const fs::path clientFolder = QUARNEL_MCP_CLIENT_FOLDER;

struct Outcome {
  bool succeeded = false;
  std::string output;
};

// Collects the lines of both streams into one text, so a failed check can show all the program
// said. The lock keeps the lines whole if the callback is called from several threads. A program
// that can't be started counts as not succeeded.
Outcome run(const fs::path& program, std::vector<std::string> arguments, std::optional<fs::path> folder = std::nullopt,
        std::chrono::milliseconds timeout = 300s) {
  Outcome result;
  std::mutex mutex;
  auto ran = Runner::run(Runner::Request{.executable = program, .arguments = std::move(arguments),
                                         .workingDirectory = std::move(folder), .timeout = timeout},
                         [&](const Runner::Line& line) {
                           std::lock_guard lock(mutex);
                           result.output += line.text + "\n";
                         });
  result.succeeded = ran && ran->succeeded();
  return result;
}

// The endpoint process; it ends when its standard input closes.
class TestServer {
 public:
  // Each early return leaves the port at 0, which SetUp turns into a failure. The callback holds
  // this, so the object must stay where it was built.
  TestServer() {
    auto started = Runner::start(Runner::Request{.executable = QUARNEL_MCP_TEST_SERVER}, [this](const Runner::Line& line) {
      std::lock_guard lock(mutex_);
      // Only the first line on standard output is the announcement. A promise can be set once, and
      // a second set_value would throw.
      if (line.stream == Runner::Stream::standardOutput && !announced_) {
        announced_ = true;
        address_.set_value(line.text);
      }
    });
    if (!started) return;
    process_.emplace(*started);
    auto future = address_.get_future();
    if (future.wait_for(10s) != std::future_status::ready) return;
    // The line holds the port and then the token, separated by white space.
    std::istringstream(future.get()) >> port >> token;
  }
  ~TestServer() {
    if (!process_) return;
    // The input must be closed before finish(), since that is what makes the process end.
    process_->closeInput();
    process_->finish();
  }

  int port = 0;
  std::string token;

 private:
  std::mutex mutex_;
  bool announced_ = false;
  std::promise<std::string> address_;
  // Declared last and so destroyed first, while the mutex and the promise its callback uses still
  // exist.
  std::optional<Runner::Process> process_;
};

class MCPClientRealTools : public testing::Test {
 protected:
  // Runs once for the whole suite, so the packages are prepared a single time and the result is
  // kept in a static flag.
  static void SetUpTestSuite() { ready = test::prepareNodeClient(clientSource, clientFolder); }

  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("node", "npm");
    if (!ready) QUARNEL_MISSING_TOOL("npm could not install the packages of tests/mcp/client.");
    ASSERT_NE(server.port, 0) << "The test server did not announce its port.";
  }

  Outcome node(const char* script) {
    // SetUp has already asked for node, so the path is dereferenced without a check. The script
    // gets the port and the token as its arguments.
    return run(*test::programPath("node"), {(clientFolder / script).string(), std::to_string(server.port), server.token},
               clientFolder, 120s);
  }

  static inline bool ready = false;
  // A member of the fixture, so each test starts and ends a server of its own.
  TestServer server;
};

TEST_F(MCPClientRealTools, TypeScriptSDKInitializesListsAndCalls) {
  const auto result = node("sdk-client.mjs");
  EXPECT_TRUE(result.succeeded) << result.output;
  // The script prints a line for each step, so a step that was skipped fails here even if the
  // script itself succeeded.
  for (const char* step : {"ok initialize", "ok ping", "ok listTools", "ok callTool", "ok toolError", "ok unknownTool",
                           "ok cancelled"})
    EXPECT_NE(result.output.find(step), std::string::npos) << step << "\n" << result.output;
}

TEST_F(MCPClientRealTools, AjvCompilesEveryInputSchema) {
  const auto result = node("schemas.mjs");
  EXPECT_TRUE(result.succeeded) << result.output;
  // The count is fixed, so adding or removing a tool's schema means changing it here.
  EXPECT_NE(result.output.find("ok 42 schemas"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace quarnel
