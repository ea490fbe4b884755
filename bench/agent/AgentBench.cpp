// The agent session's hot paths: a line from the CLI becoming an event and
// an answer reaching the CLI (round trip through a CLI that mirrors its
// input), a large tool result parsed and folded, a long log replayed, and
// an index upsert among many conversations.

#include "agent/AgentSession.hpp"
#include "agent/SessionStore.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The line is longer than `bytes`: that count is only the content string, and the JSON of the
// response comes on top. The letter x needs no JSON escape, so the content keeps its length when
// encoded.
std::string toolResultLine(std::size_t bytes) {
  return AgentEvent::allowResponse("req", JSONValue::object({{"content", std::string(bytes, 'x')}}));
}

void BM_AnswerRoundTrip(benchmark::State& state) {
  Runner::Request request;
  request.executable = QUARNEL_AGENT_FAKE_CLI;
  request.environment = {{"FAKE_CLI_CASE", "mirror"}};
  auto session = AgentSession::start(request);
  const auto line = toolResultLine(std::size_t(state.range(0)));
  std::vector<double> micros;
  // One line is in flight at a time. The next send waits until the mirrored line has come back as
  // an event, so each sample is a full round trip and not a share of a batch.
  for (auto _ : state) {
    const auto start = Clock::now();
    (void)(*session)->sendLine(line);
    auto event = (*session)->nextEvent();
    benchmark::DoNotOptimize(event);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::ranges::sort(micros);
  // The samples must be sorted first. With the 500 iterations registered below, the index is 500 *
  // 99 / 100 = 495, which leaves four slower samples above it.
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_AnswerRoundTrip)->Arg(200)->Arg(64 * 1024)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_ParseAndFoldToolResult(benchmark::State& state) {
  const auto line = std::string(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":")") +
                    std::string(5 * 1024 * 1024, 'x') + "\"}]}}";
  // The base holds the Bash call with id "t", the id the large result refers to, so the result has
  // a call to be matched with.
  AgentTranscript base;
  base.apply(*AgentEvent::parseLine(R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"Bash"}]}})"));
  for (auto _ : state) {
    // A fresh copy per pass keeps the results of earlier passes out of the transcript. The copy is
    // timed too, but it is small beside the 5 MiB line.
    auto transcript = base;
    transcript.apply(*AgentEvent::parseLine(line));
    benchmark::DoNotOptimize(transcript);
  }
}
BENCHMARK(BM_ParseAndFoldToolResult)->Unit(benchmark::kMillisecond);

// The process id keeps two bench processes apart. Benchmarks in one process share the path, which
// works because each removes the folder on return. Declare it before the store, so that the store
// is destroyed first.
struct TempProject {
  TempProject() : root(fs::temp_directory_path() / ("agent-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(root);
  }
  ~TempProject() { fs::remove_all(root); }
  fs::path root;
};

void BM_ReplayLog(benchmark::State& state) {
  TempProject project;
  SessionStore store{project.root};
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (int turn = 0; bytes < 20u * 1024 * 1024; ++turn) {
    lines.push_back(SessionStore::promptLine("prompt " + std::to_string(turn)));
    lines.push_back(R"({"type":"assistant","message":{"content":[{"type":"text","text":"answer"},{"type":"tool_use","id":"t)" +
                    std::to_string(turn) + R"(","name":"Read","input":{"file_path":"src/top.v"}}]}})");
    lines.push_back(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t)" + std::to_string(turn) +
                    R"(","content":")" + std::string(4000, 'v') + R"("}]}})");
    lines.push_back(R"({"type":"result","subtype":"success","total_cost_usd":0.01})");
    // Counts just the four lines this turn pushed, with one byte more for each line's end. A line
    // added to or dropped from the turn must change the 4 as well.
    for (std::size_t i = lines.size() - 4; i < lines.size(); ++i) bytes += lines[i].size() + 1;
  }
  (void)store.appendLog(lines, "replay");
  for (auto _ : state) benchmark::DoNotOptimize(store.loadTranscript("replay"));
}
BENCHMARK(BM_ReplayLog)->Unit(benchmark::kMillisecond);

void BM_UpsertAmongThousandSessions(benchmark::State& state) {
  TempProject project;
  SessionStore store{project.root};
  const Date now{std::chrono::seconds(1'800'000'000)};
  for (int i = 0; i < 1000; ++i)
    (void)store.upsertSession({"session-" + std::to_string(i), "Title " + std::to_string(i), now,
                               now + std::chrono::seconds(i), 0.1, {{"prompt", now, 1}, {"again", now, std::nullopt}}});
  int round = 0;
  // The seeded sessions end at `now` + 999 s. Starting at 2000 and rising makes session-7 the
  // latest and gives every upsert a new time, so no pass writes the same entry twice.
  for (auto _ : state)
    (void)store.upsertSession({"session-7", "Renamed", now, now + std::chrono::seconds(2000 + round++), 0.2, {}});
}
BENCHMARK(BM_UpsertAmongThousandSessions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
