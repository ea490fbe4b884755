#pragma once
// Reads a pack folder or a one-file archive into memory and checks it
// against the pack rules: a pack is all or nothing, the first broken rule
// refuses it whole.

#include "boards/BoardDefinition.hpp"
#include "packs/PackManifest.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <optional>
#include <variant>
#include <vector>

namespace quarnel {

/// A board file of a pack, decoded, with where it lies in the pack.
struct LoadedBoard {
  BoardDefinition board;
  std::filesystem::path url;  ///< the pack's root with the board's path
  friend bool operator==(const LoadedBoard&, const LoadedBoard&) = default;
};

/// A loaded pack: its manifest, every file (relative path to bytes) and
/// the boards among them ("boards/<name>.fpgaboard"), in path order.
struct Pack {
  PackManifest manifest;
  std::filesystem::path root;
  std::map<std::string, std::string> contents;
  std::vector<LoadedBoard> boards;
  friend bool operator==(const Pack&, const Pack&) = default;
};

/// Where packs are read: the packs inside the application, and the folder
/// of installed packs (one sub-folder per pack id, in it one per version).
struct PackLocations {
  std::vector<std::filesystem::path> builtInPacks;
  std::optional<std::filesystem::path> installedPacks;
  friend bool operator==(const PackLocations&, const PackLocations&) = default;
};

struct PackLoader {
  static constexpr std::size_t maximumFiles = 2000;
  static constexpr std::int64_t maximumFileSize = 10 * 1024 * 1024;

  struct Failure {
    struct InvalidManifest { std::string reason; friend bool operator==(const InvalidManifest&, const InvalidManifest&) = default; };
    struct UnsupportedSchema { std::int64_t schema = 0; friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default; };
    struct InvalidID { std::string id; friend bool operator==(const InvalidID&, const InvalidID&) = default; };
    struct ForbiddenFile { std::string path; friend bool operator==(const ForbiddenFile&, const ForbiddenFile&) = default; };
    struct SymbolicLink { std::string path; friend bool operator==(const SymbolicLink&, const SymbolicLink&) = default; };
    struct InvalidPath { std::string path; friend bool operator==(const InvalidPath&, const InvalidPath&) = default; };
    struct TooLarge { std::string path; friend bool operator==(const TooLarge&, const TooLarge&) = default; };
    struct MissingManifest { friend bool operator==(const MissingManifest&, const MissingManifest&) = default; };
    struct TooManyFiles { friend bool operator==(const TooManyFiles&, const TooManyFiles&) = default; };
    struct InvalidArchive { std::string reason; friend bool operator==(const InvalidArchive&, const InvalidArchive&) = default; };
    struct InvalidBoard {
      std::string file;
      std::string reason;
      friend bool operator==(const InvalidBoard&, const InvalidBoard&) = default;
    };
    struct DuplicateBoardID { std::string id; friend bool operator==(const DuplicateBoardID&, const DuplicateBoardID&) = default; };
    std::variant<InvalidManifest, UnsupportedSchema, InvalidID, ForbiddenFile, SymbolicLink, InvalidPath,
                 TooLarge, MissingManifest, TooManyFiles, InvalidArchive, InvalidBoard, DuplicateBoardID>
        reason;
    /// The case name with its values in parentheses, texts quoted and
    /// escaped: the form callers put into their messages.
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The file map of a pack folder: regular files found by a recursive
  /// walk that skips hidden entries. Symbolic links are refused.
  static std::expected<std::map<std::string, std::string>, Failure> readFolder(const std::filesystem::path& folder);
  /// The file map of a one-file archive: a JSON document whose "files" hold
  /// texts and whose optional "binary" holds base64 contents (a value that
  /// isn't base64 gives an empty file).
  static std::expected<std::map<std::string, std::string>, Failure> readArchive(const std::filesystem::path& file);
  /// Checks a file map and decodes its manifest.
  static std::expected<Pack, Failure> loadFiles(std::map<std::string, std::string> files,
                                                const std::filesystem::path& root);
  struct LoadedPack {
    Pack pack;
    bool builtIn = false;
    friend bool operator==(const LoadedPack&, const LoadedPack&) = default;
  };
  struct PackProblem {
    std::filesystem::path location;
    Failure failure;
    friend bool operator==(const PackProblem&, const PackProblem&) = default;
  };
  struct LoadedPacks {
    std::vector<LoadedPack> packs;
    std::vector<PackProblem> problems;
  };
  /// Every pack at the locations: the built-in packs in their order, then
  /// of each installed pack (by name as a file browser sorts) its greatest
  /// version, unless a built-in pack of that id has a greater version.
  /// A pack that fails is left out with a problem.
  static LoadedPacks loadPacks(const PackLocations& locations);
  /// The version folders of installed packs that loadPacks passes over for
  /// a greater version of the same pack, each pack's ascending.
  static std::vector<std::filesystem::path> earlierVersions(const std::filesystem::path& installedPacks);

  /// Whether a location is read as an archive: its extension is exactly
  /// "fpgapack", whatever it is on disk.
  static bool isArchive(const std::filesystem::path& location);
  /// readArchive or readFolder as the location's name says, then loadFiles.
  static std::expected<Pack, Failure> load(const std::filesystem::path& location);
  static std::expected<PackManifest, Failure> decodeManifest(std::string_view bytes);

  /// Non-empty, relative, and every "/"-separated piece non-empty and not
  /// beginning with ".".
  static bool isValidPath(std::string_view path);
  /// Whether the lower-cased extension of the path's last piece is one a
  /// pack may hold.
  static bool isAllowedExtension(std::string_view path);
  /// The extension of the path's last piece, lower-cased; "" for none.
  static std::string lowerExtension(std::string_view path);
};

}  // namespace quarnel
