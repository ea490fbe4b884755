#pragma once

#include "generators/ImageROMRequest.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageConverter.hpp"

#include "project/ProjectFile.hpp"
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

  struct AddFailure {
    struct InvalidName {
      std::string name;
      std::string message() const { return "“" + name + "” can't name a new image ROM module."; }
      friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct Issue {
      ImageROMRequest::Issue issue;
      std::string message() const { return issue.message(); }
      friend bool operator==(const Issue&, const Issue&) = default;
    };
    struct Contents {
      ImageConverter::Problem problem;
      std::string message() const { return problem.message(); }
      friend bool operator==(const Contents&, const Contents&) = default;
    };
    struct Write {
      std::string error;
      std::string message() const { return "The project file couldn't be written: " + error; }
      friend bool operator==(const Write&, const Write&) = default;
    };
    std::variant<InvalidName, Issue, Contents, Write> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const AddFailure&, const AddFailure&) = default;
  };

  /// The first image ROM whose files couldn't be made, with the problem.
  struct WriteFailure {
    std::string name;
    ImageConverter::Problem problem;
    friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
  };

  /// The hex texts by path: the words always, the palette and the tile map
  /// when the contents have them.
  static std::map<std::string, std::string> memoryFiles(const ImageConverter::Contents& contents,
                                                        const HexPaths& paths);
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
