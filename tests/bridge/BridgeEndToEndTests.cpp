// quarnel-mcp as an agent runs it: lines on its standard input, answers on
// its standard output, against the real endpoint program or a canned one.

#include "bridge/BridgeProcess.hpp"
#include "bridge/CannedEndpoint.hpp"
#include "common/TestSupport.hpp"
#include "mcp/MCPEndpointFile.hpp"
#include "mcp/NodeClient.hpp"
#include "common/LockHeldElsewhere.hpp"
#include "tools/Runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace quarnel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::HasSubstr;

// The bridge's whole answer when it finds no endpoint that it accepts. Tests compare it to the
// letter, so a change of the bridge's wording has to be made here too.
const std::string notRunning = "Quarnel isn't running and couldn't be started. Open Quarnel and try again.";

// Builds the line as the bridge writes it. nlohmann's objects keep their keys sorted, so the text
// starts with "error" whatever the order here, and whole lines can be compared as strings. The
// code -32603 is JSON-RPC's internal error.
std::string errorLine(const json& id, const std::string& message) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32603}, {"message", message}}}}.dump();
}

// Starts a program given by its path, with the test's environment. The argument array only points
// into the caller's strings, which outlive the call, and it ends with a null as posix_spawn
// requires.
pid_t spawn(const std::vector<std::string>& command) {
  std::vector<char*> arguments;
  for (auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Input and output go to /dev/null so that the child neither takes the test's input nor mixes
  // into its output. Standard error is left open to the test's own.
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ::posix_spawn(&pid, arguments[0], &files, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// The endpoint program standing in for the application: it serves the
// catalog and publishes the endpoint file as the application does.
class StandIn {
 public:
  explicit StandIn(const std::filesystem::path& endpointFile)
      : pid_(spawn({QUARNEL_MCP_TEST_SERVER, "--endpoint-file", endpointFile.string()})) {
    // The appearance of the file is the sign that the server can be used. The wait ends after 500
    // steps of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(endpointFile); ++i) std::this_thread::sleep_for(10ms);
  }
  // A StandIn is a local of the test body, so the server is ended before the fixture's folder,
  // which holds its endpoint file, is removed.
  ~StandIn() { endChild(pid_, SIGTERM, "The endpoint stand-in"); }

 private:
  pid_t pid_;
};

// Gives each test a folder of its own that holds the endpoint file and serves as HOME and as the
// bridge's working directory, so a Quarnel in use on the same machine is not met.
class BridgeEndToEnd : public testing::Test {
 protected:
  std::filesystem::path endpointFile() const { return temp.path() / "state" / "mcp-endpoint.json"; }
  // The pid defaults to the test's own process, because the canned endpoints listen inside it and
  // the bridge takes a file only for a living process of the same user. Calling it again replaces
  // the file, as a restart of the application would.
  void publish(int port, std::int32_t pid = ::getpid(), const std::string& token = "secret") {
    ASSERT_TRUE(MCPEndpointFile(port, token, pid).write(endpointFile()));
  }
  // A caller's list replaces the default and is not added to it. Passing a list without
  // QUARNEL_MCP_NO_LAUNCH=1, even an empty one, therefore lets the bridge start the application.
  std::vector<std::string> environment(std::vector<std::string> extra = {"QUARNEL_MCP_NO_LAUNCH=1"}) const {
    extra.push_back("QUARNEL_MCP_ENDPOINT=" + endpointFile().string());
    extra.push_back("HOME=" + temp.path().string());
    return extra;
  }
  BridgeProcess bridge(std::vector<std::string> extra = {"QUARNEL_MCP_NO_LAUNCH=1"},
                       std::filesystem::path program = QUARNEL_BRIDGE_EXECUTABLE) {
    return BridgeProcess(program, environment(std::move(extra)), temp.path());
  }

  TempFolder temp;
};

TEST_F(BridgeEndToEnd, RelaysToTheRealEndpointInCompletionOrderAndCancels) {
  StandIn application(endpointFile());
  auto process = bridge();
  process.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
                "\n");
  auto initialized = json::parse(process.readLine().value());
  EXPECT_EQ(initialized["result"]["serverInfo"]["name"], "quarnel");
  // Blank lines and a notification give nothing; the slow call answers last.
  process.write("\n   \t\r\n" R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
  // The id is the string "7" here and the number 7 in the cancellation below. The two are taken as
  // the same request, and the answer carries the id as it was first sent.
  process.write(R"({"jsonrpc":"2.0","id":"7","method":"tools/call","params":{"name":"simulate","arguments":{}}})" "\n");
  // Leading blanks are skipped, and the lone carriage return has to end the message, because the
  // answer is awaited before anything more is written.
  process.write("  {\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\r");
  // The ping was sent after the simulate call and is answered before it, so a waiting call holds
  // up no other.
  EXPECT_EQ(process.readLine(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  auto projectInfo = [&] {
    process.write(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"project_info","arguments":{}}})" "\n");
    return json::parse(process.readLine().value())["result"]["structuredContent"];
  };
  // The call must have reached the application before it can be cancelled there.
  for (int attempt = 0; attempt < 250 && projectInfo()["waitingCalls"] != 1; ++attempt) std::this_thread::sleep_for(20ms);
  process.write(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})" "\n");
  EXPECT_EQ(process.readLine(), errorLine("7", "The request was cancelled."));
  // The server ends the call when the bridge drops the connection.
  json info;
  // The assignment inside the condition keeps the last answer for the checks below. Up to 250
  // tries with 20 ms between them give the server about 5 seconds to notice the dropped
  // connection.
  for (int attempt = 0; attempt < 250 && (info = projectInfo())["cancelledCalls"] != 1; ++attempt)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(info["cancelledCalls"], 1);
  // The project that the server sees is the folder the bridge was started in.
  EXPECT_EQ(info["project"], temp.path().string());
  // Text that is not JSON and invalid UTF-8 still reach the application, which answers.
  process.write("not json \xFF\n");
  // -32700 is JSON-RPC's parse error.
  EXPECT_THAT(process.readLine().value(), HasSubstr("-32700"));
  process.closeInput();
  EXPECT_EQ(process.waitExit(), 0);
  // Nothing may follow after the exit. In particular, the cancelled call gets no second answer.
  EXPECT_EQ(process.readLine(100ms), std::nullopt);
}

TEST_F(BridgeEndToEnd, RelaysTheEndpointsRefusalOfAnUnservedVersion) {
  StandIn application(endpointFile());
  auto process = bridge();
  // The version travels in the message's own _meta, from which the bridge takes the protocol
  // header it sends.
  process.write(R"({"jsonrpc":"2.0","id":4,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"1999-01-01"}}})" "\n");
  const auto answer = json::parse(process.readLine().value());
  EXPECT_EQ(answer["id"], 4);
  EXPECT_EQ(answer["error"]["code"], -32022);
  // The error comes through whole, with its data member. The list is compared in order, so a
  // change in the versions served has to be repeated here.
  EXPECT_EQ(answer["error"]["data"]["supported"], (json{"2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26"}));
  EXPECT_THAT(answer["error"]["message"].get<std::string>(), HasSubstr("'1999-01-01' isn't served"));
}

TEST_F(BridgeEndToEnd, ReadsItsSettingsUnderTheEarlierNamesTooAndTheNewNamesWin) {
  CannedEndpoint endpoint([](auto&) { return CannedEndpoint::http(200, R"({"id":1,"result":{}})"); });
  publish(endpoint.port());
  const std::string real = endpointFile().string(), missing = (temp.path() / "none.json").string();
  const std::string home = "HOME=" + temp.path().string();
  // The first row uses the earlier names alone. In the second the new name is set beside an
  // earlier one that points at a missing file, and wins. In the third the new name points at the
  // missing file, and the bridge does not fall back to the earlier one.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"VINTROP_MCP_NO_LAUNCH=1", "VINTROP_MCP_ENDPOINT=" + real}, R"({"id":1,"result":{}})"},
      {{"QUARNEL_MCP_NO_LAUNCH=1", "QUARNEL_MCP_ENDPOINT=" + real, "VINTROP_MCP_ENDPOINT=" + missing}, R"({"id":1,"result":{}})"},
      {{"QUARNEL_MCP_NO_LAUNCH=1", "QUARNEL_MCP_ENDPOINT=" + missing, "VINTROP_MCP_ENDPOINT=" + real}, errorLine(1, notRunning)}};
  // Copies each row, since the home folder is added to its environment. The fixture's
  // environment() is not used because it would set QUARNEL_MCP_ENDPOINT in the first row too.
  for (auto [environment, answer] : cases) {
    environment.push_back(home);
    BridgeProcess process(QUARNEL_BRIDGE_EXECUTABLE, environment, temp.path());
    process.write(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
    EXPECT_EQ(process.readLine(), answer) << testing::PrintToString(environment);
  }
}

TEST_F(BridgeEndToEnd, SendsTheHeadersTheEndpointChecks) {
  CannedEndpoint endpoint([](auto&) { return CannedEndpoint::http(200, R"({"id":0})"); });
  publish(endpoint.port());
  // The name holds a blank and an e with an accent, which is C3 A9 in UTF-8. A header can't carry
  // those bytes plainly, so they are expected as %20 and %C3%A9.
  std::filesystem::create_directories(temp.path() / "my d\xC3\xA9sign");
  BridgeProcess process(QUARNEL_BRIDGE_EXECUTABLE, environment(), temp.path() / "my d\xC3\xA9sign");
  std::string meta = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2025-11-25"})";
  // The second message has no _meta and so shows what is left out without a version. The last
  // method holds an escaped carriage return and line feed, which become real ones once the JSON is
  // decoded; copied into a header, they would start a new header line.
  std::pair<std::string, std::string> messages[] = {{"tools/call", R"({"name":" tab\tx",)" + meta + "}"},
                                                    {"tools/call", R"({"name":"build"})"},
                                                    {"resources/read", R"({"uri":"file:///a",)" + meta + "}"},
                                                    {"ping", "{" + meta + "}"},
                                                    {"ping\\r\\nX-Injected: 1", "{" + meta + "}"}};
  for (auto& [method, params] : messages) {
    process.write(R"({"jsonrpc":"2.0","id":0,"method":")" + method + R"(","params":)" + params + "}\n");
    // Waiting for each answer before the next message fixes the order of the requests, which the
    // checks below index by position.
    ASSERT_TRUE(process.readLine());
  }
  auto requests = endpoint.requests();
  ASSERT_EQ(requests.size(), 5u);
  // A method that can't stand in a header is left out altogether; the request itself still
  // arrives.
  EXPECT_FALSE(requests[4].headers.contains("x-injected"));
  EXPECT_FALSE(requests[4].headers.contains("mcp-method"));
  auto& encoded = requests[0].headers;
  EXPECT_EQ(encoded["authorization"], "Bearer secret");
  EXPECT_EQ(encoded["content-type"], "application/json");
  EXPECT_EQ(encoded["accept"], "application/json, text/event-stream");
  EXPECT_EQ(encoded["x-quarnel-project"], temp.path().string() + "/my%20d%C3%A9sign");
  EXPECT_EQ(encoded["mcp-protocol-version"], "2025-11-25");
  EXPECT_EQ(encoded["mcp-method"], "tools/call");
  // The name begins with a blank and contains a tab, so it is sent encoded. Its six bytes 20 74 61
  // 62 09 78 make the eight characters IHRhYgl4 between the markers.
  EXPECT_EQ(encoded["mcp-name"], "=?base64?IHRhYgl4?=");
  // Without a protocol version in the message, neither the method header nor the name header is
  // sent.
  EXPECT_FALSE(requests[1].headers.contains("mcp-method"));
  EXPECT_FALSE(requests[1].headers.contains("mcp-name"));
  // For resources/read the URI takes the place of the name, and this one can be sent as it is.
  EXPECT_EQ(requests[2].headers["mcp-name"], "file:///a");
  EXPECT_EQ(requests[3].headers["mcp-method"], "ping");
  EXPECT_FALSE(requests[3].headers.contains("mcp-name"));
}

TEST_F(BridgeEndToEnd, TurnsEveryHttpAnswerIntoOneLineOrNothing) {
  std::string text300(300, 'x');
  CannedEndpoint endpoint([&](const CannedEndpoint::Request& request) {
    auto id = json::parse(request.body)["id"].get<int>();
    // Each id stands for one kind of answer: 202 means that nothing is to be written, a JSON body
    // is passed on even with status 500, and a body that is not JSON or is empty becomes an error
    // carrying the status.
    switch (id) {
      case 1: return CannedEndpoint::http(202, R"({"ignored":true})");
      case 2: return CannedEndpoint::http(401, "Missing or wrong bearer token.", "text/plain");
      case 3: return CannedEndpoint::http(500, "{\n \"id\" : 3,\n \"error\" : {\"code\" : -1}\n}");
      case 4: return CannedEndpoint::http(200, text300, "text/plain");
      default: return CannedEndpoint::http(200, "");
    }
  });
  publish(endpoint.port());
  auto process = bridge();
  for (int id = 1; id <= 5; ++id) {
    process.write(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})" "\n");
    // The first message is waited for alone, because a missing answer can only be seen while no
    // other is due. The 1 second wait is the proof, so it always runs to its end.
    if (id == 1) {
      EXPECT_EQ(process.readLine(1s), std::nullopt);
    }
  }
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) lines.push_back(process.readLine().value_or(""));
  // The remaining four are open at the same time and may be answered in any order. The body of id
  // 3 has line breaks and is expected rewritten as one line, and the 300 characters of id 4 are
  // cut to 200.
  EXPECT_THAT(lines, testing::UnorderedElementsAre(
                         errorLine(2, "Quarnel answered HTTP 401: Missing or wrong bearer token."),
                         R"({"error":{"code":-1},"id":3})", errorLine(4, "Quarnel answered HTTP 200: " + text300.substr(0, 200)),
                         errorLine(5, "Quarnel answered HTTP 200: ")));
}

TEST_F(BridgeEndToEnd, RetriesOnlyWhenNothingReachedTheApplication) {
  // Held by pointer so that it can be destroyed in the middle of the test, which closes its port
  // while the bridge still remembers it.
  auto first = std::make_unique<CannedEndpoint>([](auto&) { return CannedEndpoint::http(200, R"({"from":"first"})"); });
  publish(first->port());
  auto process = bridge();
  process.write(R"({"id":1,"method":"ping"})" "\n");
  EXPECT_EQ(process.readLine(), R"({"from":"first"})");
  // Restarted on another port: the cached endpoint is refused, the file read again.
  first.reset();
  auto second = std::make_unique<CannedEndpoint>([](auto&) { return CannedEndpoint::http(200, R"({"from":"second"})"); });
  publish(second->port());
  process.write(R"({"id":2,"method":"ping"})" "\n");
  EXPECT_EQ(process.readLine(), R"({"from":"second"})");
  // The cause between the parentheses is left open, as its wording depends on the system.
  EXPECT_THAT(process.log(), HasSubstr("request failed ("));
  EXPECT_THAT(process.log(), HasSubstr("); retrying"));

  // The request arrived and the connection broke: a tool may have run, so it
  // is not sent again.
  second.reset();
  // An empty answer makes the endpoint take the request and close without a reply, unlike the
  // refused connection above.
  CannedEndpoint hangsUp([](auto&) { return std::string(); });
  publish(hangsUp.port());
  process.write(R"({"id":3,"method":"tools/call","params":{"name":"run_build"}})" "\n");
  EXPECT_EQ(process.readLine(), errorLine(3, "Quarnel didn't answer."));
  // A count of one shows that the call was not sent a second time.
  EXPECT_EQ(hangsUp.requests().size(), 1u);
}

// A trusted hook behind the write wall that runs the bridge reaches no
// endpoint, whatever the endpoint file lets it read: the run has no socket.
TEST_F(BridgeEndToEnd, ARunBehindTheWriteWallReachesNoEndpointThroughTheBridge) {
  CannedEndpoint endpoint([](auto&) { return CannedEndpoint::http(200, R"({"reached":true})"); });
  publish(endpoint.port());
  std::filesystem::create_directories(temp.path() / "project");
  // Runs the bridge with the same request each time and changes only the wall. The second call,
  // without a wall, reaches the endpoint, so the failure of the first is due to the wall and not
  // to the setup.
  const auto callThroughTheBridge = [&](std::optional<WriteWall> wall) {
    const Runner::Request request{.executable = QUARNEL_BRIDGE_EXECUTABLE,
                                  .workingDirectory = temp.path() / "project",
                                  .environment = {{"QUARNEL_MCP_NO_LAUNCH", "1"},
                                                  {"QUARNEL_MCP_ENDPOINT", endpointFile().string()},
                                                  {"HOME", temp.path().string()}},
                                  .timeout = 20s,
                                  .standardInput = std::string(R"({"id":1,"method":"ping"})" "\n"),
                                  .writeWall = std::move(wall)};
    Collector output;
    EXPECT_TRUE(Runner::run(request, output.handler()));
    return output.text(Runner::Stream::standardOutput);
  };
  // The output is compared as a whole, hence the line end added here, and the empty request list
  // below shows that no connection got through.
  EXPECT_EQ(callThroughTheBridge(WriteWall::around(temp.path() / "project", WriteWall::Trusted::no)), errorLine(1, notRunning) + "\n");
  EXPECT_TRUE(endpoint.requests().empty());
  EXPECT_EQ(callThroughTheBridge(std::nullopt), R"({"reached":true})" "\n");
  EXPECT_EQ(endpoint.requests().size(), 1u);
}

TEST_F(BridgeEndToEnd, StandardStreamsClosingEndTheBridgeCleanly) {
  CannedEndpoint slow([](const CannedEndpoint::Request& request) {
    // The delay keeps both calls open while the input is closed, so the bridge has to finish them
    // before it exits.
    std::this_thread::sleep_for(300ms);
    return CannedEndpoint::http(200, request.body);
  });
  publish(slow.port());
  {
    auto process = bridge();
    process.write("{\"id\":1}\n{\"id\":\"2\"}");  // the last line has no terminator
    process.closeInput();
    std::vector<std::string> lines{process.readLine().value_or(""), process.readLine().value_or("")};
    EXPECT_THAT(lines, testing::UnorderedElementsAre(R"({"id":1})", R"({"id":"2"})"));
    EXPECT_EQ(process.waitExit(), 0);
  }
  auto process = bridge();
  process.closeOutput();
  process.write("{\"id\":1}\n");
  // Here the input stays open and only the reader of the output is gone. Exit status 0 also rules
  // out that a SIGPIPE ended the bridge.
  EXPECT_EQ(process.waitExit(20s), 0);
}

// An agent killed while its build runs closes both pipes at once: the bridge
// must not wait on for an answer nobody reads, holding the call open.
TEST_F(BridgeEndToEnd, AnAgentThatDiesEndsTheBridgeAndTheCallsItWaitedFor) {
  StandIn application(endpointFile());
  // A second bridge to the same server. The counts are kept by the server, so they can be read
  // here after the agent's own bridge has gone.
  auto observer = bridge();
  const auto projectInfo = [&] {
    observer.write(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"project_info","arguments":{}}})" "\n");
    return json::parse(observer.readLine().value())["result"]["structuredContent"];
  };
  auto agent = bridge();
  agent.write(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"simulate","arguments":{}}})" "\n");
  // The call must be waiting in the server before the agent disappears; otherwise there would be
  // nothing to cancel.
  for (int attempt = 0; attempt < 250 && projectInfo()["waitingCalls"] != 1; ++attempt) std::this_thread::sleep_for(20ms);
  agent.closeInput();
  agent.closeOutput();
  EXPECT_EQ(agent.waitExit(20s), 0);
  json info;
  for (int attempt = 0; attempt < 250 && (info = projectInfo())["cancelledCalls"] != 1; ++attempt)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(info["cancelledCalls"], 1);
}

TEST_F(BridgeEndToEnd, RefusesOverlongLinesAndKeepsReading) {
  CannedEndpoint echo([](const CannedEndpoint::Request& request) { return CannedEndpoint::http(200, request.body); });
  publish(echo.port());
  auto process = bridge();
  // The id behind the long part is scanned as the line streams past.
  std::thread writer([&] {
    // Written from a thread of its own because 10 MiB is far more than a pipe holds, and a blocked
    // write would keep the test from reading. The padding alone passes the limit of 9 MiB, and the
    // id comes after it.
    process.write("{\"pad\":\"" + std::string(10 * 1024 * 1024, 'x') + "\",\"id\":1}\n{\"id\":2}\n");
  });
  EXPECT_EQ(process.readLine(20s),
            errorLine(1, "The request is longer than 9 MiB, the most Quarnel reads in one message."));
  // The short message behind the long one is still answered, so the rest of the long line was
  // skipped up to its end and no further.
  EXPECT_EQ(process.readLine(20s), R"({"id":2})");
  writer.join();
  EXPECT_THAT(process.log(), HasSubstr("longer than 9 MiB"));
  // A batch is forwarded as it is and its answer written as one line.
  process.write("[{\"id\":5},{\"id\":6}]\n");
  EXPECT_EQ(process.readLine(), R"([{"id":5},{"id":6}])");
  // The short message and the batch make two requests. The overlong line never reached the
  // endpoint.
  EXPECT_EQ(echo.requests().size(), 2u);
}

TEST_F(BridgeEndToEnd, EveryBrokenRequestGetsOneAnswerWithItsId) {
  StandIn application(endpointFile());
  auto process = bridge();
  const std::string call = R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"project_info","arguments":)";
  // Nested 300 deep, as an argument that is well formed but deeper than the application accepts.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // In order: half of a surrogate pair, the deep nesting, a number too large for a double, a raw
  // zero byte, an object as id, and an id too large for a double. The length 20 in the fourth is
  // needed because a string built from a plain literal would stop at the zero byte; it has to
  // follow any change to that text.
  const std::vector<std::string> lines = {
      call + R"({"board":"tang nano \ud83d"}},"id":1})",
      call + R"({"a":)" + deep + R"(}},"id":"deep"})",
      call + R"({"a":1e400}},"id":3})",
      call + std::string("{\"a\":\"x\0y\"}},\"id\":4}", 20),
      R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
      R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})",
  };
  std::string input;
  for (const auto& line : lines) input += line + "\n";
  process.write(input);
  std::vector<json> ids;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto answer = json::parse(process.readLine().value_or("{}"));
    EXPECT_TRUE(answer.contains("error")) << answer.dump();
    ids.push_back(answer.value("id", json("no id member")));
  }
  // The first four ids are recovered although their messages can't be used. The last two ids are
  // themselves unusable, and JSON-RPC answers those with null.
  EXPECT_THAT(ids, testing::UnorderedElementsAre(json(1), json("deep"), json(3), json(4), json(nullptr), json(nullptr)));
  process.closeInput();
  EXPECT_EQ(process.waitExit(), 0);
  EXPECT_EQ(process.readLine(100ms), std::nullopt);
}

TEST_F(BridgeEndToEnd, ABrokenRequestTheBridgeRefusesItselfKeepsItsId) {
  auto process = bridge();
  // No endpoint file is published and launching is off, so the bridge writes this answer itself.
  // The id is found although it stands behind a number that doesn't fit a double.
  process.write(R"({"jsonrpc":"2.0","params":{"a":1e400},"id":5,"method":"ping"})" "\n");
  EXPECT_EQ(process.readLine(), errorLine(5, notRunning));
}

TEST_F(BridgeEndToEnd, UntrustedEndpointFilesAreNoEndpoint) {
  CannedEndpoint endpoint([](auto&) { return CannedEndpoint::http(200, R"({"reached":true})"); });
  auto expectNotRunning = [&](const char* what) {
    auto process = bridge();
    process.write("{\"id\":1}\n");
    EXPECT_EQ(process.readLine(), errorLine(1, notRunning)) << what;
  };
  // Each step publishes again, so that one condition at a time is broken. This one opens the file
  // to the group.
  publish(endpoint.port());
  ::chmod(endpointFile().c_str(), 0640);
  expectNotRunning("group-readable file");
  auto real = temp.path() / "elsewhere.json";
  publish(endpoint.port());
  std::filesystem::rename(endpointFile(), real);
  // The link leads to a file with the right content, so what is refused is the link itself.
  std::filesystem::create_symlink(real, endpointFile());
  expectNotRunning("link in its place");
  std::filesystem::remove(endpointFile());
  // This pid is above the highest that Linux hands out, 4194304, so no process can have it.
  publish(endpoint.port(), 0x3FFFFFF0);
  expectNotRunning("dead process");
  // The refusals come before any connection: the endpoint was listening all along and saw nothing.
  EXPECT_TRUE(endpoint.requests().empty());
}

// Another user's process or listener: run as root, the test makes one with a
// child that drops to "nobody"; otherwise pid 1 is another user's.
TEST_F(BridgeEndToEnd, AnotherUsersProcessOrPortIsNeverSentTheToken) {
  CannedEndpoint ours([](auto&) { return CannedEndpoint::http(200, R"({"reached":true})"); });
  auto expectNotRunning = [&](const char* what) {
    auto process = bridge();
    process.write("{\"id\":1}\n");
    EXPECT_EQ(process.readLine(), errorLine(1, notRunning)) << what;
  };
  // Without root only the first half can be tested, with the file naming pid 1. The skip comes
  // after that check, so its result still counts.
  if (::getuid() != 0) {
    publish(ours.port(), 1);
    expectNotRunning("pid 1");
    GTEST_SKIP() << "a listener of another user needs root to make";
  }
  // Carries the port number from the child to the test.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first, because after giving up root as the user the child could no
    // longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero, so the system picks a free one, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 8);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    // Sent only after the socket listens, so the port is open by the time the test has read its
    // number. The child then sleeps until it is killed, and leaves by _exit so that it never runs
    // the test program's own cleanup.
    [[maybe_unused]] auto sent = ::write(ready[1], &port, sizeof port);
    ::pause();
    ::_exit(0);
  }
  int foreignPort = 0;
  ASSERT_EQ(::read(ready[0], &foreignPort, sizeof foreignPort), static_cast<ssize_t>(sizeof foreignPort));
  // The two checks mirror each other: first our own port under the child's pid, then the child's
  // port under our own pid. Either mismatch alone has to be enough to refuse.
  publish(ours.port(), child);
  expectNotRunning("another user's process");
  publish(foreignPort);
  expectNotRunning("another user's listener");
  endChild(child, SIGKILL, "The foreign listener");
  EXPECT_TRUE(ours.requests().empty());
}

// Lets a test decide whether an application can be started, since the bridge looks for a program
// named Quarnel in the folder of its own real file.
class BridgeLaunch : public BridgeEndToEnd {
 protected:
  // A copy of the bridge in a folder of its own, so the test decides what
  // sits beside it.
  std::filesystem::path installBridge() {
    auto folder = temp.path() / "bin";
    std::filesystem::create_directories(folder);
    // Fails if the copy is already there, so a test calls this once and reuses the path.
    std::filesystem::copy_file(QUARNEL_BRIDGE_EXECUTABLE, folder / "quarnel-mcp");
    return folder / "quarnel-mcp";
  }
  // Writes a shell script in place of the application. It may be called again to replace the
  // script with another.
  void installApplication(const std::string& script) {
    auto path = temp.write("bin/Quarnel", "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
  }
};

TEST_F(BridgeLaunch, NoLaunchAnswersAtOnceAndAMissingApplicationIsLogged) {
  auto program = installBridge();
  {
    auto process = bridge({"QUARNEL_MCP_NO_LAUNCH=1"}, program);
    process.write("{\"id\":1}\n");
    EXPECT_EQ(process.readLine(1s), errorLine(1, notRunning));
  }
  // Only the value 1 turns launching off: with "yes" the bridge goes looking for the application,
  // as the log line below shows. It then answers within 1 second in spite of the 5 second wait,
  // because nothing was started that could be waited for.
  auto process = bridge({"QUARNEL_MCP_NO_LAUNCH=yes", "QUARNEL_MCP_WAIT=5"}, program);
  process.write("{\"id\":1}\n");
  EXPECT_EQ(process.readLine(1s), errorLine(1, notRunning));
  process.closeInput();
  EXPECT_EQ(process.waitExit(), 0);
  EXPECT_THAT(process.log(), HasSubstr("quarnel-mcp: Quarnel not found at " + (temp.path() / "bin/Quarnel").string()));

  // Started through a link, it looks beside the real file.
  std::filesystem::create_directories(temp.path() / "links");
  std::filesystem::create_symlink(program, temp.path() / "links/quarnel-mcp");
  auto linked = bridge({"QUARNEL_MCP_WAIT=0"}, temp.path() / "links/quarnel-mcp");
  linked.write("{\"id\":1}\n");
  EXPECT_EQ(linked.readLine(1s), errorLine(1, notRunning));
  linked.closeInput();
  EXPECT_EQ(linked.waitExit(), 0);
  EXPECT_THAT(linked.log(), HasSubstr("Quarnel not found at " + (temp.path() / "bin/Quarnel").string()));
}

TEST_F(BridgeLaunch, StartsTheApplicationOnceForConcurrentMessages) {
  auto program = installBridge();
  auto count = temp.path() / "starts";
  // Not the bridge's to reap: the script tells how the stand-in ended.
  installApplication("echo start >> '" + count.string() + "'\n'" QUARNEL_MCP_TEST_SERVER "' --endpoint-file '" +
                     endpointFile().string() + "'\necho $? > '" + (temp.path() / "ended").string() + "'");
  // The empty list drops the default QUARNEL_MCP_NO_LAUNCH=1, so this bridge may start the script.
  auto process = bridge({}, program);
  for (int id = 1; id <= 10; ++id) process.write(R"({"jsonrpc":"2.0","method":"ping","id":)" + std::to_string(id) + "}\n");
  // The answers may come in any order, so only their result is checked. The count of starts is
  // what shows that ten messages shared one launch.
  for (int id = 1; id <= 10; ++id) EXPECT_THAT(process.readLine(20s).value_or(""), HasSubstr("\"result\":{}"));
  EXPECT_EQ(temp.read("starts"), "start\n");
  EXPECT_THAT(process.log(), HasSubstr("quarnel-mcp: starting " + (temp.path() / "bin/Quarnel").string()));
  auto endpoint = MCPEndpointFile::read(endpointFile());
  ASSERT_TRUE(endpoint);
  ::kill(endpoint->pid, SIGTERM);
  // The test can't wait for a process that isn't its child, so it polls for the status that the
  // script writes. The line end shows that the write is complete, and the limit is 2000 steps of
  // 10 ms, about 20 seconds.
  for (int i = 0; i < 2000 && !temp.read("ended").ends_with('\n'); ++i)
    std::this_thread::sleep_for(10ms);
  // A server that handles the signal and exits gives 0. One that is ended by it gives 143, the
  // shell's 128 plus signal 15.
  EXPECT_THAT(temp.read("ended"), testing::AnyOf("0\n", "143\n")) << "the stand-in ended by the SIGTERM alone";
}

// A process that isn't Quarnel holding the endpoint's lock keeps Quarnel's
// agent server off; the agent hears who holds it, not "isn't running".
TEST_F(BridgeLaunch, AProcessHoldingTheEndpointLockIsNamed) {
  QUARNEL_NEEDS_PROGRAMS("flock");
  auto program = installBridge();
  // The lock file lies beside the endpoint file, and the holder is a separate process, so the
  // bridge has a foreign pid and program name to report.
  auto holder = test::holdLockElsewhere(endpointFile().parent_path() / "mcp-endpoint.lock");
  ASSERT_TRUE(holder);
  auto process = bridge({"QUARNEL_MCP_NO_LAUNCH=1"}, program);
  process.write("{\"id\":1}\n");
  // The pattern leaves the pid open and takes either program name, since the lock may be reported
  // under flock or under the sleep it runs.
  EXPECT_THAT(process.readLine(5s).value_or(""),
              testing::ContainsRegex("process [0-9]+ \\((flock|sleep)\\) holds .*mcp-endpoint\\.lock, which "
                                     "Quarnel's agent server needs: Quarnel can't serve agents until that process lets "
                                     "go, and then starts serving by itself\\. Try again then\\."));
  holder->stop();
  holder->finish();
}

// An application that ends at once (no display, say) ends the wait with
// its reason, long before the wait's limit.
TEST_F(BridgeLaunch, AnApplicationThatDiesEndsTheWaitWithItsReason) {
  auto program = installBridge();
  // Of the two lines on standard error only the last appears in the answer, together with the exit
  // status 3.
  installApplication("echo 'starting' >&2\necho 'Quarnel needs a graphical display and none is set.' >&2\nexit 3");
  auto process = bridge({"QUARNEL_MCP_WAIT=600"}, program);
  process.write("{\"id\":1}\n");
  // Read within a tenth of the wait's limit, and with the application's
  // reason: the end came from the application, not from the limit.
  EXPECT_EQ(process.readLine(60s),
            errorLine(1, "Quarnel was started but couldn't run (Quarnel exited with status 3: Quarnel needs a graphical "
                         "display and none is set.). Open Quarnel and try again."));
  EXPECT_THAT(process.log(), HasSubstr("quarnel-mcp: Quarnel exited with status 3"));

  // One that is still starting when the wait ends is "not running".
  installApplication("sleep 2");
  // The wait is given in seconds and may have a fraction. The script sleeps for 2 seconds, well
  // past the 0.6, so it is still alive when the wait ends.
  auto waiting = bridge({"QUARNEL_MCP_WAIT=0.6"}, program);
  waiting.write("{\"id\":2}\n");
  EXPECT_EQ(waiting.readLine(5s), errorLine(2, notRunning));
}

// The official TypeScript SDK client spawns the bridge as an agent does,
// against the real endpoint and against the SDK's own HTTP server.
class BridgeSDKClientRealTools : public BridgeEndToEnd {
 protected:
  // Prepares the client's packages once for the suite and keeps the result, which each test's
  // SetUp then turns into a report of a missing tool.
  static void SetUpTestSuite() { ready = prepareNodeClient(QUARNEL_MCP_CLIENT_SOURCE, QUARNEL_MCP_CLIENT_FOLDER); }
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("node", "npm");
    if (!ready) QUARNEL_MISSING_TOOL("npm could not install the packages of tests/mcp/client.");
  }
  // Runs the client script to its end and returns all it printed. The bridge's path and the
  // endpoint file always come first, before the caller's own arguments.
  std::string node(std::vector<std::string> arguments) {
    std::string output;
    // Guards the text in case lines are handed over from more than one thread.
    std::mutex mutex;
    arguments.insert(arguments.begin(), {std::string(QUARNEL_MCP_CLIENT_FOLDER) + "/bridge-client.mjs",
                                         QUARNEL_BRIDGE_EXECUTABLE, endpointFile().string()});
    // The path can be dereferenced here because SetUp has already asked for node.
    auto ran = Runner::run(Runner::Request{.executable = *programPath("node"), .arguments = std::move(arguments),
                                           .workingDirectory = temp.path(), .timeout = 120s},
                           [&](const Runner::Line& line) {
                             std::lock_guard lock(mutex);
                             output += line.text + "\n";
                           });
    // The output is attached to the failure, as it holds the client's own account of the step that
    // went wrong.
    EXPECT_TRUE(ran && ran->succeeded()) << output;
    return output;
  }
  static inline bool ready = false;
};

TEST_F(BridgeSDKClientRealTools, ReachesTheEndpointThroughTheBridge) {
  std::filesystem::create_directories(endpointFile().parent_path());
  StandIn application(endpointFile());
  auto output = node({});
  // The client prints one line for each step it has passed, so a missing line names the step that
  // failed.
  for (auto step : {"ok initialize", "ok listTools", "ok callTool", "ok completion order", "ok cancelled"})
    EXPECT_THAT(output, HasSubstr(step));
}

TEST_F(BridgeSDKClientRealTools, ReachesTheSDKsOwnHttpServerThroughTheBridge) {
  std::filesystem::create_directories(endpointFile().parent_path());
  ::chmod(endpointFile().parent_path().c_str(), 0700);
  EXPECT_THAT(node({"sdk-server"}), HasSubstr("ok sdk-server"));
}

}  // namespace
}  // namespace quarnel::test
