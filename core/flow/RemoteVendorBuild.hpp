#pragma once
// A Vivado or Quartus build on the Linux build host: the project goes up
// with rsync, the generated script runs over ssh while its phase markers
// become phases, and the results come back into the project's build folder
// and are recorded like a local run.

#include "flow/BuildPlan.hpp"
#include "flow/BuildRun.hpp"
#include "flow/FinishedBuildStep.hpp"
#include "flow/RemoteRun.hpp"
#include "devices/DeviceTarget.hpp"
#include "support/Date.hpp"
#include "support/FolderBoundary.hpp"
#include "tools/RemoteHost.hpp"
#include "tools/Runner.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct RemoteVendorBuild {
  enum class Flow { vivado, quartus };

  /// (path relative to the project folder, contents)
  using GeneratedFile = std::pair<std::string, std::string>;

  /// Why the build ended before the vendor tool ran; from then on every
  /// problem shows in the recorded reports instead.
  struct Failure {
    struct NoRemoteHost {
      std::string message() const;
      friend bool operator==(const NoRemoteHost&, const NoRemoteHost&) = default;
    };
    struct HostSettings {
      RemoteHost::Issue issue;
      std::string message() const { return issue.message(); }
      friend bool operator==(const HostSettings&, const HostSettings&) = default;
    };
    struct FileSystem {
      std::string description;
      std::string message() const;
      friend bool operator==(const FileSystem&, const FileSystem&) = default;
    };
    struct Remote {
      RemoteHost::Failure failure;
      std::string message() const { return failure.message(); }
      friend bool operator==(const Remote&, const Remote&) = default;
    };
    /// An input the upload would not carry: the host could only be handed
    /// a path of this machine.
    struct OutsideProject {
      std::string path;
      std::string message() const;
      friend bool operator==(const OutsideProject&, const OutsideProject&) = default;
    };
    std::variant<NoRemoteHost, HostSettings, FileSystem, Remote, OutsideProject> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct Inputs {
    std::optional<RemoteHost> host;
    std::filesystem::path ssh = RemoteHost::sshExecutable();
    std::filesystem::path rsync = RemoteHost::rsyncExecutable();
    std::string projectName;
    DeviceTarget target;
    std::filesystem::path projectFolder;
    BuildPlan plan;
    Flow flow = Flow::vivado;
    std::vector<GeneratedFile> generatedFiles;
    std::vector<std::string> extraStaleOutputs;
    Date started;
    std::optional<BuildReport::Phase> through;  ///< only recorded
    RemoteRun::EventHandler events;             ///< may be empty
    FinishedBuildStep::VendorLogReader vendorLogReader;  ///< empty: the reader of the plan's flow
  };

  /// What a vendor plan hands to the build: its flow, the files generated
  /// from its inputs and the outputs to delete besides the fixed ones.
  struct HandOver {
    Flow flow = Flow::vivado;
    std::vector<GeneratedFile> generatedFiles;
    std::vector<std::string> extraStaleOutputs;
    friend bool operator==(const HandOver&, const HandOver&) = default;
  };
  /// Nothing for a plan without vendor inputs. Quartus clocks come from the
  /// plan's constraint files, read from `projectFolder`.
  static std::optional<HandOver> handOver(const BuildPlan& plan, BuildPlan::Phase through,
                                          const std::filesystem::path& projectFolder);

  /// Runs the whole build; blocks until it ends. A stop request stops the
  /// child process that runs at that moment.
  static std::expected<BuildRun, Failure> run(const Inputs& inputs, std::stop_token stop = {});

  /// Runs the preparation or the upload with its output collected.
  static std::expected<void, Failure> runStep(const Runner::Request& request, std::string_view host,
                                              std::stop_token stop = {});

  static std::string vivadoCommand(const RemoteHost& host, std::string_view remoteFolder);
  static std::string quartusCommand(const RemoteHost& host, std::string_view remoteFolder);

  /// The bitstream, the report, "build/instances.json", then `extra`.
  static std::vector<std::string> staleOutputs(const BuildPlan& plan, const std::vector<std::string>& extra);
  /// The first source, include folder or constraint the upload would not
  /// carry to the host: absolute or leaving the project folder.
  static std::optional<std::string> inputOutsideProject(const BuildPlan& plan);

  /// rsync's "-e" argument: ssh and its options, unquoted.
  static std::string remoteShell(const std::filesystem::path& ssh);
  static Runner::Request uploadRequest(const Inputs& inputs, std::string_view remoteFolder);
  static Runner::Request buildRequest(const Inputs& inputs, std::string_view remoteFolder);
  /// Copies the host's build folder into `incoming` (relative to the
  /// project folder) without symbolic links, devices or hidden entries.
  static Runner::Request copyBackRequest(const Inputs& inputs, std::string_view remoteFolder,
                                         std::string_view incoming);
  /// Moves the regular files below `incoming` to the same places below
  /// `buildFolder`, both beneath `project`'s folder (never through a link
  /// out of it) and never over a folder, then removes `incoming`. Returns
  /// the relative paths it refused.
  static std::vector<std::string> takeResults(const FolderBoundary& project, const std::filesystem::path& incoming,
                                              const std::filesystem::path& buildFolder);
};

}  // namespace quarnel
