// Reading captures back and writing them out: Tcl round trips and TCK per
// sample over JTAG, line use over a paced UART, the scans of a confirmed
// virtual-input write, and the VCD export of a full memory.

#include "common/LoadAverage.hpp"
#include "readout/LAJTAGTransport.hpp"
#include "readout/LAUARTTransport.hpp"
#include "readout/SimulatedAnalyzer.hpp"
#include "readout/UARTBoard.hpp"
#include "readout/VCDWriter.hpp"
#include "readout/VirtualInputAccess.hpp"
#include "readout/VirtualInputCoreModel.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <thread>

namespace quarnel {
namespace {

void JTAGReadout(benchmark::State& state) {
  const auto width = state.range(0);
  const std::int64_t samples = 4096;
  for (auto _ : state) {
    rigs::SimulatedAnalyzer board;
    // The width is set on the board and in the status it holds, and the transport below is given
    // the same one. The 12 address bits match the 4096 samples read.
    board.width = board.status.width = width;
    board.addressBits = board.status.addressBits = 12;
    LAJTAGTransport transport(board.run(), 0x32, width);
    if (!transport.open({})) state.SkipWithError("open failed");
    // Both counts are taken after open, so the differences below cover the sample read alone.
    const auto trips = board.roundTrips;
    const auto tck = board.tck;
    benchmark::DoNotOptimize(transport.readSamples(0, samples, 4096, {}, {}));
    state.counters["round_trips"] = double(board.roundTrips - trips);
    // One scan more than there are samples, 64 to a round trip, rounded up: (4096 + 1 + 63) / 64 =
    // 65.
    state.counters["expected_round_trips"] = double((samples + 1 + 63) / 64);
    // To be read against tck_goal, which is 64 + 14 = 78 for 8-bit samples and 104 + 14 = 118 for
    // 100-bit ones.
    state.counters["tck_per_sample"] = double(board.tck - tck) / double(samples);
    // The core's data register is the sample width (at least 64) in whole bytes.
    state.counters["tck_goal"] = double((std::max<std::int64_t>(width, 64) + 7) / 8 * 8 + 8 + 6);
  }
}
BENCHMARK(JTAGReadout)->Arg(8)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// The board's UART readout behind a pty, pacing its answer at `baud`.
void UARTReadout(benchmark::State& state) {
  // At ten bits a byte the 262,144 bytes need about 2.62 s at 1 Mbaud, so a single iteration is
  // already long.
  const std::int64_t baud = state.range(0), samples = 65536, bytesPerSample = 4;
  int master = -1, slave = -1;
  char name[256] = {};
  ::openpty(&master, &slave, name, nullptr, nullptr);
  ::close(slave);
  // The thread uses master and the sizes by reference, so it must be joined before master is
  // closed and this function returns.
  std::jthread board([&](std::stop_token stop) {
    std::uint8_t request[7];
    std::size_t have = 0;
    while (!stop.stop_requested()) {
      pollfd entry{master, POLLIN, 0};
      // The 10 ms limit lets an idle thread notice a stop request.
      if (::poll(&entry, 1, 10) <= 0) continue;
      const auto n = ::read(master, request + have, sizeof request - have);
      // Until the port below opens the slave side, a read of the master fails on Linux, and the
      // loop simply tries again.
      if (n <= 0) continue;
      have += std::size_t(n);
      // A request may arrive in pieces. Each read asks for no more than the bytes still missing,
      // so the buffer can't overflow.
      if (have < 7) continue;
      have = 0;
      // The sample count is 24 bits, low byte first: 65,536 arrives as 0, 0, 1.
      const std::size_t count = request[4] | request[5] << 8 | request[6] << 16;
      const std::string answer(count * bytesPerSample, '\x5A');
      const auto start = std::chrono::steady_clock::now();
      for (std::size_t sent = 0; sent < answer.size();) {
        // Ten bits a byte, in microseconds: at 1 Mbaud byte 256 is due after 2560 µs. Times count
        // from the start of the answer, so a late wake-up doesn't add to the later ones.
        const auto due = start + std::chrono::microseconds(std::int64_t(sent) * 10'000'000 / baud);
        std::this_thread::sleep_until(due);
        const auto piece = std::min<std::size_t>(256, answer.size() - sent);
        // A failed write counts as nothing sent, and the same piece is tried again.
        sent += std::size_t(std::max<ssize_t>(::write(master, answer.data() + sent, piece), 0));
      }
    }
  });
  auto port = SerialPort::open(name, baud).value();
  LAUARTTransport transport(*port, 32);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto read = transport.readSamples(0, samples, samples, {}, {});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!read) state.SkipWithError(read.error().message().c_str());
    // 1 means the read took just the time the bits need on the line; time lost between pieces
    // lowers it.
    state.counters["line_rate_share"] = double(samples * (bytesPerSample + 0) * 10) / double(baud) / seconds;
  }
  // The stop token is looked at between requests, not within an answer, so join waits for an
  // answer under way.
  board.request_stop();
  board.join();
  ::close(master);
}
BENCHMARK(UARTReadout)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void VirtualInputWrite(benchmark::State& state) {
  const VirtualInputLayout layout{{{"go", 1, 0, 0}, {"speed", 16, 1, 3}}, "clk", 6, 3};
  for (auto _ : state) {
    rigs::VirtualInputCoreModel board(layout.inputs);
    board.clockLag = int(state.range(0));
    // This clock covers the write alone, while the benchmark's own time also includes building the
    // core model.
    const auto started = std::chrono::steady_clock::now();
    auto written = VirtualInputAccess::write(board, layout, {{"speed", 99}}, {}, 10, VirtualInputAccess::pause);
    const auto waited = std::chrono::steady_clock::now() - started;
    if (!written) state.SkipWithError(written.error().message().c_str());
    state.counters["scans"] = double(board.scans);
    state.counters["polling_ms"] = std::chrono::duration<double, std::milli>(waited).count();
  }
}
BENCHMARK(VirtualInputWrite)->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(1);

void VCDExport(benchmark::State& state) {
  LogicAnalyzerLayout layout;
  for (int j = 0; j < 64; ++j) layout.lanes.push_back({"u_top.bank" + std::to_string(j / 8) + ".s" + std::to_string(j), j, 1});
  layout.addressBits = 16;
  layout.clock = "clk";
  layout.clockHz = 100'000'000;
  LAProtocol::Status status;
  status.width = 64;
  status.addressBits = 16;
  std::vector<LAProtocol::Bytes> samples;
  // A xorshift generator with a fixed start gives the same samples in each run. The start must not
  // be 0, since xorshift would then yield only zeros.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 65536; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    LAProtocol::Bytes sample(8);
    for (int k = 0; k < 8; ++k) sample[std::size_t(k)] = std::uint8_t(x >> (8 * k));
    samples.push_back(sample);
  }
  // The capture is made before the loop, so only the VCD writing is timed here.
  const auto capture = LACapture::make(layout, status, samples).value();
  for (auto _ : state) benchmark::DoNotOptimize(VCDWriter::write(capture, "top", Date{}, std::nullopt));
}
BENCHMARK(VCDExport)->Unit(benchmark::kMillisecond);


// A full 65,536-sample memory of 128 probed bits: decoded into a capture
// from the read-back samples and written as VCD text (goal: 150 ms).
void DecodeAndWriteVCD(benchmark::State& state) {
  LogicAnalyzerLayout layout;
  for (int j = 0; j < 24; ++j) layout.lanes.push_back({"u_top.bank" + std::to_string(j / 4) + ".s" + std::to_string(j), j, 1});
  // 24 single bits and 13 buses of 8 fill the 128 bits exactly: the last bus starts at 24 + 8 * 12
  // = 120.
  for (int j = 0; j < 13; ++j) layout.lanes.push_back({"u_top.bus" + std::to_string(j), 24 + 8 * j, 8});
  layout.addressBits = 16;
  layout.clock = "clk";
  layout.clockHz = 100'000'000;
  LAProtocol::Status status;
  status.width = 128;
  status.addressBits = 16;
  std::vector<LAProtocol::Bytes> samples;
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 65536; ++i) {
    LAProtocol::Bytes sample(16);
    for (int k = 0; k < 16; ++k) {
      // One generator step gives eight bytes, so a 16-byte sample takes a new word at k = 0 and at
      // k = 8.
      if (k % 8 == 0) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      sample[std::size_t(k)] = std::uint8_t(x >> (8 * (k % 8)));
    }
    samples.push_back(std::move(sample));
  }
  for (auto _ : state) {
    // Made inside the loop, so decoding is part of the time.
    const auto capture = LACapture::make(layout, status, samples);
    if (!capture) state.SkipWithError(capture.error().message().c_str());
    benchmark::DoNotOptimize(VCDWriter::write(*capture, "top", Date{}, std::string("JTAG (bench)")));
  }
  state.counters["goal_ms"] = 150;
}
BENCHMARK(DecodeAndWriteVCD)->Unit(benchmark::kMillisecond);

// The board's UART readout streaming as fast as the pty takes it: the host
// side keeps up with 12 Mbaud when it reads more than 1.2 MB/s.
void UARTReadoutAt12Mbaud(benchmark::State& state) {
  const std::int64_t samples = 65536, bytesPerSample = 4;
  // Declared before the port and the transport, so it is destroyed after them and the pty outlasts
  // its users.
  rigs::UARTBoard board;
  board.bytesPerSample = bytesPerSample;
  auto port = SerialPort::open(board.path, 12'000'000);
  if (!port) return state.SkipWithError(port.error().message().c_str());
  LAUARTTransport transport(**port, 32);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto read = transport.readSamples(0, samples, samples, {}, {});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!read) state.SkipWithError(read.error().message().c_str());
    const double bytesPerSecond = double(samples * bytesPerSample) / seconds;
    state.counters["MB_per_s"] = bytesPerSecond / 1e6;
    // Ten bits a byte: 1.2 MB/s gives 1, and 3 MB/s gives 2.5.
    state.counters["times_12_Mbaud"] = bytesPerSecond * 10 / 12e6;
  }
}
// Each of the three iterations overwrites the counters, so the report shows the last read's rate.
BENCHMARK(UARTReadoutAt12Mbaud)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(bench::loadAverage)->Iterations(1);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
