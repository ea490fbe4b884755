#pragma once
// The Linux machine that runs Vivado and Quartus builds over ssh: its
// settings, the per-project folder on it, the probe of what it has
// installed, and the one reading of ssh's error output that every remote
// operation shares.

#include "support/Json.hpp"
#include "tools/Runner.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

class SettingsStore;

struct RemoteHost {
  std::string host;  ///< ssh destination, optionally "user@" in front
  std::string vivadoFolder = "/opt/xilinx/2026.1/Vivado";
  std::string quartusFolder = "/opt/altera/25.1std/quartus";
  std::string workRoot = "quarnel-builds";  ///< relative to the login folder unless absolute

  /// The settings key under which the record is stored.
  static constexpr std::string_view settingsKey = "vivadoHost";

  struct Issue {
    struct InvalidHost {
      std::string text;
      std::string message() const;
      friend bool operator==(const InvalidHost&, const InvalidHost&) = default;
    };
    struct NoHost {
      std::string message() const;
      friend bool operator==(const NoHost&, const NoHost&) = default;
    };
    struct VivadoFolderNotAbsolute {
      std::string message() const;
      friend bool operator==(const VivadoFolderNotAbsolute&, const VivadoFolderNotAbsolute&) = default;
    };
    struct QuartusFolderNotAbsolute {
      std::string message() const;
      friend bool operator==(const QuartusFolderNotAbsolute&, const QuartusFolderNotAbsolute&) = default;
    };
    /// The work folder would reach the host's commands as an option or
    /// could not be written into a command line as one word.
    struct InvalidWorkRoot {
      std::string text;
      std::string message() const;
      friend bool operator==(const InvalidWorkRoot&, const InvalidWorkRoot&) = default;
    };
    std::variant<InvalidHost, NoHost, VivadoFolderNotAbsolute, QuartusFolderNotAbsolute, InvalidWorkRoot> value;
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  struct Status {
    std::optional<std::string> vivadoVersion;
    std::optional<std::string> license;  ///< the remote Vivado's own licence message
    std::optional<std::string> quartusVersion;
    friend bool operator==(const Status&, const Status&) = default;
  };

  /// Why ssh or the host did not answer as hoped. The sentences name the
  /// host, so `host` is filled in by whoever knows it.
  struct Failure {
    struct UnknownHost {
      std::string detail;
      friend bool operator==(const UnknownHost&, const UnknownHost&) = default;
    };
    struct Unreachable {
      std::string detail;
      friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };
    struct Failed {
      std::string detail;
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct NoTools {
      std::string vivado;
      std::string quartus;
      friend bool operator==(const NoTools&, const NoTools&) = default;
    };
    struct UnknownHostKey {
      friend bool operator==(const UnknownHostKey&, const UnknownHostKey&) = default;
    };
    struct NotAuthorized {
      friend bool operator==(const NotAuthorized&, const NotAuthorized&) = default;
    };
    /// The host's key is not the one known_hosts holds: it may have been
    /// reinstalled, or someone is in between.
    struct ChangedHostKey {
      friend bool operator==(const ChangedHostKey&, const ChangedHostKey&) = default;
    };
    std::variant<UnknownHost, Unreachable, Failed, NoTools, UnknownHostKey, NotAuthorized, ChangedHostKey> value;
    std::string host;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static const std::filesystem::path& sshExecutable();
  static const std::filesystem::path& rsyncExecutable();
  static const std::vector<std::string>& sshOptions();

  std::vector<Issue> validate() const;
  /// `host` without the blanks and tabs around it.
  std::string trimmedHost() const;

  /// The project's build folder on the host: stable for one project folder,
  /// different for two projects of one name.
  std::string remoteFolder(std::string_view projectName, const std::filesystem::path& projectFolder) const;
  /// Creates the remote folder and removes the given stale files in it.
  Runner::Request remoteCommand(std::string_view remoteFolder, const std::vector<std::string>& staleFiles,
                                const std::filesystem::path& ssh) const;
  /// An ssh request that runs `command` on the host: the fixed options,
  /// "--", the host, the command.
  Runner::Request sshRequest(const std::filesystem::path& ssh, std::string command,
                             std::chrono::milliseconds timeout) const;

  std::string probeScript() const;
  /// Runs the probe; blocks until ssh ends, a stop request stops ssh. A
  /// host setting that fails the checks is refused without running ssh.
  std::expected<Status, Failure> probe(const std::filesystem::path& ssh, std::stop_token stop = {},
                                       std::chrono::milliseconds timeout = std::chrono::minutes(1)) const;
  /// Reads a finished ssh run; with no standard output it classifies any
  /// failed ssh run. `host` of a failure is left empty.
  static std::expected<Status, Failure> parseProbe(int exitStatus, std::string_view standardOutput,
                                                   std::string_view standardError);
  static std::string quartusVersionText(std::string_view line);

  /// The Vivado and Quartus executables the probe looks for.
  std::string vivadoExecutable() const;
  std::string quartusExecutable() const;

  /// The settings kept in the store, or nothing when none are stored or
  /// they do not decode.
  static std::optional<RemoteHost> load(const SettingsStore& store);
  bool save(SettingsStore& store) const;

  friend bool operator==(const RemoteHost&, const RemoteHost&) = default;
};

void readJson(JsonIn& in, RemoteHost& host);
void writeJson(JsonOut& out, const RemoteHost& host);

/// A remote output line without terminal control sequences and trailing
/// carriage returns.
std::string stripTerminalCodes(std::string_view line);

}  // namespace quarnel
