#pragma once
// The image_rom and font_rom answers: the ROM as it is (or would be)
// written, its contents in numbers, what yosys measured, the instance and
// advice; and the agent's sentences of a request's problems and of a
// picture or font that can't be converted.

#include "answers/BlockSetup.hpp"
#include "generators/FontROMRequest.hpp"
#include "generators/ImageROMRequest.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/images/ImageConverter.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct ImageROMSetup : BlockSetup {
  std::string name;
  std::string source;
  std::string format;
  std::string transparency;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<ImageROMRequest::Crop> crop;
  std::optional<std::string> scaling;
  std::optional<std::int64_t> frames;
  std::optional<std::int64_t> frameWidth;
  std::optional<std::int64_t> frameHeight;
  std::optional<std::int64_t> tiles;
  std::int64_t wordBits = 0;
  std::int64_t words = 0;
  std::optional<std::int64_t> coloursUsed;
  std::int64_t transparentPixels = 0;
  std::int64_t readLatency = 2;
  std::vector<std::string> ports;
  friend bool operator==(const ImageROMSetup&, const ImageROMSetup&) = default;
};

/// `conversionNote` says how the picture came into the project, when it did.
ImageROMSetup imageROMSetup(const ImageROMRequest& request, const ImageConverter::Contents& contents,
                            const std::optional<MemoryGenerator::EstimateResult>& estimate,
                            std::optional<std::string> file, std::string_view clock,
                            const std::optional<std::string>& conversionNote);
std::string imageIssueText(const ImageROMRequest::Issue& issue);
std::string imageProblemText(const ImageConverter::Problem& problem, std::string_view source);
inline constexpr std::string_view giveTheImageText =
    "Give the image (source): a PNG in the project, or another image file Quarnel converts.";

struct FontROMSetup : BlockSetup {
  std::string name;
  std::string source;
  std::string characters;
  std::int64_t cellWidth = 0;
  std::int64_t cellHeight = 0;
  std::int64_t firstCode = 0;
  std::int64_t count = 0;
  std::optional<std::string> missing;
  std::int64_t readLatency = 1;
  std::vector<std::string> ports;
  friend bool operator==(const FontROMSetup&, const FontROMSetup&) = default;
};

/// `systemFont`: the font was drawn from one installed on this computer.
FontROMSetup fontROMSetup(const FontROMRequest& request, const FontConverter::Contents& contents,
                          const std::optional<MemoryGenerator::EstimateResult>& estimate,
                          std::optional<std::string> file, std::string_view clock, bool systemFont);
std::string fontIssueText(const FontROMRequest::Issue& issue);
std::string fontProblemText(const FontConverter::Problem& problem, std::string_view source);
inline constexpr std::string_view giveTheFontText =
    "Give the font: lat15-vga8, unifont, a .bdf or .hex file in the project, or systemFont.";

void readJson(JsonIn& in, ImageROMSetup& value);
void writeJson(JsonOut& out, const ImageROMSetup& value);
void readJson(JsonIn& in, FontROMSetup& value);
void writeJson(JsonOut& out, const FontROMSetup& value);

}  // namespace quarnel::AgentSummary
