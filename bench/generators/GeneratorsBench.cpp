// Speed of the clock searches, an iCE40 plan through icepll and the FIFO
// module text. Goals: 7-series search with 7 outputs at most 50 ms, ECP5
// search at most 200 ms, an icepll plan (folder, run, read, removal) at
// most 100 ms, FIFO text at most 1 ms; an Intel HEX file of 1 MiB read and
// placed at most 50 ms; the refresh of 10 memories before a build at most
// 100 ms; a no-change refresh of 10 blocks (memories, font ROMs and image
// ROMs) at most 100 ms; decoding a PNG photo of 1 megapixel at most 100 ms;
// a 256-colour palette with dithering on 1 megapixel at most 1 s.

#include "generation/clocks/ECP5Clocking.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "generation/clocks/XilinxClocking.hpp"
#include "generation/fifos/FifoGenerator.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "support/Files.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <span>

namespace quarnel {
namespace {

void XilinxSearchSevenOutputs(benchmark::State& state) {
  const std::vector<double> outputs{148.5, 74.25, 37.125, 25.175, 100, 33.3333, 12};
  for (auto _ : state)
    benchmark::DoNotOptimize(XilinxClocking::solve(outputs, XilinxClocking::FabricClass::artix, "1", 100));
}
BENCHMARK(XilinxSearchSevenOutputs)->Unit(benchmark::kMillisecond);

void ECP5SearchFourOutputs(benchmark::State& state) {
  const std::vector<double> outputs{125, 25.175, 65, 33.3333};
  for (auto _ : state) benchmark::DoNotOptimize(ECP5Clocking::solve(outputs, 12));
}
BENCHMARK(ECP5SearchFourOutputs)->Unit(benchmark::kMillisecond);

void Ice40PlanThroughIcepll(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/bin/icepll")) {
    state.SkipWithError("icepll is not installed");
    return;
  }
  const ClockRequest request{"pll", 12, std::nullopt, std::nullopt, {{48, std::nullopt, std::nullopt}}, std::nullopt};
  const DeviceTarget target{"ice40", "up5k", std::nullopt, std::nullopt};
  const PLLPlanner::ToolLookup tools = [](std::string_view) { return std::optional<std::filesystem::path>("/usr/bin/icepll"); };
  for (auto _ : state) benchmark::DoNotOptimize(PLLPlanner::run(request, target, false, tools));
}
BENCHMARK(Ice40PlanThroughIcepll)->Unit(benchmark::kMillisecond);

void FifoModuleText(benchmark::State& state) {
  const FifoRequest request{"fifo", 32, 1024, true, std::nullopt, std::nullopt};
  for (auto _ : state) benchmark::DoNotOptimize(FifoGenerator::fileText(request, "ice40"));
}
BENCHMARK(FifoModuleText)->Unit(benchmark::kMicrosecond);

/// A scratch folder for the benchmarks' files, removed at the end.
struct BenchFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "quarnel-generators-bench";
  BenchFolder() { std::filesystem::create_directories(path); }
  ~BenchFolder() { std::filesystem::remove_all(path); }
};

/// Intel HEX of `bytes` bytes in records of 16, with linear address records.
std::string intelHex(std::size_t bytes) {
  std::string text;
  char line[64];
  for (std::size_t address = 0; address < bytes; address += 16) {
    if (address % 65536 == 0) {
      const unsigned upper = unsigned(address >> 16);
      std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, (0x100 - ((6 + (upper >> 8) + upper) & 0xFF)) & 0xFF);
      text += line;
    }
    unsigned sum = 16 + ((address >> 8) & 0xFF) + (address & 0xFF);
    std::snprintf(line, sizeof line, ":10%04X00", unsigned(address & 0xFFFF));
    text += line;
    for (int k = 0; k < 16; ++k) {
      const unsigned byte = unsigned((address + k) * 31) & 0xFF;
      sum += byte;
      std::snprintf(line, sizeof line, "%02X", byte);
      text += line;
    }
    std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\n";
}

MemoryRequest benchMemory(std::string name, std::int64_t width, std::int64_t depth, std::string initFile) {
  MemoryRequest request;
  request.name = std::move(name);
  request.width = width;
  request.depth = depth;
  request.initFile = std::move(initFile);
  return request;
}

/// `count` memories of 1024 16-bit words, all filled from "init.hex".
std::vector<MemoryRequest> memoriesReadingOneFile(const BenchFolder& folder, int count) {
  std::vector<std::uint64_t> words(1024);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = i * 7;
  (void)writeFileAtomically(folder.path / "init.hex", MemoryInitFile::hexWords(words, 16));
  std::vector<MemoryRequest> requests;
  for (int i = 0; i < count; ++i) requests.push_back(benchMemory("m" + std::to_string(i), 16, 1024, "init.hex"));
  return requests;
}

void IntelHexMegabyteReadAndPlaced(benchmark::State& state) {
  BenchFolder folder;
  (void)writeFileAtomically(folder.path / "fw.ihex", intelHex(1 << 20));
  const auto request = benchMemory("m", 8, 1 << 20, "fw.ihex");
  for (auto _ : state) {
    auto image = MemoryInitFile::load(request, folder.path);
    if (!image || !*image || (*image)->used != (1 << 20)) state.SkipWithError("not placed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(IntelHexMegabyteReadAndPlaced)->Unit(benchmark::kMillisecond);

void RefreshOfTenMemories(benchmark::State& state) {
  BenchFolder folder;
  const auto requests = memoriesReadingOneFile(folder, 10);
  for (auto _ : state)
    if (MemoryGenerator::writeInitFile(requests, folder.path)) state.SkipWithError("refresh failed");
}
BENCHMARK(RefreshOfTenMemories)->Unit(benchmark::kMillisecond);


/// A photo-like picture: smooth gradients with sensor noise, so that
/// neither the PNG filters nor the quantiser find it easy.
RGBAImage photo(std::int64_t width, std::int64_t height) {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 6);
  RGBAImage image{width, height, {}};
  image.pixels.reserve(std::size_t(width * height * 4));
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      const double u = double(x) / double(width), v = double(y) / double(height);
      const double channels[] = {200 * u + 40 * std::sin(9 * v), 180 * v + 50 * std::cos(7 * u),
                                 120 + 100 * std::sin(5 * (u + v))};
      for (const double c : channels)
        image.pixels.push_back(std::uint8_t(std::clamp(c + noise(random), 0.0, 255.0)));
      image.pixels.push_back(255);
    }
  return image;
}

void putU32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(value >> shift));
}

void putChunk(std::string& out, const char* type, const std::string& data) {
  putU32(out, std::uint32_t(data.size()));
  const std::string typed = type + data;
  out += typed;
  putU32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

/// The picture as an 8-bit RGB PNG, every row with the Paeth-free "up"
/// filter a photo editor would often pick.
std::string pngOf(const RGBAImage& image) {
  std::string raw;
  for (std::int64_t y = 0; y < image.height; ++y) {
    raw.push_back(char(y == 0 ? 0 : 2));
    for (std::int64_t x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const auto at = std::size_t((y * image.width + x) * 4 + c);
        const int above = y == 0 ? 0 : image.pixels[at - std::size_t(image.width * 4)];
        raw.push_back(char(std::uint8_t(image.pixels[at] - above)));
      }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  packed.resize(size);
  std::string header;
  putU32(header, std::uint32_t(image.width));
  putU32(header, std::uint32_t(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", "");
  return png;
}

void PNGPhotoOfOneMegapixelDecoded(benchmark::State& state) {
  const auto png = pngOf(photo(1024, 1024));
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  for (auto _ : state) {
    auto image = PNGDecoder::decode(bytes);
    if (!image || image->width != 1024) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(PNGPhotoOfOneMegapixelDecoded)->Unit(benchmark::kMillisecond);

void PaletteOf256ColoursDitheredOnOneMegapixel(benchmark::State& state) {
  const auto image = photo(1024, 1024);
  ImageROMRequest request;
  request.name = "photo";
  request.source = "photo.png";
  request.format = ImageROMRequest::PixelFormat::palette8;
  request.dither = true;
  for (auto _ : state) {
    auto contents = ImageConverter::convert(image, request);
    if (!contents || contents->coloursUsed != 256) state.SkipWithError("not converted");
    benchmark::DoNotOptimize(contents);
  }
}
BENCHMARK(PaletteOf256ColoursDitheredOnOneMegapixel)->Unit(benchmark::kMillisecond);

/// The refresh a build runs when nothing changed: four memories, three
/// font ROMs and three image ROMs, every file already as it should be.
void NoChangeRefreshOfTenBlocks(benchmark::State& state) {
  BenchFolder folder;
  const auto memories = memoriesReadingOneFile(folder, 4);
  std::string font;
  for (unsigned c = 32; c < 256; ++c) font += fmt::format("{:04X}:{:032X}\n", c, c * 0x0101010101010101ull);
  (void)writeFileAtomically(folder.path / "font.hex", font);
  (void)writeFileAtomically(folder.path / "sprites.png", pngOf(photo(128, 64)));
  std::vector<FontROMRequest> fonts;
  for (const auto set : {FontROMRequest::Characters::ascii, FontROMRequest::Characters::latin1,
                         FontROMRequest::Characters::cp437})
    fonts.push_back({"font" + std::to_string(fonts.size()), "font.hex", set, std::nullopt});
  std::vector<ImageROMRequest> images;
  for (const auto format : {ImageROMRequest::PixelFormat::rgb565, ImageROMRequest::PixelFormat::palette4,
                            ImageROMRequest::PixelFormat::rgb332}) {
    ImageROMRequest request;
    request.name = "image" + std::to_string(images.size());
    request.source = "sprites.png";
    request.format = format;
    request.frameWidth = 16;
    request.frameHeight = 16;
    request.tiles = format == ImageROMRequest::PixelFormat::palette4;
    images.push_back(request);
  }
  const auto refresh = [&] {
    return !MemoryGenerator::writeInitFile(memories, folder.path) && !FontROMGenerator::writeFiles(fonts, folder.path) &&
           !ImageROMGenerator::writeFiles(images, folder.path);
  };
  if (!refresh()) state.SkipWithError("first refresh failed");
  for (auto _ : state)
    if (!refresh()) state.SkipWithError("refresh failed");
}
BENCHMARK(NoChangeRefreshOfTenBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
