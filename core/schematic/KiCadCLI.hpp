#pragma once
// KiCad's command-line program, which turns a schematic into the XML
// netlist that KiCadNetlist reads: where to look for it, its version, the
// export run and the messages it prints.

#include "support/ProgramVersion.hpp"
#include "tools/Runner.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

class KiCadCLI {
 public:
  using Version = ProgramVersion;
  /// The first version that has kicad-cli (KiCad 6 had none).
  static constexpr Version oldestSupported{7, 0, 0};

  /// Why an export gave no netlist; the callers word each case.
  struct ExportProblem {
    /// Older than 7.0.0, with the version text when it could be read.
    struct TooOld {
      std::optional<std::string> version;
      friend bool operator==(const TooOld&, const TooOld&) = default;
    };
    /// The run ended badly: its exit status (-1 for a signal, 0 when it
    /// exited cleanly after its time limit) and its filtered output.
    struct Failed {
      std::int32_t status = 0;
      std::vector<std::string> messages;
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct NotInstalled {
      friend bool operator==(const NotInstalled&, const NotInstalled&) = default;
    };
    /// Exited 0 in time but wrote no file.
    struct NoNetlist {
      friend bool operator==(const NoNetlist&, const NoNetlist&) = default;
    };
    std::variant<TooOld, Failed, NotInstalled, NoNetlist> value;
    friend bool operator==(const ExportProblem&, const ExportProblem&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  using ExportFailure = std::variant<ExportProblem, Cancelled, Runner::Failure>;

  static constexpr std::chrono::seconds exportTimeout{120};
  /// The user setting that holds the kicad-cli chosen in Settings.
  static constexpr std::string_view settingsKey = "kicadCLIPath";

  /// Where kicad-cli is looked for, in order, without testing them: the
  /// location chosen in Settings, the login shell's PATH folders, then the
  /// system's program folders.
  static std::vector<std::filesystem::path> locate(const std::optional<std::filesystem::path>& chosen,
                                                   const std::vector<std::filesystem::path>& shellPath);
  /// The first candidate that is an executable regular file.
  static std::optional<std::filesystem::path> firstExecutable(const std::vector<std::filesystem::path>& candidates);
  /// KiCad 6's schematic editor, found where kicad-cli is missing, so the
  /// user learns why the import can't run.
  static std::optional<std::filesystem::path> findSchematicEditor(const std::vector<std::filesystem::path>& shellPath);

  static std::optional<Version> parseVersion(std::string_view text);
  static std::vector<std::string> exportArguments(const std::filesystem::path& schematic,
                                                  const std::filesystem::path& output);
  /// The message lines of the program's output: blank and Fontconfig lines
  /// dropped, leading time stamps removed.
  static std::vector<std::string> filterOutput(std::string_view text);
  /// Writes the netlist of `schematic` to `output` and returns `output`.
  /// An earlier file at `output` is removed first, so it never passes for a
  /// new one.
  static std::expected<std::filesystem::path, ExportFailure> exportNetlist(
      const std::filesystem::path& executable, const std::filesystem::path& schematic,
      const std::filesystem::path& output, std::stop_token stop = {},
      std::chrono::milliseconds timeout = exportTimeout);
  /// The version the program reports for "--version"; nothing when it
  /// can't run or prints no version.
  static std::optional<Version> installedVersion(const std::filesystem::path& executable);
};

}  // namespace quarnel
