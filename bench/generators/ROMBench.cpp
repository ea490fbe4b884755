// Speed of the image and font ROM work a sheet waits for. Goals: a
// 1920 × 1080 PNG decoded and turned into a 256-colour dithered ROM at
// most 150 ms; 256 characters of an installed font drawn into 8 × 16
// cells at most 20 ms.

#include "common/LoadAverage.hpp"
#include "generation/fonts/SystemFontRenderer.hpp"
#include "generation/images/ImageConverter.hpp"
#include "generation/images/ImageImport.hpp"
#include "generation/images/PNGDecoder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>

namespace quarnel {
namespace {

/// A photo-like picture: smooth gradients with sensor noise.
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
      for (const double c : channels) image.pixels.push_back(std::uint8_t(std::clamp(c + noise(random), 0.0, 255.0)));
      image.pixels.push_back(255);
    }
  return image;
}

void FullHDPNGToA256ColourDitheredROM(benchmark::State& state) {
  const auto png = ImageImport::encodePNG(photo(1920, 1080)).value();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  ImageROMRequest request;
  request.name = "photo";
  request.source = "photo.png";
  request.format = ImageROMRequest::PixelFormat::palette8;
  request.dither = true;
  // A ROM holds at most 1,048,576 pixels: the picture is scaled to half.
  request.scaledWidth = 960;
  request.scaledHeight = 540;
  for (auto _ : state) {
    const auto image = PNGDecoder::decode(bytes);
    if (!image) state.SkipWithError("not decoded");
    auto contents = ImageConverter::convert(*image, request);
    if (!contents || contents->coloursUsed != 256) state.SkipWithError("not converted");
    benchmark::DoNotOptimize(contents);
  }
}
BENCHMARK(FullHDPNGToA256ColourDitheredROM)->Unit(benchmark::kMillisecond);

void InstalledFontDrawnInto256Cells(benchmark::State& state) {
  std::vector<char32_t> codes;
  for (char32_t c = 0; c < 256; ++c) codes.push_back(c < 32 ? 0x2500 + c : c);
  const SystemFontRenderer::Cell cell{8, 16, 3};
  (void)SystemFontRenderer::renderBDF("DejaVu Sans Mono", 12, {U'A'}, cell);  // fontconfig's cache, once
  for (auto _ : state) {
    auto text = SystemFontRenderer::renderBDF("DejaVu Sans Mono", 12, codes, cell);
    if (text.find("CHARS 2") == std::string::npos) state.SkipWithError("not drawn");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(InstalledFontDrawnInto256Cells)->Unit(benchmark::kMillisecond);

// The three steps of the conversion above, one at a time.
void FullHDPNGDecoded(benchmark::State& state) {
  const auto png = ImageImport::encodePNG(photo(1920, 1080)).value();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  for (auto _ : state) benchmark::DoNotOptimize(PNGDecoder::decode(bytes));
}
BENCHMARK(FullHDPNGDecoded)->Unit(benchmark::kMillisecond);

void FullHDScaledToHalf(benchmark::State& state) {
  const auto image = photo(1920, 1080);
  ImageROMRequest request;
  request.scaledWidth = 960;
  request.scaledHeight = 540;
  for (auto _ : state) benchmark::DoNotOptimize(ImageConverter::prepare(image, request));
}
BENCHMARK(FullHDScaledToHalf)->Unit(benchmark::kMillisecond);

void HalfHDQuantisedTo256ColoursDithered(benchmark::State& state) {
  const auto image = photo(960, 540);
  ImageROMRequest request;
  request.format = ImageROMRequest::PixelFormat::palette8;
  request.dither = true;
  for (auto _ : state) benchmark::DoNotOptimize(ImageConverter::convert(image, request));
}
BENCHMARK(HalfHDQuantisedTo256ColoursDithered)->Unit(benchmark::kMillisecond);
BENCHMARK(bench::loadAverage)->Iterations(1);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
