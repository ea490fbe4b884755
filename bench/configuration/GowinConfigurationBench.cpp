// The Gowin SRAM load on the simulated FTDI chip: USB traffic of the
// transfer per bitstream bit, answers during it and writes per piece as
// counters; and the time to read a GW1N-9-sized ".fs" text with every
// frame CRC checked.
#include "configuration/GowinConfiguration.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/SimulatedGowin.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace quarnel;

// The link's writes with their sizes, and the reads between them.
struct Traffic {
  std::vector<std::int64_t> writes;
  std::vector<std::int64_t> readsBefore;  // reads done before each write
  std::int64_t reads = 0;
};

class RecordingLink final : public MPSSELink {
 public:
  RecordingLink(std::unique_ptr<MPSSELink> inner, std::shared_ptr<Traffic> traffic)
      : inner_(std::move(inner)), traffic_(std::move(traffic)) {}
  std::expected<void, JTAGScanFailure> control(std::uint8_t request, std::uint16_t value) override {
    return inner_->control(request, value);
  }
  std::expected<void, JTAGScanFailure> write(std::span<const std::uint8_t> bytes) override {
    traffic_->writes.push_back(std::int64_t(bytes.size()));
    traffic_->readsBefore.push_back(traffic_->reads);
    return inner_->write(bytes);
  }
  std::expected<Bytes, JTAGScanFailure> read(std::int64_t count, std::chrono::nanoseconds timeout) override {
    traffic_->reads += 1;
    return inner_->read(count, timeout);
  }
  void close() override { inner_->close(); }
  MPSSE::Variant variant() const override { return inner_->variant(); }

 private:
  std::unique_ptr<MPSSELink> inner_;
  std::shared_ptr<Traffic> traffic_;
};

// A GW2A-sized bitstream: 1,120 frames of 476 bytes, about 4.3 Mbit.
void BM_SRAMLoadTraffic(benchmark::State& state) {
  const test::GowinFSGenerator generator{.idcode = 0x0000081B, .frames = 1120, .frameData = 468};
  const auto bitstream = GowinBitstream::parse(generator.text()).value();
  double bytesPerBit = 0, answersDuring = 0, writesPerPiece = 0, overhead = 0;
  for (auto _ : state) {
    test::SimulatedGowin gowin(bitstream.idcode, bitstream.stream, bitstream.checksum);
    const auto chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {gowin.tap()});
    chip->setRecordWrites(false);
    const auto traffic = std::make_shared<Traffic>();
    MPSSEJTAG driver(std::make_unique<RecordingLink>(chip->openLink(), traffic));
    if (!driver.open()) std::abort();
    std::optional<std::size_t> first, last;
    const auto loaded = GowinConfiguration{}.loadSRAM(
        bitstream, driver, 30'000'000, 2'000'000,
        [&](std::int64_t, std::int64_t, GowinConfiguration::Phase) {
          if (!first) first = traffic->writes.size() - 1;
          last = traffic->writes.size() - 1;
        },
        {});
    if (!loaded || !first) std::abort();
    // The transfer: the move into Shift-DR, then one write per piece.
    std::int64_t bytes = 0;
    for (std::size_t i = *first - 1; i <= *last; ++i) bytes += traffic->writes[i];
    const auto pieces = (std::int64_t(bitstream.stream.size()) + 65535) / 65536;
    bytesPerBit = double(bytes) / (8.0 * double(bitstream.stream.size()));
    overhead = double(bytes - std::int64_t(bitstream.stream.size()));
    answersDuring = double(traffic->readsBefore[*last] - traffic->readsBefore[*first - 1]);
    writesPerPiece = double(*last - *first + 1) / double(pieces);
    driver.close();
  }
  state.counters["usb_bytes_per_bit"] = bytesPerBit;
  state.counters["command_bytes"] = overhead;  // bytes beyond the bitstream's own
  state.counters["reads_during_transfer"] = answersDuring;
  state.counters["writes_per_piece"] = writesPerPiece;
  state.counters["bitstream_bits"] = double(bitstream.stream.size() * 8);
}
BENCHMARK(BM_SRAMLoadTraffic)->Unit(benchmark::kMillisecond)->Iterations(3);

// A GW1N-9-sized text: 2,800 frames of 242 bytes, every CRC checked.
void BM_ParseGW1N9Text(benchmark::State& state) {
  const auto text = test::GowinFSGenerator{.idcode = 0x1100481B, .frames = 2800, .frameData = 234}.text();
  for (auto _ : state) {
    auto parsed = GowinBitstream::parse(text);
    if (!parsed) std::abort();
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_ParseGW1N9Text)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
