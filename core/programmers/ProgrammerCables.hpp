#pragma once
// openFPGALoader's cable names with the USB ids of their adapters, read
// from the list that ships with Quarnel ("openFPGALoader-cables.txt", as
// `openFPGALoader --list-cables` prints it). The programmer fields offer
// the names in their Cable picker.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ProgrammerCables {
  struct Cable {
    std::string name;  ///< as openFPGALoader spells it
    /// "0x0403:0x6010" in lower case; none for a cable listed as 0000:0000.
    std::optional<std::string> ids;
    friend bool operator==(const Cable&, const Cable&) = default;
  };

  /// The cables of the shipped list in `resources`; empty when the list is
  /// missing or unreadable.
  static std::vector<Cable> load(const std::filesystem::path& resources);
  /// The cables of a whole text, in its order; other lines are skipped.
  static std::vector<Cable> parse(std::string_view text);
  /// "ft2232 0x0403:6010" as one cable; none for any other line.
  static std::optional<Cable> parseLine(std::string_view line);
};

}  // namespace quarnel
