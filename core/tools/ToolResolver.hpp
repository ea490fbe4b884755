#pragma once
// Which executable file serves a tool name: an add-on, the pinned
// toolchain, the user's override, the other installed toolchains, the
// components, the well-known folders and last the login shell's PATH.
// A resolver only looks at the file system; it runs and caches nothing.

#include "tools/InstalledToolchain.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct ToolResolver {
  struct Source {
    /// The bin folder of an installed toolchain of this version.
    struct Managed {
      std::string version;
      friend bool operator==(const Managed&, const Managed&) = default;
    };
    /// The bin folder of an installed component or add-on.
    struct Component {
      std::string packageId;
      std::string version;
      friend bool operator==(const Component&, const Component&) = default;
    };
    struct Override {
      friend bool operator==(const Override&, const Override&) = default;
    };
    struct WellKnown {
      friend bool operator==(const WellKnown&, const WellKnown&) = default;
    };
    struct Path {
      friend bool operator==(const Path&, const Path&) = default;
    };
    std::variant<Managed, Component, Override, WellKnown, Path> value;
    friend bool operator==(const Source&, const Source&) = default;
  };

  /// How far a build is vouched for: a tested or untested build that the
  /// system installed, or an external one.
  enum class Support { tested, untested, external };

  /// Wishes of the user that could not be honoured.
  /// The failure case of a run whose tool resolves to no executable.
  struct NotFound {
    std::string tool;
    std::string message() const;
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };

  struct Note {
    struct PinnedNotInstalled {
      std::string version;
      friend bool operator==(const PinnedNotInstalled&, const PinnedNotInstalled&) = default;
    };
    struct OverrideNotExecutable {
      std::filesystem::path path;
      friend bool operator==(const OverrideNotExecutable&, const OverrideNotExecutable&) = default;
    };
    std::variant<PinnedNotInstalled, OverrideNotExecutable> value;
    friend bool operator==(const Note&, const Note&) = default;
  };

  struct ResolvedTool {
    std::string name;
    std::filesystem::path path;
    Source source;
    Support support = Support::external;
    /// The version number the executable reported, when it was asked.
    std::optional<std::string> version;
    /// Whether the verdict waits for the version of a tool outside the
    /// toolchains, which has not been asked yet.
    bool isVersionPending() const;
    friend bool operator==(const ResolvedTool&, const ResolvedTool&) = default;
  };

  /// A build of an outside tool that the real-tool tests run with, so that
  /// it counts as tested wherever it is found; no versions for a tool that
  /// has no way to tell its version.
  struct TestedBuild {
    std::string_view tool;
    std::vector<std::string_view> versions;
  };

  struct Resolution {
    std::optional<ResolvedTool> tool;
    std::vector<Note> notes;  ///< at most two, possibly beside a tool
    friend bool operator==(const Resolution&, const Resolution&) = default;
  };

  std::map<std::string, std::filesystem::path> overrides;  ///< executable name to file
  std::vector<InstalledToolchain> managed;
  std::optional<std::string> recommendedVersion;
  std::set<std::string> testedVersions;
  std::vector<InstalledToolchain> components;  ///< in the order their component prefers
  std::map<std::string, std::set<std::string>> testedComponents;  ///< package id to versions
  std::vector<InstalledToolchain> addons;      ///< in the order their component prefers
  std::vector<std::filesystem::path> wellKnownFolders;
  std::vector<std::filesystem::path> pathFolders;
  /// The version output of executables asked for it; a tool outside the
  /// toolchains is judged by the number in it.
  std::map<std::filesystem::path, std::string> versions;

  /// The executable that serves `name`, for a project that pins `pin`.
  Resolution resolve(std::string_view name, const std::optional<std::string>& pin = std::nullopt) const;

  /// A file (links followed) that is not a folder and that the current
  /// user may execute.
  static bool isExecutableFile(const std::filesystem::path& path);
  /// The version number in a tool's version output ("Yosys 0.47+61 (git
  /// abc)" gives "0.47+61"), or nothing.
  static std::optional<std::string> parseVersion(std::string_view text);
  /// The folders where tools are commonly installed outside any toolchain
  /// store, Homebrew's and the usual Linux ones.
  static const std::vector<std::filesystem::path>& defaultWellKnownFolders();
  /// The outside builds known to work: Debian 12's.
  static const std::vector<TestedBuild>& testedOutsideBuilds();
  /// The release part of a version number: "0.4-1+b1" gives "0.4".
  static std::string releaseOf(std::string_view version);

  friend bool operator==(const ToolResolver&, const ToolResolver&) = default;
};

constexpr auto jsonNames(ToolResolver::Support) {
  using enum ToolResolver::Support;
  return std::array{std::pair{tested, std::string_view("tested")},
                    std::pair{untested, std::string_view("untested")},
                    std::pair{external, std::string_view("external")}};
}

}  // namespace quarnel
