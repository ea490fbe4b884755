#pragma once
// Whether the user trusts a project to have outside programs run with its
// own settings. A project file can choose what yosys, nextpnr, the
// simulator and the programmer run and where they write, and a project
// that came from elsewhere (a clone, an archive, a copy) carries another
// person's choices: such a project opens and reads, but runs none of them
// until the user trusted it. The trust is the user's, kept in their
// settings and never in the project folder: by the project file's real
// path and a digest of exactly those settings, so a change to them that
// arrives from outside (a pull, an editor, an agent) asks again.
//
// Settings that neither run a script nor name a file (a seed, a placer,
// "-abc9", a board name) need no trust; the rest is listed by
// `settingsNeedingTrust`, which is where a new field of the project
// record that reaches a command line is classified.

#include "project/Project.hpp"
#include "support/SettingsStore.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ProjectTrust {
  /// One setting that decides what an outside program runs or where it writes.
  struct Setting {
    std::string label;                ///< "Place-and-route arguments (nextpnr)"
    std::vector<std::string> values;  ///< as the project holds them, in full
    /// The values as one line, separated by blanks, a value with a blank
    /// or quote in it quoted, control characters written as "\xNN" so
    /// that nothing hides in them.
    std::string text() const;
    friend bool operator==(const Setting&, const Setting&) = default;
  };

  /// The programs whose extra arguments are judged word by word.
  enum class Tool { yosys, nextpnr, openFPGALoader };

  /// The settings key of the trusted projects: an object from the project
  /// file's real path to the digest trusted last.
  static constexpr std::string_view settingsKey = "trustedProjects";

  /// Every setting of the project that needs the user's trust, in the
  /// project file's order: the extra arguments of synthesis and of place
  /// and route unless every word is on the tool's allowed list, a
  /// programmer other than the known ones, its arguments, cable and serial
  /// unless they only choose a board or cable by a plain name, a simulator
  /// other than Icarus Verilog and testbenches written in C or C++.
  static std::vector<Setting> settingsNeedingTrust(const Project& project);
  /// The SHA-256 of the settings, labels and values, as trust records it.
  static std::string digest(const std::vector<Setting>& settings);
  /// Whether every word of the arguments is an option of the tool that
  /// neither runs a script nor names a file, with a plain value where it
  /// takes one. Short options glued together ("-ql<path>") are read one
  /// letter at a time, as the tools read them.
  static bool allowsArguments(Tool tool, const std::vector<std::string>& arguments);

  /// The store of the user's trust; without one (tests, previews) only a
  /// project that needs no trust is trusted.
  explicit ProjectTrust(SettingsStore* store) : store_(store) {}
  /// The settings of the project at `projectFile` that wait for the
  /// user's trust: none when it needs none or the user trusted exactly
  /// these settings of this file.
  std::vector<Setting> untrustedSettings(const std::filesystem::path& projectFile, const Project& project) const;
  /// Records that the user trusts the project's settings as they are now;
  /// false when the store couldn't be written (the trust then holds until
  /// Quarnel quits).
  bool trust(const std::filesystem::path& projectFile, const Project& project);

  /// The one sentence with which `action` ("Build", "Simulation", …) is
  /// refused in the window while settings wait for trust.
  static std::string refusal(std::string_view action, const std::vector<Setting>& untrusted);
  /// The same for an agent's tool: it says that only the user can trust.
  static std::string agentRefusal(std::string_view action, const std::vector<Setting>& untrusted);

 private:
  SettingsStore* store_ = nullptr;
};

}  // namespace quarnel
