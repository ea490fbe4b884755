// The serial session under a stream and an agent's exchange, through a
// pseudo-terminal to a board peer (a pty ignores the rate: the stream runs
// as fast as the pty carries it).
//
// Stream: the peer sends numbered lines for QUARNEL_SERIAL_BENCH_SECONDS
// (default 60) into a session opened at 3,000,000 baud; every byte that
// reaches the log is checked against the sequence (none lost, none out of
// order), and the newest screenful (50 rows) is laid out and rendered
// every 16 ms as the monitor does, goal p99 ≤ 16 ms.
// Exchange: 64 KiB and "END\r\n" asked for with until "END\r\n", on the
// monitor's open port and on a port of the exchange's own, against the
// same reply read straight from the port (the wire time); goal ≤ 5 ms above.

#include "common/SerialBoardPeer.hpp"
#include "support/Executor.hpp"
#include "support/SerialQueue.hpp"
#include "workspace/SerialLogRows.hpp"
#include "workspace/SerialSession.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>

namespace {

using namespace quarnel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t lineBytes = 11;
constexpr std::size_t screenRows = 50;

std::string expectedLine(std::uint64_t number) {
  char text[12];
  std::snprintf(text, sizeof text, "%010llu\n", static_cast<unsigned long long>(number % 10000000000ULL));
  return std::string(text, lineBytes);
}

// Runs `work` on the session's main queue and waits for its result.
template <class Work>
auto onMain(SerialQueue& main, Work work) {
  std::promise<decltype(work())> promise;
  auto future = promise.get_future();
  main.post([&] { promise.set_value(work()); });
  return future.get();
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// The stream's bytes seen so far, checked as they arrive: the log holds
// the newest bytes of the stream; the bytes after the last checked end
// must be the stream's.
struct SequenceCheck {
  std::uint64_t end = 0;  ///< stream bytes checked
  std::uint64_t errors = 0;
  void look(const SerialLog& log) {
    if (log.entries().empty()) return;
    const auto& bytes = log.entries().back().bytes;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto lastFeed = text.rfind('\n');
    if (lastFeed == std::string_view::npos || lastFeed < lineBytes - 1) return;
    const auto number = std::strtoull(std::string(text.substr(lastFeed - 10, 10)).c_str(), nullptr, 10);
    const std::uint64_t streamEnd = (number + 1) * lineBytes + (text.size() - 1 - lastFeed);
    const std::uint64_t logStart = streamEnd - text.size();
    for (auto at = std::max(end, logStart); at < streamEnd; ++at) {
      const auto line = at / lineBytes;
      if (text[std::size_t(at - logStart)] != expectedLine(line)[std::size_t(at % lineBytes)]) ++errors;
    }
    end = std::max(end, streamEnd);
  }
};

void printLoad(benchmark::State& state) {
  double load[3] = {};
  ::getloadavg(load, 3);
  state.counters["load1"] = load[0];
}

void streamIntoTheLog(benchmark::State& state) {
  const double seconds = std::getenv("QUARNEL_SERIAL_BENCH_SECONDS") ? std::atof(std::getenv("QUARNEL_SERIAL_BENCH_SECONDS")) : 60;
  for (auto _ : state) {
    test::SerialBoardPeer peer(QUARNEL_SERIAL_BOARD_PEER, "stream");
    SerialQueue main("serial-bench-main");
    auto session = onMain(main, [&] { return SerialSession::create(main); });
    SequenceCheck check;
    auto subscription = onMain(main, [&] {
      session->setBaud(3'000'000);
      (void)session->open(peer.terminal.path);
      return session->log.observe([&] { check.look(session->log.get()); });
    });
    std::vector<double> frames;
    const auto started = Clock::now();
    while (Clock::now() - started < std::chrono::duration<double>(seconds)) {
      std::this_thread::sleep_for(16ms);
      frames.push_back(onMain(main, [&] {
        const auto begin = Clock::now();
        const auto& log = session->log.get();
        const auto rows = SerialLogRows::rows(log, false);
        std::size_t shown = 0;
        for (auto row = rows.size() > screenRows ? rows.end() - screenRows : rows.begin(); row != rows.end(); ++row)
          shown += SerialLogRows::shown(log, *row, false).text.size();
        benchmark::DoNotOptimize(shown);
        return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      }));
    }
    const auto elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    onMain(main, [&] {
      session->close();
      subscription = {};
      return 0;
    });
    state.counters["bytes_per_s"] = double(check.end) / elapsed;
    state.counters["bytes_checked"] = double(check.end);
    state.counters["sequence_errors"] = double(check.errors);
    state.counters["frame_p50_ms"] = percentile(frames, 0.5);
    state.counters["frame_p99_ms"] = percentile(frames, 0.99);
    state.counters["frames"] = double(frames.size());
    onMain(main, [&] {
      session.reset();
      return 0;
    });
  }
  printLoad(state);
}
BENCHMARK(streamIntoTheLog)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

SerialExchange::Request bigRequest() {
  const std::string send = "big\r\n";
  return {{send.begin(), send.end()}, 10s, SerialLog::Bytes{'E', 'N', 'D', '\r', '\n'}, 70000, std::nullopt};
}

// The reply read straight from a port of its own: the wire time.
double wireMilliseconds(const std::string& path) {
  auto port = SerialPort::open(path, 3'000'000);
  if (!port) return 0;
  const auto begin = Clock::now();
  (void)(*port)->write({'b', 'i', 'g', '\r', '\n'}, 2s, {});
  (void)(*port)->readUntil(65536 + 5, 10s, {});
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

void exchange64KiB(benchmark::State& state) {
  const bool onMonitor = state.range(0) == 1;
  test::SerialBoardPeer peer(QUARNEL_SERIAL_BOARD_PEER, "lines");
  SerialQueue main("serial-bench-main");
  auto session = onMain(main, [&] { return SerialSession::create(main); });
  onMain(main, [&] {
    session->setBaud(3'000'000);
    return 0;
  });
  std::vector<double> above;
  std::int64_t received = 0;
  for (auto _ : state) {
    const auto wire = wireMilliseconds(peer.terminal.path);
    if (onMonitor) onMain(main, [&] { return session->open(peer.terminal.path).has_value(); });
    std::promise<std::expected<SerialExchange::Result, SerialSession::Failure>> done;
    const auto begin = Clock::now();
    main.post([&] {
      session->exchange(bigRequest(), peer.terminal.path, 3'000'000, SerialLog::Source::claude,
                        [&](auto result) { done.set_value(std::move(result)); });
    });
    const auto result = done.get_future().get();
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    if (!result) return state.SkipWithError(("the exchange failed: " + result.error().message()).c_str());
    if (result->stop != SerialExchange::Stop::until)
      return state.SkipWithError(("the exchange stopped by " + std::string(jsonName(result->stop)) + " after " +
                                  std::to_string(result->received.size()) + " bytes, log " +
                                  std::to_string(onMain(main, [&] { return session->log->byteCount(); })) + " tail " +
                                  SerialLog::text(std::span(result->received).last(8), false))
                                     .c_str());
    received = std::int64_t(result->received.size());
    above.push_back(took - wire);
    onMain(main, [&] {
      session->close();
      return 0;
    });
  }
  state.counters["received"] = double(received);
  state.counters["above_wire_p50_ms"] = percentile(above, 0.5);
  state.counters["above_wire_max_ms"] = percentile(above, 1.0);
  onMain(main, [&] {
    session.reset();
    return 0;
  });
  printLoad(state);
}
BENCHMARK(exchange64KiB)->Arg(1)->Arg(0)->ArgName("onMonitor")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
