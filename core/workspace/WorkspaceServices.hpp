#pragma once
// What a project window's model reaches the platform through: settings,
// tools, devices, the network, the keyring and capture adapters, each a
// function or store fixed at the model's creation, so that tests and
// previews put stand-ins in their place.

#include "avcapture/CaptureDevices.hpp"
#include "avcapture/CapturedFrame.hpp"
#include "boards/BoardLibrary.hpp"
#include "configuration/GowinConfiguration.hpp"
#include "generation/images/ImageImport.hpp"
#include "jtag/BSDLStore.hpp"
#include "jtag/ByteLink.hpp"
#include "jtag/MPSSELink.hpp"
#include "jtag/NetworkJTAGAdapter.hpp"
#include "network/NetworkPasswordStore.hpp"
#include "programmers/BoardDetection.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "programmers/JTAGAdapterUnlock.hpp"
#include "programmers/NetworkBoard.hpp"
#include "programmers/NetworkProgrammer.hpp"
#include "support/FileWatcher.hpp"
#include "support/SettingsStore.hpp"
#include "tools/OpenXC7Install.hpp"
#include "tools/RemoteHost.hpp"
#include "tools/ToolResolver.hpp"
#include "usb/SerialPortInfo.hpp"
#include "usb/USBDevice.hpp"
#include "workspace/PinMonitorModel.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel {

class WorkspaceModel;
class Inotify;
class CaptureSource;
class AudioCaptureSource;
struct CoreLibrary;
struct DetectedBoard;
struct ProjectFile;

/// What the model reaches the platform through, fixed at creation.
struct WorkspaceServices {
  using Path = std::filesystem::path;
  using Duration = std::chrono::milliseconds;
  /// The user's settings; none in test and preview runs.
  SettingsStore* settings = nullptr;
  /// Where the user's trust of projects is kept (ProjectTrust). Default:
  /// `settings` as given, also in test runs, whose settings folder is a
  /// temporary one; without any, only projects that need no trust build.
  SettingsStore* trustStore = nullptr;
  /// A test or preview run: no automatic lint, no settings touched.
  /// Defaults to whether QUARNEL_TESTING is set.
  std::optional<bool> isTestRun;
  /// Makes the editor's document for a file's text; the Qt editor
  /// supplies its own. Default: TextEditorDocument.
  std::function<std::shared_ptr<EditorDocument>(const std::string& text, Language language)> makeEditorDocument;
  /// The resolver of the shared toolchain model. Default: a resolver over
  /// the installed tools with default settings.
  std::function<ToolResolver()> makeResolver;
  /// The host of Vivado and Quartus builds as Settings ▸ Toolchains holds
  /// it at the build's start. Default: read from `settings`; none without.
  std::function<std::optional<RemoteHost>()> remoteHost;
  /// The ssh that reaches the remote host.
  std::filesystem::path ssh = RemoteHost::sshExecutable();
  /// The installed openXC7 with its add-ons as Settings ▸ Toolchains
  /// holds it at the build's start. Default: none installed.
  std::function<std::optional<OpenXC7Install>()> openXC7;
  /// Runs lint when the lint debounce fires. Default: runLint.
  std::function<void(WorkspaceModel&)> lint;
  /// The inotify instance the file watchers use (default: the shared one).
  std::shared_ptr<Inotify> inotify;
  /// The quiet spell before a file change is delivered.
  Duration watchDebounce = FileWatcher::defaultDebounce;
  /// The boards the application knows as they are now (the library
  /// changes while the window is open); none when they failed to load.
  std::function<std::shared_ptr<const BoardLibrary>()> boards;
  /// The USB devices connected now. Default: none.
  std::function<std::vector<USBDevice>()> connectedDevices;
  /// Finds the project's board on USB in place of the detection over
  /// `connectedDevices` (tests that need no board library). Default:
  /// none, the detection decides.
  std::function<std::optional<DetectedBoard>(const ProjectFile&)> detectBoard;
  /// Runs a chip identification tool. Default: ChipIdentifier::runCollectingOutput.
  ChipIdentifier::Run runDetect;
  /// Opens a channel of an FTDI chip for a native load; a failure is its
  /// sentence. Default: FTDIUSBLink::openDevice.
  using OpenFTDILink =
      std::function<std::expected<std::unique_ptr<MPSSELink>, std::string>(const USBDevice&, std::int64_t channel)>;
  OpenFTDILink openFTDILink;
  /// Opens the vxJTAG adapter's native interface for a native load.
  /// Default: VXJTAGUSBLink::openDevice.
  using OpenNativeLink =
      std::function<std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure>(const USBDevice&)>;
  OpenNativeLink openNativeLink;
  /// The Gowin engine's timing, handed to native loads as it is.
  GowinConfiguration gowinConfiguration;
  /// The upload boards and Wi-Fi JTAG adapters announced on the network
  /// now. Default: none.
  std::function<std::vector<NetworkBoard>()> networkBoards;
  std::function<std::vector<NetworkJTAGAdapter>()> networkJTAGAdapters;
  /// Where board passwords and adapter tokens are kept. Default: the
  /// desktop keyring; in test runs, nothing is kept.
  std::optional<NetworkPasswordStore> networkPasswords;
  /// Make the uploader of one network run and the unlocker of one
  /// adapter attempt. Default: over HTTP, 0.5 s polls, 20 s to load.
  std::function<NetworkProgrammer()> makeNetworkProgrammer;
  std::function<JTAGAdapterUnlock()> makeJTAGUnlock;
  /// What the live pin monitor opens its sources through. Default: USB
  /// through libusb; in test runs, nothing native (openocd only).
  std::optional<PinMonitorModel::Openers> pinSources;
  /// The BSDL files. Default: the store of the user's data folder.
  std::optional<BSDLStore> bsdlStore;
  /// Every serial port of the machine. Default: the USB serial ports
  /// sysfs lists; none in test runs.
  std::function<std::vector<SerialPortInfo>()> serialPorts;
  /// Where a typed serial path is checked to be a terminal.
  std::filesystem::path sysfs = "/sys";
  /// The installed IP cores as they are now (the application's library
  /// store); asked at every use. Default: no cores.
  std::function<std::shared_ptr<const CoreLibrary>()> coreLibrary;
  /// Writes a schematic's netlist to a file; the sentence why not
  /// otherwise. Empty: KiCad's kicad-cli as the user's shell finds it.
  std::function<std::expected<void, std::string>(const Path& schematic, const Path& netlist, std::stop_token)>
      exportSchematic;
  /// The kicad-cli of version 7 or newer that re-imports of linked
  /// schematics use, found without a word to the user; none when there
  /// is none. Default: findKiCadCLIQuietly with the Settings location.
  std::function<std::optional<Path>(std::stop_token)> findKiCadCLI;
  /// Decodes pictures that are no PNG for their import (the window's
  /// image reader). Default: none, so only PNG files are taken.
  std::shared_ptr<const ImageImport::PictureReader> pictureReader;
  /// The HDMI capture adapters connected now, their frame sizes, and a
  /// capture of one; the audio inputs and a capture of one. Default:
  /// none connected.
  std::function<std::vector<VideoInputDevice>()> captureAdapters;
  std::function<std::vector<CaptureSize>(const std::string& adapterID)> captureSizes;
  std::function<std::shared_ptr<CaptureSource>(const VideoInputDevice&, std::optional<CaptureSize>)> makeCaptureSource;
  std::function<std::vector<AudioInputDevice>()> captureAudioInputs;
  std::function<std::shared_ptr<AudioCaptureSource>(const AudioInputDevice&)> makeAudioSource;
};

}  // namespace quarnel
