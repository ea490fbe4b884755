#pragma once
// The boards in force and the boards a newer board replaces.

#include "boards/BoardDefinition.hpp"
#include "boards/BoardIssue.hpp"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct USBDevice;

struct BoardLibrary {
  /// Where a board came from: a pack shipped with the application, an
  /// installed pack, or the user's own boards folder.
  struct Source {
    struct BuiltIn {
      std::string packID;
      std::string version;
      friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
    };
    struct Installed {
      std::string packID;
      std::string version;
      friend bool operator==(const Installed&, const Installed&) = default;
    };
    struct User {
      friend bool operator==(const User&, const User&) = default;
    };
    std::variant<BuiltIn, Installed, User> value;
    bool isUser() const { return std::holds_alternative<User>(value); }
    friend bool operator==(const Source&, const Source&) = default;
  };

  struct Entry {
    BoardDefinition board;
    Source source;
    std::filesystem::path url;  ///< the board's file
    /// What the board checks found; none of them is about the part, since
    /// a board whose part is unknown is left out of the library.
    std::vector<BoardIssue> issues;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;
  /// Boards that a newer board of `entries` replaces.
  std::vector<Entry> replaced;

  /// The entry with the id, among `entries` first and `replaced` second.
  const Entry* entry(std::string_view boardID) const;

  /// Whether a board's USB match names the device: `vid` and `pid` after
  /// their "0x" as hexadecimal numbers, and the product string and serial
  /// number where named.
  static bool accepts(const USBMatch& match, const USBDevice& device);
  /// The entries, in order, one of whose USB matches accepts the device.
  std::vector<const Entry*> entriesMatching(const USBDevice& device) const;
  /// The id a board stands for today: the board that replaces it when it
  /// was replaced, else itself.
  std::string currentID(const std::string& boardID) const;

  /// The ids in order, without each board whose base board (its
  /// `variantOf`, a replaced base taken as the board replacing it) is
  /// itself among them.
  std::vector<std::string> droppingVariants(const std::vector<std::string>& boardIDs) const;

  friend bool operator==(const BoardLibrary&, const BoardLibrary&) = default;
};

}  // namespace quarnel
