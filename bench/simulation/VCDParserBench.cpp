// Loading large value-change dumps, beside gtkwave's vcd2fst converting the
// same files. The dumps are generated into a temporary folder at start.
#include "simulation/VCDParser.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
constexpr std::int64_t limit = std::int64_t(1) << 40;

struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

std::string code(std::size_t index) {
  std::string text;
  do {
    text.push_back(char(33 + index % 94));
    index /= 94;
  } while (index != 0);
  return text;
}

std::string header(const std::vector<int>& widths) {
  std::string text = "$timescale 1ps $end\n$scope module tb $end\n";
  for (std::size_t i = 0; i < widths.size(); ++i)
    text += fmt::format("$var wire {} {} s{} [{}:0] $end\n", widths[i], code(i), i, widths[i] - 1);
  return text + "$upscope $end\n$enddefinitions $end\n";
}

// Mostly 8- to 64-bit buses written at full width, a few with x digits.
std::string vectorDump(std::size_t bytes) {
  Random random;
  std::vector<int> widths;
  for (int i = 0; i < 2000; ++i) widths.push_back(std::array{8, 16, 32, 64}[i % 4]);
  std::string text = header(widths);
  text.reserve(bytes + 4096);
  std::string bits;
  for (std::uint64_t t = 0; text.size() < bytes; t += 10) {
    text += fmt::format("#{}\n", t);
    for (int n = 0; n < 200; ++n) {
      const std::size_t signal = random.next() % widths.size();
      const std::uint64_t value = random.next();
      bits.clear();
      for (int b = widths[signal] - 1; b >= 0; --b) bits.push_back(char('0' + ((value >> b) & 1)));
      if (value % 512 == 0) bits[0] = 'x';
      text += 'b';
      text += bits;
      text += ' ';
      text += code(signal);
      text += '\n';
    }
  }
  return text;
}

std::string scalarDump(std::size_t bytes) {
  Random random;
  const std::vector<int> widths(5000, 1);
  std::string text = header(widths);
  text.reserve(bytes + 4096);
  std::vector<char> levels(widths.size(), '0');
  for (std::uint64_t t = 0; text.size() < bytes; t += 10) {
    text += fmt::format("#{}\n", t);
    for (int n = 0; n < 500; ++n) {
      const std::size_t signal = random.next() % widths.size();
      levels[signal] = levels[signal] == '0' ? '1' : '0';
      text += levels[signal];
      text += code(signal);
      text += '\n';
    }
  }
  return text;
}

struct Dumps {
  fs::path folder;
  fs::path vectors, scalars;
  Dumps() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    vectors = write("vectors.vcd", vectorDump(200'000'000));
    scalars = write("scalars.vcd", scalarDump(150'000'000));
  }
  ~Dumps() { fs::remove_all(folder); }
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(folder / name, std::ios::binary) << text;
    return folder / name;
  }
};

const Dumps& dumps() {
  static const Dumps made;
  return made;
}

void loading(benchmark::State& state, const fs::path& file) {
  std::size_t samples = 0, bytes = 0;
  for (auto _ : state) {
    auto waveform = quarnel::VCDParser::load(file, limit);
    if (!waveform) {
      state.SkipWithError(waveform.error().message().c_str());
      return;
    }
    samples = bytes = 0;
    for (const auto& trace : waveform->traces) {
      samples += trace.size();
      bytes += trace.memoryBytes();
    }
    benchmark::DoNotOptimize(waveform);
  }
  const auto size = std::int64_t(fs::file_size(file));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
  state.SetItemsProcessed(std::int64_t(state.iterations() * samples));
  state.counters["modelBytesPerChange"] = double(bytes) / double(samples);
}

void converting(benchmark::State& state, const fs::path& file) {
  const std::string command =
      fmt::format("vcd2fst -v '{}' -f '{}' >/dev/null 2>&1", file.string(), (file.parent_path() / "out.fst").string());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("vcd2fst failed or is not installed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(file)));
}

void loadVectors(benchmark::State& state) { loading(state, dumps().vectors); }
void loadScalars(benchmark::State& state) { loading(state, dumps().scalars); }
void vcd2fstVectors(benchmark::State& state) { converting(state, dumps().vectors); }
void vcd2fstScalars(benchmark::State& state) { converting(state, dumps().scalars); }

BENCHMARK(loadVectors)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(vcd2fstVectors)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(loadScalars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(vcd2fstScalars)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
