// The local MCP endpoint under load, with a new connection per request as
// the bridge makes them: latency of ping, tools/list and a cheap tool call,
// many clients at once, and many slow calls on the server's one thread.

#include "mcp/AgentToolCatalog.hpp"
#include "mcp/MCPHTTPServer.hpp"
#include "support/SerialQueue.hpp"

#include <asio.hpp>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers at once, except simulate, which takes two seconds on a timer.
class FakeOperations : public AgentOperations {
 public:
  // The queue is shared with the Endpoint, which passes the same one to the tool catalogue.
  explicit FakeOperations(std::shared_ptr<SerialQueue> timers) : timers_(std::move(timers)) {}
  void perform(Request request, MCPTool::Completion done) override {
    if (request.operation == Operation::simulate) {
      // The lambda keeps its own copies of request and done, since perform has returned by the
      // time it runs. It holds this as a bare pointer, so the object has to outlive any pending
      // timer.
      timers_->postAfter(2s, [this, request, done] { done(answer(request)); });
      return;
    }
    done(answer(request));
  }
  MCPTool::Result performNow(const Request& request) override { return answer(request); }
  std::vector<BoardListEntry> boardList() override { return {}; }

 private:
  static MCPTool::Result answer(const Request& request) {
    // The answer echoes the operation's number and its arguments, so a call costs little beyond
    // the protocol's own work.
    const auto record = JSONValue::object({{"operation", int(request.operation)}, {"arguments", request.arguments}});
    return MCPToolOutput{record.encodedData(), record, {}};
  }
  std::shared_ptr<SerialQueue> timers_;
};

// Timers gets its value before the constructor's body uses it, and being declared before the
// server it is destroyed after it. A server that can't start makes value() throw.
struct Endpoint {
  Endpoint() {
    auto tools = agentToolCatalog(std::make_shared<FakeOperations>(timers), timers);
    auto core = std::make_shared<MCPServer>(MCPServer::Info{"quarnel", "bench", {}}, MCPToolRegistry(std::move(tools)));
    server = std::make_unique<MCPHTTPServer>(core, MCPHTTPServer::makeToken());
    port = server->start().value();
  }
  std::shared_ptr<SerialQueue> timers = std::make_shared<SerialQueue>("timers");
  std::unique_ptr<MCPHTTPServer> server;
  int port = 0;
};

// Built on the first call and then shared by the benchmarks. Each of them calls this before its
// timed loop, so starting the server isn't measured.
Endpoint& endpoint() {
  static Endpoint e;
  return e;
}

// Content-Length has to be the body's exact size in bytes: the ping body with id 1 gives 52.
std::string request(int port, const std::string& token, const std::string& body) {
  return fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\n"
                     "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                     port, token, body.size(), body);
}

// One request on a fresh connection; the whole answer.
std::string call(asio::io_context& io, int port, const std::string& bytes) {
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), std::uint16_t(port)});
  asio::write(socket, asio::buffer(bytes));
  std::string answer;
  asio::error_code ec;
  // Reads until the server closes the connection, so the end of file is the normal way out and
  // goes to ec instead of being thrown. Other read errors end it too, with what had arrived;
  // callers judge the text.
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  return answer;
}

// Doubled braces are literal ones to fmt. Neither method nor params is escaped, so params must
// already be valid JSON.
std::string body(const std::string& method, const std::string& params, int id = 1) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", id, method, params);
}

void latency(benchmark::State& state, const std::string& payload) {
  auto& e = endpoint();
  asio::io_context io;
  // Formatted once, outside the timing; an iteration measures connecting, sending and reading
  // until the close.
  const auto bytes = request(e.port, e.server->token(), payload);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto answer = call(io, e.port, bytes);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!answer.starts_with("HTTP/1.1 200")) state.SkipWithError("unexpected answer");
  }
  // The percentiles are picked by position in the sorted times: of 3000, entry 1500 is the p50 and
  // entry 2970 the p99. At least one iteration must have run.
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["bytes"] = double(call(io, e.port, bytes).size());
}

void Ping(benchmark::State& state) { latency(state, body("ping", "{}")); }
void ToolsList(benchmark::State& state) { latency(state, body("tools/list", "{}")); }
void CheapToolCall(benchmark::State& state) {
  latency(state, body("tools/call", R"({"name":"design_hierarchy","arguments":{"top":"blinky"}})"));
}

// Counts the threads of this whole process, server and clients alike, from the kernel's "Threads:"
// line; stoi skips the tab after the colon. Gives -1 when the line isn't found.
int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// 64 clients, 1000 calls each; every answer must carry its own id once.
void ManyClients(benchmark::State& state) {
  auto& e = endpoint();
  for (auto _ : state) {
    std::atomic<int> good{0}, bad{0};
    std::vector<std::jthread> clients;
    for (int c = 0; c < 64; ++c)
      clients.emplace_back([&, c] {
        asio::io_context io;
        for (int i = 0; i < 1000; ++i) {
          // Ids don't overlap between clients: client 3 sends 3000 to 3999, and the last id is
          // 63999. An answer that reached the wrong client therefore fails the comparison.
          const int id = c * 1000 + i;
          const auto answer = call(io, e.port, request(e.port, e.server->token(), body("ping", "{}", id)));
          // Compared as text, so it relies on the server writing compact JSON with the keys in
          // this order.
          const auto expected = fmt::format(R"({{"id":{},"jsonrpc":"2.0","result":{{}}}})", id);
          // The search starts at 1 to skip the answer's own status line; another "HTTP/1.1"
          // further on means a second answer came down the same connection.
          const bool once = answer.ends_with(expected) && answer.find("HTTP/1.1", 1) == std::string::npos;
          (once ? good : bad)++;
        }
      });
    // Destroying the jthreads joins them, so the counters are final when they are read below.
    clients.clear();
    state.counters["answered"] = double(good.load());
    state.counters["lostOrWrong"] = double(bad.load());
  }
}

// 200 calls that each wait 2 s must overlap on the server's one thread.
void SlowCallsAtOnce(benchmark::State& state) {
  auto& e = endpoint();
  for (auto _ : state) {
    // Taken after endpoint() has built the server, so threads it already runs are in the baseline.
    const int threadsBefore = threadCount();
    std::atomic<int> good{0};
    const auto start = Clock::now();
    std::vector<std::jthread> clients;
    for (int c = 0; c < 200; ++c)
      clients.emplace_back([&, c] {
        asio::io_context io;
        const auto answer = call(io, e.port, request(e.port, e.server->token(), body("tools/call", R"({"name":"simulate"})", c)));
        if (answer.find(R"("isError":false)") != std::string::npos) ++good;
      });
    // One second in, the two-second calls are still waiting, so the 200 client threads are alive
    // to be counted and subtracted. With 5 threads before and 205 now, the server added none.
    std::this_thread::sleep_for(1s);
    const int serverThreads = threadCount() - threadsBefore - 200;
    clients.clear();
    // Calls handled one after another would need 400 s; overlapping ones finish in little more
    // than 2 s.
    state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["answered"] = double(good.load());
    state.counters["extraServerThreads"] = serverThreads;
  }
}

// Real time, because the server works on another thread whose processor time the benchmark's own
// thread doesn't show.
BENCHMARK(Ping)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ToolsList)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CheapToolCall)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ManyClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SlowCallsAtOnce)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
