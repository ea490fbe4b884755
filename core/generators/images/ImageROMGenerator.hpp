#pragma once

#include "generators/ImageROMRequest.hpp"
#include "generators/images/ImageConverter.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {

/// The Verilog of an image ROM: a module that reads its words from hex
/// files and answers a pixel address with its colour a fixed latency later.
struct ImageROMGenerator {
  struct Port {
    enum class Kind { clock, input, output };
    std::string name;
    std::int64_t bits = 1;
    Kind kind = Kind::clock;
    /// The port's line in the module header.
    std::string declaration() const;
    friend bool operator==(const Port&, const Port&) = default;
  };
  /// Words, palette and map, relative to the project folder.
  using HexPaths = std::array<std::string, 3>;

  static std::vector<Port> ports(const ImageROMRequest& request,
                                 const ImageConverter::Contents& contents);
  /// A field of `pixel_word` widened to 8 bits by repeating its bits from the
  /// top.
  static std::string bitSlice(std::int64_t low, std::int64_t width);
  /// The data files the module reads, relative to the project folder.
  static HexPaths fileNames(const ImageROMRequest& request);
  /// The four header comment lines, an empty line, then the module.
  static std::string fileText(const ImageROMRequest& request,
                              const ImageConverter::Contents& contents);
  static std::string moduleText(const ImageROMRequest& request,
                                const ImageConverter::Contents& contents, const HexPaths& paths);
};

}  // namespace quarnel
