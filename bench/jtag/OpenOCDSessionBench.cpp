// The openocd session against the simulated chip behind remote_bitbang:
// Tcl no-op round trips (median and 99th percentile as counters), start to
// readiness, and parsing a BSDL file of 2,000 boundary cells.
#include "jtag/BSDLParser.hpp"
#include "jtag/JTAGSession.hpp"
#include "jtag/simulated/RemoteBitbangPeer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace quarnel;
using namespace std::chrono_literals;

// The peer's port is known before the session starts, but the Tcl port is not, so this returns a
// function that takes the Tcl port later. The peer port is captured by value, so the function does
// not depend on the peer object. The 6 is the same value the TAPs below are built with; change
// them together.
JTAGSession::Arguments bitbang(int peerPort) {
  return [peerPort](std::int64_t tclPort) {
    return OpenOCD::sessionCommands({"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                     "remote_bitbang port " + std::to_string(peerPort), "adapter speed 1000"},
                                    6, tclPort)
        .arguments;
  };
}

void tclRoundTrip(benchmark::State& state) {
  RemoteBitbangPeer peer(SimulatedTAP(0x13631093, 6, 0x09), 0x01, 24);
  auto session = JTAGSession::start("/usr/bin/openocd", bitbang(peer.port()), {}, 10s);
  if (!session) {
    state.SkipWithError(session.error().message().c_str());
    return;
  }
  TclChannel channel((*session)->port());
  (void)channel.connect();
  auto request = OpenOCD::tclCommand("");
  // Each round trip is timed on its own, because percentiles cannot be had from the benchmark's
  // total time.
  std::vector<double> microseconds;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(channel.commandRoundTrip(request));
    microseconds.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  // The percentiles are read by position, which needs sorted times. With the fixed 2,000
  // iterations, p50 is element 1,000 and p99 is element 1,980, counted from zero.
  std::ranges::sort(microseconds);
  state.counters["p50_us"] = microseconds[microseconds.size() / 2];
  state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
  (*session)->close();
}
BENCHMARK(tclRoundTrip)->Iterations(2000);

void startToReadiness(benchmark::State& state) {
  RemoteBitbangPeer peer(SimulatedTAP(0x13631093, 6, 0x09), 0x01, 24);
  for (auto _ : state) {
    auto session = JTAGSession::start("/usr/bin/openocd", bitbang(peer.port()), {}, 10s);
    // Closing the session is kept out of the measured time, and it happens before the next
    // iteration starts another session on the same peer.
    state.PauseTiming();
    if (session) (*session)->close();
    state.ResumeTiming();
  }
}
BENCHMARK(startToReadiness)->Iterations(5)->Unit(benchmark::kMillisecond);

void parseBSDL(benchmark::State& state) {
  // The peer serves here just as a source of BSDL text; its last argument is 2,000 where the
  // session benchmarks pass 24. The text is made once, so the loop times parsing alone.
  RemoteBitbangPeer peer(SimulatedTAP(0x13631093, 6, 0x09), 0x01, 2000);
  auto text = peer.bsdl();
  for (auto _ : state) benchmark::DoNotOptimize(BSDLParser::parse(text));
}
BENCHMARK(parseBSDL)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
