#pragma once
// The records of a project window's questions, sheets and run state that
// the workspace holds for areas whose operations live elsewhere. Each one
// compares every stored field, `id` included, so a new request with a
// fresh id always tells the views, the very same one never does.

#include "flow/BuildComparison.hpp"
#include "flow/BuildRun.hpp"
#include "flow/SeedSweep.hpp"
#include "library/SchematicImport.hpp"
#include "schematic/NetlistDiff.hpp"
#include "programmers/IdentifyNotice.hpp"
#include "project/CoreEntry.hpp"
#include "project/NewSourceFile.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "project/SourceImport.hpp"
#include "support/Uuid.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

/// The tab the project settings sheet opens on.
enum class ProjectSettingsTab { general, build, programmer, blocks, libraries };

/// A network board's password question.
struct NetworkPasswordRequest {
  Uuid id = Uuid::random();
  std::string board;
  std::string host;
  bool wasRefused = false;
  bool isAdapterToken = false;
  /// The device ("host:port") the stored secret was given to, when it is
  /// another than the one asking now.
  std::optional<std::string> pairedDevice;
  friend bool operator==(const NetworkPasswordRequest&, const NetworkPasswordRequest&) = default;
};

struct NetworkPasswordAnswer {
  std::string password;
  bool remember = false;
  friend bool operator==(const NetworkPasswordAnswer&, const NetworkPasswordAnswer&) = default;
};

/// The confirmation asked before an agent's run writes a board: who asks,
/// the board and what it is reached through, the file, the memory and the
/// commands that will run, one a line.
struct ProgramRequest {
  Uuid id = Uuid::random();
  std::string requester;
  std::string board;
  std::string device;
  std::string bitstream;
  Date built{};
  ProgrammingTarget target = ProgrammingTarget::sram;
  std::string commandLine;
  /// The board's own upload over the network.
  bool overNetwork = false;
  std::vector<FlashDataImage> flashData;
  bool dataOnly = false;
  friend bool operator==(const ProgramRequest&, const ProgramRequest&) = default;
};

/// The files offered to the Add Files sheet, with the choices it opens with.
struct ImportRequest {
  std::vector<SourceImport::SourceFile> files;  ///< in the collector's order
  std::optional<std::string> requester;         ///< the agent that asks; none for the user
  std::map<std::string, bool> choices;          ///< copy or not, by the file's `source`
  std::map<std::string, SourceImport::FolderResolution> resolutions;  ///< by clashing folder
  Uuid id = Uuid::random();
  friend bool operator==(const ImportRequest&, const ImportRequest&) = default;
};

/// How an import question ended.
struct ImportOutcome {
  struct Copied {
    SourceImport::Plan plan;  ///< the plan that was carried out
    friend bool operator==(const Copied&, const Copied&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Declined {
    friend bool operator==(const Declined&, const Declined&) = default;
  };
  std::variant<Declined, Copied, Failed> value;
  friend bool operator==(const ImportOutcome&, const ImportOutcome&) = default;
};

/// The licences of an IP core to accept before it is added.
struct CoreLicenceRequest {
  struct Licence {
    std::string core;
    std::string name;
    std::optional<std::string> spdx;
    std::string kind;
    friend bool operator==(const Licence&, const Licence&) = default;
  };
  Uuid id = Uuid::random();
  std::optional<std::string> requester;
  std::string core;
  std::vector<Licence> licences;
  friend bool operator==(const CoreLicenceRequest&, const CoreLicenceRequest&) = default;
};

/// What adding a library core did.
struct AddedCore {
  std::string core;
  std::string version;
  std::vector<CoreEntry> cores;    ///< the core and the dependencies it brought in
  std::vector<std::string> files;  ///< project paths written, ascending
  std::string snippet;
  friend bool operator==(const AddedCore&, const AddedCore&) = default;
};

/// How adding a core ended: added, failed with its sentence, or declined
/// at the licence question (nothing written).
struct CoreAddOutcome {
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Declined {
    friend bool operator==(const Declined&, const Declined&) = default;
  };
  std::variant<AddedCore, Failed, Declined> result;
  friend bool operator==(const CoreAddOutcome&, const CoreAddOutcome&) = default;
};

/// The confirmation before the board's flash is written.
struct FlashRequest {
  Uuid id = Uuid::random();
  bool build = false;
  bool dataOnly = false;
  friend bool operator==(const FlashRequest&, const FlashRequest&) = default;
};

/// A message for the window's agent panel: the window shows the panel and
/// sends the text, or only puts it into an empty composer.
struct AgentMessage {
  Uuid id = Uuid::random();
  std::string text;
  bool send = false;
  friend bool operator==(const AgentMessage&, const AgentMessage&) = default;
};

/// The New File sheet's preset.
struct NewFilePreset {
  NewSourceFile::Kind kind = NewSourceFile::Kind::verilogModule;
  std::optional<std::string> folder;
  std::optional<std::string> module;
  Uuid id = Uuid::random();
  friend bool operator==(const NewFilePreset&, const NewFilePreset&) = default;
};

/// The navigator's rename or move-to-trash sheet.
struct FileActionRequest {
  enum class Action { trash, rename };
  Action action = Action::rename;
  std::filesystem::path url;
  Uuid id = Uuid::random();
  friend bool operator==(const FileActionRequest&, const FileActionRequest&) = default;
};

/// What the re-import of a linked schematic that changed on disk did; the
/// change bar shows it.
struct SchematicChange {
  /// The generated file was not brought up to date, with the sentence why.
  struct Failed {
    std::string reason;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Regenerated {
    friend bool operator==(const Regenerated&, const Regenerated&) = default;
  };
  using Outcome = std::variant<Failed, Regenerated>;

  Uuid id = Uuid::random();
  std::string schematic;  ///< the file name alone
  std::string module;
  std::string file;  ///< the generated file, relative to the project
  NetlistDiff diff;  ///< empty when the earlier netlist couldn't be read
  std::vector<std::string> notes;  ///< the new report's issue sentences
  Outcome outcome = Regenerated{};
  friend bool operator==(const SchematicChange&, const SchematicChange&) = default;
};

/// The schematic import sheet; compared by nobody (every write tells).
struct SchematicImportState {
  enum class Phase { ready, importing, failed, exporting };
  Uuid id = Uuid::random();  ///< new for every opened sheet
  std::filesystem::path schematic;
  Phase phase = Phase::ready;
  std::optional<SchematicImport::Plan> plan;  ///< while ready or importing
  std::optional<std::string> failure;         ///< while failed
  /// KiCad's netlist of the plan, kept under build/schematic/ once the
  /// import is saved: an import that fails or is closed leaves no trace.
  std::string exportedNetlist;
};

/// A running seed sweep.
struct SweepProgress {
  std::vector<SeedSweep::Candidate> candidates;
  int parallel = 1;
  std::vector<SeedSweep::Outcome> finished;
  friend bool operator==(const SweepProgress&, const SweepProgress&) = default;
};

/// The action offered with a build or simulation error.
struct ProblemFix {
  struct Open {
    std::string path;
    std::optional<std::int64_t> line;
    friend bool operator==(const Open&, const Open&) = default;
  };
  struct Settings {
    ProjectSettingsTab tab = ProjectSettingsTab::general;
    /// The setting the sheet scrolls to and marks, by its field's name
    /// ("testbenchesWriteFolders"); none shows the tab from its top.
    std::optional<std::string> setting;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  /// The application's toolchain settings (the model cannot open them).
  struct Toolchains {
    friend bool operator==(const Toolchains&, const Toolchains&) = default;
  };
  /// The build panel's report tab.
  struct Report {
    friend bool operator==(const Report&, const Report&) = default;
  };
  /// The build panel's console tab.
  struct Console {
    friend bool operator==(const Console&, const Console&) = default;
  };
  /// Programs the board again with the failed run's own target.
  struct ProgramAgain {
    friend bool operator==(const ProgramAgain&, const ProgramAgain&) = default;
  };
  /// The panel of the instrument whose settings refused the build; it
  /// marks the refusal as that instrument's too.
  struct Instrument {
    enum class Kind { logicAnalyzer, virtualInputs } kind = Kind::logicAnalyzer;
    friend bool operator==(const Instrument&, const Instrument&) = default;
  };
  /// The pin planner, where the first pin makes the constraints file.
  struct Pins {
    friend bool operator==(const Pins&, const Pins&) = default;
  };
  /// Moves the analyzer's readout to board pins the design doesn't use,
  /// as its panel offers: the board's UART onto pins of its own
  /// (`movesUART`), or to other pins of the same kind.
  struct FreePins {
    std::vector<std::string> pins;
    bool movesUART = false;
    friend bool operator==(const FreePins&, const FreePins&) = default;
  };
  /// Gives a constraints file's lines for a name the design doesn't have
  /// the name of the design's port that has no pin, and opens it there.
  struct Rename {
    std::string path;
    std::int64_t line = 1;
    std::string from;
    std::string to;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  /// Takes the clock settings a design on the part's own oscillators
  /// doesn't use out: each line that gives one of `lines`' nets a frequency
  /// in its constraints file, and Project Settings ▸ Build ▸ Clock where
  /// `buildClock`.
  struct DropClockSettings {
    struct Line {
      std::string path;
      std::string net;
      friend bool operator==(const Line&, const Line&) = default;
    };
    std::vector<Line> lines;
    bool buildClock = false;
    friend bool operator==(const DropClockSettings&, const DropClockSettings&) = default;
  };
  std::variant<Open, Settings, Toolchains, Report, Console, ProgramAgain, Instrument, Pins, FreePins, Rename,
               DropClockSettings>
      value;
  /// The title of the fix's button: "Open top.v, Line 12", "Try Again".
  std::string label() const;
  /// Whether a build refused for the instrument's settings carries it:
  /// its panel, or for the analyzer the move to free pins.
  bool refusesFor(Instrument::Kind kind) const;
  friend bool operator==(const ProblemFix&, const ProblemFix&) = default;
};

/// The project's board found on USB: the board's id (none when the device
/// matched no known board) and the device it is reached through.
struct DetectedBoard {
  std::optional<std::string> board;
  USBDevice device;
  friend bool operator==(const DetectedBoard&, const DetectedBoard&) = default;
};

/// Why the live pin monitor cannot start.
struct PinMonitorUnavailable {
  enum class Reason {
    noBSDL, unreadableBSDL, noProject, noPins, noJTAG, noBoard, chooseNetworkRoute, unsupportedProbe, noOpenOCD
  };
  Reason reason = Reason::noProject;
  /// The sentence of `unreadableBSDL`.
  std::optional<std::string> detail;
  /// `noBSDL`: the device data names where the file can be had.
  bool canDownload = false;
  /// `noBSDL`: the chip's name and its maker, who publishes the file.
  std::optional<std::string> chip;
  std::optional<std::string> maker;
  /// The user's sentence (menu paths with "▸") and the agent's.
  std::string text() const;
  std::string agentText() const;
  friend bool operator==(const PinMonitorUnavailable&, const PinMonitorUnavailable&) = default;
};

}  // namespace quarnel
