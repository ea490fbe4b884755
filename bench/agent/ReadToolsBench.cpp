// The read-only agent tools against their goals, in one run:
// device_info, board_info and compare_builds through the server (p99 under
// 20 ms); a read_log page of a 50 MB log (cold under 250 ms, warm under
// 10 ms); a cached waveform_query (under 5 ms) and a cold parse (at least
// 120 MB/s, no main-thread stall over 16 ms); waveform_compare of 1 M
// samples × 32 signals (under 300 ms); design_hierarchy over 500 sources
// (under 1 s).

#include "agenthost/AgentHost.hpp"
#include "flow/RunHistory.hpp"
#include "project/ProjectFile.hpp"
#include "simulation/VCDParser.hpp"
#include "simulation/WaveformComparison.hpp"
#include "support/Files.hpp"
#include "support/SerialQueue.hpp"

#include <asio.hpp>
#include "common/LoadAverage.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Op = AgentOperations::Operation;

// Owns the folder: the constructor makes it and the destructor deletes it with everything in it. A
// copy would delete the folder while the first object still uses it.
struct Scratch {
  // Beside the build, not in /tmp: the log and the dumps are large.
  fs::path path = fs::current_path() / ("quarnel-read-tools-bench-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(path); }
  ~Scratch() { fs::remove_all(path); }
};

// Built on first use and kept until the process exits, so the project, its log and the dumps are
// written once and shared by the benchmarks.
Scratch& scratch() {
  static Scratch s;
  return s;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Needs at least one sample. 200 samples give index 100 for p50 and 198 for p99, one below the
// maximum. With the 3 or 5 iterations of the slow benchmarks the p99 index is the last one, so p99
// and max are the same number.
void percentiles(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}

// A project with two placed builds of the same part and a 50 MB log.
fs::path project() {
  // The lambda runs on the first call only. Later calls return the same path, so a benchmark that
  // changes files in this folder changes them for those after it.
  static const fs::path folder = [] {
    const auto f = scratch().path / "blinky";
    fs::create_directories(f / "src");
    for (int i = 0; i < 500; ++i) {
      // Each module instantiates the next, and m499 ends the chain. With blinky on top of m0 the
      // hierarchy is a single path 501 modules deep, not a wide tree.
      const auto next = i + 1 < 500 ? fmt::format("  m{} u(.a(a));\n", i + 1) : std::string();
      (void)writeFileAtomically(f / "src" / fmt::format("m{}.v", i),
                                fmt::format("module m{}(input a);\n{}endmodule\n", i, next));
    }
    (void)writeFileAtomically(f / "src" / "blinky.v", "module blinky(input a);\n  m0 u(.a(a));\nendmodule\n");
    auto p = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf, "blinky",
                                 std::nullopt);
    (void)ProjectFile::save(p, f / "blinky.quarnel");
    for (int n = 0; n < 2; ++n) {
      BuildRun run;
      run.id = Uuid::random();
      // Run 0 starts ten minutes ago and run 1 nine minutes ago, so run 1 is the newer. The time
      // is cut to whole seconds.
      run.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::minutes(10 - n);
      run.target = {"ice40", "hx1k", "tq144", std::nullopt};
      BuildReport synthesis;
      synthesis.logPath = BuildRun::logPath(run.id, BuildReport::Phase::synthesis);
      InstanceUsage usage;
      for (int i = 0; i < 500; ++i) {
        InstanceUsage::Counts c;
        // Run 1 has one LUT more than run 0 in every instance, so a comparison of the two finds a
        // difference in all 500 rows. The utilization (100 and 101) and the clock (50 and 51)
        // differ in the same way.
        c.lut = i + n;
        usage.instances.push_back({fmt::format("u{}", i), c, c});
      }
      synthesis.instances = usage;
      BuildReport placement;
      placement.phase = BuildReport::Phase::placeAndRoute;
      placement.utilization = std::vector<BuildReport::Resource>{{"ICESTORM_LC", 100 + n, 1280}};
      placement.timing = BuildReport::Timing{{{"clk", 50.0 + n, 12.0}}, {}};
      run.reports = {synthesis, placement};
      (void)RunHistory::forProject(f).save(run);
      // Only the newer run gets a log on disk. 99 letters and a line feed make 100 bytes, and
      // 500,000 such lines make the 50 MB. The path in the report is relative, hence the join with
      // the project folder.
      if (n == 1) {
        fs::create_directories((f / *synthesis.logPath).parent_path());
        std::ofstream log(f / *synthesis.logPath, std::ios::binary);
        std::string line(99, 'x');
        line += '\n';
        for (int i = 0; i < 500'000; ++i) log << line;
      }
    }
    return f;
  }();
  return folder;
}

// A host whose main thread is a queue of its own, with its server started.
struct Host {
  // Returns only when the server has reported its start, so a benchmark can use the port and token
  // at once. The wait also keeps `started` alive, which the posted lambdas hold by reference.
  Host() {
    AgentHost::Services s;
    s.mainThread = main;
    // Several hosts are made in one process, and the counter gives each its own endpoint file.
    s.endpointLocation = scratch().path / "run" / fmt::format("endpoint-{}.json", counter++);
    s.workspaces = [] { return std::vector<std::shared_ptr<WorkspaceModel>>{}; };
    s.home = scratch().path;
    s.instructions = "";
    // Points into the shared database without owning it, and is null when that database did not
    // load.
    s.database = DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr;
    // Answers any id with the same made-up board, so board_info has a board to describe without a
    // library on disk.
    s.board = [](const std::string& id) -> std::optional<BoardLibrary::Entry> {
      BoardDefinition b;
      b.id = id;
      b.name = "Bench board";
      b.vendor = "Bench";
      b.target = {"ice40", "hx1k", "tq144", std::nullopt};
      b.clocks = {{"clk", "21", 12.0, std::nullopt, std::nullopt}};
      return BoardLibrary::Entry{b};
    };
    host = AgentHost::create(s);
    std::promise<void> started;
    main->post([&] { host->startServer([&] { started.set_value(); }); });
    started.get_future().wait();
  }
  // The host is stopped and released on the queue it treats as its main thread, behind the tasks
  // already posted there. Waiting for that keeps `stopped` and the members alive until the lambda
  // has used them.
  ~Host() {
    std::promise<void> stopped;
    main->post([&] {
      host->stopServer();
      host.reset();
      stopped.set_value();
    });
    stopped.get_future().wait();
  }
  /// One tool call on the main thread, waited for.
  MCPTool::Result perform(Op op, JSONValue arguments) {
    std::promise<MCPTool::Result> answered;
    AgentOperations::Request request{.operation = op, .arguments = std::move(arguments), .context = {project()}};
    // The lambdas hold `answered` and `request` by reference, and the blocking get below keeps
    // both alive until the answer is set. Calling this from the `main` queue itself would
    // deadlock, since the posted task could not run. The listed operations are answered within the
    // task; the others answer through a callback, which may come after the task has ended.
    main->post([&] {
      if (op == Op::readLog || op == Op::deviceInfo || op == Op::boardInfo || op == Op::timingPaths)
        answered.set_value(host->performNow(request));
      else
        host->perform(request, [&](MCPTool::Result r) { answered.set_value(std::move(r)); });
    });
    return answered.get_future().get();
  }
  static inline int counter = 0;
  std::shared_ptr<SerialQueue> main = std::make_shared<SerialQueue>("bench-main");
  std::shared_ptr<AgentHost> host;
};

// Opens a new connection for each request and blocks until the answer is complete. A failed
// connect or write throws; only the read reports through an error code.
std::string call(asio::io_context& io, int port, const std::string& token, const std::string& body) {
  const auto bytes = fmt::format(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\nX-Quarnel-Project: {}\r\n"
      "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
      port, token, project().string(), body.size(), body);
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), std::uint16_t(port)});
  asio::write(socket, asio::buffer(bytes));
  std::string answer;
  asio::error_code ec;
  // Reads until the peer closes the connection, without looking at the answer's Content-Length.
  // The end of the stream arrives as an error in `ec`, and the text gathered until then is the
  // answer. A server that kept the connection open would hold this call.
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  return answer;
}

void throughServer(benchmark::State& state, const std::string& name, const std::string& arguments) {
  Host h;
  std::promise<std::pair<int, std::string>> endpoint;
  // Port and token are read on the host's main queue and handed over through the promise, so this
  // thread does not touch the host's state while the queue may be changing it.
  h.main->post([&] { endpoint.set_value({*h.host->port.get(), h.host->server.get()->token()}); });
  const auto [port, token] = endpoint.get_future().get();
  // Doubled braces are fmt's escape for one literal brace. Only the two single pairs are filled
  // in, and `arguments` goes in unquoted because it is JSON already.
  const auto body = fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
                                name, arguments);
  asio::io_context io;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto began = Clock::now();
    // The sample covers connecting, sending, the tool's work and the closing of the connection.
    const auto answer = call(io, port, token, body);
    ms.push_back(milliseconds(Clock::now() - began));
    // A tool can fail inside an answer with status 200, so the status line alone isn't enough and
    // the body is searched for the error flag too.
    if (!answer.starts_with("HTTP/1.1 200") || answer.contains(R"("isError":true)")) state.SkipWithError(answer.c_str());
  }
  percentiles(state, ms);
}

void DeviceInfoThroughServer(benchmark::State& state) { throughServer(state, "device_info", "{}"); }
void BoardInfoThroughServer(benchmark::State& state) { throughServer(state, "board_info", R"({"id":"bench"})"); }
void CompareBuildsThroughServer(benchmark::State& state) { throughServer(state, "compare_builds", "{}"); }

// Parsed once at program start and shared by the cold and the warm benchmark, so both ask for the
// same page.
const auto logPage = *JSONValue::parse(R"({"phase":"synthesis","offset":250000,"limit":100})");

void ReadLogPageCold(benchmark::State& state) {
  // Builds the project and its 50 MB log before the loop, so the first sample doesn't include
  // writing them.
  project();
  std::vector<double> ms;
  std::string failure;
  for (auto _ : state) {
    state.PauseTiming();
    // A new host per pass means nothing an earlier host kept in memory can help. The operating
    // system may still hold the log in its file cache, so cold refers to the host and not to the
    // disk. Making and destroying the host stay outside the timing.
    auto h = std::make_unique<Host>();
    state.ResumeTiming();
    const auto began = Clock::now();
    const auto page = h->perform(Op::readLog, logPage);
    ms.push_back(milliseconds(Clock::now() - began));
    // Reported after the loop: timing can't be paused once an error is set.
    if (!page && failure.empty()) failure = page.error().message();
    state.PauseTiming();
    h.reset();
    state.ResumeTiming();
  }
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  percentiles(state, ms);
}

void ReadLogPageWarm(benchmark::State& state) {
  // One host serves all passes. The unmeasured call that follows reads the page once, so the
  // samples show repeated reads.
  Host h;
  (void)h.perform(Op::readLog, logPage);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto began = Clock::now();
    const auto page = h.perform(Op::readLog, logPage);
    ms.push_back(milliseconds(Clock::now() - began));
    if (!page) state.SkipWithError(page.error().message().c_str());
  }
  percentiles(state, ms);
}

// A counter testbench's dump: a clock and 32 buses of 16 bits.
fs::path waveformFile(std::int64_t samples, const std::string& name) {
  const auto path = project() / "sim" / name;
  // A file that exists is returned as it is, whatever `samples` says. Each size therefore needs a
  // name of its own.
  if (fs::exists(path)) return path;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n";
  for (int s = 0; s < 32; ++s) out << "$var reg 16 s" << s << " sig" << s << " $end\n";
  out << "$upscope $end\n$enddefinitions $end\n";
  std::string chunk;
  for (std::int64_t t = 0; t < samples; ++t) {
    // A sample is 5 ns, so the clock has a period of 10 ns. The buses are written on even samples,
    // when the clock is 0. For t = 6 and s = 3 the time is #30 and the value 3 * 4 = 12, written
    // as "b1100 s3". The cast wraps larger products to 16 bits.
    chunk += fmt::format("#{}\n{}!\n", t * 5, t % 2);
    if (t % 2 == 0)
      for (int s = 0; s < 32; ++s) chunk += fmt::format("b{:b} s{}\n", std::uint16_t((t / 2) * (s + 1)), s);
    // Text is gathered to about 1 MiB before it is written, which bounds the memory used. The
    // write after the loop takes what is left.
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
  return path;
}

void WaveformQueryCached(benchmark::State& state) {
  waveformFile(200'000, "query.vcd");
  Host h;
  // The dump ends just short of 1,000,000 ns (200,000 samples of 5 ns), so this window lies well
  // inside it. It spans 1,000 ns, or 100 clock cycles.
  const auto query = *JSONValue::parse(R"({"vcd":"sim/query.vcd","signals":["sig3","clk"],"fromNs":400000,"toNs":401000})");
  (void)h.perform(Op::waveformQuery, query);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto began = Clock::now();
    const auto answer = h.perform(Op::waveformQuery, query);
    ms.push_back(milliseconds(Clock::now() - began));
    if (!answer) state.SkipWithError(answer.error().message().c_str());
  }
  percentiles(state, ms);
}

// A cold parse while a probe measures how long the main thread takes to
// run a task posted to it.
void WaveformParseCold(benchmark::State& state) {
  const auto file = waveformFile(300'000, "parse.vcd");
  const double megabytes = double(fs::file_size(file)) / 1e6;
  const auto query = *JSONValue::parse(R"({"vcd":"sim/parse.vcd","signals":["sig0"],"atNs":5})");
  // Written only by the probe thread and read here after the last join, so it needs no lock. It
  // keeps the worst delay over all passes.
  double stall = 0;
  std::vector<double> ms;
  std::string failure;
  for (auto _ : state) {
    state.PauseTiming();
    auto h = std::make_unique<Host>();
    std::atomic<bool> parsing = true;
    // Posts one task at a time and waits for it, so the delay is that of a single task and not of
    // a queue the probe filled itself. The 2 ms sleep keeps the probe from loading the main thread
    // it measures, and a stall that falls wholly within a sleep goes unseen.
    std::thread probe([&] {
      while (parsing) {
        std::promise<void> ran;
        const auto posted = Clock::now();
        h->main->post([&] { ran.set_value(); });
        ran.get_future().wait();
        stall = std::max(stall, milliseconds(Clock::now() - posted));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    state.ResumeTiming();
    const auto began = Clock::now();
    const auto answer = h->perform(Op::waveformQuery, query);
    ms.push_back(milliseconds(Clock::now() - began));
    state.PauseTiming();
    // The order matters: the flag ends the probe's loop, the join waits for its last task, and
    // only then may the host go, because the probe posts to that host's queue.
    parsing = false;
    probe.join();
    if (!answer && failure.empty()) failure = answer.error().message();
    h.reset();
    state.ResumeTiming();
  }
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  percentiles(state, ms);
  state.counters["MB_per_s"] = megabytes / (ms[ms.size() / 2] / 1000);
  state.counters["main_stall_ms"] = stall;
}

// A clock of 10 ns and 32 buses of 16 bits that change every cycle, for
// `cycles` cycles, made in memory.
Waveform counters(std::int64_t cycles) {
  Waveform w;
  w.timescale = {1, "ns"};
  w.scopes.push_back({"tb", "module", {}, {}});
  // Both indexes are taken before the matching push, so they name the element about to be added.
  // The calls below make clk trace 0 and sig s trace s + 1, which the fill loop relies on. A
  // returned pointer holds only until the next call, since the vector may move its elements.
  const auto add = [&](std::string name, std::int64_t width) {
    w.scopes[0].variables.push_back(w.variables.size());
    w.variables.push_back({std::move(name), {"tb"}, "reg", width, std::nullopt, w.traces.size()});
    w.traces.emplace_back();
    w.traces.back().width = width;
    return &w.traces.back();
  };
  add("clk", 1);
  for (int s = 0; s < 32; ++s) add(fmt::format("sig{}", s), 16);
  for (std::int64_t t = 0; t < cycles; ++t) {
    // Each cycle has the clock low at t * 10 and high at t * 10 + 5, and the buses change with the
    // rising edge. For t = 3 and s = 1, trace 2 gets 6 at time 35. The mask keeps 16 bits: t =
    // 40,000 with s = 1 gives 80,000, stored as 14,464.
    w.traces[0].appendLevel(std::uint64_t(t * 10), Waveform::Logic::zero);
    w.traces[0].appendLevel(std::uint64_t(t * 10 + 5), Waveform::Logic::one);
    for (int s = 0; s < 32; ++s) w.traces[std::size_t(s + 1)].appendWord(std::uint64_t(t * 10 + 5), std::uint64_t((t * (s + 1)) & 0xFFFF), false);
  }
  w.endTime = std::uint64_t(cycles * 10);
  return w;
}

void WaveformCompareMillionSamples(benchmark::State& state) {
  // Static, so the million cycles are built once even if the library calls this function again.
  static const auto waveform = counters(1'000'000);
  WaveformComparison::Request request;
  // The step equals the clock period, so 10,000,000 ns at 10 ns a step come to the million
  // samples.
  request.aStepNs = request.bStepNs = 10;
  request.maxSamples = AgentHost::waveformCompareLimit;
  request.refuseLonger = true;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto began = Clock::now();
    const auto compared = WaveformComparison::compare(waveform, waveform, request);
    ms.push_back(milliseconds(Clock::now() - began));
    if (!compared) state.SkipWithError(compared.error().message().c_str());
    else state.counters["samples"] = double(compared->samples.count());
    // Shows how many signals were really paired, so a comparison that matched too few does not
    // pass for a fast one. It is 0 when the comparison failed.
    state.counters["signals"] = compared ? double(compared->pairs.size()) : 0;
  }
  percentiles(state, ms);
}

void DesignHierarchyOf500Sources(benchmark::State& state) {
  // The same host answers all passes, so whatever it keeps from the first is there for the later
  // ones.
  Host h;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto began = Clock::now();
    const auto tree = h.perform(Op::designHierarchy, JSONValue::object());
    ms.push_back(milliseconds(Clock::now() - began));
    if (!tree) state.SkipWithError(tree.error().message().c_str());
  }
  percentiles(state, ms);
}

BENCHMARK(bench::loadAverage)->Iterations(1);
// Real time is used here and below because much of the work runs on the host's threads while the
// benchmark thread waits. That thread's CPU time would leave it out.
BENCHMARK(DeviceInfoThroughServer)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BoardInfoThroughServer)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompareBuildsThroughServer)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadLogPageCold)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadLogPageWarm)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WaveformQueryCached)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WaveformParseCold)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WaveformCompareMillionSamples)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DesignHierarchyOf500Sources)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
