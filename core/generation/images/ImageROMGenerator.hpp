#pragma once

#include "generators/ImageROMRequest.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageConverter.hpp"
#include "generation/memories/GeneratedBlock.hpp"

#include "project/ProjectFile.hpp"
#include "generation/memories/ROMFailures.hpp"
#include "support/Failure.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

/// The Verilog of an image ROM: a module that reads its words from hex
/// files and answers a pixel address with its colour a fixed latency later.
struct ImageROMGenerator {
  using Port = FontROMGenerator::Port;
  /// Words, palette and map, relative to the project folder.
  using HexPaths = std::array<std::string, 3>;

  static std::vector<Port> ports(const ImageROMRequest& request,
                                 const ImageConverter::Contents& contents);
  /// The port's line in the module header.
  static std::string declaration(const Port& port);
  /// Wires for every port but the clock and an instance "u_<name>" with
  /// the clock on the signal given; no line feed at the end.
  static std::string instanceText(const ImageROMRequest& request,
                                  const ImageConverter::Contents& contents, std::string_view clock);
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

  /// What the failures below are made of.
  struct ContentsKind {
    static constexpr std::string_view noun = "image";
    using Issue = ImageROMRequest::Issue;
    using Problem = ImageConverter::Problem;
  };
  using AddFailure = ROMAddFailure<ContentsKind>;
  using WriteFailure = ROMWriteFailure<ContentsKind>;

  /// The hex texts by path: the words always, the palette and the tile map
  /// when the contents have them.
  static std::map<std::string, std::string> memoryFiles(const ImageConverter::Contents& contents,
                                                        const HexPaths& paths);
  /// The ROM's module and hex files as converted from its picture now.
  static std::expected<std::vector<GeneratedBlock::File>, WriteFailure> filesOf(
      const ImageROMRequest& request, const std::filesystem::path& projectFolder);
  /// Converts every image ROM again, in list order, and rewrites the files
  /// whose text changed; stops at the first failure. Files a ROM no longer
  /// needs stay until it is removed.
  static std::optional<WriteFailure> writeFiles(const std::vector<ImageROMRequest>& requests,
                                                const std::filesystem::path& projectFolder);
  /// Checks the request, writes its files and stores it in the project.
  static std::expected<ProjectFile, AddFailure> addToProject(const ImageROMRequest& request,
                                                             const ProjectFile& project,
                                                             const std::set<std::string>& modules);
  static std::expected<ProjectFile, AddFailure> remove(std::string_view name, const ProjectFile& project);
};

}  // namespace quarnel
