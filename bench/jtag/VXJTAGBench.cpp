// The vxJTAG client on the simulated adapter: wire bytes per bit, write
// sizes and round trips of a pipelined load, and the frame reader's rate
// on stream frames.
#include "jtag/VXJTAGClient.hpp"
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace quarnel;

// A 17.5 Mbit load in 4096-bit scans, as the configuration engine sends it.
void pipelinedLoad(benchmark::State& state) {
  constexpr std::int64_t totalBits = 17'500'000;
  constexpr std::uint32_t scanBits = 4096;
  std::vector<Bytes> payloads;
  for (std::int64_t done = 0; done < totalBits; done += scanBits) {
    const auto bits = std::uint32_t(std::min<std::int64_t>(scanBits, totalBits - done));
    Bytes payload = littleEndianBytes32(bits);
    payload.insert(payload.end(), {std::uint8_t(VXJTAG::EndState::idle), 0});
    payload.resize(payload.size() + (bits + 7) / 8, 0xA5);
    payloads.push_back(std::move(payload));
  }
  SimulatedVXJTAG::Counters counters;
  for (auto _ : state) {
    auto adapter = std::make_shared<SimulatedVXJTAG>(std::vector<SimulatedTAP>{SimulatedTAP(0x0362D093, 6)});
    auto client = VXJTAGClient::make(adapter, std::chrono::seconds(2), std::make_shared<ManualExecutor>());
    client->start();
    const auto written = client->writeScans(payloads, 16384, {}, totalBits / 8, 512);
    if (!written) state.SkipWithError(written.error().message().c_str());
    counters = adapter->counters();
    client->close();
  }
  const auto dataWrites = std::span(counters.writeSizes).first(counters.writeSizes.size() - 1);
  state.counters["bytes_per_bit"] = double(counters.bytesSent) / double(totalBits);
  state.counters["smallest_data_write"] = double(*std::ranges::min_element(
      dataWrites.first(dataWrites.size() - 1)));  // the last data write holds the rest
  state.counters["round_trips"] = double(counters.roundTrips);
}
BENCHMARK(pipelinedLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// Stream frames of a 600-cell register with a few changes each, in 4 KiB
// chunks as the USB link delivers them.
void streamFrames(benchmark::State& state) {
  constexpr int frames = 50'000;
  Bytes wire;
  for (int i = 0; i < frames; ++i) {
    Bytes payload(16, 0);
    payload[6] = 4;  // four changes
    for (std::uint16_t cell : {3, 77, 301, 599}) {
      const auto value = littleEndianBytes(std::uint16_t(cell | (i & 1 ? 0x8000 : 0)));
      payload.insert(payload.end(), value.begin(), value.end());
    }
    const auto frame = VXJTAG::Frame{0x32, 0, 0, payload}.encoded();
    wire.insert(wire.end(), frame.begin(), frame.end());
  }
  for (auto _ : state) {
    VXJTAG::FrameReader reader;
    VXJTAG::StreamVector vector{std::vector<bool>(600), 600};
    std::int64_t decoded = 0;
    for (std::size_t at = 0; at < wire.size(); at += 4096) {
      const auto chunk = std::span(wire).subspan(at, std::min<std::size_t>(4096, wire.size() - at));
      for (const auto& frame : reader.feed(chunk)) {
        const auto stream = VXJTAG::StreamFrame::decode(frame.payload, 600, true);
        if (stream) vector.apply(*stream), ++decoded;
      }
    }
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(streamFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
