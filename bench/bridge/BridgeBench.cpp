// What the stdio bridge adds to a call: latency over a direct loopback POST
// to the real endpoint, start-up, many slow calls at once with a quick one
// behind them, cancellation and resident memory.

#include "bridge/BridgeProcess.hpp"
#include "bridge/CannedEndpoint.hpp"
#include "mcp/MCPEndpointFile.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::BridgeProcess;
using test::CannedEndpoint;

// Sent as it stands in the direct POST; the bridge reads a line per message, so its callers append
// the newline.
const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// mkdtemp fills in the X's in place, hence the mutable string, and returns a pointer into it. The
// returned path copies the text before `pattern` goes away.
std::filesystem::path temporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy to sort. Needs at least one sample. The indexes round down: 500 samples give
// p50 at index 250 and p99 at 495, while 30 give p99 at index 29, the largest.
void percentiles(benchmark::State& state, std::vector<double> samples, const char* prefix) {
  std::sort(samples.begin(), samples.end());
  state.counters[fmt::format("{}p50_ms", prefix)] = samples[samples.size() / 2];
  state.counters[fmt::format("{}p99_ms", prefix)] = samples[samples.size() * 99 / 100];
}

struct Fixture {
  // Starts the server and returns once its endpoint file exists, polling every 5 ms, so a
  // benchmark that has the fixture also has a URL and token to call.
  Fixture() {
    char* arguments[] = {const_cast<char*>(QUARNEL_MCP_TEST_SERVER), const_cast<char*>("--endpoint-file"),
                         const_cast<char*>(file.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Descriptor 1 is the server's standard output; dropping it keeps its text out of the
    // benchmark report.
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn(&server, arguments[0], &files, nullptr, arguments, environ);
    while (!std::filesystem::exists(file)) std::this_thread::sleep_for(5ms);
    endpoint = MCPEndpointFile::read(file).value();
  }
  ~Fixture() {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    std::filesystem::remove_all(folder);
  }
  // Takes the endpoint file as a parameter because some benchmarks point the bridge at a canned
  // endpoint instead of this server.
  std::vector<std::string> environment(const std::filesystem::path& endpointFile) const {
    return {"QUARNEL_MCP_NO_LAUNCH=1", "QUARNEL_MCP_ENDPOINT=" + endpointFile.string()};
  }
  // Must stay declared before `file`, which is built from it; both are ready before the
  // constructor body uses them.
  std::filesystem::path folder = temporaryFolder();
  std::string file = (folder / "state/mcp-endpoint.json").string();
  pid_t server = -1;
  MCPEndpointFile endpoint;
};

// The server starts on the first call, is shared by the benchmarks that follow, and is stopped
// when the static is destroyed at exit.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void DirectAndBridgedPing(benchmark::State& state) {
  auto& f = fixture();
  std::vector<double> direct, bridged;
  CURL* curl = curl_easy_init();
  std::string header = "Authorization: Bearer " + f.endpoint.token, body;
  // curl keeps only the pointer to this list, so it is freed after the last transfer.
  curl_slist* headers = curl_slist_append(curl_slist_append(nullptr, header.c_str()), "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, f.endpoint.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl doesn't copy this body; `ping` is a namespace constant and outlives the handle.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ping.c_str());
  // Discards the answer. Returning the full byte count tells curl that everything was consumed; a
  // smaller one would abort the transfer. The unary plus turns the lambda into the plain function
  // pointer that a variadic call needs.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  BridgeProcess bridge(QUARNEL_BRIDGE_EXECUTABLE, f.environment(f.file));
  for (auto _ : state) {
    // Direct and bridged calls alternate, so a change in the machine's load falls on both sets of
    // samples alike.
    for (int i = 0; i < 500; ++i) {
      auto start = Clock::now();
      curl_easy_perform(curl);
      direct.push_back(ms(Clock::now() - start));
      start = Clock::now();
      bridge.write(ping + "\n");
      if (!bridge.readLine()) state.SkipWithError("no answer");
      bridged.push_back(ms(Clock::now() - start));
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  percentiles(state, direct, "direct_");
  percentiles(state, bridged, "bridge_");
}
// One iteration, as the function loops over its own samples. The reported time covers all 500
// pairs; the per-call figures are in the counters.
BENCHMARK(DirectAndBridgedPing)->Iterations(1)->Unit(benchmark::kMillisecond);

void StartToFirstAnswer(benchmark::State& state) {
  auto& f = fixture();
  std::vector<double> samples;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) {
      // The clock starts before the process is created, and the sample is taken before `bridge` is
      // destroyed, so start-up counts and shutdown doesn't.
      auto start = Clock::now();
      BridgeProcess bridge(QUARNEL_BRIDGE_EXECUTABLE, f.environment(f.file));
      bridge.write(ping + "\n");
      if (!bridge.readLine()) state.SkipWithError("no answer");
      samples.push_back(ms(Clock::now() - start));
    }
  }
  percentiles(state, samples, "");
}
BENCHMARK(StartToFirstAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reads the peak resident size, not the present one. stol skips the blanks after the colon and
// stops before the unit. Gives 0 when the status file can't be read or has no such line.
long residentKiB(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}

// 100 calls of 2 s each, then a ping behind them; the ping's own time and
// the time until all 100 answered.
void SlowCallsAndAPingBehindThem(benchmark::State& state) {
  // Clock ticks of the latest ping to reach the handler. Declared before `endpoint`, whose handler
  // refers to it, so it is destroyed after it.
  std::atomic<Clock::rep> pingArrived{0};
  CannedEndpoint endpoint([&](const CannedEndpoint::Request& request) {
    if (request.body.find("\"slow\"") != std::string::npos) std::this_thread::sleep_for(2s);
    else pingArrived = Clock::now().time_since_epoch().count();
    // Echoes the request, so each answer carries the id it was sent with; the check for "p" below
    // depends on this.
    return CannedEndpoint::http(200, request.body);
  });
  // Must be written before the bridge starts, as the bridge is told of the endpoint through this
  // file.
  auto file = fixture().folder / "canned-endpoint.json";
  (void)MCPEndpointFile(endpoint.port(), "t", ::getpid()).write(file);
  BridgeProcess bridge(QUARNEL_BRIDGE_EXECUTABLE, fixture().environment(file));
  // The bridge's own start is measured apart (StartToFirstAnswer).
  bridge.write(R"({"id":"ready","method":"ping"})" "\n");
  if (!bridge.readLine()) state.SkipWithError("no answer to the first ping");
  for (auto _ : state) {
    auto start = Clock::now();
    for (int id = 0; id < 100; ++id)
      bridge.write(fmt::format(R"({{"id":{},"method":"tools/call","params":{{"name":"slow"}}}})", id) + "\n");
    // Taken after the 100 writes, so the ping's time excludes them, while `start` includes them.
    auto pingStart = Clock::now();
    bridge.write(R"({"id":"p","method":"ping"})" "\n");
    auto first = bridge.readLine();
    state.counters["ping_ms"] = ms(Clock::now() - pingStart);
    // How much of that the endpoint took to accept and read the ping.
    state.counters["ping_arrival_ms"] = ms(Clock::time_point(Clock::duration(pingArrived.load())) - pingStart);
    // The quotes matter: "params" in a slow call's echo doesn't match "p" with its closing quote.
    if (!first || first->find("\"p\"") == std::string::npos) state.SkipWithError("the ping did not answer first");
    for (int i = 0; i < 100; ++i)
      if (!bridge.readLine()) state.SkipWithError("a slow call did not answer");
    // Calls run one after another would need 100 × 2 s = 200 s; a figure near 2 s means that they
    // overlapped.
    state.counters["all_100_s"] = ms(Clock::now() - start) / 1000;
    state.counters["resident_MiB"] = residentKiB(bridge.pid()) / 1024.0;
  }
}
BENCHMARK(SlowCallsAndAPingBehindThem)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same queue against the stand-in, whose server serves waiting calls
// without a thread each: 100 calls that wait until cancelled, a ping written
// right behind them, then the 100 cancelled.
void PingBehindWaitingCallsOnTheStandIn(benchmark::State& state) {
  auto& f = fixture();
  BridgeProcess bridge(QUARNEL_BRIDGE_EXECUTABLE, f.environment(f.file));
  bridge.write(ping + "\n");
  if (!bridge.readLine()) state.SkipWithError("no answer to the first ping");
  std::vector<double> samples;
  for (auto _ : state) {
    // Rounds reuse ids 0 to 99, so all 100 answers must be read before the next round; one left
    // over would be taken for the ping's answer.
    for (int round = 0; round < 5; ++round) {
      for (int id = 0; id < 100; ++id)
        bridge.write(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"simulate","arguments":{{}}}}}})", id) + "\n");
      auto start = Clock::now();
      bridge.write(R"({"jsonrpc":"2.0","id":"p","method":"ping"})" "\n");
      auto first = bridge.readLine();
      samples.push_back(ms(Clock::now() - start));
      if (!first || first->find("\"p\"") == std::string::npos) state.SkipWithError("the ping did not answer first");
      for (int id = 0; id < 100; ++id)
        bridge.write(fmt::format(R"({{"jsonrpc":"2.0","method":"notifications/cancelled","params":{{"requestId":{}}}}})", id) + "\n");
      for (int i = 0; i < 100; ++i)
        if (!bridge.readLine()) state.SkipWithError("a waiting call did not answer its cancellation");
    }
  }
  // With five samples, p50 is the third smallest and p99 the largest.
  percentiles(state, samples, "ping_");
  state.counters["ping_max_ms"] = *std::max_element(samples.begin(), samples.end());
}
BENCHMARK(PingBehindWaitingCallsOnTheStandIn)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the cancellation line to the closed connection the endpoint sees.
void Cancellation(benchmark::State& state) {
  // A handshake between handler and benchmark: the handler sets it when a call has arrived and
  // holds that call until the benchmark clears it.
  std::atomic<bool> waiting{false};
  CannedEndpoint endpoint([&](const CannedEndpoint::Request&) {
    waiting = true;
    while (waiting) std::this_thread::sleep_for(100us);
    // Reached only after the sample is taken, so the answer timed below can't have come from the
    // endpoint.
    return std::string();
  });
  // Replaces the file of the same name that the slow-call benchmark may have left, so the bridge
  // finds this endpoint's port.
  auto file = fixture().folder / "canned-endpoint.json";
  (void)MCPEndpointFile(endpoint.port(), "t", ::getpid()).write(file);
  BridgeProcess bridge(QUARNEL_BRIDGE_EXECUTABLE, fixture().environment(file));
  std::vector<double> samples;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      bridge.write(R"({"id":7,"method":"tools/call"})" "\n");
      while (!waiting) std::this_thread::sleep_for(100us);
      // Starts only once the endpoint holds the call, so the cancellation meets a request in
      // flight; the sample ends at the bridge's answer line.
      auto start = Clock::now();
      bridge.write(R"({"method":"notifications/cancelled","params":{"requestId":7}})" "\n");
      if (!bridge.readLine()) state.SkipWithError("no cancelled answer");
      samples.push_back(ms(Clock::now() - start));
      // Releases the handler. It must come before the next call is written, or the wait for that
      // call's arrival would end at once on the old value.
      waiting = false;
    }
  }
  percentiles(state, samples, "");
}
BENCHMARK(Cancellation)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
