// The MPSSE driver on the simulated FTDI chip: traffic per operation as
// counters (bytes over the wire, writes, round trips), and the host-side
// cost of building and decoding sampling programs.
#include "devices/DeviceDatabase.hpp"
#include "jtag/MPSSEJTAG.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace quarnel;

// Counts the driver's calls into its link.
struct LinkCalls {
  // Plain totals that CountingLink raises; Setup and sampleDR set them back to zero so that just
  // the measured operations are counted.
  std::int64_t writes = 0;
  std::int64_t reads = 0;
};

// Sits between the driver and the chip's link and passes each call on unchanged. The totals live
// in a shared LinkCalls because the driver takes ownership of this link, so the benchmark could
// not reach totals kept inside it.
class CountingLink final : public MPSSELink {
 public:
  CountingLink(std::unique_ptr<MPSSELink> inner, std::shared_ptr<LinkCalls> calls)
      : inner_(std::move(inner)), calls_(std::move(calls)) {}
  std::expected<void, JTAGScanFailure> control(std::uint8_t request, std::uint16_t value) override {
    return inner_->control(request, value);
  }
  std::expected<void, JTAGScanFailure> write(std::span<const std::uint8_t> bytes) override {
    // Counted before forwarding, so a write that fails still counts; read does the same.
    calls_->writes += 1;
    return inner_->write(bytes);
  }
  std::expected<Bytes, JTAGScanFailure> read(std::int64_t count,
                                             std::chrono::nanoseconds timeout) override {
    calls_->reads += 1;
    return inner_->read(count, timeout);
  }
  void close() override { inner_->close(); }
  MPSSE::Variant variant() const override { return inner_->variant(); }

 private:
  std::unique_ptr<MPSSELink> inner_;
  std::shared_ptr<LinkCalls> calls_;
};

// Chip, call totals and opened driver for one benchmark run. The driver is declared last and
// therefore destroyed first, while the chip and the totals still exist.
struct Setup {
  std::shared_ptr<SimulatedFTDI> chip;
  std::shared_ptr<LinkCalls> calls = std::make_shared<LinkCalls>();
  std::unique_ptr<MPSSEJTAG> driver;

  explicit Setup(std::vector<SimulatedTAP> chain)
      : chip(SimulatedFTDI::make(MPSSE::Variant::highSpeed, std::move(chain))) {
    chip->setRecordWrites(false);
    driver = std::make_unique<MPSSEJTAG>(std::make_unique<CountingLink>(chip->openLink(), calls));
    if (!driver->open()) std::abort();
    // Whatever traffic opening the driver caused is dropped here. The LinkCalls object is
    // overwritten in place, since a new object would leave CountingLink adding to the old one.
    chip->resetCounters();
    *calls = {};
  }
};

SimulatedTAP gowinTAP() {
  return SimulatedTAP::fromDevice(*DeviceDatabase::shared().value().deviceWithID("gowin", "GW1NR-9"));
}

void streamDR(benchmark::State& state) {
  const std::int64_t bits = state.range(0);
  const Bytes stream(std::size_t(bits / 8), 0xA5);
  Setup setup({gowinTAP()});
  // Raised by the callback given to streamDR and summed over all iterations, as the write total
  // is, so the two can be divided without scaling by runs.
  std::int64_t pieces = 0;
  for (auto _ : state) {
    if (!setup.driver->streamDR(stream, bits, [&](auto, auto) { ++pieces; }, bits)) std::abort();
  }
  const auto counters = setup.chip->counters();
  const double runs = double(state.iterations());
  // For 4,194,304 bits the payload is 524,288 bytes, so a wire carrying nothing else would show
  // 0.125 here. What one run sends beyond the payload goes into commandBytes.
  state.counters["wireBytesPerBit"] = double(counters.outBytes) / runs / double(bits);
  state.counters["commandBytes"] = double(counters.outBytes) / runs - double(bits / 8);
  // The entry into Shift-DR is one write of its own; the rest are pieces.
  state.counters["writesPerPiece"] = (double(setup.calls->writes) - runs) / double(pieces);
  // A total over all iterations, unlike the per-run figures above.
  state.counters["inBytes"] = double(counters.inBytes);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bits / 8);
}
BENCHMARK(streamDR)->Arg(4'194'304)->Arg(8'388'608)->Unit(benchmark::kMillisecond);

void detectChain(benchmark::State& state) {
  // The benchmark argument is the number of identical TAPs in the chain, so comparing 1, 4 and 16
  // shows whether the round trips grow with its length.
  std::vector<SimulatedTAP> chain(std::size_t(state.range(0)), gowinTAP());
  Setup setup(chain);
  for (auto _ : state)
    if (!setup.driver->detectChain()) std::abort();
  state.counters["roundTrips"] = double(setup.chip->counters().roundTrips) / double(state.iterations());
}
BENCHMARK(detectChain)->Arg(1)->Arg(4)->Arg(16);

void sampleDR(benchmark::State& state) {
  SimulatedTAP device = gowinTAP();
  device.addRegister(0x01, std::vector<bool>(300, true));
  Setup setup({device});
  // Loads the instruction of the 300-bit register added above, so that the sampling reads that
  // register. It runs once, before both sets of counts are cleared, which keeps the IR scan out of
  // the per-batch figures.
  if (!setup.driver->scanIR(Bytes{0x01}, 8, false)) std::abort();
  *setup.calls = {};
  setup.chip->resetCounters();
  const std::int64_t count = state.range(0);
  for (auto _ : state)
    if (!setup.driver->sampleDR(300, count)) std::abort();
  // A 300-bit capture fills 38 bytes, so 1 MiB holds 1,048,576 / 38 = 27,594 captures. Rounding up
  // gives 1 batch for 100 captures and 2 for 30,000. The batch size is worked out here and not
  // asked of the driver, so the two must agree for the per-batch counters to mean anything.
  const std::int64_t per = 1'048'576 / 38;
  const double batches = double(state.iterations()) * double((count + per - 1) / per);
  state.counters["writesPerBatch"] = double(setup.calls->writes) / batches;
  state.counters["readsPerBatch"] = double(setup.calls->reads) / batches;
  state.counters["roundTripsPerBatch"] = double(setup.chip->counters().roundTrips) / batches;
}
BENCHMARK(sampleDR)->Arg(100)->Arg(30'000)->Unit(benchmark::kMillisecond);

// Building a full sampling batch (1 MiB of shift data) and cutting its
// answer back into captures, without the chip.
void sampleEncodeDecode(benchmark::State& state) {
  const Bytes zeros(38, 0);
  const std::int64_t per = 1'048'576 / 38;
  Bytes answer;
  {
    // Built once, outside the timing, to learn from its reads how long the answer must be. It
    // leaves out the TMS clocking, so the length fits the timed program as long as clockTMS adds
    // no reads.
    MPSSE::Program shape;
    for (std::int64_t i = 0; i < per; ++i) shape.shift(zeros, 300, true, true);
    answer.assign(shape.reads.size(), 0x5A);
  }
  // From Run-Test/Idle, TMS 1, 0, 0 leads through Select-DR-Scan and Capture-DR into Shift-DR.
  const std::vector<bool> toShiftDR{true, false, false};
  for (auto _ : state) {
    MPSSE::Program batch;
    for (std::int64_t i = 0; i < per; ++i) {
      batch.clockTMS(toShiftDR);
      batch.shift(zeros, 300, true, true);
    }
    auto captures = batch.decode(answer);
    for (auto& capture : captures) benchmark::DoNotOptimize(extractBits(capture, 0, 300));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * per * 38);
}
BENCHMARK(sampleEncodeDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
