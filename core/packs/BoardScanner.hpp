#pragma once
// Gathers the board library from the built-in packs, the installed packs
// and the user's own board files. A scan never fails as a whole: what
// can't be used becomes a problem beside the usable boards.

#include "boards/BoardLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "devices/DeviceTarget.hpp"
#include "packs/PackLoader.hpp"
#include "support/UserFolders.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <optional>
#include <variant>
#include <vector>

namespace quarnel {

struct BoardScanner {
  struct Locations {
    std::vector<std::filesystem::path> builtInPacks;
    std::optional<std::filesystem::path> installedPacks;
    std::optional<std::filesystem::path> userBoards;  ///< one "<id>.fpgaboard" a board
    friend bool operator==(const Locations&, const Locations&) = default;
  };

  struct Problem {
    /// A pack that could not be read or was refused.
    struct Pack {
      std::filesystem::path location;
      PackLoader::Failure failure;
      friend bool operator==(const Pack&, const Pack&) = default;
    };
    /// A user board file that could not be read or decoded.
    struct Board {
      std::filesystem::path location;
      BoardDefinition::LoadError error;
      friend bool operator==(const Board&, const Board&) = default;
    };
    /// A board whose target the device database doesn't offer (family,
    /// device, package or speed grade): it is left out of the library.
    struct UnknownTarget {
      std::filesystem::path location;
      DeviceTarget target;
      friend bool operator==(const UnknownTarget&, const UnknownTarget&) = default;
    };
    std::variant<Pack, Board, UnknownTarget> value;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  using Source = BoardLibrary::Source;

  struct Result {
    BoardLibrary library;
    std::vector<Problem> problems;
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// The shipped packs (the folders and ".fpgapack" archives below the
  /// resources' "packs"), the installed packs ("Packages") and the user's
  /// boards ("Boards") of the user's data folder.
  static Locations forUser(const UserFolders& folders);

  /// Reads every pack and board file again. For one board id the last one
  /// read wins: built-in packs, then installed packs, then user files.
  /// Entries are sorted by vendor and name; a pack board that another
  /// board replaces goes to `replaced`. Each entry carries the board's
  /// issues; with a device database, a board whose target it doesn't offer
  /// is a problem instead of an entry.
  static Result scan(const Locations& locations, const DeviceDatabase* database = nullptr);
};

}  // namespace quarnel
