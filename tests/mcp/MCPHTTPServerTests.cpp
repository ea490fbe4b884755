/*
 * Drives the HTTP endpoint through raw sockets and checks the bytes that come back. The fixture
 * puts an MCPHTTPServer in front of an MCPServer with two small tools, and keeps the token and
 * port that requests are built from. A test calls start() first, with shortened deadlines or
 * limits where it needs them, because the port is 0 until then. Raw connections let a test stop
 * inside a head, cut a body short or close one direction only. The memory test runs this same
 * program again as a separate process.
 */
#include "mcp/MCPHTTPServer.hpp"

#include "RawConnection.hpp"
#include "common/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;

// A tool that runs until its call is cancelled or the test releases it.
struct WaitingTool {
  // Can be set once only: a second call of the tool on the same object would throw from
  // set_value().
  std::promise<void> started;
  // Atomic because the stop callback may set it on another thread than the one on which the test
  // reads it.
  std::atomic<bool> sawCancel{false};
  // Held as a member because destroying a stop_callback unregisters it. As a local of the handler
  // it would be gone when the handler returns, and a later cancellation would go unnoticed.
  std::shared_ptr<std::stop_callback<std::function<void()>>> onStop;

  MCPTool tool() {
    return MCPTool{"wait", "Wait", "", JSONValue::object(), false, false,
                   [this](MCPToolCall call, MCPTool::Completion done) {
                     // Registered before started is set, so a test that waits for started and then
                     // cancels finds the callback in place. If the stop was already requested, the
                     // callback runs right here, inside the constructor.
                     onStop = std::make_shared<std::stop_callback<std::function<void()>>>(
                         call.stop, std::function<void()>([this, done] {
                           // Set before the completion is called, so a client that has read the
                           // answer can rely on seeing true.
                           sawCancel = true;
                           done(std::unexpected(MCPTool::Failure{Cancelled{}}));
                         }));
                     started.set_value();
                   }};
  }
};

class MCPHTTPServerTest : public testing::Test {
 protected:
  // The ASSERT leaves only this function when the start fails; the test body goes on, with port
  // still 0.
  void start(MCPHTTPServer::Options options = {}) {
    MCPTool echo{"echo", "Echo", "", JSONValue::object(), true, false, [](MCPToolCall call, MCPTool::Completion done) {
                   done(MCPToolOutput{call.arguments.encodedData(), call.arguments, {}});
                 }};
    auto core = std::make_shared<MCPServer>(MCPServer::Info{"quarnel", "1", {}},
                                            MCPToolRegistry({echo, waiting.tool()}));
    // The registry's copy of the waiting tool points back at the fixture's member.
    server = std::make_unique<MCPHTTPServer>(core, token, options);
    auto started = server->start();
    ASSERT_TRUE(started);
    port = *started;
  }

  std::string post(std::string_view body, std::string_view headers = "") {
    return test::exchange(port, test::mcpPost(port, token, body, headers));
  }

  std::string token = MCPHTTPServer::makeToken();
  // Declared before the server, so it is destroyed after it: the tool's handler captures this
  // object by pointer and must not outlive it.
  WaitingTool waiting;
  std::unique_ptr<MCPHTTPServer> server;
  int port = 0;
};

// Returns what follows the first blank line, skipping the four characters of "\r\n\r\n". A
// response without a blank line gives an empty string, which fails the comparison instead of
// throwing.
std::string bodyOf(const std::string& response) {
  const auto at = response.find("\r\n\r\n");
  return at == std::string::npos ? "" : response.substr(at + 4);
}

TEST(MCPHTTPServerToken, IsSixtyFourFreshHexDigits) {
  const auto a = MCPHTTPServer::makeToken(), b = MCPHTTPServer::makeToken();
  EXPECT_EQ(a.size(), 64u);
  // A result of npos means that no character lies outside the lower-case hex digits.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST_F(MCPHTTPServerTest, AnswersOneRequestAndCloses) {
  start();
  RawConnection connection(port);
  connection.send(test::mcpPost(port, token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
  const auto response = connection.readAll();
  // The whole response is compared, so the header order and the length count too: the body is 36
  // bytes long.
  EXPECT_EQ(response,
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 36\r\nConnection: close\r\n\r\n"
            R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

struct WireCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  // A function and not a finished text, because the port and token exist only once the fixture has
  // been set up and started.
  std::function<std::string(int port, const std::string& token)> request;
  // Compared as a prefix: a case can stop after the status line or go on to pin the headers that
  // matter, such as Allow or WWW-Authenticate.
  std::string expectedStart;
};

class MCPHTTPServerRefusal : public MCPHTTPServerTest, public testing::WithParamInterface<WireCase> {};

TEST_P(MCPHTTPServerRefusal, AnswersOnTheWire) {
  start();
  const auto response = test::exchange(port, GetParam().request(port, token));
  EXPECT_TRUE(response.starts_with(GetParam().expectedStart)) << response;
}

// Builds a request head with a valid Host and no token. The format supplies the closing blank
// line, so extra is either empty or whole header lines that each end in "\r\n".
std::string head(int port, std::string_view method, std::string_view path, std::string_view extra) {
  return fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}\r\n", method, path, port, extra);
}

// Each case spoils one thing where it can, so that its status names the check that failed. The
// wrong path, the GET and the chunked request carry no token and still get 404, 405 and 501, which
// shows that these checks come before the one for the token. The 100,000 nested arrays are
// well-formed JSON, yet get a 400 with the same length of 103 as the broken text: the depth is
// refused as a parse error.
INSTANTIATE_TEST_SUITE_P(
    Cases, MCPHTTPServerRefusal,
    testing::Values(
        WireCase{"wrongPath", [](int p, auto&) { return head(p, "POST", "/", "Content-Length: 0\r\n"); }, "HTTP/1.1 404 Not Found"},
        WireCase{"get", [](int p, auto&) { return head(p, "GET", "/mcp", ""); },
                 "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\nAllow: POST\r\n"},
        WireCase{"rebindingHost",
                 [](int p, const std::string& t) {
                   // The doubled braces are fmt's escape for "{}", two bytes, which matches the
                   // announced length. The token is right, so the Host alone leads to the refusal.
                   return fmt::format("POST /mcp HTTP/1.1\r\nHost: attacker.example:{}\r\nAuthorization: Bearer {}\r\n"
                                      "Content-Length: 2\r\n\r\n{{}}", p, t);
                 },
                 "HTTP/1.1 403 Forbidden"},
        WireCase{"foreignOrigin",
                 [](int p, const std::string& t) {
                   // The Host and token are right here; the added Origin is what turns the request
                   // away.
                   return test::mcpPost(p, t, "{}", "Origin: http://attacker.example\r\n");
                 },
                 "HTTP/1.1 403 Forbidden"},
        WireCase{"wrongToken", [](int p, auto&) { return test::mcpPost(p, std::string(64, '0'), "{}"); },
                 "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain; charset=utf-8\r\nWWW-Authenticate: Bearer\r\n"},
        WireCase{"wrongType",
                 [](int p, const std::string& t) {
                   return fmt::format("POST /mcp HTTP/1.1\r\nHost: localhost:{}\r\nAuthorization: Bearer {}\r\n"
                                      "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{{}}", p, t);
                 },
                 "HTTP/1.1 415 Unsupported Media Type"},
        WireCase{"badJson", [](int p, const std::string& t) { return test::mcpPost(p, t, "{"); },
                 "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 103\r\nConnection: close\r\n\r\n"
                 R"({"error":{"code":-32700,"message":"Parse error: the body isn't valid JSON."},"id":null,"jsonrpc":"2.0"})"},
        WireCase{"deepJson",
                 [](int p, const std::string& t) { return test::mcpPost(p, t, std::string(100000, '[') + std::string(100000, ']')); },
                 "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 103\r\n"},
        WireCase{"chunked",
                 [](int p, auto&) { return head(p, "POST", "/mcp", "Transfer-Encoding: chunked\r\n"); },
                 "HTTP/1.1 501 Not Implemented"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MCPHTTPServerTest, RefusesAtTheHeadBeforeTheBodyArrives) {
  start();
  {
    RawConnection connection(port);  // no token, a body that never comes
    // The announced 8,000,000 bytes are never sent. A server that waited for the body before
    // checking the token would not give this 401.
    connection.send(head(port, "POST", "/mcp", "Content-Length: 8000000\r\n"));
    EXPECT_TRUE(connection.readAll().starts_with("HTTP/1.1 401 Unauthorized"));
  }
  RawConnection huge(port);  // a 20 MB body is refused by its announced length
  std::string hugeHead = test::mcpPost(port, token, "");
  // "Content-Length: 0" is 17 characters long, and it is replaced whole. If mcpPost() wrote the
  // header differently, find() would return npos and replace() would throw.
  hugeHead.replace(hugeHead.find("Content-Length: 0"), 17, "Content-Length: 20000000");
  huge.send(hugeHead);
  // Sends 1,048,576 of the 20,000,000 bytes, so the client is still in the middle of its body when
  // the refusal comes. The answer has to reach it all the same.
  huge.send(std::string(1 << 20, ' '));
  EXPECT_TRUE(huge.readAll().starts_with("HTTP/1.1 413 Content Too Large"));
}

TEST_F(MCPHTTPServerTest, AnswersOnlyTheFirstOfTwoRequests) {
  start();
  const auto one = test::mcpPost(port, token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  // Both requests leave in one piece, so the second may already be in the server's buffer when the
  // first is answered.
  const auto response = test::exchange(port, one + one);
  EXPECT_EQ(response.find("HTTP/1.1"), 0u);
  // The search starts at 1 to pass over the match at 0; a second status line would mean that the
  // second request was answered as well.
  EXPECT_EQ(response.find("HTTP/1.1", 1), std::string::npos);
}

TEST_F(MCPHTTPServerTest, HalfAHeadThenTheEndIsATimeout) {
  start();
  RawConnection connection(port);
  connection.send("POST /mcp HTTP/1.1\r\nHost: 127");
  // Ends only the sending direction, so the answer can still be read. An end of input inside the
  // Host line gets the same sentence as a deadline that ran out.
  connection.halfClose();
  EXPECT_TRUE(bodyOf(connection.readAll()) == "The request didn't arrive in time.");
}

TEST_F(MCPHTTPServerTest, SilentConnectionIsAnswered408AtTheDeadline) {
  start({.requestDeadline = 200ms});
  RawConnection connection(port);
  connection.send("POST /mcp HTTP/1.1\r\n");
  // The 30 seconds are only a ceiling for a slow machine; the server's 200 ms deadline is what
  // ends the wait.
  EXPECT_EQ(bodyOf(connection.readAll(30s)), "The request didn't arrive in time.");
  // A full request afterwards shows that the timed-out connection didn't hold up the server. The
  // 15 characters compared are exactly "HTTP/1.1 200 OK".
  EXPECT_EQ(test::exchange(port, test::mcpPost(port, token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})")).substr(0, 15),
            "HTTP/1.1 200 OK");
}

TEST_F(MCPHTTPServerTest, ClientThatEndsItsSideCancelsTheCallAndStillGetsTheAnswer) {
  start();
  RawConnection connection(port);
  connection.send(test::mcpPost(port, token, R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"wait"}})"));
  // The connection may only be half closed once the tool is running. Otherwise the end of input
  // could arrive before there is a call to cancel.
  waiting.started.get_future().wait();
  connection.halfClose();
  const auto response = connection.readAll();
  // Checked after the answer has been read, since the tool sets the flag before it completes the
  // call.
  EXPECT_TRUE(waiting.sawCancel);
  EXPECT_EQ(bodyOf(response),
            R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"The tool call was cancelled.","type":"text"}],"isError":true}})");
}

// A completion a tool still holds when the application quits is dropped
// after the server, its context and its strands are gone.
TEST_F(MCPHTTPServerTest, ACompletionHeldPastTheServerCanStillBeDropped) {
  // Lives outside the server and takes over the completion, so the call stays unanswered when the
  // handler returns.
  MCPTool::Completion kept;
  std::promise<void> started;
  MCPTool hold{"hold", "Hold", "", JSONValue::object(), false, false, [&](MCPToolCall, MCPTool::Completion done) {
                 kept = std::move(done);
                 started.set_value();
               }};
  auto core = std::make_shared<MCPServer>(MCPServer::Info{"quarnel", "1", {}}, MCPToolRegistry({hold}));
  server = std::make_unique<MCPHTTPServer>(core, token);
  port = server->start().value();
  RawConnection connection(port);
  connection.send(test::mcpPost(port, token, R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"hold"}})"));
  // Until this returns, kept may still be empty or in the middle of being assigned on the server's
  // side.
  started.get_future().wait();
  server.reset();
  // Calling the completion now must neither crash nor need the destroyed server.
  kept(MCPToolOutput{"late", std::nullopt, {}});
  // Destroys whatever the completion still holds, here and not at the end of the test, so that
  // this step too runs with the server gone.
  kept = nullptr;
}

// The head must come within its deadline however it dribbles in: a head
// that never ends is answered all the same. A body that stops short is
// answered once it pauses that long, with the connection still open.
TEST_F(MCPHTTPServerTest, SlowHeadsAndShortBodiesAreAnswered408) {
  start({.headDeadline = 300ms});
  RawConnection dribbling(port);
  dribbling.send("POST /mcp HTTP/1.1\r\n");
  // Sends a byte every 50 ms, well inside the 300 ms deadline. A timer that each byte restarted
  // would never run out, so the answer proves that the deadline covers the head as a whole.
  std::jthread feeder([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      dribbling.send("X");
      std::this_thread::sleep_for(50ms);
    }
  });
  EXPECT_EQ(bodyOf(dribbling.readAll(30s)), "The request didn't arrive in time.");
  feeder.request_stop();
  // Joined here so that nothing is sent on the first connection while the second half runs.
  feeder.join();

  RawConnection shortBody(port);
  const auto whole = test::mcpPost(port, token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  // The head announces the full length, and the last five bytes of the body are held back.
  shortBody.send(whole.substr(0, whole.size() - 5));
  EXPECT_EQ(bodyOf(shortBody.readAll(30s)), "The request didn't arrive in time.");
}

// Hundreds of connections that never show a head with the token fill only
// their own few places: the agent with the token still gets in, at once.
TEST_F(MCPHTTPServerTest, SlowClientsWithoutTheTokenNeverKeepOutOneWithIt) {
  start({.maxUnauthenticated = 16});
  // Keeps the connections open to the end of the test, so that no place becomes free because a
  // client closed its own.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 300; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port));
    slow.back()->send("POST /mcp HTTP/1.1\r\n");
  }
  // With 300 connections for 16 places, the first one has to make room for the later ones.
  EXPECT_TRUE(slow.front()->closedWithin(2s)) << "the oldest was pushed out";
  const auto initialize = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  EXPECT_TRUE(initialize.starts_with("HTTP/1.1 200")) << initialize.substr(0, 200);
  // Clients with the token have the other places to themselves.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(post(R"({"jsonrpc":"2.0","id":2,"method":"ping"})").starts_with("HTTP/1.1 200"));
}

// Rounds of large bodies leave the application about as large as before.
// Measured in a process of its own (this program run again for the one
// test below), whose allocator has served nothing else. A sanitizer's
// allocator keeps freed memory for itself: there a round of fewer clients
// is only answered, as a sanitized parse of six such bodies at once can
// outlast the server's read deadline on a loaded machine.
TEST_F(MCPHTTPServerTest, LargeBodiesGiveTheirMemoryBack) {
  // The path names this process by its id, because /proc/self inside the shell would mean the
  // shell or its child. The filter picks the one measured test, so the second process doesn't
  // start a third.
  const auto run = test::runShell("/proc/" + std::to_string(::getpid()) +
                                  "/exe --gtest_also_run_disabled_tests --gtest_filter=MCPHTTPServerTest.DISABLED_MeasuredServer");
  EXPECT_EQ(run.status, 0) << run.output;
}

// Run only by LargeBodiesGiveTheirMemoryBack.
TEST_F(MCPHTTPServerTest, DISABLED_MeasuredServer) {
  start();
  // Many small values: the parser allocates for each. The request is made
  // once, so that what the clients hold stays small.
  std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":[)";
  // Each turn adds six bytes, so the body comes to about 1.8 MB. The final 0 in the next line
  // follows the last comma and keeps the array valid.
  for (int k = 0; k < 300000; ++k) body += "12345,";
  body += "0]}}";
  const std::string request = test::mcpPost(port, token, body);
  // Assigning a new string gives the buffer back, where clear() would usually keep it.
  body = std::string();
  const bool measured = test::glibcAllocates();
  // Returns when its clients are done: the vector goes out of scope and each jthread joins in its
  // destructor. The clients share one request, which they only read.
  const auto round = [&] {
    std::vector<std::jthread> clients;
    for (int i = 0; i < (measured ? 6 : 2); ++i)
      clients.emplace_back([&] {
        RawConnection connection(port);
        connection.send(request);
        const auto answer = connection.readAll();
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 300);
      });
  };
  // A small request first, so that what the server sets up on first use is already part of the
  // starting figure.
  ASSERT_TRUE(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").starts_with("HTTP/1.1 200"));
  const auto before = test::residentBytes();
  for (int i = 0; i < (measured ? 3 : 1); ++i) round();
  if (measured) {
    // Three rounds of six clients send about 32 MB of text in all, and the process may end up less
    // than 12 MiB larger. The signed type also fits a process that shrank.
    EXPECT_LT(test::residentBytes() - before, std::int64_t(12) << 20);
  }
}

TEST_F(MCPHTTPServerTest, SecondStartFailsAndStopEndsAccepting) {
  start();
  // The failed second start must leave the first listener alone, which the ping that follows
  // confirms.
  EXPECT_EQ(server->start(), std::unexpected(MCPHTTPServer::Failure{MCPHTTPServer::Failure::AlreadyRunning{}}));
  EXPECT_TRUE(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").starts_with("HTTP/1.1 200"));
  server->stop();
  // Stopping a server that has already stopped has no effect.
  server->stop();
  std::this_thread::sleep_for(50ms);
  RawConnection late(port);
  // Either outcome is accepted: the connection is refused, or it is made and ends without a byte
  // of an answer.
  if (late.connected()) { EXPECT_EQ(late.readAll(2s), ""); }
  const auto again = server->start();
  ASSERT_TRUE(again);
  // A restarted server may listen on another port, so post() needs the new one.
  port = *again;
  EXPECT_TRUE(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").starts_with("HTTP/1.1 200"));
}

TEST_F(MCPHTTPServerTest, ListensOnLoopbackOnly) {
  start();
  std::string other;
  ifaddrs* addresses = nullptr;
  if (::getifaddrs(&addresses) == 0) {
    for (auto* a = addresses; a; a = a->ifa_next) {
      // An interface can come without an address, so the pointer is tested before its family is
      // read.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
      if (!std::string(text).starts_with("127.")) other = text;
    }
    ::freeifaddrs(addresses);
  }
  if (other.empty()) GTEST_SKIP() << "This computer has no address besides the loopback.";
  // A server bound to every interface would accept this connection. The loopback address alone
  // could not show the difference.
  EXPECT_FALSE(RawConnection(port, other).connected()) << other;
}

TEST_F(MCPHTTPServerTest, RefusesConnectionsAndBodiesBeyondItsLimits) {
  start({.maxConnections = 2, .maxBufferedBytes = 1000});
  RawConnection first(port), second(port);
  first.send("POST");
  second.send("POST");
  // Gives the server time to take in both connections; the third must find the two places filled.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(test::exchange(port, "POST /mcp HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 503 Status"));
  first.halfClose();
  second.halfClose();
  // Reading to the end lets both connections finish, so their places are free for the requests
  // below.
  first.readAll();
  second.readAll();
  std::this_thread::sleep_for(50ms);
  // 2000 bytes exceed the 1000 that may be buffered. The 40-byte ping that follows gets through,
  // so the refusal left nothing counted against the limit.
  EXPECT_TRUE(post(std::string(2000, ' ')).starts_with("HTTP/1.1 503"));
  EXPECT_TRUE(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").starts_with("HTTP/1.1 200"));
}

}  // namespace
}  // namespace quarnel
