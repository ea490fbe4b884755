#pragma once
// Whether the user trusts a project to have outside programs run with its
// own settings. A project file can choose what yosys, nextpnr, the
// simulator and the programmer run and where they write, and the folder's
// Claude Code settings what the Agent panel's Claude Code runs and allows;
// a project that came from elsewhere (a clone, an archive, a copy) carries
// another person's choices: such a project opens and reads, but runs none
// of them until the user trusted it. The trust is the user's, kept in
// their settings and never in the project folder: by the project file's
// real path and a digest of exactly those settings and of the bytes of
// every file they name, match or load, every file beneath a folder they
// name and every file of the project that those name in turn
// (SettingFiles), so a change to any of them that arrives from outside (a
// pull, an editor, an agent, a run's write), or another folder put at a
// path they name, asks again. A digest that differs only because the
// trust named more then (a file no longer named, still where and what it
// was) still holds: nothing that runs is new.
//
// Settings that neither run a script nor name a file (a seed, a placer,
// "-abc9", a board name) need no trust; the rest is listed by
// `settingsNeedingTrust`, which is where a new field of the project
// record that reaches a command line is classified.

#include "project/Project.hpp"
#include "project/SettingFiles.hpp"
#include "project/ToolOptions.hpp"
#include "support/SettingsStore.hpp"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ProjectTrust {
  /// One setting that decides what an outside program runs or where it writes.
  struct Setting {
    using NamedFile = SettingFiles::NamedFile;
    using Effect = ToolOptions::Effect;
    /// How the values read: a command line's words, or the entries of a
    /// file, one a line.
    enum class Form { words, entries };
    /// How a setting differs from what the user trusted last for the project.
    struct Change {
      /// Words (an entry, for entries) as trusted that became others: a
      /// value's option comes with it ("--post-route x.py"); none before
      /// for words added, none after for words taken out.
      struct Edit {
        std::optional<std::string> before;
        std::optional<std::string> after;
        friend bool operator==(const Edit&, const Edit&) = default;
      };
      bool added = false;         ///< no such setting was trusted
      bool valueChanged = false;  ///< its values, or the bytes of the file holding them
      std::vector<std::string> files;  ///< named files whose bytes or place changed, or that are new, as named
      /// Those of `files` that are new: no file was named so when the user trusted it.
      std::vector<std::string> newFiles;
      /// How the values changed, in their order; none when they didn't or
      /// the trust was recorded before Quarnel kept the values it trusted.
      std::vector<Edit> edits;
      /// "It changed since you trusted it.", "“hook.py” changed since you
      /// trusted it.", "“tb/new_tb.v” is new since you trusted it.",
      /// "Since you trusted it, “--post-route x.py” became “--post-route
      /// y.py” and “hook.py” changed."
      std::string text() const;
      friend bool operator==(const Change&, const Change&) = default;
    };
    std::string label;                ///< "Place-and-route arguments (nextpnr)"
    std::vector<std::string> values;  ///< as the project holds them, in full
    Form form = Form::words;
    /// The file of the project folder that holds it, relative to the
    /// folder (".claude/settings.json"); none: the project file.
    std::optional<std::string> file;
    /// The SHA-256 of that file's bytes, digested with the values and
    /// never shown: any change to the file asks again.
    std::string fingerprint;
    /// The files it names, matches or loads, digested with the values.
    std::vector<NamedFile> namedFiles;
    /// The first word that needs trust with its value ("--pre-pack
    /// hook.py"); empty: the first value is.
    std::string word;
    /// What it makes a program do, one sentence each.
    std::vector<Effect> effects;
    /// How it differs from what the user trusted last for this project;
    /// none when they never did or it is as they trusted it.
    std::optional<Change> change;
    /// The values as one line: words separated by blanks, a word with a
    /// blank or quote in it quoted; entries separated by "; ". Every
    /// character that shows nothing or turns the text around is written
    /// as its code (VisibleText), so that nothing hides in them.
    std::string text() const;
    /// The values as shown one under the other: the words' line, or each
    /// entry on a line of its own, written as `text` writes them.
    std::vector<std::string> lines() const;
    /// The word a sentence quotes, written as `text` writes it.
    std::string shownWord() const;
    /// Whether a value, its file or a file it names holds a character
    /// that `text` writes as its code.
    bool holdsHidden() const;
    /// The sentence that marks the names of its values, its file and the
    /// files it names that mix scripts (VisibleText::mixedNames), or that
    /// are written in another script and read as a name beside them
    /// (NamedFile::lookAlikes), and so can read as other names; none when
    /// no name does.
    std::optional<std::string> mixedScripts() const;
    /// Why it can't be trusted as it is (a file it names can't be read or
    /// is too large), as a sentence; none when it can.
    std::optional<std::string> problem() const;
    friend bool operator==(const Setting&, const Setting&) = default;
    friend void PrintTo(const Setting& setting, std::ostream* out);
  };

  /// The programs whose extra arguments are judged word by word.
  using Tool = ToolOptions::Tool;

  /// What the trust covers, in one line for the banner: a trusted script
  /// may still read files that none of its words names.
  static constexpr std::string_view coverage =
      "The trust covers these settings and the files listed with them, no others: a trusted script can still read "
      "files it doesn't name (a name it builds as it runs, say), and Quarnel asks again only when a listed file or "
      "setting changes outside Project Settings.";

  /// The settings key of the trusted projects: an object from the project
  /// file's real path to the digest trusted last.
  static constexpr std::string_view settingsKey = "trustedProjects";
  /// What was trusted last at each path, setting by setting and file by
  /// file, so that asking again can say what changed.
  static constexpr std::string_view detailsKey = "trustedProjectDetails";
  /// The digests of the settings the user chose to keep restricted, by path.
  static constexpr std::string_view keptRestrictedKey = "restrictedProjects";
  /// The projects the user made here (New Project, Set Up as Project): an
  /// object from the project file's real path to the identity of its
  /// folder, so that a folder put there later is none of them. Kept in
  /// the user's settings, never in the folder, whose project file can't
  /// claim it.
  static constexpr std::string_view ownProjectsKey = "ownProjects";
  /// The settings the user turned on in a project of their own (in the
  /// window, or as Set Up wrote it), by the project file's real path: the
  /// labels of those that such a project needs no trust for once chosen,
  /// so that a project file put there later that turns one on asks. A
  /// project recorded before these were takes those on when it is next
  /// judged as chosen.
  static constexpr std::string_view ownChoicesKey = "ownProjectChoices";
  /// The label of the setting that lets a project's testbenches write in
  /// its folders (SimulationSettings::testbenchesWriteFolders).
  static constexpr std::string_view testbenchesWritingLabel = "Testbenches writing in the project's folders";

  /// Every setting of the project file that needs the user's trust, in
  /// the project file's order: the extra arguments of synthesis and of
  /// place and route unless every word is on the tool's allowed list, a
  /// programmer other than the known ones, its arguments, cable and serial
  /// unless they only choose a board or cable by a plain name, a simulator
  /// other than Icarus Verilog, testbenches written in C or C++, where
  /// the kernel keeps no write wall (WriteWall::enforced) every testbench,
  /// and testbenches the project lets write in its folders, with every
  /// file the simulation compiles or includes, which only a project of the
  /// user's own where they turned it on doesn't ask them for
  /// (`untrustedSettings`).
  static std::vector<Setting> settingsNeedingTrust(const Project& project);
  /// Those of the project at `projectFile`, then those of its folder's
  /// Claude Code settings (ClaudeFolderSettings), each with the files it
  /// names, matches or loads.
  static std::vector<Setting> settingsNeedingTrust(const std::filesystem::path& projectFile, const Project& project);
  /// The SHA-256 of the settings, labels, values, files, fingerprints and
  /// named files, as trust records it.
  static std::string digest(const std::vector<Setting>& settings);
  /// Whether the user can trust the settings as they are: none has a problem.
  static bool canTrust(const std::vector<Setting>& settings);
  /// Whether every word of the arguments is an option of the tool that
  /// neither runs a script nor names a file, with a plain value where it
  /// takes one. Short options glued together ("-ql<path>") are read one
  /// letter at a time, as the tools read them.
  static bool allowsArguments(Tool tool, const std::vector<std::string>& arguments);

  /// The store of the user's trust; without one (tests, previews) only a
  /// project that needs no trust is trusted.
  explicit ProjectTrust(SettingsStore* store) : store_(store) {}
  /// What one judgement found: the settings waiting, and what every
  /// setting needing trust covers, trusted or not, so that a change there
  /// on disk can be judged again as soon as it is seen.
  struct Judgement {
    std::vector<Setting> untrusted;  ///< as `untrustedSettings` answers
    /// The real paths of the settings' own files and of every file and
    /// folder they name, match or load.
    std::set<std::string> covered;
    friend bool operator==(const Judgement&, const Judgement&) = default;
  };
  /// `untrustedSettings` of the project at `projectFile`, with what it covers.
  Judgement judge(const std::filesystem::path& projectFile, const Project& project) const;
  /// The same for a folder without a project file.
  Judgement judge(const std::filesystem::path& folder) const;
  /// The settings of the project at `projectFile` that wait for the
  /// user's trust: none when it needs none or the user trusted exactly
  /// these settings of this file, else all of them, each marked with how
  /// it differs from what they trusted last there. In a project of the
  /// user's own, letting testbenches write in its folders needs none once
  /// the user turned it on there (`ownChoicesKey`).
  std::vector<Setting> untrustedSettings(const std::filesystem::path& projectFile, const Project& project) const;
  /// The same for a folder without a project file, kept by the folder's
  /// real path: only its Claude Code settings can wait.
  std::vector<Setting> untrustedSettings(const std::filesystem::path& folder) const;
  /// Records that the user trusts `shown`, the settings listed for the
  /// project file (or the folder without one) at `path` as they saw them:
  /// should the folder have changed meanwhile, it asks again. False when
  /// the store couldn't be written (the trust then holds until Quarnel
  /// quits), and when a setting can't be trusted as it is (`canTrust`).
  bool trust(const std::filesystem::path& path, const std::vector<Setting>& shown);
  /// "Keep Restricted": the user chose not to trust `shown` at `path`; the
  /// banner stays folded for exactly these settings.
  bool keepRestricted(const std::filesystem::path& path, const std::vector<Setting>& shown);
  /// Whether the user kept exactly these settings at `path` restricted.
  bool isKeptRestricted(const std::filesystem::path& path, const std::vector<Setting>& settings) const;
  /// Whether the user made the project at `projectFile` here (New Project,
  /// Set Up as Project) and its folder is still the one they made it in.
  bool isOwnProject(const std::filesystem::path& projectFile) const;
  /// Records the trust of a change the user made to the project's file in
  /// the window (Project Settings, the board): their own settings, trusted
  /// when the project was before it, but for letting the testbenches of a
  /// project from elsewhere write in its folders, which trusts files the
  /// user hasn't seen listed; in their own project what they turned on is
  /// recorded as their choice (`ownChoicesKey`). False when nothing was
  /// recorded.
  bool trustChange(const std::filesystem::path& projectFile, const Project& before, const Project& after);
  /// Records the trust of a project file the user just made (New Project,
  /// Set Up as Project), and that the project is their own: its settings
  /// are (what it turns on, their choice), but Claude Code settings its folder already held came from
  /// elsewhere, so while any of those waits no trust is recorded and all
  /// wait together.
  bool trustNewProject(const std::filesystem::path& projectFile, const Project& project);

  /// What is refused while settings wait for trust.
  enum class Action { build, seedSweep, packSeed, simulation, programming };
  /// The one sentence with which the window refuses `action`, asked for in
  /// the window or (`byAgent`) by an agent, while settings wait for trust:
  /// the word of the first setting that needs trust, what changed in it,
  /// and where to trust it.
  static std::string refusal(Action action, const std::vector<Setting>& untrusted, bool byAgent = false);
  /// The same for an agent's tool: it says that only the user can trust.
  static std::string agentRefusal(Action action, const std::vector<Setting>& untrusted);
  /// The sentence the Agent panel shows while it starts Claude Code
  /// without the project folder's own Claude Code settings.
  static std::string withheldAgentSettings(const std::vector<Setting>& untrusted);

 private:
  /// The judgement of `settings` at `path`, those of the project in `folder`.
  Judgement judged(const std::filesystem::path& path, const std::filesystem::path& folder,
                   std::vector<Setting> settings) const;
  /// `settings`, or none when the user trusted exactly them at `path`.
  std::vector<Setting> untrusted(const std::filesystem::path& path, std::vector<Setting> settings) const;
  /// The labels of the settings the user chose in their own project at
  /// `path` (none in any other), recorded from `settings` when not yet.
  std::vector<std::string> ownersChoices(const std::filesystem::path& path, const std::vector<Setting>& settings) const;
  bool recordChoices(const std::filesystem::path& projectFile, std::vector<std::string> chosen);

  SettingsStore* store_ = nullptr;
};

}  // namespace quarnel
