// The Gowin SRAM load on the simulated FTDI chip: USB traffic of the
// transfer per bitstream bit, answers during it and writes per piece as
// counters; the flash writes' MPSSE bytes per flash byte, and a 1 MB SPI
// write's modelled time against the flash's busy time and the wire time,
// with the host CPU it costs; and the time to read a GW1N-9-sized ".fs"
// text with every frame CRC checked.
#include "configuration/GowinConfiguration.hpp"
#include "configuration/GowinSPIAccess.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/ModelledGowinClock.hpp"
#include "configuration/simulated/SimulatedGowin.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <benchmark/benchmark.h>

#include <ctime>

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

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A board whose chip and flash share the FTDI chip's modelled time, the
// engine's clock on it, and the link's traffic recorded.
struct FlashBoard {
  test::SimulatedGowin gowin;
  std::shared_ptr<SimulatedFTDI> chip;
  std::shared_ptr<Traffic> traffic = std::make_shared<Traffic>();
  std::unique_ptr<MPSSEJTAG> driver;
  GowinConfiguration settings;

  FlashBoard(std::uint32_t idcode, const GowinBitstream& bitstream, test::SimulatedSPIFlash::Options spi)
      : gowin(idcode, bitstream, {}, std::move(spi)) {
    chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {gowin.tap()});
    chip->setRecordWrites(false);
    chip->setTime(gowin.time());
    driver = std::make_unique<MPSSEJTAG>(std::make_unique<RecordingLink>(chip->openLink(), traffic));
    if (!driver->open()) std::abort();
    settings.clock = std::make_shared<test::ModelledGowinClock>(gowin.time());
  }
  std::int64_t written() const {
    std::int64_t bytes = 0;
    for (const auto size : traffic->writes) bytes += size;
    return bytes;
  }
  // Bytes written while the write phase reported, from its first report to its last.
  GowinConfiguration::Progress writePhase(std::int64_t& startBytes, std::int64_t& endBytes) {
    return [this, &startBytes, &endBytes](std::int64_t done, std::int64_t, GowinConfiguration::Phase phase) {
      if (phase != GowinConfiguration::Phase::write) return;
      if (done == 0) startBytes = written();
      endBytes = written();
    };
  }
};

// 1 MB of flash data written into the SPI flash behind a GW2A at 6 MHz,
// the flash as slow as its table says (3 ms a page, 150 ms a block).
void BM_SPIFlashWrite(benchmark::State& state) {
  const auto bitstream = GowinBitstream::parse(
      test::GowinFSGenerator{.idcode = 0x0000081B, .frames = 40, .frameData = 468}.text()).value();
  Bytes image(1 << 20);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 7 + i / 4096);
  const std::vector<GowinConfiguration::FlashRegion> regions{{"data", 0x100000, image}};
  double perByte = 0, ratio = 0, modelled = 0, busy = 0, wire = 0, cpu = 0, waitBytes = 0;
  for (auto _ : state) {
    FlashBoard board(0x0000081B, bitstream, {.pageProgramTime = std::chrono::milliseconds(3),
                                             .blockEraseTime = std::chrono::milliseconds(150)});
    board.gowin.spiFlash().load(0, bitstream.stream);
    std::int64_t start = 0, end = 0;
    const auto before = board.gowin.time()->femtoseconds();
    const auto tckBefore = board.chip->counters().tckCycles;
    const double cpuBefore = processSeconds();
    const auto written = board.settings.writeSPIFlash(bitstream, false, regions, 0, *board.driver, 6'000'000,
                                                      2'000'000, board.writePhase(start, end), {});
    cpu = processSeconds() - cpuBefore;
    if (!written || board.gowin.spiFlash().read(0x100000, std::int64_t(image.size())) != image) std::abort();
    const std::int64_t pages = std::int64_t(image.size()) / 256;
    // The least a page can cost: write enable and page program as MPSSE
    // byte shifts with their three-byte headers.
    const double minimum = double(pages) * (3 + 1 + 3 + 260);
    perByte = double(end - start) / double(image.size());
    ratio = double(end - start) / minimum;
    modelled = double(board.gowin.time()->femtoseconds() - before) / 1e15;
    busy = std::chrono::duration<double>(board.gowin.spiFlash().counters().busyTime).count();
    // Wire time: the TCK clocks that aren't a page's wait.
    const auto waitClocks = GowinSPIAccess::waitClocks(std::chrono::milliseconds(3), 6'000'000) + 6;
    const auto clocks = board.chip->counters().tckCycles - tckBefore;
    wire = double(clocks - pages * waitClocks) / 6e6;
    waitBytes = [&] {
      // One page's program with its wait, less the same without it.
      const auto size = [&](std::int64_t wait) {
        MPSSE::Program program(MPSSE::Variant::highSpeed);
        for (const auto& scan : GowinSPIAccess::pageProgramScans(0, image, wait, 0))
          if (const auto* idle = std::get_if<JTAGScan::Idle>(&scan.value)) program.idleClocks(idle->clocks);
        return double(program.bytes.size());
      };
      return size(waitClocks - 6) - size(0);
    }();
    board.driver->close();
  }
  state.counters["mpsse_bytes_per_flash_byte"] = perByte;
  state.counters["of_the_minimum"] = ratio;
  state.counters["page_wait_bytes"] = waitBytes;
  state.counters["modelled_s"] = modelled;
  state.counters["busy_plus_wire_s"] = busy + wire;
  state.counters["modelled_of_busy_plus_wire"] = modelled / (busy + wire);
  state.counters["cpu_s_per_MB"] = cpu;
}
BENCHMARK(BM_SPIFlashWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

// A GW1N-9-sized bitstream written into the chip's own flash.
void BM_EmbeddedFlashWrite(benchmark::State& state) {
  const auto bitstream = GowinBitstream::parse(
      test::GowinFSGenerator{.idcode = 0x1100581B, .frames = 2800, .frameData = 234}.text()).value();
  const auto image = GowinConfiguration::embeddedFlashImage(bitstream);
  double perByte = 0, cpu = 0, modelled = 0;
  for (auto _ : state) {
    FlashBoard board(0x0100581B, bitstream, {});
    std::int64_t start = 0, end = 0;
    const auto before = board.gowin.time()->femtoseconds();
    const double cpuBefore = processSeconds();
    const auto written = board.settings.writeEmbeddedFlash(bitstream, *board.driver, 6'000'000, 2'000'000,
                                                           board.writePhase(start, end), {});
    cpu = processSeconds() - cpuBefore;
    if (!written || board.gowin.embeddedFlash(std::int64_t(image.size())) != image) std::abort();
    perByte = double(end - start) / double(image.size());
    modelled = double(board.gowin.time()->femtoseconds() - before) / 1e15;
    board.driver->close();
  }
  state.counters["mpsse_bytes_per_flash_byte"] = perByte;
  state.counters["image_bytes"] = double(image.size());
  state.counters["modelled_s"] = modelled;
  state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_EmbeddedFlashWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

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
